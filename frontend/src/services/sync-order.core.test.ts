// The shop's order through a real core (nuvark-pos --stdio) and a real
// devcloud: products made offline keep their own sales, a purchase reaches the
// server before the sales that need its stock, unreadable answers fail one row
// without stalling or losing a mapping, and a sale keeps the day it was made.
import { mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { CASHIER, POS, devcloudAvailable, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../test/stdio-core';
import { updateSession } from './session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from './sync-engine';
import { initDesktopData, resetInvoiceMapMemory, type DesktopDataService } from './desktop-data';
import { createPosInvoice } from './pos-data';
import { clearScreenCache } from './screen-cache';

const NEEDED = [
  'db_init',
  'db_queue_sale',
  'db_queue_mutation',
  'db_get_pending_timeline',
  'db_mark_sales_batch',
  'db_mark_mutations_batch',
  'db_get_queued_rows',
];
const missing = missingCommands(NEEDED);
const ready = missing.length === 0 && devcloudAvailable();
if (missing.length) console.warn(`sync order tests skipped; nuvark-pos lacks: ${missing.join(', ')}`);

type Login = { token: string; user: any };

/** One till: its own store, signed in, with the page pointed at it. */
interface Till {
  core: StdioCore;
  page: Page;
  service: DesktopDataService;
}

describe.skipIf(!ready)('sync in the shop order, against the core and devcloud', () => {
  let dc: Devcloud;
  let owner: Login;
  const tills: Till[] = [];
  const realFetch = globalThis.fetch;

  beforeAll(async () => {
    dc = await startDevcloud();
    owner = await dc.login();
  }, 60_000);
  afterAll(async () => {
    await dc?.stop();
  });
  afterEach(async () => {
    resetSyncEngineForTests();
    vi.unstubAllGlobals();
    await dc.resetFaults();
    for (const t of tills.splice(0).reverse()) {
      t.page.restore();
      await t.core.close();
    }
  });

  /** Opens a till (or switches the page back to one), signed in as `who`. */
  async function useTill(who: Login, existing?: Till, withCore?: StdioCore): Promise<Till> {
    if (existing) {
      for (const t of tills) if (t !== existing) t.page.restore();
    }
    resetSyncEngineForTests();
    resetInvoiceMapMemory();
    clearScreenCache();
    if (existing) existing.page.restore();
    const core = withCore ?? existing?.core ?? startStdioCore();
    const page = installPage({ invoke: core.invoke });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    const service = initDesktopData()!;
    await core.invoke('db_init');
    await updateSession({ token: who.token, user: who.user });
    await checkAccountBinding(who.user);
    const till = { core, page, service };
    if (existing) {
      const i = tills.indexOf(existing);
      tills[i] = till;
    } else {
      tills.push(till);
    }
    return till;
  }

  const serverProduct = async (name: string, stock: number) => {
    const r = await dc.call(
      'POST',
      `${POS}/products`,
      { name, selling_price: 50, purchase_price: 40, stock, low_stock_threshold: 2, unit: 'পিস' },
      owner.token,
    );
    expect(r.status).toBe(200);
    return r.body.data as { id: number };
  };
  const serverStock = async (id: number) =>
    (await dc.call('GET', `${POS}/products/${id}`, undefined, owner.token)).body.data.stock as number;
  const sale = (productId: number, quantity = 1) => ({
    status: 'completed',
    payment_method: 'cash',
    paid_amount: 50 * quantity,
    discount: 0,
    items: [{ pos_product_id: productId, quantity, unit_price: 50, discount: 0 }],
  });
  const serverInvoices = async () => {
    const r = await dc.call('GET', `${POS}/sync/pull?since=${encodeURIComponent('1970-01-01T00:00:00Z')}`, undefined, owner.token);
    return r.body.data.synced_invoices as Array<{
      id: number;
      local_id: string | null;
      created_at: string;
      items?: Array<{ pos_product_id: number; quantity: number }>;
    }>;
  };
  const serverInvoice = async (localId: string) => {
    const found = (await serverInvoices()).find((i) => i.local_id === localId);
    expect(found, `server invoice for ${localId}`).toBeTruthy();
    return (await dc.call('GET', `${POS}/invoices/${found!.id}`, undefined, owner.token)).body.data as {
      created_at: string;
      items: Array<{ pos_product_id: number; quantity: number }>;
    };
  };
  const localProduct = async (t: Till, name: string) => (await t.core.invoke<any[]>('db_get_products')).filter((p) => p.name === name);
  const makeProductOffline = async (t: Till, name: string, stock: number) => {
    const entity = await t.service.queueMutation<{ id: number }>('product_create', {
      name,
      selling_price: 50,
      purchase_price: 40,
      stock,
      unit: 'পিস',
    });
    expect(entity.id).toBeLessThan(0);
    return entity.id;
  };

  it('two products made offline one after the other each keep their own sales and stock, on both sides', async () => {
    const t = await useTill(owner);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);

    // Day one: a product made offline and sold before the link comes back.
    t.page.setOnline(false);
    const firstLocal = await makeProductOffline(t, 'প্রথম দিনের পণ্য', 10);
    const firstSale = (await createPosInvoice(sale(firstLocal, 3))).data.local_id as string;
    t.page.setOnline(true, false);
    expect((await runSyncCycle('manual'))?.ok).toBe(true);
    const [first] = await localProduct(t, 'প্রথম দিনের পণ্য');
    expect(first.id).toBeGreaterThan(0);

    // Day two: the next product made offline never gets the id the first one had.
    t.page.setOnline(false);
    const secondLocal = await makeProductOffline(t, 'দ্বিতীয় দিনের পণ্য', 20);
    expect(secondLocal).not.toBe(firstLocal);
    const secondSale = (await createPosInvoice(sale(secondLocal, 5))).data.local_id as string;
    t.page.setOnline(true, false);
    expect((await runSyncCycle('manual'))?.ok).toBe(true);
    const [second] = await localProduct(t, 'দ্বিতীয় দিনের পণ্য');
    expect(second.id).toBeGreaterThan(0);
    expect(second.id).not.toBe(first.id);

    expect((await serverInvoice(firstSale)).items.map((i) => [i.pos_product_id, i.quantity])).toEqual([[first.id, 3]]);
    expect((await serverInvoice(secondSale)).items.map((i) => [i.pos_product_id, i.quantity])).toEqual([[second.id, 5]]);
    expect(await serverStock(first.id)).toBe(7);
    expect(await serverStock(second.id)).toBe(15);
    expect(first.stock).toBe(7);
    expect(second.stock).toBe(15);
    expect(await t.core.invoke('db_get_pending_count')).toBe(0);
  }, 120_000);

  it('two tills of one shop each make a product offline: no sale lands on the other till’s product', async () => {
    const cashier = await dc.login(CASHIER);
    const a = await useTill(owner);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
    a.page.setOnline(false);
    const aLocal = await makeProductOffline(a, 'কাউন্টার এক পণ্য', 30);
    const aSale = (await createPosInvoice(sale(aLocal, 4))).data.local_id as string;

    const b = await useTill(cashier);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
    b.page.setOnline(false);
    const bLocal = await makeProductOffline(b, 'কাউন্টার দুই পণ্য', 40);
    // Both tills count their own local ids: the same number on each.
    expect(bLocal).toBe(aLocal);
    const bSale = (await createPosInvoice(sale(bLocal, 6))).data.local_id as string;

    // Till two syncs first, then till one.
    b.page.setOnline(true, false);
    expect((await runSyncCycle('manual'))?.ok).toBe(true);
    const a2 = await useTill(owner, a);
    a2.page.setOnline(true, false);
    expect((await runSyncCycle('manual'))?.ok).toBe(true);

    const [aProd] = await localProduct(a2, 'কাউন্টার এক পণ্য');
    const bProd = (await dc.call('GET', `${POS}/products?search=${encodeURIComponent('কাউন্টার দুই পণ্য')}`, undefined, owner.token)).body
      .data[0];
    expect(aProd.id).toBeGreaterThan(0);
    expect(bProd.id).not.toBe(aProd.id);
    expect((await serverInvoice(aSale)).items.map((i) => [i.pos_product_id, i.quantity])).toEqual([[aProd.id, 4]]);
    expect((await serverInvoice(bSale)).items.map((i) => [i.pos_product_id, i.quantity])).toEqual([[bProd.id, 6]]);
    expect(await serverStock(aProd.id)).toBe(26);
    expect(await serverStock(bProd.id)).toBe(34);
    expect(aProd.stock).toBe(26);
  }, 120_000);

  it('a purchase of 10 made before 4 sales of a product with stock 0 leaves 6 on the server and here', async () => {
    const t = await useTill(owner);
    const flour = await serverProduct('আটা ক্রয় পরীক্ষা', 0);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
    t.page.setOnline(false);
    await t.service.queueMutation('purchase_create', {
      items: [{ pos_product_id: flour.id, quantity: 10, unit_price: 40 }],
      paid_amount: 400,
    });
    for (let i = 0; i < 4; i++) await createPosInvoice(sale(flour.id));
    t.page.setOnline(true, false);
    const r = await runSyncCycle('manual');
    expect(r?.ok).toBe(true);
    expect(r?.pushed).toEqual({ accepted: 5, rejected: 0 });
    expect(await serverStock(flour.id)).toBe(6);
    expect((await t.core.invoke<any[]>('db_get_products')).find((p) => p.id === flour.id)?.stock).toBe(6);
  }, 120_000);

  it('unreadable answers fail their own row with the answer in the reason; the rest sync and no mapping is lost', async () => {
    const t = await useTill(owner);
    const tea = await serverProduct('চা উত্তর পরীক্ষা', 100);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
    t.page.setOnline(false);
    const cases: Array<{ name: string; invoiceId: unknown; shows: string }> = [
      { name: 'id as text', invoiceId: '123', shows: '"123"' },
      { name: 'null', invoiceId: null, shows: 'null' },
      { name: 'missing', invoiceId: undefined, shows: 'নেই' },
      { name: 'zero', invoiceId: 0, shows: '0' },
      { name: 'negative', invoiceId: -7, shows: '-7' },
    ];
    const ids: string[] = [];
    for (let i = 0; i < cases.length + 1; i++) ids.push((await createPosInvoice(sale(tea.id))).data.local_id as string);
    const madeHere = await makeProductOffline(t, 'উত্তর পরীক্ষার নতুন পণ্য', 5);

    // The server's answers are spoiled on the way back, once each.
    let spoilSales = true;
    let spoilMutations = true;
    vi.stubGlobal('fetch', async (url: string, init: RequestInit = {}) => {
      const res = await realFetch(url, init);
      if (!String(url).endsWith('/sync/push')) return res;
      const body = await res.json();
      const sent = JSON.parse(String(init.body));
      if (sent.sales && spoilSales) {
        spoilSales = false;
        for (const a of body.data.accepted) {
          const k = ids.indexOf(a.local_id);
          if (k < cases.length) {
            if (cases[k].invoiceId === undefined) delete a.invoice_id;
            else a.invoice_id = cases[k].invoiceId;
          }
        }
      }
      if (sent.mutations && spoilMutations) {
        spoilMutations = false;
        for (const a of body.data.mutations.accepted) a.product_id = String(a.product_id);
      }
      return new Response(JSON.stringify(body), { status: res.status, headers: { 'Content-Type': 'application/json' } });
    });
    t.page.setOnline(true, false);
    const spoiled = await runSyncCycle('manual');
    expect(spoiled?.ok).toBe(true);

    const queued = await t.core.invoke<{ sales: any[]; mutations: any[] }>('db_get_queued_rows');
    const bySale = new Map(queued.sales.map((r) => [r.local_id, r]));
    cases.forEach((c, k) => {
      const row = bySale.get(ids[k]);
      expect(row?.status, c.name).toBe('failed');
      expect(row?.error_reason, c.name).toContain(`invoice_id: ${c.shows}`);
    });
    // The row with a good answer went through in the same batch.
    expect(bySale.has(ids[cases.length])).toBe(false);
    // The product's create is kept (failed, with the answer) and the product keeps its local id.
    expect(queued.mutations).toHaveLength(1);
    expect(queued.mutations[0].status).toBe('failed');
    expect(queued.mutations[0].error_reason).toMatch(/product_id: "\d+"/);
    // (The pull may already have brought the server's copy beside it; the next mapping merges them.)
    expect((await localProduct(t, 'উত্তর পরীক্ষার নতুন পণ্য')).map((p) => p.id)).toContain(madeHere);

    // With honest answers the next cycle records every row, each once.
    const healed = await runSyncCycle('manual');
    expect(healed?.ok).toBe(true);
    expect(await t.core.invoke('db_get_queued_rows')).toEqual({ sales: [], mutations: [] });
    const made = await localProduct(t, 'উত্তর পরীক্ষার নতুন পণ্য');
    expect(made).toHaveLength(1);
    expect(made[0].id).toBeGreaterThan(0);
    const onServer = (await serverInvoices()).filter((i) => i.local_id && ids.includes(i.local_id));
    expect(onServer).toHaveLength(ids.length);
  }, 120_000);

  it('a sale made yesterday offline and synced today is dated yesterday on the server', async () => {
    const dataDir = mkdtempSync(join(tmpdir(), 'nuvark-yesterday-'));
    try {
      const t = await useTill(owner, undefined, startStdioCore({ dataDir }));
      const rice = await serverProduct('চাল তারিখ পরীক্ষা', 50);
      expect((await runSyncCycle('boot'))?.ok).toBe(true);
      t.page.setOnline(false);
      const localId = (await createPosInvoice(sale(rice.id))).data.local_id as string;

      // Make the queued sale a day old, as if the till had been offline since yesterday.
      const yesterday = new Date(Date.now() - 86_400_000);
      await t.core.close();
      const requireDevcloud = createRequire(join(resolve(dirname(fileURLToPath(import.meta.url)), '../../../devcloud'), 'package.json'));
      const Database = requireDevcloud('better-sqlite3');
      const db = new Database(join(dataDir, 'Nuvark/POS/pos.sqlite'));
      const stamp = yesterday.toISOString().replace('Z', '+00:00');
      expect(
        db.prepare('UPDATE sales_queue SET created_at = ?, client_updated_at = ? WHERE local_id = ?').run(stamp, stamp, localId).changes,
      ).toBe(1);
      db.close();

      const again = await useTill(owner, t, startStdioCore({ dataDir }));
      again.page.setOnline(true, false);
      expect((await runSyncCycle('manual'))?.ok).toBe(true);
      const inv = await serverInvoice(localId);
      expect(inv.created_at.slice(0, 10)).toBe(yesterday.toISOString().slice(0, 10));
      expect(Math.abs(Date.parse(inv.created_at) - yesterday.getTime())).toBeLessThan(1_000);
      await again.core.close();
    } finally {
      rmSync(dataDir, { recursive: true, force: true });
    }
  }, 120_000);
});
