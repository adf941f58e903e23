// The pull: what changed on the server, merged into the local store; the
// first seeding of an empty product table; branches and categories.
import { isObject, listOf } from '../../lib/records';
import { apiRequest } from '../api-client';
import { readBackDelta } from '../desktop-data';
import * as native from '../desktop-data/native';
import { emit, EV_CATALOG_UPDATED } from '../events';
import { newestInvoicesFirst } from '../invoice-archive';
import { streamPull } from '../pull-stream';
import { canSync } from '../modes';
import { getSessionEpoch } from '../session';
import type { CatalogDelta, PulledCounts } from '../sync-types';
import { KEY_BRANCHES, KEY_CATEGORIES, writeStoredList } from '../web-storage';
import {
  assertCurrent,
  BLOB_CAPS,
  countsOf,
  type CycleContext,
  EPOCH,
  getMetaOrNull,
  MAX_SEED_PAGES,
  MERGED_BY_ID,
  parse,
  POS,
  productCountOrZero,
  PULL_FIRST_TIMEOUT_MS,
  SEED_PAGE_SIZE,
  setMeta,
  TEXT_BAD_PULL,
  UPSERT_CHUNK,
  validId,
  zeroCounts,
} from './shared';

// ---------------------------------------------------------------- pull

/**
 * Merges incoming records into a stored list by a key field: stored records
 * keep their place (a replaced one too), new keys follow in incoming order,
 * records without a key are left out, and a cap keeps the highest keys.
 */
export function mergeRecords(stored: unknown, incoming: unknown[], field: string, cap?: number): Record<string, unknown>[] {
  const table = new Map<string, Record<string, unknown>>();
  const put = (rec: unknown) => {
    if (!isObject(rec)) return;
    const k = rec[field];
    if (k === undefined || k === null) return;
    table.set(typeof k === 'string' ? `s:${k}` : `n:${String(k)}`, rec);
  };
  for (const rec of listOf(stored)) put(rec);
  for (const rec of incoming) put(rec);
  let out = [...table.values()];
  if (cap !== undefined && out.length > cap) {
    const num = (r: Record<string, unknown>) => {
      const n = Number(r[field]);
      return Number.isFinite(n) ? n : 0;
    };
    out = out.sort((a, b) => num(b) - num(a)).slice(0, cap);
  }
  return out;
}

async function mergeBlob(key: string, incoming: unknown, field: string): Promise<void> {
  const list = listOf(incoming);
  if (list.length === 0) return;
  const stored = parse(await native.getCatalogBlobText(key));
  let merged = mergeRecords(stored, list, field, BLOB_CAPS[key]);
  if (key === 'synced_invoices') merged = newestInvoicesFirst(merged);
  await native.setCatalogBlobText(key, JSON.stringify(merged));
}

const replaceBlob = (key: string, value: unknown) => native.setCatalogBlobText(key, JSON.stringify(value));

// What the store keeps of a pulled product (the columns db_upsert_products
// writes). The rest of a server record (category and brand objects, image,
// dates) is left out of the command: half the text to copy and parse.
const STORED_PRODUCT_FIELDS = [
  'id',
  'name',
  'sku',
  'barcode',
  'unit',
  'price',
  'purchase_price',
  'wholesale_price',
  'stock',
  'low_stock_threshold',
  'pos_category_id',
  'pos_brand_id',
  'is_active',
  'updated_at',
] as const;

function storedFields(p: unknown): unknown {
  if (!isObject(p)) return p;
  const out: Record<string, unknown> = {};
  for (const k of STORED_PRODUCT_FIELDS) if (k in p) out[k] = p[k];
  return out;
}

/**
 * Pulls every server change since the last pull into the local store; answers
 * the counts. Tells the lists what changed (products, customers, categories,
 * brands) only when something did.
 */
export async function pullCatalog(ctx?: CycleContext): Promise<PulledCounts> {
  if (!canSync()) return zeroCounts();
  const since = (await getMetaOrNull('last_pull_at')) || EPOCH;
  assertCurrent(ctx);
  ctx?.onProgress?.({ step: 'receive', done: 0, total: 0 });
  // Products are stored a chunk at a time while the rest of the answer arrives.
  const productIds: number[] = [];
  const pulled = await streamPull(`${POS}/sync/pull?since=${encodeURIComponent(since)}`, {
    signal: ctx?.signal,
    // A first pull of a large catalogue is tens of megabytes.
    timeoutMs: since === EPOCH ? PULL_FIRST_TIMEOUT_MS : undefined,
    batchSize: UPSERT_CHUNK,
    store: async (products) => {
      // A batch for a session that has ended is not stored.
      assertCurrent(ctx);
      await native.upsertProducts(products.map(storedFields));
      for (const p of products) if (isObject(p) && validId(p.id)) productIds.push(p.id);
    },
    onProgress: ctx?.onProgress
      ? (p) => {
          // Without the server's count, the bytes of the answer tell how far the download is.
          const receive = p.total > 0 ? { done: p.received, total: p.total } : { done: p.bytes, total: p.totalBytes };
          ctx.onProgress?.({ step: 'receive', ...receive });
          ctx.onProgress?.({ step: 'store', done: p.stored, total: p.total > 0 ? p.total : 0 });
        }
      : undefined,
  });
  // An answer for a session that has ended is not stored.
  assertCurrent(ctx);
  const d = isObject(pulled.answer) ? pulled.answer.data : null;
  if (!isObject(d) || !Array.isArray(d.products) || !Array.isArray(d.customers)) throw new Error(TEXT_BAD_PULL);
  ctx?.onProgress?.({ step: 'store', done: pulled.products, total: pulled.products });
  assertCurrent(ctx);
  if (d.customers.length) await native.upsertCustomerRows(d.customers);
  await Promise.all([
    ...MERGED_BY_ID.map((key) => mergeBlob(key, d[key], 'id')),
    mergeBlob('expense_categories', d.expense_categories, 'row_id'),
  ]);
  const replaced: Promise<unknown>[] = [];
  if (isObject(d.store_order_stats)) replaced.push(replaceBlob('store_order_stats', d.store_order_stats));
  if (isObject(d.settings)) replaced.push(replaceBlob('settings', d.settings));
  if (listOf(d.expense_paid_by).length) replaced.push(replaceBlob('expense_paid_by', d.expense_paid_by));
  await Promise.all(replaced);
  if (typeof d.server_time === 'string' && d.server_time) await setMeta('last_pull_at', d.server_time);

  const delta: CatalogDelta = { reason: 'pull' };
  const customerIds = d.customers
    .filter(isObject)
    .map((c) => c.id)
    .filter(validId);
  if (productIds.length) delta.products = await readBackDelta('products', productIds);
  if (customerIds.length) delta.customers = await readBackDelta('customers', customerIds);
  if (delta.products || delta.customers || listOf(d.categories).length || listOf(d.brands).length) {
    emit(EV_CATALOG_UPDATED, delta);
  }
  return { ...countsOf(d), products: pulled.products };
}

// ---------------------------------------------------------------- seeding and meta

/** Fills an empty product table from the server's product list, 50 per page. */
export async function seedProducts(ctx?: CycleContext): Promise<number> {
  if ((await productCountOrZero()) > 0) return 0;
  let total = 0;
  for (let page = 1; page <= MAX_SEED_PAGES; page++) {
    const res = await apiRequest<{ data?: unknown; meta?: { last_page?: unknown } }>(
      `${POS}/products?page=${page}&per_page=${SEED_PAGE_SIZE}`,
      { signal: ctx?.signal },
    );
    assertCurrent(ctx);
    const rows = listOf(isObject(res) ? res.data : null);
    if (rows.length === 0) break;
    await native.upsertProducts(rows);
    total += rows.length;
    const last = Number(isObject(res) && isObject(res.meta) ? res.meta.last_page : NaN);
    if (Number.isFinite(last) ? page >= last : rows.length < SEED_PAGE_SIZE) break;
  }
  if (total > 0) await setMeta('initial_sync_done', '1');
  return total;
}

export async function refreshBranchesAndCategories(ctx?: CycleContext): Promise<void> {
  try {
    const [branches, categories] = await Promise.all([
      apiRequest<{ data?: unknown }>(`${POS}/branches`, { signal: ctx?.signal }),
      apiRequest<{ data?: unknown }>(`${POS}/categories`, { signal: ctx?.signal }),
    ]);
    if (ctx && (ctx.signal.aborted || getSessionEpoch() !== ctx.epoch)) return;
    if (isObject(branches) && Array.isArray(branches.data)) writeStoredList(KEY_BRANCHES, branches.data);
    if (isObject(categories) && Array.isArray(categories.data)) writeStoredList(KEY_CATEGORIES, categories.data);
  } catch {
    // the lists stay as they were
  }
}
