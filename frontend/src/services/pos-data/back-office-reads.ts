// Back-office reads: the server online, the synced copies offline.
import { friendlyErrorText } from '../../lib/friendly-error';
import { isDesktopShell } from '../../lib/shell-bridge';
import { apiRequest } from '../api-client';
import { getDesktopData, isOfflineMode, KEY_BRANCHES, KEY_CATEGORIES, readStoredList, writeStoredList } from '../desktop-data';
import { computeOfflineReport, expenseSummaryOf, ledgerOf, movementsOf } from '../offline-reports';
import { cachedRead, readFreshList, setCache } from '../screen-cache';
import { getSessionEpoch, onSessionReset } from '../session';
import { blank, blobList, dataOf, desktop, isObject, listOf, lower, pageOf, serverOr, toServerPage } from './routing';
import { writeAuthBranding } from './settings';
import { TEXT_PURCHASE_NOT_FOUND, TEXT_QUOTATION_NOT_FOUND, TEXT_SETTINGS_OFFLINE, TEXT_SUPPLIER_NOT_FOUND } from './texts';
import { type PageOf, POS, type Rec } from './types';
import { rec } from '../../lib/records';

let rememberedMovements: Rec[] | null = null;
export function bustPosMovementsCache(): void {
  rememberedMovements = null;
}
// What this module remembers belongs to one sign-in.
onSessionReset(() => bustPosMovementsCache());

export async function fetchPosCategories(opts: { force?: boolean } = {}): Promise<Rec[]> {
  if (isDesktopShell()) {
    const stored = readStoredList(KEY_CATEGORIES);
    if (stored && stored.length) return stored as Rec[];
    if (isOfflineMode()) {
      const blob = await blobList('categories').catch(() => []);
      return blob.length ? blob : ((readStoredList(KEY_CATEGORIES) ?? []) as Rec[]);
    }
  }
  if (!opts.force) {
    const cached = readFreshList<Rec>('categories');
    if (cached) return cached;
  }
  const list = listOf<Rec>(dataOf(await apiRequest(`${POS}/categories`)));
  writeStoredList(KEY_CATEGORIES, list);
  setCache('categories', list);
  return list;
}

async function cachedList(key: string, path: string, blob: string, force?: boolean): Promise<Rec[]> {
  if (isOfflineMode()) return blobList(blob);
  if (!force) {
    const cached = readFreshList<Rec>(key);
    if (cached) return cached;
  }
  const list = listOf<Rec>(dataOf(await apiRequest(path)));
  setCache(key, list);
  return list;
}

export const fetchPosBrands = (o: { force?: boolean } = {}) => cachedList('brands', `${POS}/brands`, 'brands', o.force);
export const fetchPosSuppliers = (o: { force?: boolean } = {}) => cachedList('suppliers', `${POS}/suppliers`, 'suppliers', o.force);
export const fetchPosPurchases = (o: { force?: boolean } = {}) => cachedList('purchases', `${POS}/purchases`, 'purchases', o.force);

export async function fetchPosSupplier(id: number): Promise<Rec> {
  return serverOr(`${POS}/suppliers/${id}`, async () => {
    const s = (await blobList('suppliers')).find((r) => Number(r.id) === Number(id));
    if (!s) throw new Error(TEXT_SUPPLIER_NOT_FOUND);
    const recent = (await blobList('purchases')).filter((p) => Number(p.pos_supplier_id) === Number(id)).slice(0, 10);
    return { ...s, recent_purchases: recent };
  });
}

export async function fetchPosPurchasesPage(o: { page?: number; perPage?: number; search?: string | null } = {}): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 15;
  let res: PageOf<Rec>;
  if (isOfflineMode()) {
    const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
    const rows = (await blobList('purchases')).filter(
      (p) => !q || lower(p.invoice_number).includes(q) || lower(rec(p.supplier).name).includes(q),
    );
    res = pageOf(rows, page, perPage);
  } else {
    res = toServerPage<Rec>(
      await apiRequest(`${POS}/purchases`, { query: { page, per_page: perPage, search: blank(o.search) ? undefined : o.search } }),
    );
  }
  if (page === 1 && perPage === 15 && blank(o.search)) setCache('purchases-page-1', res);
  return res;
}

export async function fetchPosPurchase(id: number): Promise<Rec> {
  return serverOr(`${POS}/purchases/${id}`, async () => {
    const p = (await blobList('purchases')).find((r) => Number(r.id) === Number(id));
    if (!p) throw new Error(TEXT_PURCHASE_NOT_FOUND);
    return p;
  });
}

export async function fetchPosExpenses(o: { force?: boolean; from?: string; to?: string } = {}): Promise<Rec[]> {
  const ranged = !blank(o.from) || !blank(o.to);
  if (isOfflineMode()) {
    const rows = await blobList('expenses');
    return rows.filter(
      (e) => (blank(o.from) || String(e.expense_date ?? '') >= o.from!) && (blank(o.to) || String(e.expense_date ?? '') <= o.to!),
    );
  }
  if (!ranged && !o.force) {
    const cached = readFreshList<Rec>('pos-expenses');
    if (cached) return cached;
  }
  const list = listOf<Rec>(dataOf(await apiRequest(`${POS}/expenses`, { query: { from: o.from || undefined, to: o.to || undefined } })));
  if (!ranged) setCache('pos-expenses', list);
  return list;
}

function dhakaDay(d: Date): string {
  return new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Dhaka', year: 'numeric', month: '2-digit', day: '2-digit' }).format(d);
}

export async function fetchPosExpenseSummary(): Promise<Rec> {
  if (isOfflineMode()) return expenseSummaryOf(await blobList('expenses'));
  return cachedRead('pos-expense-summary', async () => {
    const r = await apiRequest<Rec>(`${POS}/expenses/summary`);
    return isObject(r?.data) ? r.data : r;
  });
}

export async function fetchPosExpenseMeta(): Promise<Rec> {
  if (isOfflineMode()) return { paid_by: await blobList('expense_paid_by') };
  const r = await apiRequest<Rec>(`${POS}/expenses/meta`);
  return isObject(r?.data) ? r.data : r;
}

export async function fetchPosExpenseCategories(): Promise<Rec[]> {
  return serverOr(`${POS}/expenses/categories`, () => blobList('expense_categories')).then((v) => listOf<Rec>(v));
}

export async function fetchPosInventoryStock(branchId?: number | null): Promise<Rec[]> {
  if (isOfflineMode()) return desktop().getProducts();
  const key = branchId ? `inventory-stock-${branchId}` : 'inventory-stock-default';
  const list = listOf<Rec>(dataOf(await apiRequest(`${POS}/inventory/stock`, { query: { branch_id: branchId ?? undefined } })));
  setCache(key, list);
  return list;
}

export async function fetchPosInventoryMovements(o: { type?: string | null; pendingOnly?: boolean } = {}): Promise<Rec[]> {
  const unfiltered = blank(o.type) && !o.pendingOnly;
  if (isOfflineMode()) {
    return movementsOf(await blobList('stock_movements'), o);
  }
  if (unfiltered && rememberedMovements) return rememberedMovements;
  const epoch = getSessionEpoch();
  const list = listOf<Rec>(
    dataOf(
      await apiRequest(`${POS}/inventory/movements`, {
        query: { type: o.type || undefined, disposition: o.pendingOnly ? 'pending' : undefined },
      }),
    ),
  );
  if (unfiltered && getSessionEpoch() === epoch) rememberedMovements = list;
  return list;
}

export async function fetchPosCustomerLedger(customerId: number): Promise<Rec[]> {
  if (isOfflineMode()) return ledgerOf(await blobList('ledger_entries'), customerId);
  return listOf<Rec>(dataOf(await apiRequest(`${POS}/customers/${customerId}/ledger`)));
}

export async function fetchPosSettings(o: { force?: boolean } = {}): Promise<Rec> {
  if (isOfflineMode()) {
    const s = await desktop().getCatalogBlob<Rec>('settings');
    if (!isObject(s)) throw new Error(TEXT_SETTINGS_OFFLINE);
    return s;
  }
  return cachedRead(
    'pos-settings',
    async () => {
      const r = await apiRequest<Rec>(`${POS}/settings`);
      const s = isObject(r?.data) ? r.data : r;
      const d = getDesktopData();
      if (d && isObject(s)) await d.setCatalogBlob('settings', s).catch(() => undefined);
      if (isObject(s)) writeAuthBranding(s);
      return s;
    },
    o.force,
  );
}

export async function fetchPosQuotationsPage(
  o: { page?: number; perPage?: number; status?: string | null; search?: string | null } = {},
): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 15;
  let res: PageOf<Rec>;
  if (isOfflineMode()) {
    const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
    const rows = (await blobList('quotations')).filter(
      (r) =>
        (blank(o.status) || r.status === o.status) &&
        (!q || lower(r.quotation_number).includes(q) || lower(r.customer_name).includes(q) || lower(r.customer_phone).includes(q)),
    );
    res = pageOf(rows, page, perPage);
  } else {
    res = toServerPage<Rec>(
      await apiRequest(`${POS}/quotations`, {
        query: { page, per_page: perPage, status: o.status || undefined, search: o.search || undefined },
      }),
    );
  }
  if (page === 1 && perPage === 15 && blank(o.status) && blank(o.search)) setCache('quotations-page-1', res);
  return res;
}

export async function fetchPosQuotation(id: number): Promise<Rec> {
  return serverOr(`${POS}/quotations/${id}`, async () => {
    const q = (await blobList('quotations')).find((r) => Number(r.id) === Number(id));
    if (!q) throw new Error(TEXT_QUOTATION_NOT_FOUND);
    return q;
  });
}

export const fetchPosStoreOrders = () => serverOr(`${POS}/store-orders`, () => blobList('store_orders')).then((v) => listOf<Rec>(v));
export async function fetchPosStoreOrderStats(): Promise<Rec> {
  return serverOr(`${POS}/store-order-stats`, async () => (await desktop().getCatalogBlob<Rec>('store_order_stats')) ?? {});
}

export async function fetchPosBranches(o: { force?: boolean } = {}): Promise<Rec[]> {
  if (isDesktopShell()) {
    const stored = readStoredList(KEY_BRANCHES);
    if (stored && stored.length && !o.force) return stored as Rec[];
    if (isOfflineMode()) return (stored ?? []) as Rec[];
  }
  return cachedRead(
    'branches',
    async () => {
      const list = listOf<Rec>(dataOf(await apiRequest(`${POS}/branches`)));
      writeStoredList(KEY_BRANCHES, list);
      return list;
    },
    o.force,
  );
}

// Cloud-only reads that share the cache; they have no offline path.
export const fetchPosEmployees = (force = false) =>
  cachedRead('employees', () => apiRequest(`${POS}/employees`).then((r) => dataOf<unknown>(r)), force);
export const fetchPosEmployeeMeta = (force = false) =>
  cachedRead('employee-meta', () => apiRequest(`${POS}/employees/meta`).then((r) => dataOf<unknown>(r)), force);
export const fetchPosTeamMembers = (force = false) =>
  cachedRead('team-members', () => apiRequest('/api/v1/team/members').then((r) => dataOf<unknown>(r)), force);
export const fetchPosAccountingPreview = (force = false) =>
  cachedRead(
    `accounting-preview:${dhakaDay(new Date())}`,
    () => apiRequest(`${POS}/accounting/preview`, { query: { date: dhakaDay(new Date()) } }).then((r) => dataOf<unknown>(r)),
    force,
  );
export const fetchPosAccountingClosings = (force = false) =>
  cachedRead('accounting-closings', () => apiRequest(`${POS}/accounting/closings`).then((r) => dataOf<unknown>(r)), force);

export type ReportName = 'overview' | 'sales-daily' | 'top-products' | 'customer-due' | 'expenses' | 'stock-value';
type OfflineReportSource = (name: ReportName, range: { from?: string; to?: string }) => Promise<unknown>;
let offlineReports: OfflineReportSource | null = (name, range) => computeOfflineReport(name, range);

/** Reports in offline mode are computed from local data; another source may take their place. */
export function setOfflineReportSource(fn: OfflineReportSource | null): void {
  offlineReports = fn;
}

export function reportCacheKey(name: ReportName, range: { from?: string; to?: string } = {}): string {
  return [`report-${name}`, ...[range.from, range.to].filter((x): x is string => !blank(x))].join(':');
}

export async function fetchPosReport(name: ReportName, range: { from?: string; to?: string } = {}, force = false): Promise<unknown> {
  if (isOfflineMode()) {
    if (!offlineReports) throw new Error(friendlyErrorText(new Error(''), 'network'));
    return offlineReports(name, range);
  }
  return cachedRead(
    reportCacheKey(name, range),
    () =>
      apiRequest(`${POS}/reports/${name}`, { query: { from: range.from || undefined, to: range.to || undefined } }).then((r) =>
        dataOf<unknown>(r),
      ),
    force,
  );
}
