// The invoice list inside the desktop shell against a real native core and a
// real devcloud: this machine's unsent sales first, then every server
// invoice exactly once across the pages; offline only this machine's sales.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { POS, devcloudAvailable, startDevcloud, type Devcloud } from '../../test/devcloud';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../../test/stdio-core';
import { initDesktopData } from '../desktop-data';
import { createPosInvoice, fetchPosInvoicesPage } from '../pos-data';
import { clearScreenCache } from '../screen-cache';
import { updateSession } from '../session';
import { str } from '../../lib/records';

const ready =
  devcloudAvailable() && missingCommands(['db_init', 'db_queue_sale', 'db_get_local_invoices', 'db_upsert_products']).length === 0;

describe.skipIf(!ready)('invoice pages inside the desktop shell', () => {
  let dc: Devcloud;
  let core: StdioCore;
  let page: Page;
  let serverNumbers: string[];
  let localNumbers: string[];

  beforeAll(async () => {
    dc = await startDevcloud();
    const owner = await dc.login();
    core = startStdioCore();
    page = installPage({ invoke: core.invoke });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    initDesktopData();
    await core.invoke('db_init');
    await updateSession({ token: owner.token, user: owner.user });
    const p = (
      await dc.call('POST', `${POS}/products`, { name: 'পাতা পণ্য', selling_price: 10, purchase_price: 5, stock: 1000 }, owner.token)
    ).body.data;
    for (let i = 0; i < 40; i++) {
      const r = await dc.call(
        'POST',
        `${POS}/invoices`,
        { status: 'completed', payment_method: 'cash', paid_amount: 10, items: [{ pos_product_id: p.id, quantity: 1, unit_price: 10 }] },
        owner.token,
      );
      expect(r.status).toBe(200);
    }
    serverNumbers = [];
    for (let n = 1; ; n++) {
      const r = (await dc.call('GET', `${POS}/invoices?page=${n}&per_page=50`, undefined, owner.token)).body;
      serverNumbers.push(...r.data.map((x: any) => x.invoice_number));
      if (n >= r.meta.last_page) break;
    }
    expect(serverNumbers.length).toBeGreaterThanOrEqual(40);
    // Three sales made on this machine and not pushed (no sync runs here).
    await core.invoke('db_upsert_products', { products: [{ id: p.id, name: 'পাতা পণ্য', price: 10, stock: 100, is_active: true }] });
    localNumbers = [];
    for (let i = 0; i < 3; i++) {
      const sale = await createPosInvoice({
        status: 'completed',
        payment_method: 'cash',
        paid_amount: 10,
        items: [{ pos_product_id: p.id, quantity: 1, unit_price: 10 }],
      });
      localNumbers.unshift(str(sale.data.invoice_number));
      await new Promise((r) => setTimeout(r, 20)); // distinct times, newest first
    }
  }, 120_000);

  afterAll(async () => {
    page?.restore();
    await core?.close();
    await dc?.stop();
  });

  it('online: the 3 local sales, then every server invoice once, in order', async () => {
    page.setOnline(true, false);
    clearScreenCache();
    const first = await fetchPosInvoicesPage({ page: 1, perPage: 15, force: true });
    const total = 3 + serverNumbers.length;
    expect(first.meta.total).toBe(total);
    expect(first.meta.last_page).toBe(Math.ceil(total / 15));
    const seen: string[] = [];
    for (let n = 1; n <= first.meta.last_page; n++) {
      const pg = await fetchPosInvoicesPage({ page: n, perPage: 15, force: true });
      expect(pg.meta.current_page).toBe(n);
      seen.push(...pg.data.map((r) => str(r.invoice_number)));
    }
    expect(seen).toEqual([...localNumbers, ...serverNumbers]);
  }, 60_000);

  it('offline: only the 3 sales of this machine', async () => {
    page.setOnline(false, false);
    clearScreenCache();
    const pg = await fetchPosInvoicesPage({ page: 1, perPage: 15, force: true });
    expect(pg.data.map((r) => r.invoice_number)).toEqual(localNumbers);
    expect(pg.meta.total).toBe(3);
  });
});
