// The sell screen's door to data: thin typed wrappers over the POS data
// module, which decides between the local store and the server, plus the
// server-only requests of checkout (gateways, QR payments, receipt SMS).

import * as native from '../services/desktop-data/native';
import * as pos from '../services/pos-data';
import { peekCache } from '../services/screen-cache';
import { apiRequest } from '../services/api-client';
import type { PosCustomer, PosInvoice, PosProduct, ShopSettings } from './types';

const POS = '/api/v1/softwares/pos';
const dataOf = <T>(r: unknown): T => (r && typeof r === 'object' && 'data' in (r as object) ? (r as { data: T }).data : (r as T));
const listOf = <T>(r: unknown): T[] => {
  const d = dataOf<unknown>(r);
  return Array.isArray(d) ? (d as T[]) : [];
};

// ---------------------------------------------------------------- reads

export async function fetchProductsQuick(branchId: number | null, force = true): Promise<PosProduct[]> {
  return (await pos.fetchPosProductsQuick({ branchId, force })) as unknown as PosProduct[];
}

/** The cached quick list of a branch for the first paint, without a request. */
export function peekProductsQuick(branchId: number | null): PosProduct[] | undefined {
  const own = branchId ? peekCache<PosProduct[]>(`products-quick-b${branchId}`) : undefined;
  return own ?? (pos.peekPosProducts() as unknown as PosProduct[] | undefined);
}
export function peekCategories(): unknown[] | undefined {
  return peekCache<unknown[]>('categories');
}
export function peekBrands(): unknown[] | undefined {
  return peekCache<unknown[]>('brands');
}

export async function fetchCategories(): Promise<unknown[]> {
  return listOf(await pos.fetchPosCategories());
}
export async function fetchBrands(): Promise<unknown[]> {
  return listOf(await pos.fetchPosBrands());
}
export async function fetchBranches(): Promise<{ id: number; name?: string; is_default?: boolean }[]> {
  return listOf(await pos.fetchPosBranches());
}

// The store's own list, for a large shop inside the desktop program.

export { LARGE_CATALOGUE_PRODUCTS, type CounterQuery } from '../services/desktop-data/native';

export async function fetchStoreProductCount(): Promise<number> {
  return Number(await native.getProductCount()) || 0;
}
export async function fetchCounterPage(q: native.CounterQuery): Promise<{ total: number; products: PosProduct[] }> {
  const r = await native.getCounterProducts(q);
  return { total: Number(r?.total) || 0, products: Array.isArray(r?.products) ? (r.products as unknown as PosProduct[]) : [] };
}
/** The store readies the counter's search list (after the counter opens, after a catalogue change; no answer needed). */
export function prepareCounterSearch(): void {
  void native.prepareCounterList().catch(() => undefined);
}
export async function fetchCounterTabs(): Promise<{ id: number; count: number }[]> {
  const r = await native.getCounterTabs();
  return Array.isArray(r) ? r : [];
}
export async function fetchProductsByIds(ids: number[]): Promise<PosProduct[]> {
  if (!ids.length) return [];
  const r = await native.getProductsByIds(ids);
  return Array.isArray(r) ? (r as unknown as PosProduct[]) : [];
}

export async function fetchProductByBarcode(code: string, branchId: number | null): Promise<PosProduct | null> {
  return (await pos.fetchPosProductByBarcode(code, branchId)) as PosProduct | null;
}

export interface InvoicesPage {
  data: PosInvoice[];
  meta?: { current_page?: number; last_page?: number; total?: number };
}

export async function fetchInvoicesPage(o: {
  page: number;
  perPage: number;
  status?: string;
  search?: string;
  force?: boolean;
}): Promise<InvoicesPage> {
  return (await pos.fetchPosInvoicesPage({
    page: o.page,
    perPage: o.perPage,
    status: o.status,
    search: o.search || null,
    force: o.force,
  })) as unknown as InvoicesPage;
}

export async function fetchInvoice(id: number, opts: { localId?: string | null } = {}): Promise<PosInvoice> {
  return (await pos.fetchPosInvoice(id, opts)) as PosInvoice;
}

export async function fetchCustomersPage(search: string): Promise<PosCustomer[]> {
  return listOf(await pos.fetchPosCustomersPage({ page: 1, perPage: 8, search, dueFilter: 'all' }));
}

/** The shop settings: the cached copy, else a read; null when neither is there. */
export async function fetchSettings(): Promise<ShopSettings | null> {
  const cached = peekCache<ShopSettings>('pos-settings');
  if (cached) return cached;
  try {
    return (await pos.fetchPosSettings()) as ShopSettings;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- writes

export interface Saved<T> {
  message?: string;
  data: T;
}

/**
 * Saves a completed sale or a hold bill.
 *
 * `replacesLocalId` names a recalled hold bill that exists only in the local
 * queue; the completed sale takes its place there so the server never
 * receives both.
 */
export async function createInvoice(
  payload: Record<string, unknown>,
  opts: { replacesLocalId?: string | null } = {},
): Promise<Saved<PosInvoice>> {
  return (await pos.createPosInvoice(payload, opts)) as Saved<PosInvoice>;
}

export async function completeHold(id: number, body: Record<string, unknown>): Promise<Saved<PosInvoice>> {
  return (await pos.completePosHold(id, body)) as Saved<PosInvoice>;
}

export async function refreshInvoiceForApi(inv: PosInvoice): Promise<PosInvoice> {
  try {
    return ((await pos.refreshPosInvoiceForApi(inv)) as PosInvoice) ?? inv;
  } catch {
    return inv;
  }
}

export async function createCustomer(body: { name: string; phone?: string; credit_limit: number | null }): Promise<PosCustomer> {
  return dataOf<PosCustomer>(await pos.createPosCustomer(body));
}

export async function bustCaches(): Promise<void> {
  pos.bustPosProductsCache();
  pos.bustPosInvoicesListCache();
}

// ---------------------------------------------------------------- server only

export async function fetchGateways(): Promise<{ bkash: boolean; nagad: boolean }> {
  try {
    const r = await apiRequest<{ enabled?: Record<string, unknown>; data?: { enabled?: Record<string, unknown> } }>(`${POS}/gateways`);
    const en = r?.enabled ?? r?.data?.enabled ?? {};
    return { bkash: en.bkash === true, nagad: en.nagad === true };
  } catch {
    return { bkash: false, nagad: false };
  }
}

export interface GatewayPayment {
  id: number;
  status: 'pending' | 'paid' | string;
  payment_url?: string | null;
  provider?: string;
  trx_id?: string | null;
  mock?: boolean;
}

export async function createOnlinePayment(amount: number, method: string): Promise<GatewayPayment> {
  return dataOf<GatewayPayment>(await apiRequest(`${POS}/online-payments`, { method: 'POST', body: { amount, provider: method } }));
}
export async function getOnlinePayment(id: number): Promise<GatewayPayment> {
  return dataOf<GatewayPayment>(await apiRequest(`${POS}/online-payments/${id}`));
}
export async function simulateOnlinePayment(id: number): Promise<GatewayPayment> {
  return dataOf<GatewayPayment>(await apiRequest(`${POS}/online-payments/${id}/simulate`, { method: 'POST', body: {} }));
}

/** Sends the receipt SMS once the invoice's server id is known; rejects on any failure. */
export async function sendReceiptSms(inv: PosInvoice, to: string): Promise<string> {
  const id = await pos.resolvePosServerInvoiceId(inv.id, inv.invoice_number ?? null, inv.local_id ?? null);
  const r = await apiRequest<{ message?: string }>(`${POS}/invoices/${id}/send-receipt-sms`, { method: 'POST', body: { to } });
  return r?.message ?? '';
}
