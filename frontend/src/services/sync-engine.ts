// The sync engine: keeps the local store and the server in step. A cycle
// pulls what changed, seeds an empty product table, refreshes branches and
// categories, pushes queued sales and mutations in batches of 50 and pulls
// again when the push changed something. The scheduler decides when cycles
// run; the account binding check keeps one account's data from another's.
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import { friendlyErrorText, friendlyDefaultText } from '../lib/friendly-error';
import { apiRequest } from './api-client';
import { getUser, onSessionChange } from './session';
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
  registerInvoiceId,
  removeStored,
  requestSync,
  writeStoredList,
  type PulledCounts,
  type PushCounts,
  type SyncReason,
  type SyncResult,
} from './desktop-data';
import { dropCategoryAndBrandEntries, dropProductEntries } from './screen-cache';

export const POS = '/api/v1/softwares/pos';
export const BATCH_SIZE = 50;
export const SEED_PAGE_SIZE = 50;
export const INTERVAL_MS = 60_000;
export const MIN_GAP_MS = 30_000;
export const DEBOUNCE_MS = 800;
export const WARMUP_TASK_MS = 12_000;
const EPOCH = '1970-01-01T00:00:00Z';
// Guards the seeding loop against a server that ignores the page number.
const MAX_SEED_PAGES = 5_000;

export const TEXT_NO_ANSWER = 'সার্ভার এই সারির কোনো উত্তর দেয়নি — পরের সিঙ্কে আবার পাঠানো হবে।';
const TEXT_BAD_PULL = 'সার্ভারের সিঙ্ক উত্তরে পণ্য বা গ্রাহকের তালিকা নেই।';
const TEXT_BAD_PUSH = 'সার্ভারের সিঙ্ক উত্তর পড়া যায়নি।';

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

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const listOf = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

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
  const merged = mergeRecords(stored, list, field, BLOB_CAPS[key]);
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

/** Pulls every server change since the last pull into the local store; answers the counts. */
export async function pullCatalog(): Promise<PulledCounts> {
  if (!canSync()) return zeroCounts();
  const since = (await getMetaOrNull('last_pull_at')) || EPOCH;
  const res = await apiRequest<{ data?: unknown }>(`${POS}/sync/pull?since=${encodeURIComponent(since)}`);
  const d = isObject(res) ? res.data : null;
  if (!isObject(d) || !Array.isArray(d.products) || !Array.isArray(d.customers)) throw new Error(TEXT_BAD_PULL);
  if (d.products.length) await invoke('db_upsert_products', { products: d.products });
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
  emitWindowEvent(EV_CATALOG_UPDATED);
  return countsOf(d);
}

// ---------------------------------------------------------------- push

interface QueueRow {
  local_id: string;
  type?: string;
  payload: unknown;
}

const asId = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) ? v : null);

async function pushQueue(kind: 'sales' | 'mutations'): Promise<PushCounts> {
  const counts = { accepted: 0, rejected: 0 };
  if (!canSync()) return counts;
  const sales = kind === 'sales';
  try {
    await invoke(sales ? 'db_retry_failed_sales' : 'db_retry_failed_mutations');
  } catch {
    // failed rows simply wait for the next cycle
  }
  let previous = '';
  for (;;) {
    const batch = listOf(await invoke(sales ? 'db_get_pending_sales' : 'db_get_pending_mutations', { limit: BATCH_SIZE }))
      .filter((r): r is QueueRow => isObject(r) && typeof r.local_id === 'string' && r.local_id !== '');
    if (batch.length === 0) break;
    // Every row of a batch leaves the pending state below; the same batch
    // coming back means the store did not record that, so stop rather than loop.
    const ids = batch.map((r) => r.local_id).join(',');
    if (ids === previous) break;
    previous = ids;

    const now = new Date().toISOString();
    const body = sales
      ? { sales: batch.map((r) => ({ client_updated_at: now, ...(isObject(r.payload) ? r.payload : {}), local_id: r.local_id })) }
      : { mutations: batch.map((r) => ({ local_id: r.local_id, type: r.type, client_updated_at: now, payload: r.payload })) };
    const res = await apiRequest<{ data?: unknown }>(`${POS}/sync/push`, { method: 'POST', body, idempotent: true });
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

    const sent = new Set(batch.map((r) => r.local_id));
    const settled = new Set<string>();
    let saleAccepted = false;
    for (const a of accepted) {
      if (!isObject(a) || typeof a.local_id !== 'string' || !sent.has(a.local_id) || settled.has(a.local_id)) continue;
      if (sales) {
        await invoke('db_mark_sale_synced', { localId: a.local_id, invoiceId: a.invoice_id, invoiceNumber: String(a.invoice_number ?? '') });
        registerInvoiceId(a.local_id, a.invoice_id);
        registerInvoiceId(a.invoice_number, a.invoice_id);
        saleAccepted = true;
      } else {
        await invoke('db_mark_mutation_synced', {
          localId: a.local_id,
          productId: asId(a.product_id),
          supplierId: asId(a.supplier_id),
          purchaseId: asId(a.purchase_id),
          expenseId: asId(a.expense_id),
          quotationId: asId(a.quotation_id),
          // Imported rows answer the server id of each product they made.
          ...(Array.isArray(a.product_ids) ? { productIds: a.product_ids } : {}),
        });
      }
      settled.add(a.local_id);
      counts.accepted++;
    }
    for (const r of rejected) {
      if (!isObject(r) || typeof r.local_id !== 'string' || !sent.has(r.local_id) || settled.has(r.local_id)) continue;
      await invoke(sales ? 'db_mark_sale_failed' : 'db_mark_mutation_failed', { localId: r.local_id, reason: String(r.reason ?? '') });
      settled.add(r.local_id);
      counts.rejected++;
    }
    // Rows the server left unanswered are set aside as failed for this cycle,
    // so the next read makes progress instead of sending them again.
    for (const row of batch) {
      if (settled.has(row.local_id)) continue;
      await invoke(sales ? 'db_mark_sale_failed' : 'db_mark_mutation_failed', { localId: row.local_id, reason: TEXT_NO_ANSWER });
      counts.rejected++;
    }
    if (saleAccepted) emitWindowEvent(EV_CATALOG_UPDATED);
    if (batch.length < BATCH_SIZE) break;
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

async function pushAll(): Promise<PushCounts> {
  const s = await pushQueue('sales');
  const m = await pushQueue('mutations');
  return { accepted: s.accepted + m.accepted, rejected: s.rejected + m.rejected };
}

/** The push of a sync cycle (sales, then mutations), under the push lock. */
export function pushPending(): Promise<PushCounts> {
  return withPushLock(pushAll);
}

/**
 * A push outside the scheduler (a receipt needs its server id now): it waits
 * for a running cycle to end first, then pushes under the same lock.
 */
export async function pushPendingDirect(): Promise<PushCounts> {
  if (cycleRunning) await cycleRunning.catch(() => undefined);
  return pushPending();
}

/**
 * Runs `fn` while no push is under way (it waits for a running one), so a
 * change to the sales queue cannot race a batch that is being sent.
 */
export function whileNoPush<T>(fn: () => Promise<T>): Promise<T> {
  return withPushLock(fn);
}

// ---------------------------------------------------------------- seeding and meta

/** Fills an empty product table from the server's product list, 50 per page. */
export async function seedProducts(): Promise<number> {
  if ((await productCountOrZero()) > 0) return 0;
  let total = 0;
  for (let page = 1; page <= MAX_SEED_PAGES; page++) {
    const res = await apiRequest<{ data?: unknown; meta?: { last_page?: unknown } }>(`${POS}/products?page=${page}&per_page=${SEED_PAGE_SIZE}`);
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

async function refreshBranchesAndCategories(): Promise<void> {
  try {
    const [branches, categories] = await Promise.all([
      apiRequest<{ data?: unknown }>(`${POS}/branches`),
      apiRequest<{ data?: unknown }>(`${POS}/categories`),
    ]);
    if (isObject(branches) && Array.isArray(branches.data)) writeStoredList(KEY_BRANCHES, branches.data);
    if (isObject(categories) && Array.isArray(categories.data)) writeStoredList(KEY_CATEGORIES, categories.data);
  } catch {
    // the lists stay as they were
  }
}

// ---------------------------------------------------------------- the cycle

let cycleRunning: Promise<SyncResult | null> | null = null;

export function isSyncRunning(): boolean {
  return cycleRunning !== null;
}

function emitStatus(active: boolean, phase: SyncPhase, isFirstSync: boolean): void {
  emitWindowEvent(EV_SYNC_STATUS, { active, phase, isFirstSync });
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
 * cycle's result (also stored and emitted).
 */
export function runSyncCycle(reason: SyncReason | string = 'manual'): Promise<SyncResult | null> {
  if (cycleRunning || !canSync()) return Promise.resolve(null);
  const run = cycle(reason).finally(() => {
    cycleRunning = null;
  });
  cycleRunning = run;
  return run;
}

async function cycle(reason: string): Promise<SyncResult> {
  const at = new Date().toISOString();
  let isFirstSync = false;
  try {
    const count = await productCountOrZero();
    const done = await getMetaOrNull('initial_sync_done');
    isFirstSync = count === 0 && done !== '1';

    emitStatus(true, 'pull', isFirstSync);
    let pulled = await pullCatalog();
    if (reason !== 'sale') {
      emitStatus(true, 'seed', isFirstSync);
      await seedProducts();
      emitStatus(true, 'meta', isFirstSync);
      await refreshBranchesAndCategories();
    }
    emitStatus(true, 'push', isFirstSync);
    const pushed = await pushPending();
    if (pushed.accepted > 0 || reason === 'sale' || reason === 'catalog') {
      emitStatus(true, 'pull', isFirstSync);
      pulled = addCounts(pulled, await pullCatalog());
    }
    emitWindowEvent(EV_CATALOG_UPDATED);
    emitStatus(false, 'done', isFirstSync);
    void postCycleRefresh();
    const result: SyncResult = { ok: true, reason, at, pushed, pulled };
    await storeResult(result);
    emitWindowEvent(EV_SYNC_RESULT, result);
    return result;
  } catch (err) {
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

// ---------------------------------------------------------------- after a cycle and at entry

function last30Days(): { from: string; to: string } {
  const day = (d: Date) => new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Dhaka', year: 'numeric', month: '2-digit', day: '2-digit' }).format(d);
  const now = new Date();
  return { from: day(new Date(now.getTime() - 29 * 86_400_000)), to: day(now) };
}

function defaultBranchId(branches: unknown): number | null {
  const list = listOf(branches).filter(isObject);
  const b = list.find((x) => x.is_default === true || x.is_default === 1) ?? list[0];
  const id = b ? Number(b.id) : NaN;
  return Number.isFinite(id) && id > 0 ? id : null;
}

/** Reads the first pages again so that the screen-data cache holds the cycle's changes. */
export async function postCycleRefresh(): Promise<void> {
  try {
    const d = await import('./pos-data');
    const range = last30Days();
    const ignore = (p: Promise<unknown>) => p.catch(() => undefined);
    await Promise.all([
      ignore(d.fetchPosCustomersPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosInvoicesPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosQuotationsPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosPurchasesPage({ page: 1, perPage: 15 })),
      ignore(d.fetchPosSuppliers()),
      ignore(d.fetchPosExpenses()),
      ignore(d.fetchPosBranches().then((b) => d.fetchPosInventoryStock(defaultBranchId(b)))),
      ignore(d.fetchPosEmployees()),
      ignore(d.fetchPosReport('overview', range)),
    ]);
  } catch {
    // background work never surfaces errors
  }
}

function raced(task: () => Promise<unknown>): Promise<void> {
  return new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, WARMUP_TASK_MS);
    Promise.resolve()
      .then(task)
      .catch(() => undefined)
      .finally(() => {
        clearTimeout(timer);
        resolve();
      });
  });
}

export const WARMUP_MESSAGES = [
  'সেটিংস ও ড্যাশবোর্ড লোড হচ্ছে…',
  'পণ্য ও ক্যাটালগ প্রস্তুত হচ্ছে…',
  'গ্রাহক ও বিক্রয় তালিকা…',
  'ক্রয়, সাপ্লায়ার ও স্টক…',
  'শাখা, কর্মচারী ও রিপোর্ট…',
  'অনলাইন স্টোর ডেটা…',
] as const;

/**
 * Entering the application after a sign-in: starts the boot cycle (not
 * awaited), then warms the screen-data cache phase by phase, showing each
 * phase's message through `onMessage`. `extra` adds tasks to a phase (the
 * dashboard figures live with the dashboard).
 */
export async function enterApplication(onMessage: (text: string) => void = () => undefined, extra: Partial<Record<number, Array<() => Promise<unknown>>>> = {}): Promise<void> {
  if (isDesktopShell() && isOnline()) void runSyncCycle('boot');
  const d = await import('./pos-data');
  const range = last30Days();
  const phases: Array<Array<() => Promise<unknown>>> = [
    [() => d.fetchPosSettings()],
    [() => d.prefetchPosCatalogData(), () => d.fetchPosCategories(), () => d.fetchPosBrands()],
    [() => d.fetchPosCustomersPage({ page: 1, perPage: 15 }), () => d.fetchPosInvoicesPage({ page: 1, perPage: 15 }), () => d.fetchPosQuotationsPage({ page: 1, perPage: 15 })],
    [
      () => d.fetchPosPurchasesPage({ page: 1, perPage: 15 }),
      () => d.fetchPosSuppliers(),
      () => d.fetchPosExpenses(),
      () => d.fetchPosBranches().then((b) => d.fetchPosInventoryStock(defaultBranchId(b))),
    ],
    [
      () => d.fetchPosBranches(),
      () => d.fetchPosEmployees(),
      () => d.fetchPosEmployeeMeta(),
      () => d.fetchPosTeamMembers(),
      () => d.fetchPosReport('overview', range),
      () => d.fetchPosAccountingPreview(),
    ],
    [],
  ];
  for (let i = 0; i < phases.length; i++) {
    onMessage(WARMUP_MESSAGES[i]);
    if (i === phases.length - 1) {
      // The online-store reads are started, never awaited.
      void d.fetchPosStoreOrders().catch(() => undefined);
      void d.fetchPosStoreOrderStats().catch(() => undefined);
      continue;
    }
    await Promise.all([...phases[i], ...(extra[i] ?? [])].map(raced));
  }
}

// ---------------------------------------------------------------- account binding

let bindingTail: Promise<unknown> = Promise.resolve();

/**
 * Makes sure the local store holds the data of this account. When the store
 * is bound to another account it is emptied first (its queues included) and
 * bound to this one; answers true when the binding changed. A failed read of
 * the binding clears nothing. Checks run one after another.
 */
export function checkAccountBinding(userId: number | string): Promise<boolean> {
  const run = bindingTail.then(() => bind(userId));
  bindingTail = run.catch(() => undefined);
  return run;
}

async function bind(userId: number | string): Promise<boolean> {
  const id = typeof userId === 'number' ? userId : /^\d+$/.test(String(userId).trim()) ? Number(String(userId).trim()) : NaN;
  if (!Number.isSafeInteger(id) || id <= 0 || !isDesktopShell()) return false;
  let stored: string | null;
  try {
    stored = await getMeta('account_user_id');
  } catch (err) {
    // Not knowing whose data this is must never discard unsynced sales.
    console.error('account binding read failed:', err);
    return false;
  }
  const trimmed = stored?.trim() ?? '';
  if (trimmed !== '' && Number(trimmed) === id) return false;
  if (trimmed !== '') await invoke('db_clear_catalog');
  await setMeta('account_user_id', String(id));
  dropProductEntries();
  dropCategoryAndBrandEntries();
  removeStored(KEY_BRANCHES);
  removeStored(KEY_CATEGORIES);
  return true;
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
    checkAccountBinding(id).then(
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
