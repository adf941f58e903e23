// Product and customer reads: the local store first inside the desktop
// program, the server elsewhere.
import { isDesktopShell } from '../../lib/shell-bridge';
import { apiRequest } from '../api-client';
import { isOnline } from '../desktop-data';
import { peekCache, readFreshList, setCache } from '../screen-cache';
import { fetchPosBrands, fetchPosCategories } from './back-office-reads';
import { blank, dataOf, desktop, isObject, listOf, lower, pageOf, toServerPage } from './routing';
import { TEXT_PRODUCT_NOT_FOUND_OFFLINE } from './texts';
import { type PageOf, POS, type Rec } from './types';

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
    return {
      data: listOf(dataOf(res)),
      ...(isObject(res) && isObject(res.meta) ? { meta: res.meta as { total: number; limit: number } } : {}),
    };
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
        query: {
          page,
          per_page: perPage,
          search: blank(o.search) ? undefined : o.search,
          category_id: blank(o.categoryId) ? undefined : o.categoryId,
          stock_filter: o.stockFilter ?? undefined,
        },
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
  if (q)
    rows = rows.filter(
      (p) => lower(p.name).includes(q) || lower(p.sku).includes(q) || (typeof p.barcode === 'string' && p.barcode.includes(q)),
    );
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
  const isHalkhata =
    page === 1 && perPage === 15 && blank(o.search) && o.dueFilter === 'has_due' && o.sort === 'due_desc' && !(o.minDue && o.minDue > 0);
  let res: PageOf<Rec>;
  if (!isDesktopShell()) {
    res = toServerPage<Rec>(
      await apiRequest(`${POS}/customers`, {
        query: {
          page,
          per_page: perPage,
          search: blank(o.search) ? undefined : o.search,
          due_filter: o.dueFilter ?? undefined,
          sort: o.sort ?? undefined,
          min_due: o.minDue ?? undefined,
        },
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
    if (q)
      rows = rows.filter(
        (c) => lower(c.name).includes(q) || lower(c.address).includes(q) || (typeof c.phone === 'string' && c.phone.includes(q)),
      );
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
