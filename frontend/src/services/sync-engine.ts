// The sync engine: keeps the local store and the server in step. A cycle
// pulls what changed, seeds an empty product table, refreshes branches and
// categories, pushes the queued sales and mutations as one timeline in the
// order the shop made them (runs of 50) and pulls again when the push changed
// something. The scheduler decides when cycles
// run; the account binding check keeps one account's data from another's.
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import { friendlyErrorText, friendlyDefaultText } from '../lib/friendly-error';
import { isObject, listOf } from '../lib/records';
import { apiRequest } from './api-client';
import { streamPull } from './pull-stream';
import { getSessionEpoch, getUser, onBeforeSessionSwitch, onSessionChange } from './session';
import {
  EV_CATALOG_UPDATED,
  EV_SYNC_REQUEST,
  EV_SYNC_RESULT,
  EV_SYNC_STATUS,
  KEY_BRANCHES,
  KEY_CATEGORIES,
  canSync,
  emitWindowEvent,
  isLoggedIn,
  isOnline,
  provideSyncOperations,
  readBackDelta,
  registerInvoiceId,
  removeStored,
  requestSync,
  writeStoredList,
  type CatalogDelta,
  type PulledCounts,
  type PushCounts,
  type SyncReason,
  type SyncResult,
} from './desktop-data';
import { dropCategoryAndBrandEntries, dropProductEntries } from './screen-cache';
import { newestInvoicesFirst } from './invoice-archive';

export const POS = '/api/v1/softwares/pos';
export const BATCH_SIZE = 50;
export const SEED_PAGE_SIZE = 50;
export const INTERVAL_MS = 60_000;
export const MIN_GAP_MS = 30_000;
export const DEBOUNCE_MS = 800;
const EPOCH = '1970-01-01T00:00:00Z';
// Guards the seeding loop against a server that ignores the page number.
const MAX_SEED_PAGES = 5_000;

export const TEXT_NO_ANSWER = 'সার্ভার এই সারির কোনো উত্তর দেয়নি — পরের সিঙ্কে আবার পাঠানো হবে।';
const TEXT_BAD_PULL = 'সার্ভারের সিঙ্ক উত্তরে পণ্য বা গ্রাহকের তালিকা নেই।';
const TEXT_BAD_PUSH = 'সার্ভারের সিঙ্ক উত্তর পড়া যায়নি।';
export const TEXT_BINDING_MISMATCH =
  'সিঙ্ক বন্ধ — এই কম্পিউটারের লোকাল ডেটা অন্য দোকানের অ্যাকাউন্টের। আগের অ্যাকাউন্টের কাজ ফাইলে রাখা যায়নি; ব্যাকআপ ফোল্ডার ঠিক করে আবার লগইন করুন।';
export const TEXT_BINDING_BACKUP_FAILED =
  'অন্য দোকানের অ্যাকাউন্টে লগইন: আগের অ্যাকাউন্টের সিঙ্ক না হওয়া কাজ ফাইলে রাখা যায়নি, তাই লোকাল ডেটা মোছা হয়নি।';
// Products are stored in chunks of this many (about 2.5 MB of JSON), so no
// single command or bridge message grows with the catalogue, and progress can
// be shown between them.
export const UPSERT_CHUNK = 5_000;
const PULL_FIRST_TIMEOUT_MS = 180_000;

export type SyncPhase = 'idle' | 'pull' | 'seed' | 'meta' | 'push' | 'done';

const BLOB_CAPS: Record<string, number> = {
  stock_movements: 2_000,
  ledger_entries: 2_000,
  purchases: 1_500,
  expenses: 1_500,
  quotations: 500,
  store_orders: 200,
};
const MERGED_BY_ID = ['categories', 'brands', 'suppliers', 'stock_movements', 'purchases', 'expenses', 'quotations', 'synced_invoices', 'ledger_entries', 'store_orders'];

export function zeroCounts(): PulledCounts {
  return {
    products: 0, customers: 0, categories: 0, brands: 0, suppliers: 0, stock_movements: 0, purchases: 0, expenses: 0,
    synced_invoices: 0, ledger_entries: 0, quotations: 0, settings: 0, store_orders: 0, store_order_stats: 0,
  };
}

function addCounts(a: PulledCounts, b: PulledCounts): PulledCounts {
  const out = { ...a };
  for (const k of Object.keys(out) as (keyof PulledCounts)[]) out[k] = (a[k] ?? 0) + (b[k] ?? 0);
  return out;
}


function parse(text: unknown): unknown {
  if (typeof text !== 'string') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

async function getMeta(key: string): Promise<string | null> {
  const v = await invoke<string | null>('db_get_sync_meta', { key });
  return typeof v === 'string' ? v : null;
}

async function getMetaOrNull(key: string): Promise<string | null> {
  try {
    return await getMeta(key);
  } catch {
    return null;
  }
}

const setMeta = (key: string, value: string) => invoke('db_set_sync_meta', { key, value });

async function productCountOrZero(): Promise<number> {
  try {
    return Number(await invoke<number>('db_get_product_count')) || 0;
  } catch {
    return 0;
  }
}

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
  const stored = parse(await invoke<string | null>('db_get_catalog_blob', { key }));
  let merged = mergeRecords(stored, list, field, BLOB_CAPS[key]);
  if (key === 'synced_invoices') merged = newestInvoicesFirst(merged);
  await invoke('db_set_catalog_blob', { key, payloadJson: JSON.stringify(merged) });
}

const replaceBlob = (key: string, value: unknown) => invoke('db_set_catalog_blob', { key, payloadJson: JSON.stringify(value) });

function countsOf(d: Record<string, unknown>): PulledCounts {
  const c = zeroCounts();
  for (const k of Object.keys(c) as (keyof PulledCounts)[]) {
    if (k === 'settings' || k === 'store_order_stats') c[k] = isObject(d[k]) ? 1 : 0;
    else c[k] = listOf(d[k]).length;
  }
  return c;
}

/** Progress of the work of a cycle: what is known to be done of what there is. */
export interface SyncProgress {
  step: 'receive' | 'store';
  done: number;
  total: number;
}

/** Ends a cycle whose session is gone (a sign-in or sign-out happened meanwhile). */
export class SyncCancelled extends Error {
  constructor() {
    super('sync cancelled: the session changed');
    this.name = 'SyncCancelled';
  }
}

/** The session a cycle works for; its work stops once that session is gone. */
export interface CycleContext {
  epoch: number;
  signal: AbortSignal;
  onProgress?: (p: SyncProgress) => void;
}

function assertCurrent(ctx?: CycleContext): void {
  if (ctx && (ctx.signal.aborted || getSessionEpoch() !== ctx.epoch)) throw new SyncCancelled();
}

const validId = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v > 0;

// What the store keeps of a pulled product (the columns db_upsert_products
// writes). The rest of a server record (category and brand objects, image,
// dates) is left out of the command: half the text to copy and parse.
const STORED_PRODUCT_FIELDS = [
  'id', 'name', 'sku', 'barcode', 'unit', 'price', 'purchase_price', 'wholesale_price', 'stock',
  'low_stock_threshold', 'pos_category_id', 'pos_brand_id', 'is_active', 'updated_at',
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
      await invoke('db_upsert_products', { products: products.map(storedFields) });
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
  if (d.customers.length) await invoke('db_upsert_customers', { customers: d.customers });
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
  const customerIds = d.customers.filter(isObject).map((c) => c.id).filter(validId);
  if (productIds.length) delta.products = await readBackDelta('products', productIds);
  if (customerIds.length) delta.customers = await readBackDelta('customers', customerIds);
  if (delta.products || delta.customers || listOf(d.categories).length || listOf(d.brands).length) {
    emitWindowEvent(EV_CATALOG_UPDATED, delta);
  }
  return { ...countsOf(d), products: pulled.products };
}

// ---------------------------------------------------------------- push

interface TimelineRow {
  local_id: string;
  type?: string;
  payload: unknown;
  created_at?: string;
}

interface MarkAnswer {
  synced?: number;
  failed?: Array<{ local_id: string; reason: string }>;
  products?: Array<{ from: number; to: number }>;
}

// Guards the loop against a store that keeps answering the same run.
const MAX_RUNS = 100_000;

/**
 * Pushes the queues as one timeline, in the order the shop did things: runs of
 * up to 50 sales or 50 mutations, oldest first, so a purchase made before a
 * sale reaches the server before it and a product's create before its sales
 * (rows naming an object whose create is still queued wait for it). Each
 * run's answer is recorded in one command; a row the server rejects, or whose
 * answer is unreadable, is failed with its reason and the push goes on.
 */
async function pushTimeline(ctx?: CycleContext): Promise<PushCounts> {
  const counts = { accepted: 0, rejected: 0 };
  if (!canSync()) return counts;
  for (const cmd of ['db_retry_failed_sales', 'db_retry_failed_mutations']) {
    try {
      await invoke(cmd);
    } catch {
      // failed rows simply wait for the next cycle
    }
  }
  let previous = '';
  for (let run = 0; run < MAX_RUNS; run++) {
    assertCurrent(ctx);
    const next = await invoke<{ kind?: unknown; rows?: unknown }>('db_get_pending_timeline', { limit: BATCH_SIZE });
    const kind = isObject(next) ? next.kind : null;
    const rows = listOf(isObject(next) ? next.rows : null).filter((r): r is TimelineRow => isObject(r) && typeof r.local_id === 'string' && r.local_id !== '');
    if (rows.length === 0 || (kind !== 'sale' && kind !== 'mutation')) break;
    // Every row of a run leaves the pending state below; the same run coming
    // back means the store did not record that, so stop rather than loop.
    const ids = rows.map((r) => r.local_id).join(',');
    if (ids === previous) break;
    previous = ids;
    const sales = kind === 'sale';

    const now = new Date().toISOString();
    const body = sales
      ? {
          sales: rows.map((r) => ({
            client_updated_at: now,
            ...(isObject(r.payload) ? r.payload : {}),
            local_id: r.local_id,
            // The sale is dated when it was made, not when the link came back.
            ...(typeof r.created_at === 'string' && r.created_at ? { sold_at: r.created_at } : {}),
          })),
        }
      : { mutations: rows.map((r) => ({ local_id: r.local_id, type: r.type, client_updated_at: now, payload: r.payload })) };
    const res = await apiRequest<{ data?: unknown }>(`${POS}/sync/push`, { method: 'POST', body, idempotent: true, signal: ctx?.signal });
    assertCurrent(ctx);
    const data = isObject(res) ? res.data : null;
    let accepted: unknown[];
    let rejected: unknown[];
    if (sales) {
      if (!isObject(data) || !Array.isArray(data.accepted) || !Array.isArray(data.rejected)) throw new Error(TEXT_BAD_PUSH);
      accepted = data.accepted;
      rejected = data.rejected;
    } else {
      const m = isObject(data) && isObject(data.mutations) ? data.mutations : {};
      accepted = listOf(m.accepted);
      rejected = listOf(m.rejected);
    }

    // Answers for rows of this run only, the first answer for a row counting.
    const sent = new Set(rows.map((r) => r.local_id));
    const settled = new Set<string>();
    const take = (list: unknown[]) =>
      list.filter((a): a is Record<string, unknown> => {
        if (!isObject(a) || typeof a.local_id !== 'string' || !sent.has(a.local_id) || settled.has(a.local_id)) return false;
        settled.add(a.local_id);
        return true;
      });
    const ok = take(accepted);
    const refused = take(rejected).map((r) => ({ local_id: r.local_id, reason: typeof r.reason === 'string' ? r.reason : String(r.reason ?? '') }));
    // Rows the server left unanswered are set aside as failed for this cycle,
    // so the next read makes progress instead of sending them again.
    for (const r of rows) if (!settled.has(r.local_id)) refused.push({ local_id: r.local_id, reason: TEXT_NO_ANSWER });

    const marked = await invoke<MarkAnswer>(sales ? 'db_mark_sales_batch' : 'db_mark_mutations_batch', { accepted: ok, rejected: refused });
    const failed = new Set(listOf(marked?.failed).filter(isObject).map((f) => String(f.local_id)));
    for (const a of ok) {
      if (failed.has(a.local_id as string)) continue;
      counts.accepted++;
      if (sales) {
        registerInvoiceId(a.local_id, a.invoice_id);
        registerInvoiceId(a.invoice_number, a.invoice_id);
      }
    }
    counts.rejected += failed.size;
    // A product made here now has its server id: the lists swap the one for the other.
    const renumbered = listOf(marked?.products).filter(isObject);
    if (renumbered.length) {
      const products = await readBackDelta('products', renumbered.map((p) => Number(p.to)));
      products.removedIds.push(...renumbered.map((p) => Number(p.from)).filter((id) => Number.isSafeInteger(id)));
      emitWindowEvent(EV_CATALOG_UPDATED, { reason: 'sync', products } satisfies CatalogDelta);
    }
  }
  return counts;
}

// One push at a time: a cycle's push and a direct push never overlap.
let pushTail: Promise<unknown> = Promise.resolve();

function withPushLock<T>(fn: () => Promise<T>): Promise<T> {
  const run = pushTail.then(fn, fn);
  pushTail = run.catch(() => undefined);
  return run;
}

/** The push of a sync cycle (one timeline of sales and mutations), under the push lock. */
export function pushPending(ctx?: CycleContext): Promise<PushCounts> {
  return withPushLock(() => pushTimeline(ctx));
}

/**
 * A push outside the scheduler (a receipt needs its server id now): it waits
 * for a running cycle to end first, then pushes under the same lock.
 */
export async function pushPendingDirect(): Promise<PushCounts> {
  if (cycleRunning) await cycleRunning.catch(() => undefined);
  return pushPending();
}

// The data service offers the pull and the push without importing this module.
provideSyncOperations({ pull: () => pullCatalog(), push: () => pushPendingDirect() });

/**
 * Runs `fn` while no push is under way (it waits for a running one), so a
 * change to the sales queue cannot race a batch that is being sent.
 */
export function whileNoPush<T>(fn: () => Promise<T>): Promise<T> {
  return withPushLock(fn);
}

// ---------------------------------------------------------------- seeding and meta

/** Fills an empty product table from the server's product list, 50 per page. */
export async function seedProducts(ctx?: CycleContext): Promise<number> {
  if ((await productCountOrZero()) > 0) return 0;
  let total = 0;
  for (let page = 1; page <= MAX_SEED_PAGES; page++) {
    const res = await apiRequest<{ data?: unknown; meta?: { last_page?: unknown } }>(`${POS}/products?page=${page}&per_page=${SEED_PAGE_SIZE}`, { signal: ctx?.signal });
    assertCurrent(ctx);
    const rows = listOf(isObject(res) ? res.data : null);
    if (rows.length === 0) break;
    await invoke('db_upsert_products', { products: rows });
    total += rows.length;
    const last = Number(isObject(res) && isObject(res.meta) ? res.meta.last_page : NaN);
    if (Number.isFinite(last) ? page >= last : rows.length < SEED_PAGE_SIZE) break;
  }
  if (total > 0) await setMeta('initial_sync_done', '1');
  return total;
}

async function refreshBranchesAndCategories(ctx?: CycleContext): Promise<void> {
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

// ---------------------------------------------------------------- the cycle

let cycleRunning: Promise<SyncResult | null> | null = null;
let cycleAbort: AbortController | null = null;

export function isSyncRunning(): boolean {
  return cycleRunning !== null;
}

function emitStatus(active: boolean, phase: SyncPhase, isFirstSync: boolean, progress?: number): void {
  emitWindowEvent(EV_SYNC_STATUS, progress === undefined ? { active, phase, isFirstSync } : { active, phase, isFirstSync, progress });
}

async function storeResult(result: SyncResult): Promise<void> {
  try {
    await setMeta('last_sync_result', JSON.stringify(result));
  } catch (err) {
    console.error('sync result not stored:', err);
  }
}

/**
 * Runs one sync cycle. Answers null without doing anything when a cycle is
 * running, the network flag is down or no one is signed in; otherwise the
 * cycle's result (also stored and emitted). A cycle cut short by a sign-in or
 * sign-out answers null and stores nothing.
 */
export function runSyncCycle(reason: SyncReason | string = 'manual'): Promise<SyncResult | null> {
  if (cycleRunning || !canSync()) return Promise.resolve(null);
  const abort = new AbortController();
  cycleAbort = abort;
  const run = cycle(reason, abort.signal).finally(() => {
    cycleRunning = null;
    if (cycleAbort === abort) cycleAbort = null;
  });
  cycleRunning = run;
  return run;
}

/** Stops a running cycle (its requests are aborted, its answers dropped) and waits for it to end. */
export async function cancelSync(): Promise<void> {
  const running = cycleRunning;
  if (!running) return;
  cycleAbort?.abort();
  await running.catch(() => undefined);
}

// Shares of the first sync's bar: receiving the pull, storing its products,
// the rest of the cycle.
const RECEIVE_SHARE = 0.45;
const STORE_SHARE = 0.45;

async function cycle(reason: string, signal: AbortSignal): Promise<SyncResult | null> {
  const at = new Date().toISOString();
  let isFirstSync = false;
  const epoch = getSessionEpoch();
  let lastShown = -1;
  // Receiving and storing overlap: the bar is the sum of both shares.
  const parts = { receive: 0, store: 0 };
  const ctx: CycleContext = {
    epoch,
    signal,
    onProgress: (p) => {
      // The first sync's bar moves with what was received and what was stored;
      // an ordinary cycle shows no bar.
      if (!isFirstSync) return;
      parts[p.step] = p.total > 0 ? Math.max(parts[p.step], Math.min(1, p.done / p.total)) : parts[p.step];
      const share = RECEIVE_SHARE * parts.receive + STORE_SHARE * parts.store;
      const pct = Math.round(share * 100);
      if (pct === lastShown) return;
      lastShown = pct;
      emitStatus(true, parts.receive < 1 ? 'pull' : 'seed', isFirstSync, share);
    },
  };
  try {
    // Never push one shop's queued work under another shop's session.
    const want = bindingOf((getUser() as BindingUser | null) ?? {});
    const bound = await getMetaOrNull('account_binding');
    if (want && bound && bound !== want) throw new Error(TEXT_BINDING_MISMATCH);
    const count = await productCountOrZero();
    const done = await getMetaOrNull('initial_sync_done');
    isFirstSync = count === 0 && done !== '1';

    emitStatus(true, 'pull', isFirstSync, isFirstSync ? 0 : undefined);
    let pulled = await pullCatalog(ctx);
    if (isFirstSync && pulled.products > 0) await setMeta('initial_sync_done', '1');
    if (reason !== 'sale') {
      emitStatus(true, 'seed', isFirstSync, isFirstSync ? RECEIVE_SHARE + STORE_SHARE : undefined);
      await seedProducts(ctx);
      emitStatus(true, 'meta', isFirstSync, isFirstSync ? 0.92 : undefined);
      await refreshBranchesAndCategories(ctx);
    }
    assertCurrent(ctx);
    emitStatus(true, 'push', isFirstSync, isFirstSync ? 0.95 : undefined);
    const pushed = await pushPending(ctx);
    if (pushed.accepted > 0 || reason === 'sale' || reason === 'catalog') {
      emitStatus(true, 'pull', isFirstSync, isFirstSync ? 0.97 : undefined);
      pulled = addCounts(pulled, await pullCatalog({ ...ctx, onProgress: undefined }));
    }
    assertCurrent(ctx);
    emitStatus(false, 'done', isFirstSync, isFirstSync ? 1 : undefined);
    afterCycle?.();
    const result: SyncResult = { ok: true, reason, at, pushed, pulled };
    await storeResult(result);
    emitWindowEvent(EV_SYNC_RESULT, result);
    return result;
  } catch (err) {
    if (err instanceof SyncCancelled || signal.aborted) {
      // The session this cycle worked for is gone: nothing of it is recorded.
      emitStatus(false, 'idle', isFirstSync);
      return null;
    }
    const prev = parse(await getMetaOrNull('last_sync_result'));
    const base = isObject(prev) ? prev : {};
    const text = friendlyErrorText(err, 'sync') || friendlyDefaultText('sync');
    const result: SyncResult = {
      pushed: { accepted: 0, rejected: 0 },
      pulled: zeroCounts(),
      ...(base as Partial<SyncResult>),
      ok: false,
      reason,
      at,
      error_bn: text,
    };
    await storeResult(result);
    emitWindowEvent(EV_SYNC_RESULT, result);
    emitStatus(false, 'idle', isFirstSync);
    return result;
  }
}

// ---------------------------------------------------------------- after a cycle

let afterCycle: (() => void) | null = null;

/**
 * Work to start after every successful cycle (the screen-data refresh of the
 * warm-up module); the engine itself never reads screen data.
 */
export function setAfterCycle(fn: (() => void) | null): void {
  afterCycle = fn;
}

// ---------------------------------------------------------------- account binding

// A sign-in or sign-out first ends the running cycle of the session it replaces.
onBeforeSessionSwitch(cancelSync);

let bindingTail: Promise<unknown> = Promise.resolve();

export const EV_BINDING_WARNING = 'nuvark:desktop-binding-warning';

/** The detail of the warning sent when another shop's sign-in set unsynced work aside. */
export interface BindingWarning {
  count: number;
  file: string;
  text: string;
}

interface BindingUser {
  id?: unknown;
  company_id?: unknown;
}

const positiveInt = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v.trim()) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
};

/** The shop a user belongs to ("company:7"), else the user itself ("user:12"). */
export function bindingOf(user: BindingUser): string | null {
  const company = positiveInt(user.company_id);
  if (company !== null) return `company:${company}`;
  const id = positiveInt(user.id);
  return id === null ? null : `user:${id}`;
}

/**
 * Makes sure the local store holds the data of this user's shop. Users of the
 * same shop share the store: their queues stay and are pushed under the new
 * session. When another shop signs in, every unsynced row is first written to
 * a file in the backup folder (and a warning names it), then the store is
 * emptied and bound to the new shop; if that file cannot be written nothing is
 * cleared. Answers true when the binding changed. A failed read of the
 * binding clears nothing. Checks run one after another.
 */
export function checkAccountBinding(user: number | string | BindingUser): Promise<boolean> {
  const run = bindingTail.then(() => bind(user));
  bindingTail = run.catch(() => undefined);
  return run;
}

function resolveUser(user: number | string | BindingUser): BindingUser {
  if (isObject(user)) return user;
  // Callers that pass only an id get the signed-in user's shop when it is that user.
  const current = getUser() as BindingUser | null;
  if (current && String(current.id) === String(user).trim()) return current;
  return { id: user };
}

async function bind(input: number | string | BindingUser): Promise<boolean> {
  if (!isDesktopShell()) return false;
  const user = resolveUser(input);
  const binding = bindingOf(user);
  const userId = positiveInt(user.id);
  if (!binding || userId === null) return false;
  let stored: string | null;
  let storedUser: string | null;
  try {
    stored = (await getMeta('account_binding'))?.trim() || null;
    storedUser = (await getMeta('account_user_id'))?.trim() || null;
  } catch (err) {
    // Not knowing whose data this is must never discard unsynced sales.
    console.error('account binding read failed:', err);
    return false;
  }
  // Stores bound before shops were known carry only the user id.
  const same = stored !== null ? stored === binding : storedUser === null || Number(storedUser) === userId;
  if (same && stored !== null) {
    if (storedUser !== String(userId)) await setMeta('account_user_id', String(userId));
    return false;
  }
  if (same) {
    await setMeta('account_binding', binding);
    await setMeta('account_user_id', String(userId));
    return storedUser === null;
  }
  const previous = stored ?? `user:${storedUser}`;
  const warning = await setAsideQueues(previous);
  await invoke('db_clear_catalog');
  await setMeta('account_binding', binding);
  await setMeta('account_user_id', String(userId));
  dropProductEntries();
  dropCategoryAndBrandEntries();
  removeStored(KEY_BRANCHES);
  removeStored(KEY_CATEGORIES);
  if (warning) {
    console.warn(warning.text);
    emitWindowEvent(EV_BINDING_WARNING, warning);
    // The owner must see where the other shop's unsent work went; the shell
    // shows this as a native message box.
    if (typeof window !== 'undefined' && typeof window.alert === 'function') setTimeout(() => window.alert(warning.text), 0);
  }
  return true;
}

/**
 * Writes every pending or failed row of both queues (full payloads, one JSON
 * object a line) to a file in the backup folder named with the date and the
 * old binding. Throws when the file cannot be written, so nothing is cleared.
 */
async function setAsideQueues(previous: string): Promise<BindingWarning | null> {
  const rows = await invoke<{ sales?: unknown; mutations?: unknown }>('db_get_queued_rows');
  const sales = listOf(isObject(rows) ? rows.sales : null).filter(isObject);
  const mutations = listOf(isObject(rows) ? rows.mutations : null).filter(isObject);
  const count = sales.length + mutations.length;
  if (count === 0) return null;
  const lines = [
    ...sales.map((r) => JSON.stringify({ kind: 'sale', account: previous, ...r })),
    ...mutations.map((r) => JSON.stringify({ kind: 'mutation', account: previous, ...r })),
  ];
  const day = new Date().toISOString().slice(0, 10);
  const name = `nuvark-unsynced-${day}-${previous.replace(/[^a-z0-9]+/gi, '-')}-${Date.now()}.jsonl`;
  let file: string;
  try {
    const written = await invoke<unknown>('backup_write_file', { filename: name, content: lines.join('\n') + '\n' });
    file = typeof written === 'string' && written ? written : name;
  } catch (err) {
    console.error('unsynced rows not set aside:', err);
    throw new Error(TEXT_BINDING_BACKUP_FAILED);
  }
  const bn = (n: number) => String(n).replace(/\d/g, (d) => '০১২৩৪৫৬৭৮৯'[Number(d)]);
  return {
    count,
    file,
    text: `অন্য দোকানের অ্যাকাউন্টে লগইন: আগের অ্যাকাউন্টের ${bn(count)}টি সিঙ্ক না হওয়া বিক্রয়/পরিবর্তন এই ফাইলে রাখা হয়েছে — ${file}`,
  };
}

let watchedUserId: string | null = null;
let unwatch: (() => void) | null = null;

/** Runs the binding check whenever the signed-in user is restored or changes; a new binding asks for a boot sync. */
export function watchAccountBinding(): void {
  if (unwatch) return;
  const check = () => {
    const user = getUser();
    const id = user ? String(user.id) : null;
    if (id === watchedUserId) return;
    watchedUserId = id;
    if (id === null) return;
    checkAccountBinding(user ?? id).then(
      (changed) => {
        if (changed) requestSync('boot');
      },
      (err) => console.error('account binding check failed:', err),
    );
  };
  unwatch = onSessionChange(check);
  check();
}

// ---------------------------------------------------------------- scheduler

const ALWAYS_PASS = new Set(['sale', 'manual', 'boot']);

let installed = false;
let lastSchedulerStart: number | null = null;
let debounce: ReturnType<typeof setTimeout> | null = null;
let interval: ReturnType<typeof setInterval> | null = null;
const listeners: Array<[EventTarget, string, EventListener]> = [];

function passesGap(reason: string): boolean {
  return ALWAYS_PASS.has(reason) || lastSchedulerStart === null || Date.now() - lastSchedulerStart >= MIN_GAP_MS;
}

/** Asks the scheduler for a cycle; bursts within 800 ms start one cycle with the last reason. */
export function scheduleSync(reason: string): void {
  if (!isOnline() || !isLoggedIn()) return;
  if (!passesGap(reason)) return;
  if (debounce) clearTimeout(debounce);
  debounce = setTimeout(() => {
    debounce = null;
    if (!passesGap(reason) || cycleRunning) return;
    lastSchedulerStart = Date.now();
    void runSyncCycle(reason);
  }, DEBOUNCE_MS);
}

const documentVisible = () => typeof document === 'undefined' || document.visibilityState !== 'hidden';

/** Installs the scheduler once, inside the desktop shell only; answers whether it did now. */
export function installSyncScheduler(): boolean {
  if (installed || !isDesktopShell()) return false;
  installed = true;
  const on = (target: EventTarget | undefined, type: string, fn: EventListener) => {
    if (!target) return;
    target.addEventListener(type, fn);
    listeners.push([target, type, fn]);
  };
  on(window, EV_SYNC_REQUEST, (e) => {
    const detail = (e as CustomEvent).detail;
    const reason = isObject(detail) && typeof detail.reason === 'string' && detail.reason ? detail.reason : 'manual';
    scheduleSync(reason);
  });
  on(window, 'online', () => scheduleSync('online'));
  on(window, 'focus', () => {
    if (documentVisible()) scheduleSync('focus');
  });
  if (typeof document !== 'undefined') {
    on(document as unknown as EventTarget, 'visibilitychange', () => {
      if (documentVisible()) scheduleSync('focus');
    });
  }
  interval = setInterval(() => {
    if (isOnline()) scheduleSync('interval');
  }, INTERVAL_MS);
  return true;
}

/** Puts the engine back in its first state; for tests, which install it many times in one process. */
export function resetSyncEngineForTests(): void {
  for (const [t, type, fn] of listeners.splice(0)) t.removeEventListener(type, fn);
  if (interval) clearInterval(interval);
  if (debounce) clearTimeout(debounce);
  interval = null;
  debounce = null;
  installed = false;
  lastSchedulerStart = null;
  cycleRunning = null;
  pushTail = Promise.resolve();
  bindingTail = Promise.resolve();
  unwatch?.();
  unwatch = null;
  watchedUserId = null;
}
