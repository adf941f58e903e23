import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { harness, makeProduct, POS, type Harness } from './helpers.js';

let h: Harness;
before(async () => (h = await harness()));
after(() => h.close());
beforeEach(async () => {
  await h.call('DELETE', '/__devcloud/faults', undefined, null);
});

const faults = (body: Record<string, unknown>) => h.call('POST', '/__devcloud/faults', body, null);

test('the next N requests fail with the chosen gateway status, then service resumes', async () => {
  for (const status of [502, 503, 504]) {
    assert.equal((await faults({ fail_next: 2, status })).status, 200);
    for (let k = 0; k < 2; k++) {
      const r = await h.call('GET', `${POS}/settings`);
      assert.equal(r.status, status);
      assert.match(r.body.message, new RegExp(`\\(${status}\\)`));
    }
    assert.equal((await h.call('GET', `${POS}/settings`)).status, 200);
  }
});

test('a path prefix limits which requests fail', async () => {
  await faults({ fail_next: 1, status: 503, path_prefix: `${POS}/sync/push` });
  assert.equal((await h.call('GET', `${POS}/settings`)).status, 200);
  assert.equal((await h.call('POST', `${POS}/sync/push`, { sales: [] })).status, 503);
  assert.equal((await h.call('POST', `${POS}/sync/push`, { sales: [] })).status, 200);
});

test('delays hold the answer back', async () => {
  await faults({ delay_next: 1, delay_ms: 300 });
  const t0 = Date.now();
  assert.equal((await h.call('GET', `${POS}/branches`)).status, 200);
  assert.ok(Date.now() - t0 >= 290);
  const t1 = Date.now();
  await h.call('GET', `${POS}/branches`);
  assert.ok(Date.now() - t1 < 250);
});

test('a dropped answer after commit: the retried push gets the same ids, applied once', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const s = {
    local_id: randomUUID(),
    items: [{ pos_product_id: p.id, quantity: 3, unit_price: 100 }],
    status: 'completed',
    payment_method: 'cash',
  };
  await faults({ drop_next: 1 });
  await assert.rejects(h.call('POST', `${POS}/sync/push`, { sales: [s] }));
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 7);
  const retry = await h.call('POST', `${POS}/sync/push`, { sales: [s] });
  assert.equal(retry.body.data.accepted.length, 1);
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 7);
  const count = h.server.db.prepare('SELECT COUNT(*) AS n FROM invoices WHERE local_id = ?').get(s.local_id) as { n: number };
  assert.equal(count.n, 1);
});

test('chosen local_ids are rejected untouched while the switch is on', async () => {
  const p = await makeProduct(h, { stock: 10 });
  const a = { local_id: randomUUID(), items: [{ pos_product_id: p.id, quantity: 1 }], status: 'completed' };
  const b = { local_id: randomUUID(), items: [{ pos_product_id: p.id, quantity: 1 }], status: 'completed' };
  await faults({ reject_local_ids: [a.local_id], reject_reason: 'পরীক্ষামূলক প্রত্যাখ্যান' });
  const r = await h.call('POST', `${POS}/sync/push`, { sales: [a, b] });
  assert.deepEqual(r.body.data.rejected, [{ local_id: a.local_id, reason: 'পরীক্ষামূলক প্রত্যাখ্যান' }]);
  assert.deepEqual(
    r.body.data.accepted.map((x: any) => x.local_id),
    [b.local_id],
  );
  assert.equal((await h.call('GET', `${POS}/products/${p.id}`)).body.data.stock, 9);
  await h.call('DELETE', '/__devcloud/faults', undefined, null);
  assert.equal((await h.call('POST', `${POS}/sync/push`, { sales: [a] })).body.data.accepted.length, 1);
});

test('bad switch requests are refused and change nothing', async () => {
  for (const body of [{ status: 500 }, { fail_next: -1 }, { explode: true }, { reject_local_ids: 'x' }]) {
    assert.equal((await faults(body)).status, 422, JSON.stringify(body));
  }
  const state = (await h.call('GET', '/__devcloud/faults', undefined, null)).body.data;
  assert.equal(state.fail_next, 0);
  assert.equal(state.status, 503);
});
