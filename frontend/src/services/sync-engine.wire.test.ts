// The engine's push against a real devcloud, with the local queue held by a
// small in-memory stand-in, so the wire and the fault handling are checked
// whatever state the native store commands are in.
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { POS, devcloudAvailable, startDevcloud, type Devcloud } from '../test/devcloud';
import { installPage } from '../test/stdio-core';
import { updateSession } from './session';
import { resetSyncEngineForTests, runSyncCycle } from './sync-engine';

let dc: Devcloud;
beforeAll(async () => {
  if (devcloudAvailable()) dc = await startDevcloud();
}, 60_000);
afterAll(async () => {
  resetSyncEngineForTests();
  await dc?.stop();
});

it.skipIf(!devcloudAvailable())(
  'a lost answer, then 503s: each sale reaches the server once and nothing stays queued',
  async () => {
    const owner = await dc.login();
    const product = (
      await dc.call('POST', `${POS}/products`, { name: 'তার পরীক্ষা', selling_price: 50, purchase_price: 40, stock: 500 }, owner.token)
    ).body.data;
    const queue = Array.from({ length: 120 }, () => ({
      local_id: crypto.randomUUID(),
      status: 'pending',
      payload: {
        status: 'completed',
        payment_method: 'cash',
        paid_amount: 50,
        items: [{ pos_product_id: product.id, quantity: 1, unit_price: 50 }],
      },
    }));
    const meta = new Map<string, string>();
    const row = (id: string) => queue.find((s) => s.local_id === id)!;
    const h: Record<string, (a: any) => unknown> = {
      db_get_product_count: () => 1,
      db_get_sync_meta: (a) => meta.get(a.key) ?? null,
      db_set_sync_meta: (a) => void meta.set(a.key, a.value),
      db_get_catalog_blob: () => null,
      db_set_catalog_blob: () => null,
      db_upsert_products: () => null,
      db_upsert_customers: () => null,
      db_retry_failed_sales: () => queue.filter((s) => s.status === 'failed').map((s) => (s.status = 'pending')).length,
      db_retry_failed_mutations: () => 0,
      db_get_pending_timeline: (a) => {
        const rows = queue.filter((s) => s.status === 'pending').slice(0, a.limit);
        return { kind: rows.length ? 'sale' : null, rows, held: 0 };
      },
      db_mark_sales_batch: (a) => {
        for (const r of a.accepted) row(r.local_id).status = 'synced';
        for (const r of a.rejected) row(r.local_id).status = 'failed';
        return { synced: a.accepted.length, failed: a.rejected };
      },
      db_get_products_by_ids: () => [],
      db_get_customers_by_ids: () => [],
    };
    const page = installPage({
      invoke: async (name, args = {}) => (name in h ? (h[name](args) ?? null) : Promise.reject(`command ${name} not found`)),
    });
    const realFetch = globalThis.fetch;
    const batches: number[] = [];
    vi.stubGlobal('fetch', (url: string, init: RequestInit = {}) => {
      if (String(url).endsWith('/sync/push')) batches.push(JSON.parse(String(init.body)).sales.length);
      return realFetch(url, init);
    });
    try {
      page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
      await updateSession({ token: owner.token, user: owner.user });
      const push = `${POS}/sync/push`;

      await dc.faults({ drop_next: 1, path_prefix: push });
      expect((await runSyncCycle('sale'))?.ok).toBe(false);
      expect(queue.every((s) => s.status === 'pending')).toBe(true);

      await dc.faults({ fail_next: 2, status: 503, path_prefix: push });
      const refused = await runSyncCycle('sale');
      expect(refused?.ok).toBe(false);
      expect(refused?.error_bn).toContain('503');

      const healed = await runSyncCycle('sale');
      expect(healed?.ok).toBe(true);
      expect(healed?.pushed).toEqual({ accepted: 120, rejected: 0 });
      expect(batches.slice(-3)).toEqual([50, 50, 20]);
      expect(queue.every((s) => s.status === 'synced')).toBe(true);

      const pulled = await dc.call('GET', `${POS}/sync/pull?since=1970-01-01T00:00:00Z`, undefined, owner.token);
      const ours = new Set<string>(queue.map((s) => s.local_id));
      const onServer = (pulled.body.data.synced_invoices as Array<{ local_id: string | null }>).filter(
        (i) => i.local_id && ours.has(i.local_id),
      );
      expect(onServer).toHaveLength(120);
      expect(new Set(onServer.map((i) => i.local_id)).size).toBe(120);
    } finally {
      vi.unstubAllGlobals();
      page.restore();
    }
  },
  60_000,
);
