import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { harness, makeCustomer, makeProduct, POS, type Harness } from './helpers.js';

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());

describe('invoice totals are computed from items, discount, tax rate and paid amount', () => {
  const cases = [
    {
      name: 'cash, exact',
      items: [{ q: 2, price: 100, disc: 0 }],
      discount: 0,
      tax: 0,
      paid: undefined,
      want: { subtotal: 200, tax_amount: 0, total: 200, paid_amount: 200, due: 0 },
    },
    {
      name: 'line and bill discount',
      items: [
        { q: 3, price: 50, disc: 10 },
        { q: 1, price: 40, disc: 0 },
      ],
      discount: 20,
      tax: 0,
      paid: 160,
      want: { subtotal: 180, tax_amount: 0, total: 160, paid_amount: 160, due: 0 },
    },
    {
      name: 'tax 5% of 101 rounds down',
      items: [{ q: 1, price: 101, disc: 0 }],
      discount: 0,
      tax: 5,
      paid: undefined,
      want: { subtotal: 101, tax_amount: 5, total: 106, paid_amount: 106, due: 0 },
    },
    {
      name: 'tax 5% of 110 rounds half away',
      items: [{ q: 1, price: 110, disc: 0 }],
      discount: 0,
      tax: 5,
      paid: undefined,
      want: { subtotal: 110, tax_amount: 6, total: 116, paid_amount: 116, due: 0 },
    },
    {
      name: 'tendered above total keeps the change out',
      items: [{ q: 1, price: 850, disc: 0 }],
      discount: 0,
      tax: 0,
      paid: 1000,
      want: { subtotal: 850, tax_amount: 0, total: 850, paid_amount: 850, due: 0 },
    },
    {
      name: 'due sale',
      items: [{ q: 1, price: 850, disc: 0 }],
      discount: 0,
      tax: 0,
      paid: 500,
      want: { subtotal: 850, tax_amount: 0, total: 850, paid_amount: 500, due: 350 },
    },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const customer = await makeCustomer(h, { name: c.name });
      const products = await Promise.all(c.items.map(() => makeProduct(h, { selling_price: 1, stock: 50 })));
      const r = await h.call('POST', `${POS}/invoices`, {
        items: c.items.map((i, k) => ({ pos_product_id: products[k].id, quantity: i.q, unit_price: i.price, discount: i.disc })),
        discount: c.discount,
        tax_rate: c.tax,
        payment_method: 'cash',
        ...(c.paid === undefined ? {} : { paid_amount: c.paid }),
        status: 'completed',
        pos_customer_id: customer.id,
      });
      assert.equal(r.status, 200, JSON.stringify(r.body));
      const inv = r.body.data;
      for (const [k, v] of Object.entries(c.want)) if (k !== 'due') assert.equal(inv[k], v, k);
      assert.equal(inv.due_amount, c.want.due);
      assert.equal(inv.customer_due_balance, c.want.due);
      for (let k = 0; k < products.length; k++) {
        const p = (await h.call('GET', `${POS}/products/${products[k].id}`)).body.data;
        assert.equal(p.stock, 50 - c.items[k].q);
      }
    });
  }
});

test('a due sale without a customer is refused and changes nothing', async () => {
  const p = await makeProduct(h, { stock: 5 });
  const r = await h.call('POST', `${POS}/invoices`, {
    items: [{ pos_product_id: p.id, quantity: 1, unit_price: 100 }],
    paid_amount: 10,
    status: 'completed',
    pos_customer_id: null,
  });
  assert.equal(r.status, 422);
  assert.equal(r.body.message, 'বাকি থাকলে গ্রাহক নির্বাচন বা নতুন যোগ করুন।');
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 5);
});

test('an online sale beyond the stock is refused with the counts', async () => {
  const p = await makeProduct(h, { stock: 2 });
  const r = await h.call('POST', `${POS}/invoices`, { items: [{ pos_product_id: p.id, quantity: 3 }], status: 'completed' });
  assert.equal(r.status, 422);
  assert.match(r.body.message, /আছে 2, দরকার 3/);
});

test('hold keeps stock; completing it takes stock and books the due', async () => {
  const p = await makeProduct(h, { stock: 10, selling_price: 120 });
  const c = await makeCustomer(h);
  const hold = await h.call('POST', `${POS}/invoices`, {
    items: [{ pos_product_id: p.id, quantity: 2, unit_price: 120 }],
    status: 'hold',
    payment_method: 'cash',
    paid_amount: 0,
    meta: { pricing_tier: 'retail', wholesale_savings: 0 },
  });
  assert.equal(hold.body.data.status, 'hold');
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 10);
  const held = await h.call('GET', `${POS}/invoices?status=hold&page=1&per_page=15`);
  assert.ok(held.body.data.some((i: any) => i.id === hold.body.data.id));
  const done = await h.call('POST', `${POS}/invoices/${hold.body.data.id}/complete-hold`, {
    paid_amount: 100,
    payment_method: 'cash',
    pos_customer_id: c.id,
  });
  assert.equal(done.status, 200);
  assert.equal(done.body.data.status, 'completed');
  assert.equal(done.body.data.customer_due_balance, 140);
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 8);
  const again = await h.call('POST', `${POS}/invoices/${hold.body.data.id}/complete-hold`, { paid_amount: 240 });
  assert.equal(again.status, 422);
});

test('a return restocks, clears the bill’s due first, and refuses over-returns', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const c = await makeCustomer(h);
  const inv = (
    await h.call('POST', `${POS}/invoices`, {
      items: [{ pos_product_id: p.id, quantity: 5, unit_price: 100 }],
      paid_amount: 350,
      status: 'completed',
      pos_customer_id: c.id,
    })
  ).body.data;
  assert.equal(inv.customer_due_balance, 150);
  const line = inv.items[0].id;
  const over = await h.call('POST', `${POS}/invoices/${inv.id}/return`, { items: [{ item_id: line, quantity: 6 }] });
  assert.equal(over.status, 422);
  assert.ok(over.body.errors.items);
  const r = await h.call('POST', `${POS}/invoices/${inv.id}/return`, { items: [{ item_id: line, quantity: 2 }] });
  assert.equal(r.status, 200);
  assert.equal(r.body.data.refund, 200);
  assert.equal(r.body.data.due_credit, 150);
  assert.equal(r.body.data.cash_refund, 50);
  const after = (await h.call('GET', `${POS}/invoices/${inv.id}`)).body.data;
  assert.equal(after.status, 'partial_return');
  assert.equal(after.items[0].returned_quantity, 2);
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 7);
  assert.equal((await h.call('GET', `${POS}/customers/${c.id}`)).body.data.due_balance, 0);
  await h.call('POST', `${POS}/invoices/${inv.id}/return`, { items: [{ item_id: line, quantity: 3 }] });
  assert.equal((await h.call('GET', `${POS}/invoices/${inv.id}`)).body.data.status, 'returned');
});

test('collecting a due moves the balance and writes the ledger', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const c = await makeCustomer(h);
  await h.call('POST', `${POS}/invoices`, {
    items: [{ pos_product_id: p.id, quantity: 3, unit_price: 100 }],
    paid_amount: 0,
    status: 'completed',
    pos_customer_id: c.id,
  });
  for (const amount of [0, 301]) assert.equal((await h.call('POST', `${POS}/customers/${c.id}/pay-due`, { amount })).status, 422);
  const paid = await h.call('POST', `${POS}/customers/${c.id}/pay-due`, { amount: 120 });
  assert.equal(paid.body.data.due_balance, 180);
  const ledger = (await h.call('GET', `${POS}/customers/${c.id}/ledger`)).body.data;
  assert.deepEqual(
    ledger.map((e: any) => [e.entry_type, e.debit, e.credit, e.balance]),
    [
      ['payment_received', 0, 120, 180],
      ['sale_baki', 300, 0, 300],
    ],
  );
  assert.equal((await h.call('DELETE', `${POS}/customers/${c.id}`)).status, 422);
});

test('lookup by number and the PDF download', async () => {
  const p = await makeProduct(h);
  const inv = (await h.call('POST', `${POS}/invoices`, { items: [{ pos_product_id: p.id, quantity: 1 }], status: 'completed' })).body.data;
  const found = await h.call('GET', `${POS}/invoices/lookup/${inv.invoice_number}`);
  assert.equal(found.body.data.id, inv.id);
  assert.equal((await h.call('GET', `${POS}/invoices/lookup/INV-999999`)).status, 404);
  const pdf = await fetch(`${h.server.url}${POS}/invoices/${inv.id}/pdf`, { headers: { Authorization: `Bearer ${h.ownerToken}` } });
  assert.equal(pdf.headers.get('content-type'), 'application/pdf');
  assert.equal(
    Buffer.from(await pdf.arrayBuffer())
      .subarray(0, 5)
      .toString(),
    '%PDF-',
  );
});
