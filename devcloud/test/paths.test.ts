import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { harness, makeProduct, POS, type Harness } from './helpers.js';

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());

test('paging limits answer the messages the client rewrites', async () => {
  const cases: [string, number, RegExp][] = [
    [`${POS}/products?page=1&per_page=51`, 422, /per page field must not be greater than 50/],
    [`${POS}/products?page=0&per_page=12`, 422, /page field must be at least 1/],
    [`${POS}/products/quick?limit=101`, 422, /limit field must not be greater than 100/],
    [`${POS}/no-such-path`, 404, /পাথ পাওয়া যায়নি/],
  ];
  for (const [path, status, msg] of cases) {
    const r = await h.call('GET', path);
    assert.equal(r.status, status, path);
    assert.match(r.body.message, msg);
  }
  const page = await h.call('GET', `${POS}/products?page=2&per_page=12&stock_filter=all`);
  assert.equal(page.body.data.length, 12);
  assert.equal(page.body.meta.current_page, 2);
  assert.equal(page.body.meta.last_page, Math.ceil(page.body.meta.total / 12));
  assert.equal(page.body.counts.all, page.body.meta.total);
});

test('a generated barcode is a valid EAN-13 and finds the product', async () => {
  const p = await makeProduct(h, { barcode: null });
  assert.match(p.barcode, /^\d{13}$/);
  const digits = [...p.barcode].map(Number);
  const sum = digits.slice(0, 12).reduce((s, d, i) => s + d * (i % 2 ? 3 : 1), 0);
  assert.equal((10 - (sum % 10)) % 10, digits[12]);
  assert.equal((await h.call('GET', `${POS}/products/barcode/${p.barcode}`)).body.data.id, p.id);
  const clash = await h.call('POST', `${POS}/products`, { name: 'দ্বিতীয়', selling_price: 1, barcode: p.barcode });
  assert.equal(clash.status, 422);
  assert.ok(clash.body.errors.barcode);
});

test('csv import: preview marks rows, execute imports the good ones', async () => {
  const existing = await makeProduct(h, { barcode: 'DUP-1' });
  const csv =
    'Product Name,Barcode,Purchase Price,Selling Price,Current Stock\nনতুন সাবান,IMP-1,40,"৳১,০৫৫",১০\n,IMP-2,5,10,1\nআবার,DUP-1,60,70,3\nভুল স্টক,IMP-3,1,2,অনেক\n';
  const form = new FormData();
  form.append('file', new Blob([csv], { type: 'text/csv' }), 'products.csv');
  const res = await fetch(`${h.server.url}${POS}/products/import/preview`, {
    method: 'POST',
    body: form,
    headers: { Authorization: `Bearer ${h.ownerToken}` },
  });
  const preview = (await res.json()).data;
  assert.deepEqual(preview.summary, { total: 4, valid: 2, errors: 2, duplicates: 1 });
  assert.deepEqual(
    preview.preview.map((r: any) => r.status),
    ['Valid', 'Missing Product Name', 'Duplicate Barcode', 'Invalid Stock'],
  );
  const run = await h.call('POST', `${POS}/products/import/execute`, { token: preview.token, duplicate_mode: 'update' });
  assert.deepEqual(
    [run.body.data.imported, run.body.data.failed, run.body.data.done, !!run.body.data.error_report_token],
    [2, 0, true, true],
  );
  assert.equal((await h.call('GET', `${POS}/products/${existing.id}`)).body.data.price, 70);
  const made = (await h.call('GET', `${POS}/products/barcode/IMP-1`)).body.data;
  assert.deepEqual([made.stock, made.price], [10, 1055]);
});

test('the template and the export use the workbook header texts, and both import again', async () => {
  await makeProduct(h, { name: 'রপ্তানি পণ্য', barcode: 'EXP-1', selling_price: 99, purchase_price: 70 });
  const upload = async (name: string, bytes: ArrayBuffer) => {
    const form = new FormData();
    form.append('file', new Blob([bytes]), name);
    const res = await fetch(`${h.server.url}${POS}/products/import/preview`, {
      method: 'POST',
      body: form,
      headers: { Authorization: `Bearer ${h.ownerToken}` },
    });
    return (await res.json()).data;
  };
  const get = (path: string) =>
    fetch(`${h.server.url}${POS}${path}`, { headers: { Authorization: `Bearer ${h.ownerToken}` } }).then((r) => r.arrayBuffer());
  const { readXlsx } = await import('../src/files.js');
  const template = await get('/products/import/template');
  const head = readXlsx(Buffer.from(template))[0];
  assert.deepEqual(head.slice(0, 8), ['Product Name', 'SKU', 'Barcode', 'Category', 'Brand', 'Unit', 'Purchase Price', 'Selling Price']);
  assert.equal((await upload('template.xlsx', template)).summary.valid, 1);
  const exported = await upload('export.xlsx', await get('/products/export'));
  // Every exported product is read back and found as the product it came from.
  assert.equal(exported.summary.errors, 0);
  assert.ok(exported.summary.total > 0);
  assert.equal(exported.summary.duplicates, exported.summary.total);
});

test('purchase return credit never goes below the supplier due', async () => {
  const p = await makeProduct(h, { stock: 0, purchase_price: 100 });
  const s = (await h.call('POST', `${POS}/suppliers`, { name: 'অগ্রিম সাপ্লায়ার' })).body.data;
  const tooMuch = await h.call('POST', `${POS}/purchases`, {
    pos_supplier_id: s.id,
    paid_amount: 600,
    items: [{ pos_product_id: p.id, quantity: 5, unit_price: 100 }],
  });
  assert.equal(tooMuch.status, 422);
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 0);
  const pur = (
    await h.call('POST', `${POS}/purchases`, {
      pos_supplier_id: s.id,
      paid_amount: 500,
      items: [{ pos_product_id: p.id, quantity: 5, unit_price: 100 }],
    })
  ).body.data;
  assert.equal(pur.due_amount, 0);
  const r = await h.call('POST', `${POS}/purchases/${pur.id}/return`, { items: [{ item_id: pur.items[0].id, quantity: 2 }] });
  assert.equal(r.body.data.status, 'partial_return');
  assert.equal(r.body.data.paid_amount, 300);
  assert.equal((await h.call('GET', `${POS}/suppliers/${s.id}`)).body.data.due_balance, 0);
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 3);
});
