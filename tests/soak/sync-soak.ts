// Sync soak: the real core (`nuvark-pos --stdio`), the real sync engine of the
// page and a real devcloud. Sales (1–6 lines, some of products made offline)
// and mutations are made offline in two rounds, each round then synced while
// devcloud drops answers after committing, answers 502/503 in bursts and
// answers slowly, and while the core is killed with SIGKILL at random points
// (in the middle of a sale being saved and in the middle of a sync) and
// started again on the same store. At the end it checks, as invariants:
//   - every sale the shop saved is on devcloud exactly once (by local_id), or
//     failed locally with a reason; devcloud holds no sale the shop did not make;
//   - no row is left pending; failed rows carry a reason;
//   - no local (negative) id is left in the local store;
//   - each product made offline exists once on devcloud;
//   - stock and customer dues are equal on both sides, and equal to what the
//     shop did (initial + stock-in − sold; initial due + unpaid rest).
// Prints the counts, the time and every broken invariant; exits 1 if any broke.
//
//   cd frontend && npx vite-node ../tests/soak/sync-soak.ts -- [--sales N] [--mutations N] [--seed N]
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { POS, startDevcloud } from '../../frontend/src/test/devcloud';
import { installPage } from '../../frontend/src/test/stdio-core';
import { updateSession } from '../../frontend/src/services/session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from '../../frontend/src/services/sync-engine';
import { initDesktopData, resetInvoiceMapMemory } from '../../frontend/src/services/desktop-data';
import {
  createPosInvoice,
  createPosProduct,
  createPosStockMovement,
  createPosSupplier,
  createPosExpense,
  updatePosProduct,
} from '../../frontend/src/services/pos-data';
import { clearScreenCache } from '../../frontend/src/services/screen-cache';
import { startCore, type Core } from './core';

// ------------------------------------------------------------------ options

function option(name: string, fallback: number): number {
  const i = process.argv.indexOf(`--${name}`);
  const v = i >= 0 ? Number(process.argv[i + 1]) : Number(process.env[`SOAK_${name.toUpperCase()}`] ?? NaN);
  return Number.isFinite(v) ? v : fallback;
}
const SALES = option('sales', 10_000);
const MUTATIONS = option('mutations', Math.round(SALES / 10));
const SEED = option('seed', Date.now() % 1_000_000);
const OFFLINE_KILLS = option('offline-kills', 4);
const SYNC_KILLS = option('sync-kills', 6);
const MAX_MINUTES = option('max-minutes', 40);

let seed = SEED >>> 0;
function rand(): number {
  seed = (seed + 0x6d2b79f5) >>> 0;
  let t = seed;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const between = (lo: number, hi: number) => lo + Math.floor(rand() * (hi - lo + 1));
const pick = <T>(list: T[]): T => list[Math.floor(rand() * list.length)];
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function log(text: string) {
  const s = ((Date.now() - started) / 1000).toFixed(1).padStart(7);
  console.log(`[soak ${s}s] ${text}`);
}
const started = Date.now();
const deadline = started + MAX_MINUTES * 60_000;

// ------------------------------------------------------------------ the world

const problems: string[] = [];
function check(ok: boolean, text: string) {
  if (!ok) problems.push(text);
}

const dc = await startDevcloud();
const owner = await dc.login();
const dataDir = mkdtempSync(join(tmpdir(), 'nuvark-soak-'));
let core: Core = startCore(dataDir);
const page = installPage({ invoke: (n, a) => core.invoke(n, a) });
page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
let kills = 0;

function freshPage() {
  // What a restart of the program forgets: the page's memory and its session storage.
  resetSyncEngineForTests();
  resetInvoiceMapMemory();
  clearScreenCache();
  page.sessionStorage.clear();
  initDesktopData();
}
async function restartCore() {
  await core.kill();
  kills++;
  core = startCore(dataDir);
  freshPage();
  await core.invoke('db_init');
}

freshPage();
await core.invoke('db_init');
await updateSession({ token: owner.token, user: owner.user });
await checkAccountBinding(owner.user.id);
const boot = await runSyncCycle('boot');
if (!boot?.ok) throw new Error(`the first sync failed: ${JSON.stringify(boot)}`);

async function serverPull(): Promise<any> {
  const r = await dc.call('GET', `${POS}/sync/pull?since=${encodeURIComponent('1970-01-01T00:00:00Z')}`, undefined, owner.token);
  if (r.status !== 200) throw new Error(`pull answered ${r.status}`);
  return r.body.data;
}

// The model of the shop: what stock and dues must be once everything is synced.
type Key = string; // "s:<server id>" or "n:<name>" for a product made offline
interface ProductModel {
  key: Key;
  name: string;
  id: number;
  price: number;
  initial: number;
  stockIn: number;
  avail: number;
}
const products = new Map<Key, ProductModel>();
const customers = new Map<number, { id: number; initial: number }>();
{
  const start = await serverPull();
  for (const p of start.products as any[]) {
    if (!p.is_active || !Number.isInteger(p.price) || p.price <= 0 || p.stock < 1) continue;
    products.set(`s:${p.id}`, { key: `s:${p.id}`, name: p.name, id: p.id, price: p.price, initial: p.stock, stockIn: 0, avail: p.stock });
  }
  for (const c of start.customers as any[]) customers.set(c.id, { id: c.id, initial: c.due_balance });
}
const customerIds = [...customers.keys()];

interface SaleModel {
  items: Array<{ key: Key; qty: number }>;
  total: number;
  paid: number;
  customer: number | null;
  round: number;
}
const knownSales = new Map<string, SaleModel>(); // local_id → sale the core answered for
const maybeSales: SaleModel[] = []; // a sale in flight when the core was killed
const madeOffline: string[] = []; // names of the products made offline
let mutationsMade = 0;
let skippedSales = 0; // no stock left anywhere for a sale

// ------------------------------------------------------------------ offline work

let productNo = 0;
async function offlineRound(round: number, sales: number, mutations: number) {
  page.setOnline(false);
  const newProducts = Math.max(2, Math.round(mutations * 0.1));
  const kinds: string[] = [];
  for (let i = 0; i < sales; i++) kinds.push('sale');
  for (let i = 0; i < mutations - newProducts; i++) kinds.push('mutation');
  for (let i = kinds.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [kinds[i], kinds[j]] = [kinds[j], kinds[i]];
  }
  // New products come early, so that most of their sales follow them.
  for (let i = 0; i < newProducts; i++) kinds.splice(Math.floor(rand() * Math.min(kinds.length, sales / 5 + 1)), 0, 'product');
  const killAt = new Set<number>();
  while (killAt.size < OFFLINE_KILLS) {
    const i = between(0, kinds.length - 1);
    if (kinds[i] === 'sale') killAt.add(i);
  }

  for (let i = 0; i < kinds.length; i++) {
    if (Date.now() > deadline) throw new Error('the soak ran out of time during the offline work');
    const kind = kinds[i];
    if (kind === 'product') {
      const name = `সোক পণ্য ${round}-${++productNo}`;
      const stock = between(20, 200);
      const price = between(10, 90);
      const r: any = await createPosProduct({ name, selling_price: price, purchase_price: 5, stock, unit: 'পিস', low_stock_threshold: 2 });
      const id = Number(r?.data?.id);
      check(Number.isInteger(id) && id < 0, `product made offline got id ${r?.data?.id}`);
      const key = `n:${name}`;
      products.set(key, { key, name, id, price, initial: stock, stockIn: 0, avail: stock });
      madeOffline.push(name);
      mutationsMade++;
    } else if (kind === 'mutation') {
      const p = pick([...products.values()]);
      const which = rand();
      if (which < 0.7) {
        // Enough stock comes in for the sales to come: a shop sells what it has.
        const qty = between(50, 400);
        await createPosStockMovement({ pos_product_id: p.id, type: 'in', quantity: qty, note: 'soak' });
        p.stockIn += qty;
        p.avail += qty;
      } else if (which < 0.85) {
        await updatePosProduct(p.id, {
          name: p.name,
          selling_price: p.price,
          purchase_price: 5,
          low_stock_threshold: between(1, 9),
          unit: 'পিস',
        });
      } else if (which < 0.95) {
        await createPosExpense({
          amount: between(10, 500),
          category: 'other',
          note: `soak ${round}`,
          expense_date: new Date().toISOString().slice(0, 10),
        });
      } else {
        await createPosSupplier({ name: `সোক সাপ্লায়ার ${round}-${i}`, phone: `017${String(between(10_000_000, 99_999_999))}` });
      }
      mutationsMade++;
    } else {
      const choices = [...products.values()].filter((p) => p.avail >= 1);
      if (choices.length === 0) {
        skippedSales++;
        continue;
      }
      const lines = Math.min(between(1, 6), choices.length);
      const items: SaleModel['items'] = [];
      const used = new Set<Key>();
      while (items.length < lines) {
        const p = pick(choices);
        if (used.has(p.key)) continue;
        used.add(p.key);
        items.push({ key: p.key, qty: Math.min(p.avail, between(1, 3)) });
      }
      const total = items.reduce((s, it) => s + products.get(it.key)!.price * it.qty, 0);
      const onDue = rand() < 0.15 && customerIds.length > 0;
      const customer = onDue ? pick(customerIds) : null;
      const paid = onDue ? Math.floor((total * between(0, 80)) / 100) : total;
      const model: SaleModel = { items, total, paid, customer, round };
      const payload: Record<string, unknown> = {
        status: 'completed',
        payment_method: 'cash',
        paid_amount: paid,
        discount: 0,
        items: items.map((it) => ({
          pos_product_id: products.get(it.key)!.id,
          quantity: it.qty,
          unit_price: products.get(it.key)!.price,
          discount: 0,
        })),
      };
      if (customer !== null) payload.pos_customer_id = customer;
      for (const it of items) products.get(it.key)!.avail -= it.qty;
      const saving = createPosInvoice(payload);
      if (killAt.has(i)) {
        // Killed while the sale is being saved: it is either in the store or not.
        const settled = saving.catch(() => null);
        await sleep(between(0, 3));
        await restartCore();
        const r: any = await settled;
        if (r?.data?.local_id) knownSales.set(r.data.local_id, model);
        else maybeSales.push(model);
        continue;
      }
      const r: any = await saving;
      check(typeof r?.data?.local_id === 'string', `a sale got no local id: ${JSON.stringify(r).slice(0, 200)}`);
      knownSales.set(r.data.local_id, model);
    }
    if (i % 1000 === 999) log(`round ${round}: ${i + 1} of ${kinds.length} offline steps`);
  }
}

// ------------------------------------------------------------------ sync under faults

let cycles = 0;
async function syncUnderFaults(round: number) {
  page.setOnline(true, false);
  const push = `${POS}/sync/push`;
  let killsLeft = SYNC_KILLS;
  let clean = 0;
  for (;;) {
    if (Date.now() > deadline) throw new Error(`the soak ran out of time syncing round ${round}`);
    cycles++;
    await dc.resetFaults();
    const roll = rand();
    const faulty = clean === 0 && cycles % 4 !== 0;
    if (faulty) {
      if (roll < 0.3) await dc.faults({ drop_next: between(1, 2), path_prefix: push });
      else if (roll < 0.6) await dc.faults({ fail_next: between(1, 4), status: pick([502, 503] as const) });
      else if (roll < 0.8) await dc.faults({ delay_next: between(2, 6), delay_ms: between(200, 1500) });
    }
    const kill = killsLeft > 0 && rand() < 0.5;
    const running = runSyncCycle('manual').catch((e) => ({ ok: false, error_bn: String(e) }) as any);
    let killed = false;
    const timer = kill
      ? setTimeout(
          () => {
            killed = true;
            void core.kill();
          },
          between(50, 3000),
        )
      : null;
    const res: any = await Promise.race([
      running,
      sleep(15 * 60_000).then(() => ({ ok: false, error_bn: 'a sync cycle took over 15 minutes' })),
    ]);
    if (timer) clearTimeout(timer);
    if (killed || !core.alive) {
      killsLeft--;
      await restartCore();
      clean = 0;
      continue;
    }
    const pending = await core.invoke<number>('db_get_pending_count');
    const pendingMutations = (await core.invoke<unknown[]>('db_get_pending_mutations', { limit: 50 })).length;
    if (cycles % 5 === 0 || res.ok)
      log(
        `round ${round} cycle ${cycles}: ${res.ok ? 'ok' : `failed (${res.error_bn})`} accepted ${res.pushed?.accepted ?? 0} rejected ${res.pushed?.rejected ?? 0}, pending sales ${pending}, mutations ${pendingMutations}`,
      );
    // Settled: a cycle with no faults pushed nothing new and nothing waits.
    if (!faulty && res.ok && res.pushed.accepted === 0 && pending === 0 && pendingMutations === 0) {
      clean++;
      if (clean >= 1) return;
    } else if (!faulty && res.ok) {
      clean = 0;
    }
    if (cycles > 400 + SALES / 20) throw new Error(`round ${round} did not settle in ${cycles} cycles`);
  }
}

// ------------------------------------------------------------------ run

const half = Math.floor(SALES / 2);
const halfMut = Math.floor(MUTATIONS / 2);
log(`seed ${SEED}: ${SALES} sales and ${MUTATIONS} mutations in two offline rounds, ${OFFLINE_KILLS} + ${SYNC_KILLS} kills a round`);
const t0 = Date.now();
await offlineRound(1, half, halfMut);
const tOffline1 = Date.now() - t0;
const t1 = Date.now();
await syncUnderFaults(1);
const tSync1 = Date.now() - t1;
// The products made offline now have their server ids; the next round sells them by those.
for (const p of await core.invoke<any[]>('db_get_products')) {
  const m = products.get(`n:${p.name}`);
  if (m && p.id > 0) m.id = p.id;
}
const t2 = Date.now();
await offlineRound(2, SALES - half, MUTATIONS - halfMut);
const tOffline2 = Date.now() - t2;
const t3 = Date.now();
await syncUnderFaults(2);
const tSync2 = Date.now() - t3;
await dc.resetFaults();

// ------------------------------------------------------------------ the checks

const localProducts = await core.invoke<any[]>('db_get_products');
const localCustomers = await core.invoke<any[]>('db_get_customers');
const suppliersBlob = JSON.parse((await core.invoke<string | null>('db_get_catalog_blob', { key: 'suppliers' })) ?? '[]');
const expensesBlob = JSON.parse((await core.invoke<string | null>('db_get_catalog_blob', { key: 'expenses' })) ?? '[]');
// The invoice list as the shop sees it: queued sales and the synced ones (the
// queue keeps only what is not yet synced).
const localList = ((await core.invoke<any>('db_get_local_invoices', { page: 1, perPage: 10_000_000 })).data as any[]).filter(
  (i) => i.local_id,
);
await core.close();

const require = createRequire(new URL('../../devcloud/package.json', import.meta.url));
const Database = require('better-sqlite3');
const local = new Database(join(dataDir, 'Nuvark', 'POS', 'pos.sqlite'), { readonly: true });
const queueRows = local.prepare('SELECT local_id, status, error_reason FROM sales_queue').all() as Array<{
  local_id: string;
  status: string;
  error_reason: string | null;
}>;
const localMutations = local.prepare('SELECT local_id, mutation_type, status, error_reason FROM mutations_queue').all() as Array<{
  local_id: string;
  mutation_type: string;
  status: string;
  error_reason: string | null;
}>;
local.close();

const server = await serverPull();
const serverInvoices = (server.synced_invoices as any[]).filter((i) => i.local_id);
const byLocalId = new Map<string, any[]>();
for (const inv of serverInvoices) byLocalId.set(inv.local_id, [...(byLocalId.get(inv.local_id) ?? []), inv]);

// Exactly once, nothing lost.
const localIds = new Set([...localList.map((i) => i.local_id as string), ...queueRows.map((r) => r.local_id)]);
const listed = new Map<string, number>();
for (const i of localList) listed.set(i.local_id, (listed.get(i.local_id) ?? 0) + 1);
const listedTwice = [...listed.values()].filter((n) => n > 1).length;
check(listedTwice === 0, `${listedTwice} sales appear more than once in the local invoice list`);
// The list keeps the newest synced sales only; older ones live on devcloud.
const queued = new Set(queueRows.map((r) => r.local_id));
const lost = [...knownSales.keys()].filter((id) => !queued.has(id) && !byLocalId.has(id));
check(
  lost.length === 0,
  `${lost.length} sales the core had answered for are neither queued nor on devcloud (e.g. ${lost.slice(0, 3).join(', ')})`,
);
const pendingSales = queueRows.filter((s) => s.status === 'pending');
check(pendingSales.length === 0, `${pendingSales.length} sales still pending`);
const failedSales = queueRows.filter((s) => s.status === 'failed');
check(
  failedSales.every((s) => (s.error_reason ?? '').trim() !== ''),
  'a failed sale has no reason',
);
const syncedSales = localList.filter(
  (s) =>
    s.sync_status === 'synced' &&
    localIds.has(s.local_id) &&
    (knownSales.has(s.local_id) || !queueRows.some((q) => q.local_id === s.local_id)),
);
let notOnServer = 0;
let twice = 0;
let wrongId = 0;
for (const s of syncedSales) {
  const on = byLocalId.get(s.local_id) ?? [];
  if (on.length === 0) notOnServer++;
  if (on.length > 1) twice++;
  if (on.length === 1 && on[0].id !== s.id) wrongId++;
}
check(notOnServer === 0, `${notOnServer} sales marked synced are not on devcloud`);
check(twice === 0, `${twice} sales are on devcloud more than once`);
check(wrongId === 0, `${wrongId} synced sales carry another invoice id than devcloud's`);
const failedOnServer = failedSales.filter((s) => byLocalId.has(s.local_id));
check(failedOnServer.length === 0, `${failedOnServer.length} sales failed locally are on devcloud`);
const knownUnsynced = [...knownSales.keys()].filter((id) => !byLocalId.has(id) && !failedSales.some((f) => f.local_id === id));
check(knownUnsynced.length === 0, `${knownUnsynced.length} sales neither reached devcloud nor failed with a reason`);
// Sales made in flight of a kill: the ones the store kept are the rows nobody answered for.
const unanswered = [...new Set([...localIds, ...byLocalId.keys()])].filter((id) => !knownSales.has(id));
check(
  unanswered.length <= maybeSales.length,
  `${unanswered.length} sales locally or on devcloud that no one made (${maybeSales.length} were in flight at a kill)`,
);

// Mutations: none left pending, failed ones with a reason, offline products once on devcloud.
const pendingMutations = localMutations.filter((m) => m.status === 'pending');
check(pendingMutations.length === 0, `${pendingMutations.length} mutations still pending`);
const failedMutations = localMutations.filter((m) => m.status === 'failed');
check(
  failedMutations.every((m) => (m.error_reason ?? '').trim() !== ''),
  'a failed mutation has no reason',
);
const serverByName = new Map<string, any[]>();
for (const p of server.products as any[]) serverByName.set(p.name, [...(serverByName.get(p.name) ?? []), p]);
const madeTwice = madeOffline.filter((n) => (serverByName.get(n) ?? []).length > 1);
const madeNever = madeOffline.filter((n) => (serverByName.get(n) ?? []).length === 0);
check(madeTwice.length === 0, `${madeTwice.length} products made offline exist more than once on devcloud`);
check(madeNever.length === 0, `${madeNever.length} products made offline never reached devcloud`);

// Local ids replaced everywhere.
const negativeProducts = localProducts.filter((p) => p.id < 0);
check(negativeProducts.length === 0, `${negativeProducts.length} local products still carry a local id`);
const negSuppliers = (suppliersBlob as any[]).filter((s) => Number(s.id) < 0);
check(negSuppliers.length === 0, `${negSuppliers.length} suppliers still carry a local id`);
const negExpenses = (expensesBlob as any[]).filter((s) => Number(s.id) < 0);
check(negExpenses.length === 0, `${negExpenses.length} expenses still carry a local id`);
const localByName = new Map<string, any[]>();
for (const p of localProducts) localByName.set(p.name, [...(localByName.get(p.name) ?? []), p]);
const localTwice = madeOffline.filter((n) => (localByName.get(n) ?? []).length > 1);
check(localTwice.length === 0, `${localTwice.length} products made offline exist more than once locally`);

// Stock: both sides equal, and equal to what the shop did.
const delivered = new Map<string, SaleModel>();
for (const [id, m] of knownSales) if (byLocalId.has(id)) delivered.set(id, m);
// Unanswered rows that reached devcloud: match them to the in-flight sales by total and paid amount.
const inFlight = [...maybeSales];
for (const id of unanswered) {
  const inv = byLocalId.get(id)?.[0];
  if (!inv) continue;
  const at = inFlight.findIndex((m) => m.total === inv.total && m.paid === inv.paid_amount);
  if (at >= 0) delivered.set(id, inFlight.splice(at, 1)[0]);
  else problems.push(`a sale kept from a kill matches no sale in flight (total ${inv.total})`);
}
const sold = new Map<Key, number>();
const owed = new Map<number, number>();
for (const m of delivered.values()) {
  for (const it of m.items) sold.set(it.key, (sold.get(it.key) ?? 0) + it.qty);
  if (m.customer !== null) owed.set(m.customer, (owed.get(m.customer) ?? 0) + (m.total - m.paid));
}
const serverProductOf = (p: ProductModel) =>
  p.key.startsWith('s:') ? (server.products as any[]).find((x) => x.id === p.id) : (serverByName.get(p.name) ?? [])[0];
const localProductOf = (sp: any) => localProducts.find((x) => x.id === sp?.id);
let stockApart = 0;
let stockWrong = 0;
let unitsWrong = 0;
const stockExamples: string[] = [];
for (const p of products.values()) {
  const sp = serverProductOf(p);
  if (!sp) continue;
  const lp = localProductOf(sp);
  if (!lp || lp.stock !== sp.stock) stockApart++;
  const want = p.initial + p.stockIn - (sold.get(p.key) ?? 0);
  if (sp.stock !== want) {
    stockWrong++;
    unitsWrong += Math.abs(sp.stock - want);
    if (stockExamples.length < 3) stockExamples.push(`${p.name}: devcloud ${sp.stock}, shop ${want}`);
  }
}
check(stockApart === 0, `${stockApart} products have another stock locally than on devcloud`);
check(
  stockWrong === 0,
  `${stockWrong} products end with a stock other than what the shop did, ${unitsWrong} units in all (${stockExamples.join('; ')})`,
);

// Dues: both sides equal, and equal to what the shop did.
let duesApart = 0;
let duesWrong = 0;
const dueExamples: string[] = [];
for (const c of customers.values()) {
  const sc = (server.customers as any[]).find((x) => x.id === c.id);
  const lc = localCustomers.find((x) => x.id === c.id);
  if (!sc) continue;
  const lcDue = lc?.due_balance ?? lc?.due;
  if (lcDue !== sc.due_balance) duesApart++;
  if (sc.due_balance !== c.initial + (owed.get(c.id) ?? 0)) {
    duesWrong++;
    if (dueExamples.length < 3)
      dueExamples.push(`#${c.id}: devcloud ${sc.due_balance}, shop ${c.initial + (owed.get(c.id) ?? 0)} (was ${c.initial})`);
  }
}
check(duesApart === 0, `${duesApart} customers have another due locally than on devcloud`);
check(duesWrong === 0, `${duesWrong} customers end with a due other than what the shop did (${dueExamples.join('; ')})`);

// ------------------------------------------------------------------ report

const secs = (ms: number) => `${(ms / 1000).toFixed(1)} s`;
console.log(`
sync soak (seed ${SEED})
  sales made offline     ${knownSales.size + maybeSales.length} (${maybeSales.length} in flight at a kill, ${unanswered.length} of those kept${skippedSales ? `; ${skippedSales} not made: no stock left` : ''})
  mutations made offline ${mutationsMade} (${madeOffline.length} new products)
  on devcloud            ${serverInvoices.length} sales by local id; ${failedSales.length} failed locally with a reason (the local list shows the newest ${syncedSales.length} synced)
  mutations              ${localMutations.length} left in the queue (${failedMutations.length} failed with a reason)
  core killed            ${kills} times (SIGKILL), ${cycles} sync cycles
  time                   offline ${secs(tOffline1 + tOffline2)}, sync ${secs(tSync1)} + ${secs(tSync2)}, total ${secs(Date.now() - started)}
`);
if (failedSales.length)
  console.log(`  failed sale reasons: ${[...new Set(failedSales.map((s) => s.error_reason))].slice(0, 5).join(' | ')}`);
if (failedMutations.length)
  console.log(
    `  failed mutation reasons: ${[...new Set(failedMutations.map((m) => `${m.mutation_type}: ${m.error_reason}`))].slice(0, 5).join(' | ')}`,
  );

await dc.stop();
page.restore();
if (problems.length) {
  console.log(`BROKEN (${problems.length}):\n${problems.map((p) => `  - ${p}`).join('\n')}`);
  console.log(`  the store is kept at ${dataDir}`);
  process.exit(1);
}
rmSync(dataDir, { recursive: true, force: true });
console.log('all invariants hold');
process.exit(0);
