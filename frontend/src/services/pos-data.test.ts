// Where each kind of screen operation goes, online and offline, inside the
// desktop shell (real native core over --stdio) and outside it, against a
// real devcloud. Requests are observed at the page's fetch.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { POS, devcloudAvailable, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../test/stdio-core';
import { updateSession } from './session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from './sync-engine';
import { EV_SYNC_REQUEST, getDesktopData, initDesktopData, resetInvoiceMapMemory } from './desktop-data';
import * as pos from './pos-data';
import { clearScreenCache } from './screen-cache';
import { str } from '../lib/records';

const NEEDED = [
  'db_init',
  'db_get_products',
  'db_get_customers',
  'db_get_product_by_barcode',
  'db_get_product_count',
  'db_upsert_products',
  'db_upsert_customers',
  'db_get_catalog_blob',
  'db_set_catalog_blob',
  'db_get_sync_meta',
  'db_set_sync_meta',
  'db_queue_sale',
  'db_get_local_invoices',
  'db_get_local_sale',
  'db_get_pending_sales',
  'db_get_pending_count',
  'db_retry_failed_sales',
  'db_queue_mutation',
  'db_get_pending_mutations',
  'db_retry_failed_mutations',
];
const missing = missingCommands(NEEDED);
const ready = missing.length === 0 && devcloudAvailable();
if (missing.length) console.warn(`routing tests skipped; nuvark-pos lacks: ${missing.join(', ')}`);

interface Sent {
  method: string;
  path: string;
}

let dc: Devcloud;
let owner: { token: string; user: any };
let sent: Sent[];
let page: Page;
const realFetch = globalThis.fetch;

function observeFetch() {
  sent = [];
  vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
    sent.push({ method: init.method ?? 'GET', path: new URL(String(url)).pathname });
    return realFetch(url, init);
  });
}
const requested = (method: string, path: string) => sent.some((s) => s.method === method && s.path === POS + path);
const anyRequestTo = (fragment: string) => sent.some((s) => s.path.includes(fragment));

describe.skipIf(!devcloudAvailable())('outside the desktop shell', () => {
  beforeAll(async () => {
    dc = await startDevcloud();
    owner = await dc.login();
  }, 60_000);
  afterAll(async () => {
    await dc?.stop();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    page.restore();
  });

  it('sends every operation to the server and queues nothing', async () => {
    page = installPage();
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    observeFetch();
    clearScreenCache();
    await updateSession({ token: owner.token, user: owner.user });
    const products = await pos.fetchPosProducts();
    expect(products.length).toBeGreaterThan(0);
    expect(requested('GET', '/products')).toBe(true);
    const sale = await pos.createPosInvoice({
      status: 'completed',
      payment_method: 'cash',
      paid_amount: 1_000_000,
      items: [{ pos_product_id: products[0].id, quantity: 1, unit_price: products[0].selling_price ?? products[0].price }],
    });
    expect(requested('POST', '/invoices')).toBe(true);
    expect(sale.data.id).toBeGreaterThan(0);
    expect(getDesktopData()).toBeNull();
  }, 60_000);
});

describe.skipIf(!ready)('inside the desktop shell', () => {
  let core: StdioCore;
  let productId: number;

  beforeAll(async () => {
    dc = await startDevcloud();
    owner = await dc.login();
    core = startStdioCore();
    page = installPage({ invoke: core.invoke });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    initDesktopData();
    await core.invoke('db_init');
    await updateSession({ token: owner.token, user: owner.user });
    await checkAccountBinding(owner.user.id);
    const p = await dc.call(
      'POST',
      `${POS}/products`,
      { name: 'রুটিং পণ্য', barcode: '8900000000017', selling_price: 20, purchase_price: 15, stock: 100 },
      owner.token,
    );
    productId = p.body.data.id;
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
  }, 90_000);
  afterAll(async () => {
    resetSyncEngineForTests();
    page?.restore();
    await core?.close();
    await dc?.stop();
  });
  beforeEach(() => {
    clearScreenCache();
    resetInvoiceMapMemory();
    page.setOnline(true, false);
    observeFetch();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('reads products and customers locally even online', async () => {
    const products = await pos.fetchPosProducts({ force: true });
    expect(products.map((p) => p.id)).toContain(productId);
    const quick = await pos.fetchPosProductsQuickResult({ search: 'রুটিং', limit: 5 });
    expect(quick.data.map((p) => p.id)).toEqual([productId]);
    expect(quick.meta?.total).toBe(products.length);
    const customers = await pos.fetchPosCustomersPage({ dueFilter: 'all' });
    expect(customers.meta.total).toBeGreaterThan(0);
    expect(sent).toEqual([]);
  });

  it('looks a barcode up locally first, then on the server only when online', async () => {
    expect((await pos.fetchPosProductByBarcode(' 8900000000017\n'))?.id).toBe(productId);
    expect(sent).toEqual([]);
    page.setOnline(false, false);
    await expect(pos.fetchPosProductByBarcode('0000')).rejects.toThrow(pos.TEXT_PRODUCT_NOT_FOUND_OFFLINE);
    expect(sent).toEqual([]);
    page.setOnline(true, false);
    await pos.fetchPosProductByBarcode('0000').catch(() => undefined);
    expect(anyRequestTo('/products/barcode/0000')).toBe(true);
  });

  it('reads back-office lists from the server online and from pulled blobs offline', async () => {
    const online = await pos.fetchPosSuppliers({ force: true });
    expect(requested('GET', '/suppliers')).toBe(true);
    sent.length = 0;
    page.setOnline(false, false);
    const offline = await pos.fetchPosSuppliers();
    expect(sent).toEqual([]);
    expect(offline.map((s) => s.id).sort()).toEqual(online.map((s) => s.id).sort());
    await expect(pos.fetchPosSupplier(987654)).rejects.toThrow(pos.TEXT_SUPPLIER_NOT_FOUND);
  });

  it('queues every completed sale locally; posts a hold only online', async () => {
    const item = { pos_product_id: productId, quantity: 1, unit_price: 20 };
    const done = await pos.createPosInvoice({ status: 'completed', payment_method: 'cash', paid_amount: 20, items: [item] });
    expect(done.message).toBe('স্থানীয় বিক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।');
    expect(done.data.id).toBe(0);
    expect(done.data.invoice_number).toMatch(/^LOCAL-/);
    expect(requested('POST', '/invoices')).toBe(false);
    expect(page.eventsOf(EV_SYNC_REQUEST)).toContainEqual({ reason: 'sale' });

    const heldOnline = await pos.createPosInvoice({ status: 'hold', payment_method: 'cash', paid_amount: 0, items: [item] });
    expect(requested('POST', '/invoices')).toBe(true);
    expect(heldOnline.data.id).toBeGreaterThan(0);

    page.setOnline(false, false);
    sent.length = 0;
    const heldOffline = await pos.createPosInvoice({ status: 'hold', payment_method: 'cash', paid_amount: 0, items: [item] });
    expect(heldOffline.message).toBe('Sale hold করা হয়েছে।');
    expect(heldOffline.data.local_id).toBeTruthy();
    expect(sent).toEqual([]);
    // A local sale has no server id yet, and offline no look-up is tried.
    await expect(pos.resolvePosServerInvoiceId(0, str(heldOffline.data.invoice_number), null)).rejects.toThrow(
      pos.TEXT_RECEIPT_NOT_ON_SERVER,
    );
    expect(sent).toEqual([]);
  });

  it('lists a returned sale with the status the server gave it, keeping its local id', async () => {
    const sale = await pos.createPosInvoice({
      status: 'completed',
      payment_method: 'cash',
      paid_amount: 40,
      items: [{ pos_product_id: productId, quantity: 2, unit_price: 20 }],
    });
    expect((await runSyncCycle('manual'))?.ok).toBe(true);
    const id = await pos.resolvePosServerInvoiceId(0, str(sale.data.invoice_number), str(sale.data.local_id));
    const inv = (await pos.fetchPosInvoice(id)) as any;
    await pos.processPosReturn(id, [{ item_id: inv.items[0].id, quantity: 1 }]);
    // As the return dialog lists them.
    const listed = await pos.fetchPosInvoicesPage({ page: 1, perPage: 8 });
    const rows = listed.data.filter((r) => r.invoice_number === inv.invoice_number);
    expect(rows).toHaveLength(1);
    expect(rows[0].status).toBe('partial_return');
    expect(rows[0].local_id).toBe(sale.data.local_id);
  });

  it('queues back-office writes as mutations offline and sends them to the server online', async () => {
    page.setOnline(false, false);
    const before = (await core.invoke<unknown[]>('db_get_pending_mutations', { limit: 50 })).length;
    const offline = (await pos.createPosSupplier({ name: 'রুটিং সাপ্লায়ার' })) as any;
    expect(offline.message).toBe('স্থানীয়ভাবে সংরক্ষিত — সিঙ্ক অপেক্ষায়।');
    expect(offline.data.id).toBeLessThan(0);
    const movement = (await pos.createPosStockMovement({ pos_product_id: productId, type: 'in', quantity: 5 })) as any;
    expect(movement.message).toBe('স্থানীয় স্টক আপডেট — সিঙ্ক অপেক্ষায়।');
    expect(movement.data).toMatchObject({ id: 0, pos_product_id: productId, stock_after: expect.any(Number) });
    expect(sent).toEqual([]);
    expect((await core.invoke<unknown[]>('db_get_pending_mutations', { limit: 50 })).length).toBe(before + 2);

    page.setOnline(true, false);
    const online = (await pos.createPosSupplier({ name: 'অনলাইন সাপ্লায়ার' })) as any;
    expect(requested('POST', '/suppliers')).toBe(true);
    expect(online.data.id).toBeGreaterThan(0);
    expect((await core.invoke<unknown[]>('db_get_pending_mutations', { limit: 50 })).length).toBe(before + 2);
  });

  it('asks for a catalogue sync when the local product list is empty online', async () => {
    const empty = startStdioCore();
    const saved = page.window.__nuvarkInvoke;
    page.window.__nuvarkInvoke = empty.invoke;
    try {
      await empty.invoke('db_init');
      const n = page.eventsOf(EV_SYNC_REQUEST).length;
      expect(await pos.fetchPosProducts({ force: true })).toEqual([]);
      expect(page.eventsOf(EV_SYNC_REQUEST).slice(n)).toEqual([{ reason: 'catalog' }]);
    } finally {
      page.window.__nuvarkInvoke = saved;
      await empty.close();
    }
  });
});
