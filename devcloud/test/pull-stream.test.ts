import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, type RunningServer } from '../src/server.js';
import { OWNER, POS } from './helpers.js';

// A catalogue of several pages, so the streamed list crosses page joins.
const EXTRA = 4_500;
let server: RunningServer;
let token = '';

before(async () => {
  server = await startServer({
    dbFile: ':memory:',
    port: 0,
    seed: { ownerPassword: OWNER.password, cashierPassword: 'x', scryptN: 1024 },
    seedProducts: EXTRA,
  });
  const r = await fetch(`${server.url}/api/v1/auth/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({ ...OWNER, client: 'desktop' }),
  });
  token = ((await r.json()) as { token: string }).token;
});
after(() => server.close());

const pull = (since: string) =>
  fetch(`${server.url}${POS}/sync/pull?since=${encodeURIComponent(since)}`, {
    headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
  });

test('the first pull streams every product once, in id order, after its count', async () => {
  const res = await pull('1970-01-01T00:00:00Z');
  assert.equal(res.status, 200);
  // Sent as it is read: no length known up front.
  assert.equal(res.headers.get('content-length'), null);
  const text = await res.text();
  assert.ok(text.indexOf('"products_count"') < text.indexOf('"products":['), 'the count comes before the list');
  const d = JSON.parse(text).data;
  const total = (server.db.prepare('SELECT COUNT(*) AS n FROM products').get() as { n: number }).n;
  assert.ok(total > EXTRA);
  assert.equal(d.products.length, total);
  assert.equal(d.products_count, total);
  const ids = d.products.map((p: { id: number }) => p.id);
  assert.deepEqual(
    ids,
    [...ids].sort((a: number, b: number) => a - b),
  );
  assert.equal(new Set(ids).size, ids.length);
  // Names joined on the way out, on every page.
  const last = d.products[d.products.length - 1];
  assert.equal(typeof last.name, 'string');
  assert.ok(d.products.some((p: { category: unknown }) => p.category !== null));
  assert.ok(Array.isArray(d.customers) && d.customers.length > 0);
  assert.ok(d.settings);
});

test('a later pull carries only the changed products, counted', async () => {
  const first = await (await pull('1970-01-01T00:00:00Z')).json();
  const t = first.data.server_time;
  const quiet = (await (await pull(t)).json()).data;
  assert.deepEqual([quiet.products_count, quiet.products.length], [0, 0]);
  const id = first.data.products[10].id;
  const put = await fetch(`${server.url}${POS}/products/${id}`, {
    method: 'PUT',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json', Accept: 'application/json' },
    body: JSON.stringify({ ...first.data.products[10], selling_price: 777 }),
  });
  assert.equal(put.status, 200);
  const d = (await (await pull(t)).json()).data;
  assert.deepEqual(
    d.products.map((p: { id: number }) => p.id),
    [id],
  );
  assert.equal(d.products_count, 1);
  assert.equal(d.products[0].price, 777);
});

test('a bad stamp is refused before anything is sent', async () => {
  const res = await pull('not-a-date');
  assert.equal(res.status, 422);
  assert.equal(typeof (await res.json()).message, 'string');
});
