// The sell screen's door to data. Every call goes to the POS data module
// (services/pos-data.ts), which decides between the local store and the
// server.
//
// ADAPTER — to be removed once services/pos-data.ts has landed: the module is
// being written alongside this screen, so it is loaded through a build-time
// glob (an empty map while the file does not exist) and each operation falls
// back to a minimal direct path: the local store's commands inside the
// desktop shell, the server otherwise. The fallbacks keep no cache.

import { apiRequest } from '../services/api-client';
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import type { PosCustomer, PosInvoice, PosProduct, ShopSettings } from './types';

type Fn = (...args: any[]) => any; // eslint-disable-line @typescript-eslint/no-explicit-any
type Module = Record<string, unknown>;

const loaders = import.meta.glob('../services/pos-data.ts');
let modPromise: Promise<Module | null> | null = null;

function posData(): Promise<Module | null> {
  if (!modPromise) {
    const load = Object.values(loaders)[0];
    modPromise = load ? (load() as Promise<Module>).catch(() => null) : Promise.resolve(null);
  }
  return modPromise;
}

/** For tests: replace the POS data module. */
export function setPosDataModuleForTests(m: Module | null): void {
  modPromise = Promise.resolve(m);
  peekModule = m;
}

async function op(names: string[]): Promise<Fn | null> {
  const m = await posData();
  if (!m) return null;
  for (const n of names) if (typeof m[n] === 'function') return m[n] as Fn;
  return null;
}

// Peeks answer synchronously from the screen-data cache, so they work once
// the module has loaded (it starts loading with this file).
let peekModule: Module | null = null;
void posData().then((m) => {
  peekModule = m;
});

function peekSync(names: string[], ...args: unknown[]): unknown {
  if (!peekModule) return undefined;
  for (const n of names) if (typeof peekModule[n] === 'function') return (peekModule[n] as Fn)(...args);
  return undefined;
}

const POS = '/api/v1/softwares/pos';
const dataOf = <T>(r: unknown): T => (r && typeof r === 'object' && 'data' in (r as object) ? (r as { data: T }).data : (r as T));

// ---------------------------------------------------------------- reads

export async function fetchProductsQuick(branchId: number | null, force = true): Promise<PosProduct[]> {
  const f = await op(['fetchPosProductsQuick']);
  if (f) return (await f({ branchId, force })) as PosProduct[];
  if (isDesktopShell()) return (await invoke<PosProduct[]>('db_get_products')) ?? [];
  return dataOf<PosProduct[]>(await apiRequest(`${POS}/products/quick`, { query: { branch_id: branchId ?? undefined } }));
}

export function peekProductsQuick(branchId: number | null): PosProduct[] | undefined {
  return peekSync(['peekPosProductsQuick'], branchId) as PosProduct[] | undefined;
}
export function peekCategories(): unknown[] | undefined {
  return peekSync(['peekPosCategories']) as unknown[] | undefined;
}
export function peekBrands(): unknown[] | undefined {
  return peekSync(['peekPosBrands']) as unknown[] | undefined;
}

function storedList(key: string): unknown[] | null {
  try {
    const v = JSON.parse(localStorage.getItem(key) ?? 'null');
    return Array.isArray(v) ? v : null;
  } catch {
    return null;
  }
}

export async function fetchCategories(): Promise<unknown[]> {
  const f = await op(['fetchPosCategories']);
  if (f) return (await f()) as unknown[];
  const stored = storedList('nuvark_desktop_categories');
  if (stored) return stored;
  return dataOf<unknown[]>(await apiRequest(`${POS}/categories`)) ?? [];
}

export async function fetchBrands(): Promise<unknown[]> {
  const f = await op(['fetchPosBrands']);
  if (f) return (await f()) as unknown[];
  return dataOf<unknown[]>(await apiRequest(`${POS}/brands`)) ?? [];
}

export async function fetchBranches(): Promise<{ id: number; name?: string; is_default?: boolean }[]> {
  const f = await op(['fetchPosBranches', 'fetchBranches']);
  if (f) return (await f()) as { id: number }[];
  const stored = storedList('nuvark_desktop_branches');
  if (stored) return stored as { id: number }[];
  if (isDesktopShell() && typeof navigator !== 'undefined' && navigator.onLine === false) return [];
  return dataOf<{ id: number }[]>(await apiRequest(`${POS}/branches`)) ?? [];
}

export const TEXT_OFFLINE_BARCODE = 'পণ্য পাওয়া যায়নি — অফলাইনে শুধু স্থানীয় ক্যাটালগ।';

export async function fetchProductByBarcode(code: string, branchId: number | null): Promise<PosProduct | null> {
  const f = await op(['fetchPosProductByBarcode']);
  if (f) return (await f(code, branchId)) as PosProduct | null;
  const clean = code.trim().replace(/\s+/g, '');
  if (isDesktopShell()) {
    const hit = await invoke<PosProduct | null>('db_get_product_by_barcode', { code: clean });
    if (hit) return hit;
    if (navigator.onLine === false) throw new Error(TEXT_OFFLINE_BARCODE);
  }
  return dataOf<PosProduct>(
    await apiRequest(`${POS}/products/barcode/${encodeURIComponent(clean)}`, { query: { branch_id: branchId ?? undefined } }),
  );
}

export interface InvoicesPage {
  data: PosInvoice[];
  meta?: { current_page?: number; last_page?: number; total?: number };
}

export async function fetchInvoicesPage(o: { page: number; perPage: number; status?: string; search?: string; force?: boolean }): Promise<InvoicesPage> {
  const f = await op(['fetchPosInvoicesPage']);
  if (f) return (await f(o)) as InvoicesPage;
  if (isDesktopShell()) {
    return invoke<InvoicesPage>('db_get_local_invoices', { page: o.page, perPage: o.perPage, status: o.status ?? null, search: o.search || null });
  }
  return apiRequest<InvoicesPage>(`${POS}/invoices`, { query: { page: o.page, per_page: o.perPage, status: o.status, search: o.search || undefined } });
}

export async function fetchInvoice(id: number, opts: { localId?: string | null } = {}): Promise<PosInvoice> {
  const f = await op(['fetchPosInvoice']);
  if (f) return (await f(id, opts)) as PosInvoice;
  if (id <= 0) {
    if (!opts.localId || !isDesktopShell()) throw new Error('ইনভয়েস পাওয়া যায়নি।');
    return invoke<PosInvoice>('db_get_local_sale', { localId: opts.localId, invoiceNumber: null });
  }
  return dataOf<PosInvoice>(await apiRequest(`${POS}/invoices/${id}`));
}

export async function fetchCustomersPage(search: string): Promise<PosCustomer[]> {
  const f = await op(['fetchPosCustomersPage']);
  if (f) return dataOf<PosCustomer[]>(await f({ page: 1, perPage: 8, search, dueFilter: 'all' })) ?? [];
  if (isDesktopShell()) {
    const all = (await invoke<PosCustomer[]>('db_get_customers')) ?? [];
    const s = search.trim().toLowerCase();
    return all.filter((c) => c.name.toLowerCase().includes(s) || (c.phone ?? '').includes(s)).slice(0, 8);
  }
  return dataOf<PosCustomer[]>(await apiRequest(`${POS}/customers`, { query: { page: 1, per_page: 8, search, due_filter: 'all' } })) ?? [];
}

export async function fetchSettings(): Promise<ShopSettings | null> {
  const peek = peekSync(['peekPosSettings']) as ShopSettings | undefined;
  if (peek) return peek;
  const f = await op(['fetchPosSettings', 'fetchShopSettings']);
  try {
    if (f) return (await f()) as ShopSettings;
    if (isDesktopShell() && navigator.onLine === false) {
      const blob = await invoke<{ payload_json?: string } | string | null>('db_get_catalog_blob', { key: 'settings' });
      const text = typeof blob === 'string' ? blob : blob?.payload_json;
      return text ? (JSON.parse(text) as ShopSettings) : null;
    }
    return dataOf<ShopSettings>(await apiRequest(`${POS}/settings`));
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
 * Saves a completed sale or a hold bill. `replacesLocalId` names a recalled
 * hold bill that exists only in the local queue: the completed sale takes its
 * place there, so the server never receives both.
 */
export async function createInvoice(payload: Record<string, unknown>, opts: { replacesLocalId?: string | null } = {}): Promise<Saved<PosInvoice>> {
  const f = await op(['createPosInvoice']);
  if (f) return (await f(payload, opts)) as Saved<PosInvoice>;
  if (isDesktopShell()) {
    const hold = payload.status === 'hold';
    if (!hold || navigator.onLine === false) {
      const inv = await invoke<PosInvoice>('db_queue_sale', { payload });
      window.dispatchEvent(new CustomEvent('nuvark:desktop-sync-request', { detail: { reason: 'sale' } }));
      return { message: hold ? 'Sale hold করা হয়েছে।' : 'স্থানীয় বিক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।', data: inv };
    }
  }
  return apiRequest<Saved<PosInvoice>>(`${POS}/invoices`, { method: 'POST', body: payload });
}

export async function completeHold(id: number, body: Record<string, unknown>): Promise<Saved<PosInvoice>> {
  const f = await op(['completePosHold']);
  if (f) return (await f(id, body)) as Saved<PosInvoice>;
  return apiRequest<Saved<PosInvoice>>(`${POS}/invoices/${id}/complete-hold`, { method: 'POST', body });
}

export async function refreshInvoiceForApi(inv: PosInvoice): Promise<PosInvoice> {
  const f = await op(['refreshPosInvoiceForApi']);
  if (!f) return inv;
  try {
    return ((await f(inv)) as PosInvoice) ?? inv;
  } catch {
    return inv;
  }
}

export async function createCustomer(body: { name: string; phone?: string; credit_limit: number | null }): Promise<PosCustomer> {
  const f = await op(['createPosCustomer']);
  const r = f ? await f(body) : await apiRequest(`${POS}/customers`, { method: 'POST', body });
  return dataOf<PosCustomer>(r);
}

export async function bustCaches(): Promise<void> {
  const m = await posData();
  if (!m) return;
  for (const n of ['bustPosProductsCache', 'bustPosInvoicesListCache']) {
    if (typeof m[n] === 'function') (m[n] as Fn)();
  }
}

// ---------------------------------------------------------------- server only

export async function fetchGateways(): Promise<{ bkash: boolean; nagad: boolean }> {
  try {
    const r = dataOf<{ enabled?: Record<string, unknown> }>(await apiRequest(`${POS}/gateways`, { timeoutMs: 8000 }));
    const en = r?.enabled ?? {};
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
  const resolve = await op(['resolvePosServerInvoiceId']);
  let id = inv.id;
  if (!(id > 0)) {
    if (!resolve) throw new Error('রসিদ এখনো সার্ভারে নেই — ইন্টারনেট চালু রেখে এক মুহূর্ত পর আবার চেষ্টা করুন।');
    id = (await resolve(inv.id, inv.invoice_number ?? '', inv.local_id ?? null)) as number;
  }
  const r = await apiRequest<{ message?: string }>(`${POS}/invoices/${id}/send-receipt-sms`, { method: 'POST', body: { to } });
  return r?.message ?? '';
}
