// Offline reports against the real native core (nuvark-pos --stdio): queued
// sales, the synced archive and the pulled blobs of one small shop, read
// through the POS data module with the network flag down.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { installPage, missingCommands, startStdioCore, type Page, type StdioCore } from '../test/stdio-core';
import { initDesktopData } from './desktop-data';
import * as pos from './pos-data';
import { clearScreenCache } from './screen-cache';

const NEEDED = [
  'db_init',
  'db_upsert_products',
  'db_upsert_customers',
  'db_get_products',
  'db_get_customers',
  'db_queue_sale',
  'db_get_local_invoices',
  'db_get_local_sale',
  'db_get_catalog_blob',
  'db_set_catalog_blob',
];
const missing = missingCommands(NEEDED);
if (missing.length) console.warn(`offline report tests skipped; nuvark-pos lacks: ${missing.join(', ')}`);

const today = new Date().toISOString().slice(0, 10);
const yesterday = new Date(Date.now() - 86_400_000).toISOString().slice(0, 10);

describe.skipIf(missing.length > 0)('offline reports from the local store', () => {
  let core: StdioCore;
  let page: Page;

  const setBlob = (key: string, value: unknown) => core.invoke('db_set_catalog_blob', { key, payloadJson: JSON.stringify(value) });
  const sell = (items: Array<{ pos_product_id: number; quantity: number; unit_price: number }>, status = 'completed') =>
    core.invoke<any>('db_queue_sale', { payload: { status, payment_method: 'cash', paid_amount: 0, discount: 0, items } });

  beforeAll(async () => {
    core = startStdioCore();
    page = installPage({ invoke: core.invoke, online: false });
    initDesktopData();
    clearScreenCache();
    await core.invoke('db_init');
    await core.invoke('db_upsert_products', {
      products: [
        { id: 1, name: 'চাল', price: 50, purchase_price: 30, stock: 10 },
        { id: 2, name: 'ডাল', price: 100, purchase_price: 70, stock: 5 },
      ],
    });
    await core.invoke('db_upsert_customers', {
      customers: [
        { id: 11, name: 'রহিম', phone: '01711111111', due_balance: 500 },
        { id: 12, name: 'করিম', phone: '01722222222', due_balance: 0 },
        { id: 13, name: 'সালমা', phone: '01733333333', due_balance: 1200 },
      ],
    });
    // Queued today: two sales (stock 10→8 and 5→4) and a hold bill, which is no sale.
    const first = await sell([{ pos_product_id: 1, quantity: 2, unit_price: 50 }]);
    await sell([{ pos_product_id: 2, quantity: 1, unit_price: 100 }]);
    await sell([{ pos_product_id: 2, quantity: 1, unit_price: 100 }], 'hold');
    await setBlob('synced_invoices', [
      // The first queued sale as the archive would hold it had it synced while
      // the report read: counted once.
      { id: 600, local_id: first.local_id, invoice_number: 'INV-600', status: 'completed', total: 100, created_at: `${today}T01:00:00Z` },
      {
        id: 501,
        invoice_number: 'INV-501',
        status: 'completed',
        total: 300,
        created_at: `${today}T02:00:00Z`,
        items: [{ pos_product_id: 2, product_name: 'ডাল', quantity: 3, line_total: 300 }],
      },
      {
        id: 503,
        invoice_number: 'INV-503',
        status: 'returned',
        total: 200,
        returned_amount: 200,
        created_at: `${today}T03:00:00Z`,
        items: [{ pos_product_id: 1, product_name: 'চাল', quantity: 4, returned_quantity: 4, line_total: 200 }],
      },
      { id: 504, invoice_number: 'INV-504', status: 'hold', total: 900, created_at: `${today}T04:00:00Z` },
      { id: 505, invoice_number: 'INV-505', status: 'completed', total: 700 },
      { id: 502, invoice_number: 'INV-502', status: 'completed', total: 80, created_at: `${yesterday}T10:00:00Z` },
    ]);
    await setBlob('purchases', [
      { id: 1, total: 1000, created_at: `${today}T05:00:00Z` },
      { id: 2, total: 500, created_at: `${yesterday}T05:00:00Z` },
    ]);
    await setBlob('expenses', [
      { id: 1, category: 'rent', category_label_bn: 'ভাড়া', amount: 300, expense_date: today },
      { id: 2, category: 'utility', category_label_bn: 'বিল', amount: 200, expense_date: today },
      { id: 3, category: 'rent', category_label_bn: 'ভাড়া', amount: 100, expense_date: today },
      { id: 4, category: 'rent', category_label_bn: 'ভাড়া', amount: 999, expense_date: yesterday },
    ]);
    await setBlob('suppliers', [
      { id: 1, name: 'ক', due_balance: 400 },
      { id: 2, name: 'খ', due_balance: 600 },
    ]);
  }, 30_000);
  afterAll(async () => {
    page?.restore();
    await core?.close();
  });

  it('computes the overview of today (UTC) without dates, and of a given range', async () => {
    expect(await pos.fetchPosReport('overview')).toEqual({
      // 100 + 100 queued, 300 synced, a fully returned sale adds nothing.
      sales: 500,
      invoice_count: 4,
      // (100 − 2×30) + (100 − 70) + (300 − 3×70)
      gross_profit: 160,
      purchases: 1000,
      expenses: 600,
      net_profit: -440,
      customer_due: 1700,
      supplier_due: 1000,
      // after the queued sales: 8×30 + 4×70
      stock_value: 520,
      range: { from: today, to: today },
    });
    const two = (await pos.fetchPosReport('overview', { from: yesterday, to: today })) as any;
    expect(two).toMatchObject({
      sales: 580,
      invoice_count: 5,
      gross_profit: 160,
      purchases: 1500,
      expenses: 1599,
      range: { from: yesterday, to: today },
    });
    const onlyYesterday = (await pos.fetchPosReport('overview', { to: yesterday })) as any;
    expect(onlyYesterday).toMatchObject({ sales: 80, invoice_count: 1, expenses: 999, range: { from: yesterday, to: yesterday } });
  });

  it('computes daily sales, top products, customer dues, expenses and stock value', async () => {
    expect(await pos.fetchPosReport('sales-daily', { from: yesterday, to: today })).toEqual([
      { day: yesterday, sales: 80, invoices: 1 },
      { day: today, sales: 500, invoices: 4 },
    ]);
    expect(await pos.fetchPosReport('top-products')).toEqual([
      { product_id: 2, name: 'ডাল', qty_sold: 4, revenue: 400, profit: 120 },
      { product_id: 1, name: 'চাল', qty_sold: 2, revenue: 100, profit: 40 },
    ]);
    expect(await pos.fetchPosReport('customer-due')).toEqual([
      { id: 13, name: 'সালমা', phone: '01733333333', due_balance: 1200 },
      { id: 11, name: 'রহিম', phone: '01711111111', due_balance: 500 },
    ]);
    expect(await pos.fetchPosReport('expenses')).toEqual([
      { category: 'rent', label_bn: 'ভাড়া', total: 400, count: 2 },
      { category: 'utility', label_bn: 'বিল', total: 200, count: 1 },
    ]);
    expect(await pos.fetchPosReport('stock-value')).toEqual({ product_count: 2, purchase_value: 520, selling_value: 800 });
  });

  it('treats absent blobs as empty lists', async () => {
    for (const key of ['synced_invoices', 'purchases', 'expenses', 'suppliers']) await setBlob(key, null);
    const o = (await pos.fetchPosReport('overview')) as any;
    expect(o).toMatchObject({ sales: 200, invoice_count: 2, gross_profit: 70, purchases: 0, expenses: 0, supplier_due: 0 });
    expect(await pos.fetchPosReport('expenses')).toEqual([]);
  });

  it('serves the expense summary, stock movements and a customer ledger from the blobs', async () => {
    await setBlob('expenses', [
      { id: 1, amount: 300, expense_date: today },
      { id: 2, amount: 50, expense_date: `${today.slice(0, 7)}-01` },
      { id: 3, amount: 7, expense_date: '1999-01-01' },
    ]);
    const summary = await pos.fetchPosExpenseSummary();
    expect(summary).toEqual({ today: today.endsWith('-01') ? 350 : 300, month: 350, count: 3 });

    await setBlob('stock_movements', [
      { id: 1, type: 'damage', disposition: 'pending' },
      { id: 3, type: 'damage' },
      { id: 2, type: 'damage', disposition: 'disposed' },
      { id: 4, type: 'in' },
    ]);
    expect((await pos.fetchPosInventoryMovements()).map((m) => m.id)).toEqual([4, 3, 2, 1]);
    expect((await pos.fetchPosInventoryMovements({ type: 'damage', pendingOnly: true })).map((m) => m.id)).toEqual([3, 1]);

    await setBlob('ledger_entries', [
      { id: 1, pos_customer_id: 11, amount: 100 },
      { id: 5, pos_customer_id: 12, amount: 9 },
      { id: 7, pos_customer_id: 11, amount: -40 },
    ]);
    expect(await pos.fetchPosCustomerLedger(11)).toEqual([
      { id: 7, amount: -40 },
      { id: 1, amount: 100 },
    ]);
  });
});
