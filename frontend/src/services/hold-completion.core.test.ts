// Completing a recalled hold bill that exists only in the local queue: the
// completed sale takes the hold bill's place in one command, so the server
// never receives both. Real native core (nuvark-pos --stdio), and devcloud
// for the paths through the sync engine.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { POS, devcloudAvailable, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../test/stdio-core';
import { updateSession } from './session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from './sync-engine';
import { initDesktopData, resetInvoiceMapMemory } from './desktop-data';
import { createPosInvoice } from './pos-data';
import { clearScreenCache } from './screen-cache';
import { str } from '../lib/records';

const NEEDED = [
  'db_init',
  'db_upsert_products',
  'db_get_products',
  'db_queue_sale',
  'db_get_pending_count',
  'db_get_local_sale',
  'db_get_pending_sales',
  'db_mark_sale_synced',
  'db_mark_sale_failed',
  'db_get_sync_meta',
  'db_set_sync_meta',
];
const missing = missingCommands(NEEDED);
if (missing.length) console.warn(`hold completion tests skipped; nuvark-pos lacks: ${missing.join(', ')}`);

const TEXT_NOT_IN_QUEUE = 'হোল্ড বিলটি স্থানীয় সারিতে পাওয়া যায়নি — হোল্ড তালিকা থেকে আবার খুলুন।';
const TEXT_NOT_A_HOLD = 'এই বিলটি স্থানীয় হোল্ড বিল নয় — এর জায়গায় বিক্রয় রাখা যাবে না।';

const bill = (productId: number, status: string, quantity = 1) => ({
  status,
  payment_method: 'cash',
  paid_amount: status === 'completed' ? 50 * quantity : 0,
  discount: 0,
  items: [{ pos_product_id: productId, quantity, unit_price: 50, discount: 0 }],
});

describe.skipIf(missing.length > 0)('completing a local hold bill', () => {
  let core: StdioCore;
  let page: Page;
  const stock = async (id: number) => (await core.invoke<any[]>('db_get_products')).find((p) => p.id === id)?.stock;

  beforeEach(async () => {
    core = startStdioCore();
    page = installPage({ invoke: core.invoke, online: false });
    initDesktopData();
    clearScreenCache();
    await core.invoke('db_init');
    await core.invoke('db_upsert_products', { products: [{ id: 7, name: 'চা', price: 50, purchase_price: 40, stock: 10 }] });
  });
  afterEach(async () => {
    resetSyncEngineForTests();
    page.restore();
    await core.close();
  });

  it('replaces the hold row with the completed sale', async () => {
    const hold = await createPosInvoice(bill(7, 'hold', 2));
    const other = await createPosInvoice(bill(7, 'hold'));
    expect(await core.invoke('db_get_pending_count')).toBe(2);

    const done = await createPosInvoice(bill(7, 'completed', 2), { replacesLocalId: str(hold.data.local_id) });
    expect(done.data.status).toBe('completed');
    expect(await core.invoke('db_get_pending_count')).toBe(2);
    await expect(core.invoke('db_get_local_sale', { localId: hold.data.local_id })).rejects.toBeTruthy();
    expect((await core.invoke<any>('db_get_local_sale', { localId: other.data.local_id })).status).toBe('hold');
    expect(await stock(7)).toBe(8);
  });

  it('refuses to replace anything but a local hold bill, and then queues nothing', async () => {
    const sale = await createPosInvoice(bill(7, 'completed'));
    const cases: Array<[string, string, string]> = [
      ['a completed sale', str(sale.data.local_id), TEXT_NOT_A_HOLD],
      ['an unknown id', '0b7e0f3c-2f4c-4f69-9d3e-7d2f1b2a9c11', TEXT_NOT_IN_QUEUE],
    ];
    for (const [what, id, text] of cases) {
      await expect(createPosInvoice(bill(7, 'completed'), { replacesLocalId: id }), what).rejects.toThrow(text);
    }
    expect(await core.invoke('db_get_pending_count')).toBe(1);
    expect(await stock(7)).toBe(9);
    expect((await core.invoke<any>('db_get_local_sale', { localId: sale.data.local_id })).status).toBe('completed');
  });
});

describe.skipIf(missing.length > 0 || !devcloudAvailable())('completing a local hold bill with the server', () => {
  let dc: Devcloud;
  let core: StdioCore;
  let page: Page;
  let owner: { token: string; user: any };
  let productId: number;
  let pushes: number;
  let pushedSales: string[];
  const realFetch = globalThis.fetch;
  const push = `${POS}/sync/push`;

  beforeAll(async () => {
    dc = await startDevcloud();
    owner = await dc.login();
    const r = await dc.call(
      'POST',
      `${POS}/products`,
      { name: 'হোল্ড পরীক্ষা', selling_price: 50, purchase_price: 40, stock: 100, unit: 'পিস' },
      owner.token,
    );
    productId = r.body.data.id;
  }, 60_000);
  afterAll(async () => {
    await dc?.stop();
  });
  beforeEach(async () => {
    core = startStdioCore();
    page = installPage({ invoke: core.invoke });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    pushes = 0;
    pushedSales = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
      if (String(url).endsWith(push)) {
        pushes++;
        const body = typeof init.body === 'string' ? JSON.parse(init.body) : {};
        for (const s of Array.isArray(body.sales) ? body.sales : []) pushedSales.push(s.local_id);
      }
      return realFetch(url, init);
    });
    resetInvoiceMapMemory();
    clearScreenCache();
    initDesktopData();
    await core.invoke('db_init');
    await updateSession({ token: owner.token, user: owner.user });
    await checkAccountBinding(owner.user.id);
    expect((await runSyncCycle('boot'))?.ok).toBe(true);
  }, 60_000);
  afterEach(async () => {
    resetSyncEngineForTests();
    vi.unstubAllGlobals();
    await dc.resetFaults();
    page.restore();
    await core.close();
  });

  const onServer = async (...localIds: string[]) => {
    const r = await dc.call('GET', `${POS}/sync/pull?since=${encodeURIComponent('1970-01-01T00:00:00Z')}`, undefined, owner.token);
    return (r.body.data.synced_invoices as Array<{ local_id: string | null; status: string }>).filter(
      (i) => i.local_id && localIds.includes(i.local_id),
    );
  };

  it('sends only the completed sale', async () => {
    page.setOnline(false, false);
    const hold = await createPosInvoice(bill(productId, 'hold'));
    page.setOnline(true, false);
    const done = await createPosInvoice(bill(productId, 'completed'), { replacesLocalId: str(hold.data.local_id) });
    expect((await runSyncCycle('manual'))?.ok).toBe(true);
    expect(await core.invoke('db_get_pending_count')).toBe(0);
    expect((await onServer(str(hold.data.local_id), str(done.data.local_id))).map((i) => [i.local_id, i.status])).toEqual([
      [done.data.local_id, 'completed'],
    ]);
    expect(pushedSales).toEqual([done.data.local_id]);
  }, 60_000);

  it('waits for a push under way: a hold bill that reached the server first is not replaced', async () => {
    page.setOnline(false, false);
    const hold = await createPosInvoice(bill(productId, 'hold'));
    page.setOnline(true, false);
    await dc.faults({ delay_next: 1, delay_ms: 1500, path_prefix: push });
    const cycle = runSyncCycle('manual');
    // Completion is asked for while the hold bill is on its way to the server.
    await vi.waitFor(() => expect(pushes).toBe(1), { timeout: 10_000, interval: 10 });
    const completing = createPosInvoice(bill(productId, 'completed'), { replacesLocalId: str(hold.data.local_id) });
    await expect(completing).rejects.toThrow(TEXT_NOT_IN_QUEUE);
    expect((await cycle)?.ok).toBe(true);
    expect((await runSyncCycle('manual'))?.ok).toBe(true);

    // The server holds the hold bill once and no completed copy of it; nothing waits locally.
    const server = await onServer(str(hold.data.local_id));
    expect(server.map((i) => i.status)).toEqual(['hold']);
    expect(pushedSales).toEqual([hold.data.local_id]);
    expect(await core.invoke('db_get_pending_count')).toBe(0);
  }, 60_000);
});
