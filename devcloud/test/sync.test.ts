import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { harness, makeCustomer, makeProduct, POS, type Harness } from './helpers.js';

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());

const stockOf = async (id: number) => (await h.call('GET', `${POS}/products/${id}`)).body.data.stock;
const sale = (productId: number, extra: Record<string, unknown> = {}) => ({
  local_id: randomUUID(),
  client_updated_at: new Date().toISOString(),
  items: [{ pos_product_id: productId, quantity: 2, unit_price: 100, discount: 0 }],
  discount: 0,
  tax_rate: 0,
  payment_method: 'cash',
  paid_amount: 200,
  status: 'completed',
  pos_customer_id: null,
  ...extra,
});

test('the first pull carries the whole demo shop and the required lists', async () => {
  const r = await h.call('GET', `${POS}/sync/pull?since=${encodeURIComponent('1970-01-01T00:00:00Z')}`);
  assert.equal(r.status, 200);
  const d = r.body.data;
  assert.ok(d.products.length >= 200);
  assert.ok(d.customers.some((c: any) => c.due_balance > 0));
  assert.ok(d.products.every((p: any) => p.id > 0 && typeof p.name === 'string' && typeof p.price === 'number' && p.updated_at));
  assert.ok(d.settings && d.settings.shop_name);
  assert.ok(Date.parse(d.server_time) > 0);
});

test('a pull since server_time returns only what changed after it', async () => {
  const t = (await h.call('GET', `${POS}/sync/pull`)).body.data.server_time;
  const quiet = (await h.call('GET', `${POS}/sync/pull?since=${encodeURIComponent(t)}`)).body.data;
  assert.deepEqual([quiet.products.length, quiet.customers.length, quiet.synced_invoices.length], [0, 0, 0]);
  assert.equal(quiet.settings, undefined);
  const p = await makeProduct(h, { name: 'নতুন পণ্য' });
  const c = await makeCustomer(h, { name: 'নতুন গ্রাহক' });
  const d = (await h.call('GET', `${POS}/sync/pull?since=${encodeURIComponent(t)}`)).body.data;
  assert.deepEqual(
    d.products.map((x: any) => x.id),
    [p.id],
  );
  assert.deepEqual(
    d.customers.map((x: any) => x.id),
    [c.id],
  );
  assert.equal((await h.call('GET', `${POS}/sync/pull?since=not-a-date`)).status, 422);
});

test('a pushed sale is applied once, whatever the number of pushes', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const s = sale(p.id);
  const first = await h.call('POST', `${POS}/sync/push`, { sales: [s] });
  assert.equal(first.status, 200);
  assert.equal(first.body.data.rejected.length, 0);
  const [acc] = first.body.data.accepted;
  assert.equal(acc.local_id, s.local_id);
  assert.ok(acc.invoice_id > 0);
  assert.match(acc.invoice_number, /^INV-/);
  const second = await h.call('POST', `${POS}/sync/push`, { sales: [s, s] });
  assert.deepEqual(second.body.data.accepted, [acc, acc]);
  assert.equal(await stockOf(p.id), 8);
  const inv = (await h.call('GET', `${POS}/invoices/${acc.invoice_id}`)).body.data;
  assert.equal(inv.local_id, s.local_id);
  assert.equal(inv.total, 200);
});

test('a sale pushed after the shelf ran out is still recorded, stock floors at zero', async () => {
  const p = await makeProduct(h, { stock: 1 });
  const r = await h.call('POST', `${POS}/sync/push`, { sales: [sale(p.id)] });
  assert.equal(r.body.data.accepted.length, 1);
  assert.equal(await stockOf(p.id), 0);
});

test('one bad row is rejected with a Bengali reason, the rest of the batch goes on', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const c = await makeCustomer(h);
  const good1 = sale(p.id);
  const unknownLocal = sale(-77);
  const dueNoCustomer = sale(p.id, { paid_amount: 0 });
  const good2 = sale(p.id, { paid_amount: 50, pos_customer_id: c.id });
  const r = await h.call('POST', `${POS}/sync/push`, { sales: [good1, unknownLocal, dueNoCustomer, good2] });
  assert.deepEqual(
    r.body.data.accepted.map((a: any) => a.local_id),
    [good1.local_id, good2.local_id],
  );
  assert.deepEqual(
    r.body.data.rejected.map((a: any) => a.local_id),
    [unknownLocal.local_id, dueNoCustomer.local_id],
  );
  for (const rej of r.body.data.rejected) assert.match(rej.reason, /[\u0980-\u09FF]/);
  assert.match(r.body.data.rejected[0].reason, /-77/);
  assert.equal(await stockOf(p.id), 6);
  assert.equal((await h.call('GET', `${POS}/customers/${c.id}`)).body.data.due_balance, 150);
  // A rejected row was not remembered: fixed and pushed again, it is applied.
  const retry = await h.call('POST', `${POS}/sync/push`, { sales: [{ ...dueNoCustomer, paid_amount: 200 }] });
  assert.equal(retry.body.data.accepted.length, 1);
});

test('mutations: offline ids resolve within and across batches, repeats are not re-applied', async () => {
  const M = (type: string, payload: Record<string, unknown>) => ({
    local_id: randomUUID(),
    type,
    client_updated_at: new Date().toISOString(),
    payload,
  });
  const create = M('product_create', { name: 'অফলাইন পণ্য', selling_price: 60, purchase_price: 40, stock: 5, local_product_id: -1 });
  const move = M('stock_movement', { pos_product_id: -1, type: 'in', quantity: 7, reference: 'r1' });
  const supplier = M('supplier_create', { name: 'অফলাইন সাপ্লায়ার', phone: '01555000000', local_supplier_id: -1 });
  const purchase = M('purchase_create', {
    pos_supplier_id: -1,
    paid_amount: 100,
    items: [{ pos_product_id: -1, quantity: 5, unit_price: 40 }],
    local_purchase_id: -1,
  });
  const ghost = M('product_update', { pos_product_id: -9, name: 'নেই' });
  const ret = M('purchase_return', { pos_purchase_id: -1, items: [{ item_id: -1, quantity: 2 }] });
  const r = await h.call('POST', `${POS}/sync/push`, { mutations: [create, move, supplier, purchase, ghost, ret] });
  const m = r.body.data.mutations;
  assert.deepEqual(
    m.rejected.map((x: any) => x.local_id),
    [ghost.local_id],
  );
  assert.match(m.rejected[0].reason, /-9/);
  const ids = Object.fromEntries(m.accepted.map((a: any) => [a.local_id, a]));
  const productId = ids[create.local_id].product_id;
  const supplierId = ids[supplier.local_id].supplier_id;
  const purchaseId = ids[purchase.local_id].purchase_id;
  assert.ok(productId > 0 && supplierId > 0 && purchaseId > 0);
  assert.equal(ids[move.local_id].product_id, productId);
  assert.equal(ids[ret.local_id].purchase_id, purchaseId);
  // 5 created + 7 in + 5 bought - 2 returned
  assert.equal(await stockOf(productId), 15);
  // bought 200, paid 100: due 100; the 80 refund comes off that due
  assert.equal((await h.call('GET', `${POS}/suppliers/${supplierId}`)).body.data.due_balance, 20);
  const again = await h.call('POST', `${POS}/sync/push`, { mutations: [create, move, purchase] });
  assert.equal(again.body.data.mutations.accepted.length, 3);
  assert.equal(again.body.data.mutations.accepted[0].product_id, productId);
  assert.equal(await stockOf(productId), 15);
  const unknown = await h.call('POST', `${POS}/sync/push`, { mutations: [M('product_delete', { id: productId })] });
  assert.match(unknown.body.data.mutations.rejected[0].reason, /অজানা mutation: product_delete/);
});

test('quotation and expense mutations', async () => {
  const p = await makeProduct(h);
  const M = (type: string, payload: Record<string, unknown>) => ({
    local_id: randomUUID(),
    type,
    client_updated_at: new Date().toISOString(),
    payload,
  });
  const q = M('quotation_create', {
    items: [
      { pos_product_id: p.id, quantity: 2, unit_price: 100, discount: 20 },
      { pos_product_id: p.id, quantity: 1, unit_price: 50, discount: 0 },
    ],
    discount: 30,
    shipping: 40,
    tax_rate: 5,
    status: 'draft',
    local_quotation_id: -1,
  });
  const upd = M('quotation_update', { pos_quotation_id: -1, notes: 'শুধু নোট' });
  const conv = M('quotation_convert', { pos_quotation_id: -1 });
  const e = M('expense_create', { category: 'transport', amount: 250, paid_by: 'cash', expense_date: '2026-01-05', local_expense_id: -1 });
  const eu = M('expense_update', { pos_expense_id: -1, amount: 300 });
  const r = await h.call('POST', `${POS}/sync/push`, { mutations: [q, upd, conv, e, eu] });
  assert.equal(r.body.data.mutations.rejected.length, 0, JSON.stringify(r.body.data.mutations.rejected));
  const qid = r.body.data.mutations.accepted[0].quotation_id;
  const quote = (await h.call('GET', `${POS}/quotations/${qid}`)).body.data;
  assert.deepEqual(
    [quote.subtotal, quote.tax_amount, quote.total, quote.status, quote.notes, quote.meta.tax_rate],
    [230, 10, 250, 'converted', 'শুধু নোট', 5],
  );
  const eid = r.body.data.mutations.accepted[3].expense_id;
  const list = (await h.call('GET', `${POS}/expenses`)).body.data;
  assert.equal(list.find((x: any) => x.id === eid).amount, 300);
});

test('a sale that completes a quotation converted offline is linked to it, in either order of arrival', async () => {
  const p = await makeProduct(h, { stock: 100 });
  const M = (type: string, payload: Record<string, unknown>) => ({
    local_id: randomUUID(),
    type,
    client_updated_at: new Date().toISOString(),
    payload,
  });
  const lines = { items: [{ pos_product_id: p.id, quantity: 2, unit_price: 100, discount: 0 }], status: 'draft' };
  const push = async (body: Record<string, unknown>) => {
    const r = await h.call('POST', `${POS}/sync/push`, body);
    assert.equal(r.status, 200, JSON.stringify(r.body));
    const rejected = [...(r.body.data.rejected ?? []), ...(r.body.data.mutations?.rejected ?? [])];
    assert.deepEqual(rejected, []);
    return r.body.data;
  };
  const quotation = async (id: number) => (await h.call('GET', `${POS}/quotations/${id}`)).body.data;
  const fromQuotation = (named: number) => sale(p.id, { meta: { from_quotation_id: named, quotation_number: 'LOCAL-QT-1' } });

  // Made and converted offline: the sale goes up first, naming the local id.
  const early = await push({ sales: [fromQuotation(-501)] });
  const made = await push({
    mutations: [M('quotation_create', { ...lines, local_quotation_id: -501 }), M('quotation_convert', { pos_quotation_id: -501 })],
  });
  const q1 = await quotation(made.mutations.accepted[0].quotation_id);
  assert.deepEqual([q1.status, q1.pos_invoice_id], ['converted', early.accepted[0].invoice_id]);

  // A server quotation, edited and converted offline: the sale links it at once
  // and leaves its status, so the edit pushed after it still applies.
  const server = (await h.call('POST', `${POS}/quotations`, { ...lines, discount: 0, tax_rate: 0, shipping: 0 })).body.data;
  const sold = await push({ sales: [fromQuotation(server.id)] });
  assert.deepEqual(
    [(await quotation(server.id)).status, (await quotation(server.id)).pos_invoice_id],
    ['draft', sold.accepted[0].invoice_id],
  );
  await push({
    mutations: [
      M('quotation_update', { pos_quotation_id: server.id, notes: 'দরদাম হয়েছে' }),
      M('quotation_convert', { pos_quotation_id: server.id }),
    ],
  });
  const q2 = await quotation(server.id);
  assert.deepEqual([q2.status, q2.notes, q2.pos_invoice_id], ['converted', 'দরদাম হয়েছে', sold.accepted[0].invoice_id]);

  // The conversion first (the sale was held back a cycle): the sale links it when it comes.
  const first = await push({
    mutations: [M('quotation_create', { ...lines, local_quotation_id: -502 }), M('quotation_convert', { pos_quotation_id: -502 })],
  });
  const qid = first.mutations.accepted[0].quotation_id;
  assert.equal((await quotation(qid)).pos_invoice_id, null);
  const late = await push({ sales: [fromQuotation(-502)] });
  assert.deepEqual([(await quotation(qid)).status, (await quotation(qid)).pos_invoice_id], ['converted', late.accepted[0].invoice_id]);

  // A sale naming a quotation this server never heard of is still accepted, linked to nothing.
  const stray = await push({ sales: [fromQuotation(-503)] });
  assert.equal(stray.accepted.length, 1);
});

test('a batch above 50 rows is refused whole', async () => {
  const p = await makeProduct(h, { stock: 1000 });
  const r = await h.call('POST', `${POS}/sync/push`, { sales: Array.from({ length: 51 }, () => sale(p.id)) });
  assert.equal(r.status, 422);
  assert.equal(await stockOf(p.id), 1000);
});

test('a pushed sale is dated by its sold_at; a time in the future or unreadable is taken as now', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const yesterday = new Date(Date.now() - 86_400_000);
  // The desktop writes RFC 3339 with +00:00 and up to nine fraction digits.
  const soldAt = yesterday.toISOString().replace(/\.(\d{3})Z$/, '.$1456789+00:00');
  const cases = [
    { sold_at: soldAt, want: (t: number) => Math.abs(t - yesterday.getTime()) < 1_000 },
    { sold_at: new Date(Date.now() + 7 * 86_400_000).toISOString(), want: (t: number) => Math.abs(t - Date.now()) < 60_000 },
    { sold_at: 'yesterday-ish', want: (t: number) => Math.abs(t - Date.now()) < 60_000 },
  ];
  for (const c of cases) {
    const r = await h.call('POST', `${POS}/sync/push`, { sales: [sale(p.id, { sold_at: c.sold_at })] });
    assert.equal(r.status, 200);
    const [acc] = r.body.data.accepted;
    const inv = (await h.call('GET', `${POS}/invoices/${acc.invoice_id}`)).body.data;
    assert.ok(c.want(Date.parse(inv.created_at)), `${c.sold_at} gave ${inv.created_at}`);
  }
});
