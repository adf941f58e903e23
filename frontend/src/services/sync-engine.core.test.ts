// The sync engine against the real native core (nuvark-pos --stdio) and a
// real devcloud: a full cycle with three batches and offline changes, a
// change of account, and a push whose answer is lost and then refused.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { CASHIER, POS, devcloudAvailable, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../test/stdio-core';
import { updateSession } from './session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from './sync-engine';
import { initDesktopData, lookupInvoiceId, resetInvoiceMapMemory } from './desktop-data';
import { createPosInvoice, createPosProduct, createPosSupplier } from './pos-data';
import { clearScreenCache } from './screen-cache';
import { str } from '../lib/records';

const NEEDED = [
  'db_init',
  'db_get_products',
  'db_get_product_count',
  'db_upsert_products',
  'db_upsert_customers',
  'db_clear_catalog',
  'db_get_catalog_blob',
  'db_set_catalog_blob',
  'db_get_sync_meta',
  'db_set_sync_meta',
  'db_queue_sale',
  'db_get_pending_count',
  'db_get_pending_sales',
  'db_mark_sale_synced',
  'db_mark_sale_failed',
  'db_retry_failed_sales',
  'db_get_local_invoices',
  'db_queue_mutation',
  'db_get_pending_mutations',
  'db_mark_mutation_synced',
  'db_mark_mutation_failed',
  'db_retry_failed_mutations',
];
const missing = missingCommands(NEEDED);
const ready = missing.length === 0 && devcloudAvailable();
if (missing.length) console.warn(`sync engine core tests skipped; nuvark-pos lacks: ${missing.join(', ')}`);

interface Sent {
  method: string;
  url: string;
  body: any;
}

describe.skipIf(!ready)('sync engine with the native core and devcloud', () => {
  let dc: Devcloud;
  let core: StdioCore;
  let page: Page;
  let owner: { token: string; user: any };
  let sent: Sent[];
  const realFetch = globalThis.fetch;

  beforeAll(async () => {
    dc = await startDevcloud();
    owner = await dc.login();
  }, 60_000);
  afterAll(async () => {
    await dc?.stop();
  });

  beforeEach(async () => {
    core = startStdioCore();
    page = installPage({ invoke: core.invoke });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    sent = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
      sent.push({ method: init.method ?? 'GET', url: String(url), body: typeof init.body === 'string' ? JSON.parse(init.body) : null });
      return realFetch(url, init);
    });
    resetInvoiceMapMemory();
    clearScreenCache();
    initDesktopData();
    await core.invoke('db_init');
    await updateSession({ token: owner.token, user: owner.user });
    await checkAccountBinding(owner.user.id);
  });
  afterEach(async () => {
    resetSyncEngineForTests();
    vi.unstubAllGlobals();
    await dc.resetFaults();
    page.restore();
    await core.close();
  });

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
  const sale = (productId: number) => ({
    status: 'completed',
    payment_method: 'cash',
    paid_amount: 50,
    discount: 0,
    items: [{ pos_product_id: productId, quantity: 1, unit_price: 50, discount: 0 }],
  });
  const serverInvoicesByLocalId = async (localIds: Set<string>) => {
    const r = await dc.call('GET', `${POS}/sync/pull?since=${encodeURIComponent('1970-01-01T00:00:00Z')}`, undefined, owner.token);
    return (r.body.data.synced_invoices as Array<{ local_id: string | null }>).filter((i) => i.local_id && localIds.has(i.local_id));
  };
  const salePushes = () => sent.filter((s) => s.url.endsWith('/sync/push') && Array.isArray(s.body?.sales)).map((s) => s.body.sales.length);

  it('pushes 120 queued sales in three batches with offline changes, remaps ids, pulls back and empties the queues', async () => {
    const rice = await serverProduct('চাল পরীক্ষা', 500);
    const first = await runSyncCycle('boot');
    expect(first?.ok).toBe(true);
    const localRice = (await core.invoke<any[]>('db_get_products')).find((p) => p.id === rice.id);
    expect(localRice?.stock).toBe(500);

    page.setOnline(false);
    const offlineProduct = (await createPosProduct({
      name: 'অফলাইন পণ্য',
      selling_price: 30,
      purchase_price: 20,
      stock: 10,
      unit: 'পিস',
    })) as any;
    expect(offlineProduct.message).toBe('স্থানীয়ভাবে সংরক্ষিত — সিঙ্ক অপেক্ষায়।');
    const localProductId = offlineProduct.data.id as number;
    expect(localProductId).toBeLessThan(0);
    const offlineSupplier = (await createPosSupplier({ name: 'অফলাইন সাপ্লায়ার', phone: '01799999999' })) as any;
    expect(offlineSupplier.data.id).toBeLessThan(0);

    const localIds = new Set<string>();
    for (let i = 0; i < 119; i++) {
      const r = await createPosInvoice(sale(rice.id));
      expect(r.message).toBe('স্থানীয় বিক্রয় সংরক্ষিত — সিঙ্ক অপেক্ষায়।');
      localIds.add(str(r.data.local_id));
    }
    // A sale of the product made offline: it can reach the server only once the product has.
    const lastSale = await createPosInvoice(sale(localProductId));
    localIds.add(str(lastSale.data.local_id));
    expect(await core.invoke('db_get_pending_count')).toBe(120);
    expect(sent.filter((s) => s.method !== 'GET')).toEqual([]);

    page.setOnline(true, false);
    const cycle = await runSyncCycle('manual');
    expect(cycle?.ok).toBe(true);
    // One timeline in the shop's order: the two creates, then the sales in runs
    // of 50 (the sale of the new product carries its server id by then).
    const pushes = sent
      .filter((s) => s.url.endsWith('/sync/push'))
      .map((s) => (s.body.sales ? `s${s.body.sales.length}` : `m${s.body.mutations.length}`));
    expect(pushes).toEqual(['m2', 's50', 's50', 's20']);
    expect(salePushes()).toEqual([50, 50, 20]);
    expect(cycle!.pushed.accepted).toBe(120 + 2);
    const pushedSales = sent.filter((s) => s.url.endsWith('/sync/push') && s.body.sales).flatMap((s) => s.body.sales);
    expect(pushedSales.every((x: any) => x.items.every((it: any) => it.pos_product_id > 0))).toBe(true);
    expect(pushedSales.every((x: any) => typeof x.sold_at === 'string' && Date.parse(x.sold_at) <= Date.now())).toBe(true);

    expect(await core.invoke('db_get_pending_count')).toBe(0);
    expect(await core.invoke('db_get_pending_mutations', { limit: 50 })).toEqual([]);
    expect(await core.invoke('db_retry_failed_sales')).toBe(0);
    expect(await core.invoke('db_retry_failed_mutations')).toBe(0);

    const onServer = await serverInvoicesByLocalId(localIds);
    expect(onServer).toHaveLength(120);
    expect(new Set(onServer.map((i) => i.local_id)).size).toBe(120);

    // The offline product now carries its server id, locally and in the pulled catalogue.
    const products = await core.invoke<any[]>('db_get_products');
    const made = products.filter((p) => p.name === 'অফলাইন পণ্য');
    expect(made).toHaveLength(1);
    expect(made[0].id).toBeGreaterThan(0);
    const serverMade = await dc.call('GET', `${POS}/products/${made[0].id}`, undefined, owner.token);
    expect(serverMade.body.data.name).toBe('অফলাইন পণ্য');
    expect(products.find((p) => p.id === rice.id)?.stock).toBe(500 - 119);
    expect(lookupInvoiceId(lastSale.data.local_id)).toBeGreaterThan(0);
    const suppliers = JSON.parse((await core.invoke<string>('db_get_catalog_blob', { key: 'suppliers' })) ?? '[]');
    expect(suppliers.filter((s: any) => s.name === 'অফলাইন সাপ্লায়ার').map((s: any) => s.id > 0)).toEqual([true]);
  }, 120_000);

  it('another user of the same shop keeps the store, and the earlier sales are pushed under the new session', async () => {
    await serverProduct('ডাল পরীক্ষা', 50);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
    expect(await core.invoke<number>('db_get_product_count')).toBeGreaterThan(0);
    page.setOnline(false);
    const products = await core.invoke<any[]>('db_get_products');
    const ownersSale = (await createPosInvoice(sale(products.find((p) => p.stock > 0).id))).data.local_id as string;
    expect(await core.invoke('db_get_pending_count')).toBe(1);

    const cashier = await dc.login(CASHIER);
    expect(cashier.user.id).not.toBe(owner.user.id);
    expect(cashier.user.company_id).toBe(owner.user.company_id);
    await updateSession({ token: cashier.token, user: cashier.user });
    await expect(checkAccountBinding(cashier.user.id)).resolves.toBe(false);
    expect(await core.invoke<number>('db_get_product_count')).toBeGreaterThan(0);
    expect(await core.invoke('db_get_pending_count')).toBe(1);
    expect(await core.invoke('db_get_sync_meta', { key: 'account_user_id' })).toBe(String(cashier.user.id));

    page.setOnline(true, false);
    expect((await runSyncCycle('manual'))?.ok).toBe(true);
    expect(await core.invoke('db_get_pending_count')).toBe(0);
    expect(await serverInvoicesByLocalId(new Set([ownersSale]))).toHaveLength(1);
  }, 60_000);

  it('a sign-in during a running cycle ends it: the old session’s pull answer is not stored', async () => {
    await serverProduct('সেশন বদল পরীক্ষা', 5);
    // The pull answer is held back until the session has changed.
    await dc.faults({ delay_next: 1, delay_ms: 1_500, path_prefix: `${POS}/sync/pull` });
    const running = runSyncCycle('boot');
    await new Promise((r) => setTimeout(r, 300));
    const { login } = await import('./session');
    const signIn = login(CASHIER.email, CASHIER.password);
    expect(await running).toBeNull();
    await signIn;
    expect(await core.invoke('db_get_product_count')).toBe(0);
    expect(await core.invoke('db_get_sync_meta', { key: 'last_pull_at' })).toBeNull();
    expect(await core.invoke('db_get_sync_meta', { key: 'last_sync_result' })).toBeNull();
  }, 60_000);

  it('after a lost answer and gateway failures the server holds each sale once and nothing stays queued', async () => {
    const tea = await serverProduct('চা পাতা পরীক্ষা', 200);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
    page.setOnline(false);
    const localIds = new Set<string>();
    for (let i = 0; i < 60; i++) localIds.add(str((await createPosInvoice(sale(tea.id))).data.local_id));
    page.setOnline(true, false);

    const push = `${POS}/sync/push`;
    // The server commits the first batch and cuts the connection unanswered.
    await dc.faults({ drop_next: 1, path_prefix: push });
    const lost = await runSyncCycle('manual');
    expect(lost?.ok).toBe(false);
    expect(lost?.error_bn).toBeTruthy();
    expect(await core.invoke('db_get_pending_count')).toBe(60);

    // Then it answers 503 to the push and to its one retry.
    await dc.faults({ fail_next: 2, status: 503, path_prefix: push });
    const refused = await runSyncCycle('manual');
    expect(refused?.ok).toBe(false);
    expect(refused?.error_bn).toContain('503');

    const healed = await runSyncCycle('manual');
    expect(healed?.ok).toBe(true);
    expect(await core.invoke('db_get_pending_count')).toBe(0);
    expect(await core.invoke('db_retry_failed_sales')).toBe(0);
    const onServer = await serverInvoicesByLocalId(localIds);
    expect(onServer).toHaveLength(60);
    expect(new Set(onServer.map((i) => i.local_id)).size).toBe(60);
    // The local list holds each of these sales once, as synced; beside them it
    // holds the shop's other server invoices that the pull brought in.
    const local = await core.invoke<any>('db_get_local_invoices', { page: 1, perPage: 500 });
    expect(local.meta.total).toBe(local.data.length);
    const ours = (local.data as Array<{ id: number; local_id: string | null; sync_status: string }>).filter(
      (i) => i.local_id && localIds.has(i.local_id),
    );
    expect(ours).toHaveLength(60);
    expect(new Set(ours.map((i) => i.local_id)).size).toBe(60);
    expect(ours.every((i) => i.sync_status === 'synced' && i.id > 0)).toBe(true);
    const ids = (local.data as Array<{ id: number }>).map((i) => i.id).filter((id) => id > 0);
    expect(new Set(ids).size).toBe(ids.length);
  }, 120_000);
});
