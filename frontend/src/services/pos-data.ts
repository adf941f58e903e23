// The POS data module: every data operation a screen calls, each with one
// routing rule — always local, local with a server merge, server with a local
// fallback in offline mode, server only, or server online and a queued
// mutation offline. Reads pass through the screen-data cache; writes drop
// the entries they make stale.
import { isDesktopShell } from '../lib/shell-bridge';
import { friendlyErrorText } from '../lib/friendly-error';
import { apiDownload, apiRequest } from './api-client';
import { getSessionEpoch, onSessionReset } from './session';
import {
  KEY_BRANCHES,
  KEY_CATEGORIES,
  getDesktopData,
  isLoggedIn,
  isOfflineMode,
  isOnline,
  lookupStoredInvoiceId,
  readStoredList,
  registerInvoiceId,
  writeStoredList,
  type DesktopDataService,
  type LocalInvoice,
} from './desktop-data';
import { pushPendingDirect, whileNoPush } from './sync-engine';
import { writeAuthBranding } from './pos-data/settings';
import { computeOfflineReport, expenseSummaryOf, ledgerOf, movementsOf } from './offline-reports';
import { isLocalOnly, localFirstInvoicePage } from './pos-data/invoice-paging';
import { landCustomerAnswer, landCustomerDeletion } from './desktop-customers';
import {
  cachedRead,
  dropCache,
  dropCategoryAndBrandEntries,
  dropProductEntries,
  peekCache,
  readFreshList,
  setCache,
} from './screen-cache';
import { browserDownload } from '../lib/browser-download';

// Server records are read leniently; screens pick the members they know.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Rec = Record<string, any>;
export interface PageMeta {
  current_page: number;
  last_page: number;
  per_page: number;
  total: number;
  [k: string]: unknown;
}
export interface PageOf<T> {
  data: T[];
  meta: PageMeta;
  counts?: Rec;
}
export interface SaveAnswer<T = Rec> {
  message: string;
  data: T;
}

export const POS = '/api/v1/softwares/pos';

// ---------------------------------------------------------------- texts

export const TEXT_SAVED_LOCAL = 'স্থানীয়ভাবে সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_UPDATED_LOCAL = 'স্থানীয়ভাবে আপডেট — সিঙ্ক অপেক্ষায়।';
export const TEXT_STOCK_LOCAL = 'স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।';
export const TEXT_DUE_PAID_LOCAL = 'স্থানীয়ভাবে বাকি আদায় — সিঙ্ক অপেক্ষায়।';
export const TEXT_PURCHASE_LOCAL = 'স্থানীয় ক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_PURCHASE_RETURN_LOCAL = 'স্থানীয় ক্রয় ফেরত — সিঙ্ক অপেক্ষায়।';
export const TEXT_EXPENSE_LOCAL = 'স্থানীয় খরচ সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_QUOTATION_LOCAL = 'স্থানীয় কোটেশন সংরক্ষিত — সিঙ্ক অপেক্ষায়।';
export const TEXT_QUOTATION_DELETED_LOCAL = 'স্থানীয়ভাবে মুছে ফেলা হয়েছে — সিঙ্ক অপেক্ষায়।';
export const TEXT_QUOTATION_COPY_LOCAL = 'স্থানীয় কপি তৈরি — সিঙ্ক অপেক্ষায়।';
export const TEXT_HOLD_FROM_QUOTATION_LOCAL = 'স্থানীয় হোল্ড বিল তৈরি — সিঙ্ক অপেক্ষায়।';
export const TEXT_SALE_HELD = 'Sale hold করা হয়েছে।';
export const TEXT_SALE_SUSPENDED = 'Invoice suspend করা হয়েছে।';
export const TEXT_PRODUCT_NOT_FOUND_OFFLINE = 'পণ্য পাওয়া যায়নি — অফলাইনে শুধু স্থানীয় ক্যাটালগ।';
export const TEXT_INVOICE_NOT_FOUND = 'ইনভয়েস পাওয়া যায়নি।';
export const TEXT_INVOICE_NOT_FOUND_OFFLINE = 'ইনভয়েস পাওয়া যায়নি — অফলাইনে শুধু সিঙ্ক করা বিক্রয়।';
export const TEXT_INVOICE_NOT_ON_DEVICE = 'ইনভয়েস পাওয়া যায়নি — অফলাইনে শুধু এই ডিভাইসের বিক্রয়।';
export const TEXT_RECEIPT_NOT_ON_SERVER = 'রসিদ এখনো সার্ভারে নেই — ইন্টারনেট চালু রেখে এক মুহূর্ত পর আবার চেষ্টা করুন।';
export const TEXT_SUPPLIER_NOT_FOUND = 'সাপ্লায়ার পাওয়া যায়নি।';
export const TEXT_PURCHASE_NOT_FOUND = 'ক্রয় পাওয়া যায়নি।';
export const TEXT_QUOTATION_NOT_FOUND = 'কোটেশন পাওয়া যায়নি।';
export const TEXT_QUOTATION_ALREADY_CONVERTED = 'এই কোটেশন ইতিমধ্যে ইনভয়েস হয়েছে।';
export const TEXT_QUOTATION_NOT_CONVERTIBLE = 'এই কোটেশন থেকে ইনভয়েস করা যাবে না।';
export const TEXT_SETTINGS_OFFLINE = 'সেটিংস অফলাইনে লোড হয়নি — একবার অনলাইনে সিঙ্ক করুন।';
export const TEXT_NO_BRIDGE = 'ডেস্কটপ ব্রিজ পাওয়া যায়নি।';
export const TEXT_NO_IMPORT_ROWS = 'ইমপোর্ট ডেটা নেই — অনলাইনে প্রিভিউ করুন।';
export const TEXT_PDF_FAILED = 'PDF ডাউনলোড হয়নি।';
export const TEXT_REPORT_PDF_OFFLINE = 'অফলাইনে রিপোর্ট PDF ডাউনলোড করা যায় না — অনলাইনে আবার চেষ্টা করুন।';
export const TEXT_REPORT_EXCEL_OFFLINE = 'অফলাইনে রিপোর্ট Excel ডাউনলোড করা যায় না — অনলাইনে আবার চেষ্টা করুন।';
export const TEXT_REPORT_EMAIL_OFFLINE = 'অফলাইনে রিপোর্ট ইমেইল পাঠানো যায় না।';
export const TEXT_QUOTATION_SMS_OFFLINE = 'কোটেশন SMS পাঠাতে অনলাইনে যান।';
export const TEXT_QUOTATION_EMAIL_OFFLINE = 'কোটেশন ইমেইল পাঠাতে অনলাইনে যান।';

// ---------------------------------------------------------------- helpers

const isObject = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);
const listOf = <T = Rec>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
const lower = (v: unknown) => (typeof v === 'string' ? v.toLowerCase() : '');
const blank = (v: unknown) => v === undefined || v === null || (typeof v === 'string' && v.trim() === '');
const positive = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v) : NaN;
  return Number.isInteger(n) && n > 0 ? n : null;
};

function desktop(): DesktopDataService {
  const d = getDesktopData();
  if (!d) throw new Error(TEXT_NO_BRIDGE);
  return d;
}

async function blobList<T = Rec>(key: string): Promise<T[]> {
  return listOf<T>(await desktop().getCatalogBlob(key));
}

const dataOf = <T>(res: unknown): T => (isObject(res) && 'data' in res ? res.data : res) as T;

function pageOf<T>(rows: T[], page: number, perPage: number, extra: Rec = {}): PageOf<T> {
  const total = rows.length;
  const per = perPage > 0 ? perPage : 15;
  const p = page > 0 ? page : 1;
  return {
    data: rows.slice((p - 1) * per, (p - 1) * per + per),
    meta: { current_page: p, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total },
    ...extra,
  };
}

function toServerPage<T>(res: unknown): PageOf<T> {
  const r = isObject(res) ? res : {};
  const data = listOf<T>(r.data);
  const m = isObject(r.meta) ? r.meta : {};
  return {
    ...r,
    data,
    meta: { ...m, current_page: Number(m.current_page ?? 1), last_page: Number(m.last_page ?? 1), per_page: Number(m.per_page ?? data.length), total: Number(m.total ?? data.length) },
  } as PageOf<T>;
}

// ---------------------------------------------------------------- cache groups

const dashboardStaleHooks = new Set<() => void>();

/** Lets the dashboard figures learn that their remembered copy is stale. */
export function onPosDashboardStale(fn: () => void): () => void {
  dashboardStaleHooks.add(fn);
  return () => dashboardStaleHooks.delete(fn);
}

export function bustPosProductsCache(): void {
  dropProductEntries();
}
export function bustPosCategoriesCache(): void {
  dropCache('categories');
}
export function bustPosBrandsCache(): void {
  dropCache('brands');
}
export function bustPosCatalogCache(): void {
  dropProductEntries();
  dropCategoryAndBrandEntries();
}
export function bustPosCustomersCache(): void {
  dropCache('customers');
  dropCache('customers-page-1');
  dropCache('halkhata-page-1');
}
export function bustPosInvoicesListCache(): void {
  dropCache('invoices-page-1');
}
let rememberedMovements: Rec[] | null = null;
export function bustPosMovementsCache(): void {
  rememberedMovements = null;
}
// What this module remembers belongs to one sign-in.
onSessionReset(() => bustPosMovementsCache());
export function bustPosPurchasesCache(): void {
  dropCache('purchases');
  dropCache('purchases-page-1');
  dropCache('suppliers');
}
export function bustPosSuppliersCache(): void {
  dropCache('suppliers');
}
export function bustPosDashboardCache(): void {
  dropCache('dashboard-metrics');
  for (const fn of [...dashboardStaleHooks]) {
    try {
      fn();
    } catch (err) {
      console.error('dashboard stale hook failed:', err);
    }
  }
}
export function bustPosExpensesCache(): void {
  dropCache('pos-expenses');
  dropCache('pos-expense-summary');
  bustPosDashboardCache();
}
export function bustPosQuotationsCache(): void {
  dropCache('quotations-page-1');
}

// ---------------------------------------------------------------- products

export interface QuickOptions {
  branchId?: number | null;
  search?: string | null;
  categoryId?: number | string | null;
  uncategorized?: boolean;
  brandId?: number | string | null;
  unbranded?: boolean;
  limit?: number | null;
  force?: boolean;
}

function filterQuick(list: Rec[], o: QuickOptions): Rec[] {
  let out = list;
  if (o.uncategorized) out = out.filter((p) => p.pos_category_id === undefined || p.pos_category_id === null);
  else if (!blank(o.categoryId)) out = out.filter((p) => String(p.pos_category_id) === String(o.categoryId));
  if (o.unbranded) out = out.filter((p) => p.pos_brand_id === undefined || p.pos_brand_id === null);
  else if (!blank(o.brandId)) out = out.filter((p) => String(p.pos_brand_id) === String(o.brandId));
  const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
  if (q) out = out.filter((p) => lower(p.name).includes(q) || lower(p.sku).includes(q) || lower(p.barcode).includes(q));
  if (o.limit && o.limit > 0) out = out.slice(0, o.limit);
  return out;
}

const quickKey = (branchId?: number | null) => (branchId ? `products-quick-b${branchId}` : 'products-quick');

export async function fetchPosProducts(opts: { force?: boolean } = {}): Promise<Rec[]> {
  if (!isDesktopShell()) return listOf(dataOf(await apiRequest(`${POS}/products`)));
  if (!opts.force) {
    const cached = readFreshList<Rec>('products-full');
    if (cached) return cached;
  }
  const list = await desktop().getProducts();
  setCache('products-full', list);
  return list;
}

export async function fetchPosProductsQuickResult(o: QuickOptions = {}): Promise<{ data: Rec[]; meta?: { total: number; limit: number } }> {
  const filtered = !blank(o.search) || !blank(o.categoryId) || !blank(o.brandId) || !!o.uncategorized || !!o.unbranded;
  const narrowed = filtered || (!!o.limit && o.limit > 0);
  if (!isDesktopShell()) {
    const res = await apiRequest(`${POS}/products/quick`, {
      query: {
        branch_id: o.branchId ?? undefined,
        search: blank(o.search) ? undefined : o.search,
        category_id: o.uncategorized || blank(o.categoryId) ? undefined : o.categoryId,
        uncategorized: o.uncategorized ? 1 : undefined,
        brand_id: o.unbranded || blank(o.brandId) ? undefined : o.brandId,
        unbranded: o.unbranded ? 1 : undefined,
        limit: o.limit ?? undefined,
      },
    });
    return { data: listOf(dataOf(res)), ...(isObject(res) && isObject(res.meta) ? { meta: res.meta as { total: number; limit: number } } : {}) };
  }
  if (!narrowed && !o.force) {
    const cached = peekCache<Rec[]>('products-full') ?? peekCache<Rec[]>(quickKey(o.branchId));
    const hit = cached ? filterQuick(listOf(cached), o) : [];
    if (hit.length) return { data: hit };
  }
  const all = await desktop().getProducts();
  const data = filterQuick(all, o);
  if (!narrowed) {
    setCache('products-full', data);
    setCache(quickKey(o.branchId), data);
    return { data };
  }
  return { data, meta: { total: all.length, limit: o.limit && o.limit > 0 ? o.limit : data.length } };
}

export async function fetchPosProductsQuick(o: QuickOptions = {}): Promise<Rec[]> {
  return (await fetchPosProductsQuickResult(o)).data;
}

/** Warms the product list with its categories and brands. */
export async function prefetchPosCatalogData(): Promise<void> {
  await Promise.all([fetchPosProductsQuick(), fetchPosCategories().catch(() => []), fetchPosBrands().catch(() => [])]);
}

export function peekPosProducts(): Rec[] | undefined {
  return peekCache<Rec[]>('products-full') ?? peekCache<Rec[]>('products-quick');
}

const lowStock = (p: Rec) => Number(p.stock ?? 0) <= Number(p.low_stock_threshold ?? 5);

export interface ProductsPageOptions {
  page?: number;
  perPage?: number;
  search?: string | null;
  categoryId?: number | string | null;
  stockFilter?: 'all' | 'low' | 'inactive' | null;
  force?: boolean;
}

export async function fetchPosProductsPage(o: ProductsPageOptions = {}): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 12;
  const isFirst = page === 1 && perPage === 12 && blank(o.search) && blank(o.categoryId) && (!o.stockFilter || o.stockFilter === 'all');
  if (!isDesktopShell()) {
    const res = toServerPage<Rec>(
      await apiRequest(`${POS}/products`, {
        query: { page, per_page: perPage, search: blank(o.search) ? undefined : o.search, category_id: blank(o.categoryId) ? undefined : o.categoryId, stock_filter: o.stockFilter ?? undefined },
      }),
    );
    if (isFirst) setCache('products-page-1', res);
    return res;
  }
  const all = await desktop().getProducts();
  let rows = all;
  if (o.stockFilter === 'low') rows = rows.filter(lowStock);
  else if (o.stockFilter === 'inactive') rows = rows.filter((p) => p.is_active === false);
  if (!blank(o.categoryId)) rows = rows.filter((p) => String(p.pos_category_id) === String(o.categoryId));
  const q = typeof o.search === 'string' ? o.search.toLowerCase() : '';
  if (q) rows = rows.filter((p) => lower(p.name).includes(q) || lower(p.sku).includes(q) || (typeof p.barcode === 'string' && p.barcode.includes(q)));
  const res = pageOf(rows, page, perPage, { counts: { all: all.length, low: all.filter(lowStock).length, inactive: 0 } });
  if (isFirst) setCache('products-page-1', res);
  return res;
}

export async function fetchPosProductByBarcode(code: string, branchId?: number | null): Promise<Rec | null> {
  const clean = String(code ?? '').replace(/\s+/gu, '');
  if (isDesktopShell()) {
    const hit = await desktop().getProductByBarcode(clean);
    if (hit) return hit;
    if (!isOnline()) throw new Error(TEXT_PRODUCT_NOT_FOUND_OFFLINE);
  }
  const res = await apiRequest(`${POS}/products/barcode/${encodeURIComponent(clean)}`, { query: { branch_id: branchId ?? undefined } });
  return (dataOf<Rec | null>(res) ?? null) as Rec | null;
}

// ---------------------------------------------------------------- customers

export async function fetchPosCustomers(opts: { force?: boolean } = {}): Promise<Rec[]> {
  if (!isDesktopShell()) return listOf(dataOf(await apiRequest(`${POS}/customers`)));
  if (!opts.force) {
    const cached = readFreshList<Rec>('customers');
    if (cached) return cached;
  }
  const list = await desktop().getCustomers();
  setCache('customers', list);
  return list;
}

export interface CustomersPageOptions {
  page?: number;
  perPage?: number;
  search?: string | null;
  dueFilter?: 'all' | 'has_due' | 'no_due' | 'over_limit' | 'risk' | null;
  sort?: 'due_desc' | null;
  minDue?: number | null;
  force?: boolean;
}

const RISK_MS = 2_592_000_000;
const due = (c: Rec) => Number(c.due_balance ?? 0) || 0;
const overLimit = (c: Rec) => due(c) > (c.credit_limit === undefined || c.credit_limit === null ? 5_000 : Number(c.credit_limit));
const atRisk = (c: Rec, now: number) => {
  const t = typeof c.updated_at === 'string' ? Date.parse(c.updated_at) : NaN;
  return due(c) > 0 && now - (Number.isFinite(t) ? t : 0) >= RISK_MS;
};

export async function fetchPosCustomersPage(o: CustomersPageOptions = {}): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 15;
  const noFilter = blank(o.search) && (!o.dueFilter || o.dueFilter === 'all') && !o.sort && !(o.minDue && o.minDue > 0);
  const isFirst = page === 1 && perPage === 15 && noFilter;
  const isHalkhata = page === 1 && perPage === 15 && blank(o.search) && o.dueFilter === 'has_due' && o.sort === 'due_desc' && !(o.minDue && o.minDue > 0);
  let res: PageOf<Rec>;
  if (!isDesktopShell()) {
    res = toServerPage<Rec>(
      await apiRequest(`${POS}/customers`, {
        query: { page, per_page: perPage, search: blank(o.search) ? undefined : o.search, due_filter: o.dueFilter ?? undefined, sort: o.sort ?? undefined, min_due: o.minDue ?? undefined },
      }),
    );
  } else {
    const all = await desktop().getCustomers();
    const now = Date.now();
    let rows = all;
    if (o.dueFilter === 'has_due') rows = rows.filter((c) => due(c) > 0);
    else if (o.dueFilter === 'no_due') rows = rows.filter((c) => due(c) <= 0);
    else if (o.dueFilter === 'over_limit') rows = rows.filter(overLimit);
    else if (o.dueFilter === 'risk') rows = rows.filter((c) => atRisk(c, now));
    if (o.minDue && o.minDue > 0) rows = rows.filter((c) => due(c) >= o.minDue!);
    const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
    if (q) rows = rows.filter((c) => lower(c.name).includes(q) || lower(c.address).includes(q) || (typeof c.phone === 'string' && c.phone.includes(q)));
    if (o.sort === 'due_desc') rows = [...rows].sort((a, b) => due(b) - due(a) || Number(b.id) - Number(a.id));
    const counts = {
      all: all.length,
      has_due: all.filter((c) => due(c) > 0).length,
      no_due: all.filter((c) => due(c) <= 0).length,
      total_due_amount: all.reduce((s, c) => s + Math.max(0, due(c)), 0),
      over_limit: all.filter(overLimit).length,
      risk: all.filter((c) => atRisk(c, now)).length,
    };
    res = pageOf(rows, page, perPage, { counts });
    if (noFilter) setCache('customers', all);
  }
  if (isFirst) setCache('customers-page-1', res);
  if (isHalkhata) setCache('halkhata-page-1', res);
  return res;
}

// ---------------------------------------------------------------- invoices

export interface InvoicesPageOptions {
  page?: number;
  perPage?: number;
  status?: string | null;
  search?: string | null;
  archive?: boolean;
  force?: boolean;
}

const serverInvoicesPage = (page: number, perPage: number, o: InvoicesPageOptions) =>
  apiRequest(`${POS}/invoices`, {
    query: { page, per_page: perPage, status: blank(o.status) ? undefined : o.status, search: blank(o.search) ? undefined : o.search, archive: o.archive ? 1 : undefined },
  }).then((r) => toServerPage<Rec>(r));

// Every local row, for picking out those the server does not know yet.
const LOCAL_ALL = 1_000_000;

async function mergedInvoicesPage(page: number, perPage: number, o: InvoicesPageOptions, localPage: PageOf<Rec>): Promise<PageOf<Rec>> {
  if (!isOnline()) return localPage;
  try {
    // The server's page of the same number is the one needed unless many
    // sales wait here: asked at once, while the local rows are read.
    const asked = new Map<number, Promise<PageOf<Rec>>>();
    const readServer = (p: number, per: number) => {
      let r = asked.get(p);
      if (!r) {
        r = serverInvoicesPage(p, per, o);
        r.catch(() => undefined);
        asked.set(p, r);
      }
      return r;
    };
    readServer(page, perPage);
    const local = await desktop().getLocalInvoicesPage({ page: 1, perPage: LOCAL_ALL, status: o.status ?? null, search: o.search ?? null });
    const rows = listOf<Rec>(local.data);
    return await localFirstInvoicePage(rows.filter(isLocalOnly), page, perPage, readServer, rows.filter((r) => !isLocalOnly(r)));
  } catch {
    return localPage;
  }
}

export async function fetchPosInvoicesPage(o: InvoicesPageOptions = {}): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 15;
  if (o.archive || !isDesktopShell()) return serverInvoicesPage(page, perPage, o);
  const localPage = (await desktop().getLocalInvoicesPage({ page, perPage, status: o.status ?? null, search: o.search ?? null })) as unknown as PageOf<Rec>;
  const isDefault = page === 1 && perPage === 15 && blank(o.status) && blank(o.search) && !o.force;
  if (isDefault) {
    const cached = peekCache<PageOf<Rec>>('invoices-page-1');
    const answer = cached && listOf(cached.data).length ? cached : listOf(localPage.data).length ? localPage : null;
    if (answer) {
      if (answer === localPage) setCache('invoices-page-1', localPage);
      void mergedInvoicesPage(page, perPage, o, localPage).then((m) => setCache('invoices-page-1', m), () => undefined);
      return answer;
    }
  }
  const merged = await mergedInvoicesPage(page, perPage, o, localPage);
  if (page === 1 && perPage === 15 && blank(o.status) && blank(o.search)) setCache('invoices-page-1', merged);
  return merged;
}

export async function fetchPosInvoice(id: number, opts: { localId?: string | null } = {}): Promise<Rec> {
  if (isDesktopShell()) {
    if (!(id > 0)) {
      if (!blank(opts.localId)) return desktop().getLocalSale({ localId: opts.localId });
      throw new Error(TEXT_INVOICE_NOT_FOUND);
    }
    if (!isOnline()) {
      const hit = (await blobList('synced_invoices')).find((r) => Number(r.id) === Number(id));
      if (hit) return hit;
      if (!blank(opts.localId)) {
        try {
          return await desktop().getLocalSale({ localId: opts.localId });
        } catch {
          // falls through to the message
        }
      }
      throw new Error(TEXT_INVOICE_NOT_FOUND_OFFLINE);
    }
  }
  try {
    return dataOf<Rec>(await apiRequest(`${POS}/invoices/${id}`));
  } catch (err) {
    throw new Error(friendlyErrorText(err, 'api'), { cause: err });
  }
}

export async function fetchPosInvoiceByNumber(number: string): Promise<Rec> {
  if (isDesktopShell()) {
    try {
      return await desktop().getLocalSale({ invoiceNumber: number });
    } catch (err) {
      if (!isOnline()) throw new Error(TEXT_INVOICE_NOT_ON_DEVICE, { cause: err });
    }
  }
  return dataOf<Rec>(await apiRequest(`${POS}/invoices/lookup/${encodeURIComponent(number)}`));
}

/** Afterwards the product, dashboard and invoice-list entries are stale. */
function afterInvoiceWrite(): void {
  bustPosProductsCache();
  bustPosDashboardCache();
  bustPosInvoicesListCache();
}

/**
 * Creates an invoice. Inside the desktop shell every sale is queued locally;
 * only a hold or suspension made online goes to the server directly.
 *
 * `replacesLocalId` names a recalled hold bill that exists only in the local
 * queue: the native core swaps it for this sale in one command, so the server
 * never receives both. The swap waits for a push in flight, so the hold bill
 * cannot be on its way to the server meanwhile; if it got there first, the
 * core refuses and the cashier reopens the bill from the held list.
 */
export async function createPosInvoice(payload: Rec, opts: { replacesLocalId?: string | null } = {}): Promise<SaveAnswer<Rec>> {
  try {
    if (!isDesktopShell()) return (await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices`, { method: 'POST', body: payload })) as SaveAnswer<Rec>;
    const status = typeof payload.status === 'string' ? payload.status : '';
    const parked = status === 'hold' || status === 'suspended';
    const replaces = typeof opts.replacesLocalId === 'string' && opts.replacesLocalId.trim() ? opts.replacesLocalId.trim() : null;
    if (parked && !replaces && isOnline() && isLoggedIn()) {
      return (await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices`, { method: 'POST', body: payload })) as SaveAnswer<Rec>;
    }
    const queued = replaces ? await whileNoPush(() => desktop().queueSale(payload, { replacesLocalId: replaces })) : await desktop().queueSale(payload);
    if (status === 'hold') return { message: TEXT_SALE_HELD, data: queued.data };
    if (status === 'suspended') return { message: TEXT_SALE_SUSPENDED, data: queued.data };
    return queued;
  } finally {
    afterInvoiceWrite();
  }
}

export async function completePosHold(id: number, body: Rec = {}): Promise<SaveAnswer<Rec>> {
  try {
    return await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices/${id}/complete-hold`, { method: 'POST', body: body ?? {} });
  } finally {
    afterInvoiceWrite();
  }
}

export async function processPosReturn(id: number, items: unknown[]): Promise<SaveAnswer<Rec>> {
  try {
    return await apiRequest<SaveAnswer<Rec>>(`${POS}/invoices/${id}/return`, { method: 'POST', body: { items } });
  } finally {
    bustPosProductsCache();
    bustPosInvoicesListCache();
  }
}

export function registerLocalServerInvoiceId(key: string, id: number): void {
  registerInvoiceId(key, id);
}

/** The server id of an invoice that may so far exist only on this machine. */
export async function resolvePosServerInvoiceId(id: number | null | undefined, invoiceNumber?: string | null, localId?: string | null): Promise<number> {
  const direct = positive(id);
  if (direct) return direct;
  const shell = isDesktopShell();
  const number = typeof invoiceNumber === 'string' ? invoiceNumber.trim() : '';
  const local = typeof localId === 'string' ? localId.trim() : '';
  if (shell && isOnline()) {
    try {
      await pushPendingDirect();
    } catch {
      // the look-ups below may still find it
    }
  }
  const found = (await lookupStoredInvoiceId(local)) ?? (await lookupStoredInvoiceId(number));
  if (found) return found;
  if (shell) {
    try {
      const synced = await blobList('synced_invoices');
      const byLocal = local ? synced.find((r) => r.local_id === local && positive(r.id)) : undefined;
      if (byLocal) {
        registerInvoiceId(local, byLocal.id);
        return Number(byLocal.id);
      }
      const byNumber = number ? synced.find((r) => r.invoice_number === number && positive(r.id)) : undefined;
      if (byNumber) {
        registerInvoiceId(number, byNumber.id);
        return Number(byNumber.id);
      }
    } catch {
      // not in the synced list
    }
    if (local || number) {
      try {
        const sale = await desktop().getLocalSale(local ? { localId: local } : { invoiceNumber: number });
        const sid = positive(sale?.id);
        if (sid) {
          registerInvoiceId(local || number, sid);
          registerInvoiceId(sale.invoice_number, sid);
          return sid;
        }
      } catch {
        // not in the local queue either
      }
    }
  }
  if (!isOfflineMode() && number && !number.startsWith('LOCAL-')) {
    try {
      const res = await apiRequest(`${POS}/invoices/lookup/${encodeURIComponent(number)}`);
      const sid = positive(dataOf<Rec>(res)?.id);
      if (sid) return sid;
    } catch {
      // not known to the server
    }
  }
  throw new Error(TEXT_RECEIPT_NOT_ON_SERVER);
}

export async function refreshPosInvoiceForApi(invoice: Rec): Promise<Rec> {
  if (positive(invoice?.id)) return invoice;
  try {
    const id = await resolvePosServerInvoiceId(invoice?.id, invoice?.invoice_number, invoice?.local_id);
    return await fetchPosInvoice(id);
  } catch {
    return invoice;
  }
}

export async function downloadPosInvoicePdf(id: number | null, invoiceNumber: string | null, opts: { localId?: string | null } = {}): Promise<void> {
  try {
    const sid = await resolvePosServerInvoiceId(id, invoiceNumber, opts.localId);
    const file = await apiDownload(`${POS}/invoices/${sid}/pdf`);
    const filename = `rosid-${invoiceNumber || sid}.pdf`;
    const saved = (await getDesktopData()?.savePdfBlob(file.blob, filename)) ?? false;
    if (!saved) browserDownload(file.blob, filename);
  } catch (err) {
    const msg = err instanceof Error && err.message ? err : new Error(TEXT_PDF_FAILED);
    throw new Error(friendlyErrorText(msg, 'api'), { cause: err });
  }
}

// ---------------------------------------------------------------- back office reads

/** Server read; in offline mode `offline` answers instead. */
async function serverOr<T>(path: string, offline: () => Promise<T>, query?: Record<string, unknown>): Promise<T> {
  if (isOfflineMode()) return offline();
  return dataOf<T>(await apiRequest(path, { query }));
}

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
    const rows = (await blobList('purchases')).filter((p) => !q || lower(p.invoice_number).includes(q) || lower(p.supplier?.name).includes(q));
    res = pageOf(rows, page, perPage);
  } else {
    res = toServerPage<Rec>(await apiRequest(`${POS}/purchases`, { query: { page, per_page: perPage, search: blank(o.search) ? undefined : o.search } }));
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
    return rows.filter((e) => (blank(o.from) || String(e.expense_date ?? '') >= o.from!) && (blank(o.to) || String(e.expense_date ?? '') <= o.to!));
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
  const list = listOf<Rec>(dataOf(await apiRequest(`${POS}/inventory/movements`, { query: { type: o.type || undefined, disposition: o.pendingOnly ? 'pending' : undefined } })));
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

export async function fetchPosQuotationsPage(o: { page?: number; perPage?: number; status?: string | null; search?: string | null } = {}): Promise<PageOf<Rec>> {
  const page = o.page ?? 1;
  const perPage = o.perPage ?? 15;
  let res: PageOf<Rec>;
  if (isOfflineMode()) {
    const q = typeof o.search === 'string' ? o.search.trim().toLowerCase() : '';
    const rows = (await blobList('quotations')).filter(
      (r) => (blank(o.status) || r.status === o.status) && (!q || lower(r.quotation_number).includes(q) || lower(r.customer_name).includes(q) || lower(r.customer_phone).includes(q)),
    );
    res = pageOf(rows, page, perPage);
  } else {
    res = toServerPage<Rec>(await apiRequest(`${POS}/quotations`, { query: { page, per_page: perPage, status: o.status || undefined, search: o.search || undefined } }));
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
export const fetchPosEmployees = (force = false) => cachedRead('employees', () => apiRequest(`${POS}/employees`).then((r) => dataOf<unknown>(r)), force);
export const fetchPosEmployeeMeta = (force = false) => cachedRead('employee-meta', () => apiRequest(`${POS}/employees/meta`).then((r) => dataOf<unknown>(r)), force);
export const fetchPosTeamMembers = (force = false) => cachedRead('team-members', () => apiRequest('/api/v1/team/members').then((r) => dataOf<unknown>(r)), force);
export const fetchPosAccountingPreview = (force = false) =>
  cachedRead(`accounting-preview:${dhakaDay(new Date())}`, () => apiRequest(`${POS}/accounting/preview`, { query: { date: dhakaDay(new Date()) } }).then((r) => dataOf<unknown>(r)), force);
export const fetchPosAccountingClosings = (force = false) => cachedRead('accounting-closings', () => apiRequest(`${POS}/accounting/closings`).then((r) => dataOf<unknown>(r)), force);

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
  return cachedRead(reportCacheKey(name, range), () => apiRequest(`${POS}/reports/${name}`, { query: { from: range.from || undefined, to: range.to || undefined } }).then((r) => dataOf<unknown>(r)), force);
}

// ---------------------------------------------------------------- writes: mutations offline

interface WriteSpec<T> {
  type: string;
  payload: Rec;
  offlineMessage: string;
  online: () => Promise<T>;
  bust: () => void;
  /** What the offline answer carries as `data` (default: the applied record). */
  offlineData?: (entity: Rec) => unknown;
}

async function writeOrQueue<T>(spec: WriteSpec<T>): Promise<T | SaveAnswer<unknown>> {
  if (isOfflineMode()) {
    const entity = await desktop().queueMutation<Rec>(spec.type, spec.payload);
    spec.bust();
    return { message: spec.offlineMessage, data: spec.offlineData ? spec.offlineData(entity) : entity };
  }
  try {
    return await spec.online();
  } finally {
    spec.bust();
  }
}

const post = <T = SaveAnswer>(path: string, body?: unknown) => apiRequest<T>(path, { method: 'POST', body: body ?? {} });
const put = <T = SaveAnswer>(path: string, body: unknown) => apiRequest<T>(path, { method: 'PUT', body });
const del = <T = SaveAnswer>(path: string) => apiRequest<T>(path, { method: 'DELETE' });

export const createPosProduct = (form: Rec) =>
  writeOrQueue({ type: 'product_create', payload: form, offlineMessage: TEXT_SAVED_LOCAL, online: () => post(`${POS}/products`, form), bust: bustPosProductsCache });

export const updatePosProduct = (id: number, form: Rec) =>
  writeOrQueue({ type: 'product_update', payload: { ...form, pos_product_id: id }, offlineMessage: TEXT_UPDATED_LOCAL, online: () => put(`${POS}/products/${id}`, form), bust: bustPosProductsCache });

export const createPosStockMovement = (form: Rec) =>
  writeOrQueue({
    type: 'stock_movement',
    payload: form,
    offlineMessage: TEXT_STOCK_LOCAL,
    online: () => post(`${POS}/inventory/movements`, form),
    bust: () => {
      bustPosProductsCache();
      bustPosMovementsCache();
    },
    offlineData: (entity) => ({
      id: 0,
      pos_product_id: form.pos_product_id,
      type: form.type,
      quantity: form.quantity,
      stock_after: entity?.stock,
      reference: form.reference ?? null,
      note: form.note ?? null,
    }),
  });

export const createPosSupplier = (form: Rec) =>
  writeOrQueue({ type: 'supplier_create', payload: form, offlineMessage: TEXT_SAVED_LOCAL, online: () => post(`${POS}/suppliers`, form), bust: () => (bustPosSuppliersCache(), bustPosDashboardCache()) });

export const updatePosSupplier = (id: number, form: Rec) =>
  writeOrQueue({
    type: 'supplier_update',
    payload: { ...form, pos_supplier_id: id },
    offlineMessage: TEXT_UPDATED_LOCAL,
    online: () => put(`${POS}/suppliers/${id}`, form),
    bust: () => (bustPosSuppliersCache(), bustPosDashboardCache()),
  });

export const payPosSupplierDue = (id: number, amount: number) =>
  writeOrQueue({
    type: 'supplier_pay_due',
    payload: { pos_supplier_id: id, amount },
    offlineMessage: TEXT_DUE_PAID_LOCAL,
    online: () => post(`${POS}/suppliers/${id}/pay-due`, { amount }),
    bust: () => (bustPosSuppliersCache(), bustPosPurchasesCache(), bustPosDashboardCache()),
  });

export const createPosPurchase = (form: Rec) =>
  writeOrQueue({
    type: 'purchase_create',
    payload: form,
    offlineMessage: TEXT_PURCHASE_LOCAL,
    online: () => post(`${POS}/purchases`, form),
    bust: () => {
      bustPosPurchasesCache();
      bustPosProductsCache();
      bustPosDashboardCache();
      if (isOfflineMode()) bustPosSuppliersCache();
    },
  });

export const processPosPurchaseReturn = (id: number, items: unknown[]) =>
  writeOrQueue({
    type: 'purchase_return',
    payload: { pos_purchase_id: id, items },
    offlineMessage: TEXT_PURCHASE_RETURN_LOCAL,
    online: () => post(`${POS}/purchases/${id}/return`, { items }),
    bust: () => (bustPosPurchasesCache(), bustPosProductsCache(), bustPosDashboardCache()),
  });

export const createPosExpense = (form: Rec) =>
  writeOrQueue({ type: 'expense_create', payload: form, offlineMessage: TEXT_EXPENSE_LOCAL, online: () => post(`${POS}/expenses`, form), bust: bustPosExpensesCache });

export const updatePosExpense = (id: number, form: Rec) =>
  writeOrQueue({ type: 'expense_update', payload: { ...form, pos_expense_id: id }, offlineMessage: TEXT_UPDATED_LOCAL, online: () => put(`${POS}/expenses/${id}`, form), bust: bustPosExpensesCache });

export const createPosQuotation = (form: Rec) =>
  writeOrQueue({ type: 'quotation_create', payload: form, offlineMessage: TEXT_QUOTATION_LOCAL, online: () => post(`${POS}/quotations`, form), bust: bustPosQuotationsCache });

export const updatePosQuotation = (id: number, form: Rec) =>
  writeOrQueue({ type: 'quotation_update', payload: { ...form, pos_quotation_id: id }, offlineMessage: TEXT_UPDATED_LOCAL, online: () => put(`${POS}/quotations/${id}`, form), bust: bustPosQuotationsCache });

export async function deletePosQuotation(id: number): Promise<{ message: string; data?: unknown }> {
  if (isOfflineMode()) {
    await desktop().queueMutation('quotation_delete', { pos_quotation_id: id });
    bustPosQuotationsCache();
    return { message: TEXT_QUOTATION_DELETED_LOCAL };
  }
  try {
    return await del(`${POS}/quotations/${id}`);
  } finally {
    bustPosQuotationsCache();
  }
}

export const duplicatePosQuotation = (id: number) =>
  writeOrQueue({ type: 'quotation_duplicate', payload: { pos_quotation_id: id }, offlineMessage: TEXT_QUOTATION_COPY_LOCAL, online: () => post(`${POS}/quotations/${id}/duplicate`), bust: bustPosQuotationsCache });

/**
 * Turns a quotation into an invoice. Offline, a hold bill is queued from the
 * stored quotation and the quotation is marked; once the hold bill is queued
 * the conversion counts as done, even if marking the quotation fails (the
 * next pull brings its status).
 */
export async function convertPosQuotation(id: number): Promise<SaveAnswer<Rec>> {
  if (!isOfflineMode()) {
    try {
      return await post<SaveAnswer<Rec>>(`${POS}/quotations/${id}/convert`);
    } finally {
      bustPosQuotationsCache();
      afterInvoiceWrite();
    }
  }
  const q = (await blobList('quotations')).find((r) => Number(r.id) === Number(id));
  if (!q) throw new Error(TEXT_QUOTATION_NOT_FOUND);
  if (q.status === 'converted') throw new Error(TEXT_QUOTATION_ALREADY_CONVERTED);
  if (!['draft', 'sent', 'accepted'].includes(String(q.status))) throw new Error(TEXT_QUOTATION_NOT_CONVERTIBLE);
  const taxRate = Number(q.meta?.tax_rate);
  const sale: Rec = {
    ...(q.pos_branch_id !== undefined && q.pos_branch_id !== null ? { pos_branch_id: q.pos_branch_id } : {}),
    pos_customer_id: q.pos_customer_id ?? null,
    discount: q.discount ?? 0,
    tax_rate: Number.isFinite(taxRate) ? taxRate : 0,
    status: 'hold',
    paid_amount: 0,
    payment_method: 'cash',
    items: listOf<Rec>(q.items).map((it) => ({ pos_product_id: it.pos_product_id, quantity: it.quantity, unit_price: it.unit_price, discount: it.discount ?? 0 })),
    meta: { from_quotation_id: q.id, quotation_number: q.quotation_number, quotation_shipping: q.shipping ?? 0 },
  };
  const queued = await desktop().queueSale(sale);
  afterInvoiceWrite();
  try {
    await desktop().queueMutation('quotation_convert', { pos_quotation_id: id });
  } catch (err) {
    console.error('quotation_convert not queued:', err);
  }
  bustPosQuotationsCache();
  const invoice = queued.data as LocalInvoice;
  return { message: TEXT_HOLD_FROM_QUOTATION_LOCAL, data: { invoice_id: invoice.id, invoice_number: invoice.invoice_number, invoice } };
}

export interface ImportProgress {
  progress: number;
  imported: number;
  skipped: number;
  failed: number;
  done: boolean;
}

export async function executePosProductImport(token: string, duplicateMode: string, onProgress: (p: ImportProgress) => void = () => undefined): Promise<ImportProgress> {
  const totals = { imported: 0, skipped: 0, failed: 0 };
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
  try {
    if (!isOfflineMode()) {
      // The server imports in steps; each call does the next one.
      for (let step = 0; step < 10_000; step++) {
        const r = await apiRequest<Rec>(`${POS}/products/import/execute`, { method: 'POST', body: { token, duplicate_mode: duplicateMode }, timeoutMs: 120_000 });
        const d = isObject(r?.data) ? r.data : r ?? {};
        const p: ImportProgress = { progress: Math.min(100, Math.round(n(d.progress))), imported: n(d.imported), skipped: n(d.skipped), failed: n(d.failed), done: d.done === true };
        onProgress(p);
        if (p.done) return p;
      }
      throw new Error(TEXT_NO_IMPORT_ROWS);
    }
    const d = getDesktopData();
    if (!d) throw new Error(TEXT_NO_BRIDGE);
    const preview = await d.getCatalogBlob<Rec>('import_preview');
    const rows = listOf(preview?.import_rows);
    if (!rows.length) throw new Error(TEXT_NO_IMPORT_ROWS);
    for (let i = 0; i < rows.length; i += 50) {
      const slice = rows.slice(i, i + 50);
      const entity = await d.queueMutation<Rec>('product_import_rows', { rows: slice, duplicate_mode: duplicateMode });
      totals.imported += n(entity?.imported);
      totals.skipped += n(entity?.skipped);
      totals.failed += n(entity?.failed);
      const sent = Math.min(rows.length, i + 50);
      onProgress({ progress: Math.min(100, Math.round((sent / rows.length) * 100)), ...totals, done: sent >= rows.length });
    }
    const final = { progress: 100, ...totals, done: true };
    onProgress(final);
    return final;
  } finally {
    bustPosProductsCache();
  }
}

// ---------------------------------------------------------------- online only

export const deletePosProduct = (id: number) => del(`${POS}/products/${id}`).finally(bustPosProductsCache);
export const createPosCategory = (form: Rec) => post(`${POS}/categories`, form).finally(() => (bustPosCategoriesCache(), bustPosProductsCache()));
export const updatePosCategory = (id: number, form: Rec) => put(`${POS}/categories/${id}`, form).finally(() => (bustPosCategoriesCache(), bustPosProductsCache()));
export const deletePosCategory = (id: number) => del(`${POS}/categories/${id}`).finally(() => (bustPosCategoriesCache(), bustPosProductsCache()));
export const createPosBrand = (form: Rec) => post(`${POS}/brands`, form).finally(bustPosBrandsCache);
export const updatePosBrand = (id: number, form: Rec) => put(`${POS}/brands/${id}`, form).finally(bustPosBrandsCache);
export const deletePosBrand = (id: number) => del(`${POS}/brands/${id}`).finally(bustPosBrandsCache);
// Customer writes land in the local store at once (lists are read locally).
export const createPosCustomer = (form: Rec) => post(`${POS}/customers`, form).then(landCustomerAnswer).finally(bustPosCustomersCache);
export const updatePosCustomer = (id: number, form: Rec) => put(`${POS}/customers/${id}`, form).then(landCustomerAnswer).finally(bustPosCustomersCache);
export const deletePosCustomer = (id: number) => del(`${POS}/customers/${id}`).then((r) => landCustomerDeletion(id, r)).finally(bustPosCustomersCache);
export const payPosCustomerDue = (id: number, amount: number) => post(`${POS}/customers/${id}/pay-due`, { amount }).then(landCustomerAnswer).finally(() => (bustPosCustomersCache(), bustPosDashboardCache()));
export const deletePosSupplier = (id: number) => del(`${POS}/suppliers/${id}`).finally(() => (bustPosSuppliersCache(), bustPosDashboardCache()));
export const fetchPosSupplierLedger = (id: number) => apiRequest(`${POS}/suppliers/${id}/ledger`).then((r) => listOf<Rec>(dataOf(r)));
export const updatePosDamageDisposition = (id: number, disposition: 'disposed' | 'supplier_return') =>
  post(`${POS}/inventory/movements/${id}/disposition`, { disposition }).finally(bustPosMovementsCache);
export const deletePosExpense = (id: number) => del(`${POS}/expenses/${id}`).finally(bustPosExpensesCache);

function refuseOffline(message: string): void {
  if (isOfflineMode()) throw new Error(message);
}

export async function downloadPosReportPdf(range: { from?: string; to?: string }) {
  refuseOffline(TEXT_REPORT_PDF_OFFLINE);
  return apiDownload(`${POS}/reports/pdf`, { query: { from: range.from || undefined, to: range.to || undefined } });
}
export async function downloadPosReportExcel(range: { from?: string; to?: string }) {
  refuseOffline(TEXT_REPORT_EXCEL_OFFLINE);
  return apiDownload(`${POS}/reports/excel`, { query: { from: range.from || undefined, to: range.to || undefined } });
}
export async function sendPosReportEmail(range: { from?: string; to?: string }) {
  refuseOffline(TEXT_REPORT_EMAIL_OFFLINE);
  return post(`${POS}/reports/send-email`, { ...(range.from ? { from: range.from } : {}), ...(range.to ? { to: range.to } : {}) });
}
export async function sendPosQuotationSms(id: number, to: string) {
  refuseOffline(TEXT_QUOTATION_SMS_OFFLINE);
  return post(`${POS}/quotations/${id}/send-sms`, { to });
}
export async function sendPosQuotationEmail(id: number, to: string) {
  refuseOffline(TEXT_QUOTATION_EMAIL_OFFLINE);
  return post(`${POS}/quotations/${id}/send-email`, { to });
}
