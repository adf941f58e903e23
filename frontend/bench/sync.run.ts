// Sync figures for `make bench`: 10,000 queued sales pushed to devcloud on
// loopback, and the first sync of a 100,000-product shop, each through the
// real sync engine and the real core (nuvark-pos --stdio). The core is reached
// over its stdio pipe here, not the window's bridge.
import { afterAll, beforeAll, describe, it } from 'vitest';
import { devcloudAvailable, startDevcloud, type Devcloud } from '../src/test/devcloud';
import { installPage, missingCommands, startStdioCore, type StdioCore } from '../src/test/stdio-core';
import { updateSession } from '../src/services/session';
import { checkAccountBinding, resetSyncEngineForTests, runSyncCycle } from '../src/services/sync-engine';
import { initDesktopData } from '../src/services/desktop-data';

const SALES = Number(process.env.NUVARK_BENCH_SALES ?? 10_000);
const PRODUCTS = Number(process.env.NUVARK_BENCH_PRODUCTS ?? 100_000);
const POS = '/api/v1/softwares/pos';
const ready = devcloudAvailable() && missingCommands(['db_get_pending_timeline', 'db_mark_sales_batch']).length === 0;

const seconds = (ms: number) => (ms / 1000).toFixed(1);

async function signedInTill(dc: Devcloud): Promise<{ core: StdioCore; restore: () => void }> {
  const core = startStdioCore();
  const page = installPage({ invoke: core.invoke });
  page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
  initDesktopData();
  await core.invoke('db_init');
  const who = await dc.login();
  await updateSession({ token: who.token, user: who.user });
  await checkAccountBinding(who.user);
  return { core, restore: () => page.restore() };
}

describe.skipIf(!ready)('sync figures', () => {
  let dc: Devcloud | null = null;
  afterAll(async () => {
    resetSyncEngineForTests();
    await dc?.stop();
  });

  describe('push', () => {
    beforeAll(async () => {
      dc = await startDevcloud();
    });
    it(`pushes ${SALES} queued sales`, async () => {
      const { core, restore } = await signedInTill(dc!);
      try {
        const boot = await runSyncCycle('boot');
        if (!boot?.ok) throw new Error(`boot sync failed: ${boot?.error_bn}`);
        const products = (await core.invoke<Array<{ id: number; stock: number }>>('db_get_products')).filter((p) => p.stock > 0);
        // Stock for every sale, so the counter refuses none.
        await core.invoke('db_upsert_products', {
          products: (await core.invoke<any[]>('db_get_products')).map((p) => ({ ...p, stock: 1_000_000 })),
        });
        for (let i = 0; i < SALES; i++) {
          const p = products[i % products.length];
          await core.invoke('db_queue_sale', {
            payload: {
              status: 'completed',
              payment_method: 'cash',
              discount: 0,
              items: [{ pos_product_id: p.id, quantity: 1, unit_price: 10, discount: 0 }],
            },
          });
        }
        const started = performance.now();
        const r = await runSyncCycle('manual');
        const took = performance.now() - started;
        if (!r?.ok) throw new Error(`sync failed: ${r?.error_bn}`);
        const left = await core.invoke<number>('db_get_pending_count');
        console.log(
          `BENCH sync push: ${r.pushed.accepted} sales accepted, ${r.pushed.rejected} refused, ${left} left, in ${seconds(took)} s (${Math.round((r.pushed.accepted * 1000) / took)} sales/s; goal < 60 s)`,
        );
      } finally {
        restore();
        resetSyncEngineForTests();
        await core.close();
        await dc?.stop();
        dc = null;
      }
    });
  });

  describe('first sync', () => {
    beforeAll(async () => {
      dc = await startDevcloud({ seedProducts: PRODUCTS, startTimeoutMs: 280_000 });
    });
    it(`first sync of ${PRODUCTS} products`, async () => {
      const probe = await dc!.call('GET', `${POS}/products?page=1&per_page=1`, undefined, (await dc!.login()).token);
      const total = probe.body?.meta?.total;
      const { core, restore } = await signedInTill(dc!);
      const progress: Array<{ at: number; p: number }> = [];
      const onStatus = (e: Event) => {
        const d = (e as CustomEvent).detail;
        if (typeof d?.progress === 'number') progress.push({ at: performance.now(), p: d.progress });
      };
      window.addEventListener('nuvark:desktop-sync-status', onStatus);
      try {
        const started = performance.now();
        const r = await runSyncCycle('boot');
        const took = performance.now() - started;
        if (!r?.ok) throw new Error(`first sync failed: ${r?.error_bn}`);
        const count = await core.invoke<number>('db_get_product_count');
        // The longest time the bar stood still, as a share of the whole.
        let still = 0;
        for (let i = 1; i < progress.length; i++) still = Math.max(still, progress[i].at - progress[i - 1].at);
        console.log(
          `BENCH first sync: ${count} products stored (server lists ${total}) in ${seconds(took)} s (goal < 20 s); ` +
            `progress updates ${progress.length}, longest still bar ${seconds(still)} s`,
        );
      } finally {
        window.removeEventListener('nuvark:desktop-sync-status', onStatus);
        restore();
        await core.close();
      }
    });
  });
});
