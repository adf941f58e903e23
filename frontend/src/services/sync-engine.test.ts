// Scheduler timing, the push loop's guard against unanswered rows, the
// account binding's refusal to clear on a failed read, and blob merging.
// These drive the engine against a small in-memory store and a stubbed
// server, so they pin the engine's own decisions.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installPage, type Page } from '../test/stdio-core';
import { updateSession } from './session';
import {
  checkAccountBinding,
  installSyncScheduler,
  mergeRecords,
  resetSyncEngineForTests,
  runSyncCycle,
  TEXT_NO_ANSWER,
} from './sync-engine';
import { EV_SYNC_RESULT, requestSync, type SyncResult } from './desktop-data';

type Handler = (args: Record<string, any>) => unknown;

/** The commands the engine uses, over plain maps; `override` replaces any. */
function memoryCore(override: Record<string, Handler> = {}) {
  const meta = new Map<string, string>();
  const blobs = new Map<string, string>();
  const sales: Array<{ local_id: string; payload: unknown; status: string; reason?: string }> = [];
  const calls: string[] = [];
  const h: Record<string, Handler> = {
    db_init: () => null,
    db_get_product_count: () => 0,
    db_get_sync_meta: (a) => meta.get(a.key) ?? null,
    db_set_sync_meta: (a) => {
      meta.set(a.key, a.value);
      return null;
    },
    db_get_catalog_blob: (a) => blobs.get(a.key) ?? null,
    db_set_catalog_blob: (a) => {
      blobs.set(a.key, a.payloadJson);
      return null;
    },
    db_upsert_products: () => null,
    db_upsert_customers: () => null,
    db_clear_catalog: () => {
      meta.clear();
      blobs.clear();
      sales.length = 0;
      return null;
    },
    db_retry_failed_sales: () => sales.filter((s) => s.status === 'failed').map((s) => (s.status = 'pending')).length,
    db_retry_failed_mutations: () => 0,
    db_get_pending_timeline: (a) => {
      const rows = sales
        .filter((s) => s.status === 'pending')
        .slice(0, a.limit)
        .map(({ local_id, payload }) => ({ local_id, payload }));
      return { kind: rows.length ? 'sale' : null, rows, held: 0 };
    },
    db_mark_sales_batch: (a) => {
      const failed: Array<{ local_id: string; reason: string }> = [];
      for (const r of a.rejected) {
        const s = sales.find((x) => x.local_id === r.local_id);
        if (s) Object.assign(s, { status: 'failed', reason: r.reason });
        failed.push(r);
      }
      for (const r of a.accepted) {
        const i = sales.findIndex((x) => x.local_id === r.local_id);
        if (i >= 0) sales.splice(i, 1);
      }
      return { synced: a.accepted.length, failed };
    },
    db_get_products_by_ids: () => [],
    db_get_customers_by_ids: () => [],
    db_get_queued_rows: () => ({ sales: sales.map((s) => ({ ...s })), mutations: [] }),
    backup_write_file: (a) => `/backup/${a.filename}`,
    vault_save_session: () => null,
    vault_clear_session: () => null,
    vault_load_session: () => null,
    ...override,
  };
  const invoke = async (name: string, args: Record<string, unknown> = {}) => {
    calls.push(name);
    const fn = h[name];
    if (!fn) throw `command ${name} not found`;
    return fn(args as Record<string, any>);
  };
  return { invoke, meta, blobs, sales, calls };
}

function jsonResponse(status: number, body: unknown) {
  return new Response(JSON.stringify(body), { status, headers: { 'Content-Type': 'application/json' } });
}

let page: Page;

afterEach(() => {
  resetSyncEngineForTests();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  page?.restore();
});

describe('scheduler', () => {
  let core: ReturnType<typeof memoryCore>;
  let results: SyncResult[];

  beforeEach(async () => {
    vi.useFakeTimers();
    core = memoryCore();
    page = installPage({ invoke: core.invoke });
    // Every server call fails at once, so each cycle ends quickly with its reason in the result.
    vi.stubGlobal('fetch', async () => jsonResponse(500, { message: 'server down for the test' }));
    results = [];
    page.window.addEventListener(EV_SYNC_RESULT, (e: Event) => results.push((e as CustomEvent).detail));
    await updateSession({ token: 'test-token', user: { id: 1, name: 'Owner' } });
    installSyncScheduler();
  });

  const cyclesStarted = () => core.calls.filter((c) => c === 'db_get_product_count').length;

  it('debounces a burst into one cycle with the last reason', async () => {
    requestSync('manual');
    await vi.advanceTimersByTimeAsync(300);
    requestSync('boot');
    await vi.advanceTimersByTimeAsync(300);
    requestSync('sale');
    await vi.advanceTimersByTimeAsync(799);
    expect(cyclesStarted()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await vi.runOnlyPendingTimersAsync();
    expect(cyclesStarted()).toBe(1);
    expect(results.map((r) => r.reason)).toEqual(['sale']);
  });

  it('keeps ordinary reasons 30 s apart while sale, manual and boot always pass', async () => {
    requestSync('manual');
    await vi.advanceTimersByTimeAsync(800);
    await vi.advanceTimersByTimeAsync(100);
    expect(cyclesStarted()).toBe(1);

    await vi.advanceTimersByTimeAsync(10_000);
    requestSync('focus');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(cyclesStarted()).toBe(1);

    requestSync('sale');
    await vi.advanceTimersByTimeAsync(800);
    await vi.advanceTimersByTimeAsync(100);
    expect(cyclesStarted()).toBe(2);

    // 30 s after the last scheduler start an ordinary reason passes again.
    await vi.advanceTimersByTimeAsync(30_000);
    page.setOnline(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(cyclesStarted()).toBe(3);
    expect(results.map((r) => r.reason)).toEqual(['manual', 'sale', 'online']);
  });

  it('drops a request whose timer fires while a cycle runs', async () => {
    let release!: () => void;
    const slow = memoryCore({ db_get_product_count: () => new Promise((r) => (release = () => r(0))) });
    page.window.__nuvarkInvoke = slow.invoke;
    requestSync('manual');
    await vi.advanceTimersByTimeAsync(800);
    requestSync('sale');
    await vi.advanceTimersByTimeAsync(800);
    release();
    await vi.runOnlyPendingTimersAsync();
    expect(slow.calls.filter((c) => c === 'db_get_product_count')).toHaveLength(1);
  });

  it('runs the minute timer only with a network, and asks nothing offline or signed out', async () => {
    await vi.advanceTimersByTimeAsync(60_000 + 800);
    expect(cyclesStarted()).toBe(1);
    expect(results.at(-1)?.reason).toBe('interval');

    page.setOnline(false);
    await vi.advanceTimersByTimeAsync(120_000);
    requestSync('sale');
    await vi.advanceTimersByTimeAsync(1_000);
    expect(cyclesStarted()).toBe(1);

    page.setOnline(true, false);
    await updateSession({ token: null, user: null });
    requestSync('manual');
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(runSyncCycle('manual')).resolves.toBeNull();
    expect(cyclesStarted()).toBe(1);
  });

  it('answers focus only while the document is visible', async () => {
    page.setVisible(false);
    page.window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(1_000);
    expect(cyclesStarted()).toBe(0);
    page.setVisible(true);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(results.map((r) => r.reason)).toEqual(['focus']);
  });
});

describe('push loop', () => {
  it('sets aside rows the server leaves unanswered instead of sending them again', async () => {
    const core = memoryCore();
    for (let i = 0; i < 55; i++) core.sales.push({ local_id: `sale-${i}`, payload: { total: 10 }, status: 'pending' });
    page = installPage({ invoke: core.invoke });
    await updateSession({ token: 'test-token', user: { id: 1 } });
    const pushes: number[] = [];
    vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
      if (String(url).includes('/sync/pull'))
        return jsonResponse(200, { data: { server_time: '2026-01-01T00:00:00Z', products: [], customers: [] } });
      if (String(url).includes('/sync/push')) {
        const body = JSON.parse(String(init.body));
        pushes.push(body.sales?.length ?? -1);
        // Accepts the first row of each batch and says nothing about the rest.
        const first = body.sales?.[0];
        return jsonResponse(200, {
          data: {
            accepted: first ? [{ local_id: first.local_id, invoice_id: 900 + pushes.length, invoice_number: `INV-${pushes.length}` }] : [],
            rejected: [],
          },
        });
      }
      return jsonResponse(200, { data: [], meta: { last_page: 1 } });
    });
    const result = await runSyncCycle('sale');
    expect(result?.ok).toBe(true);
    expect(pushes).toEqual([50, 5]);
    expect(result?.pushed).toEqual({ accepted: 2, rejected: 53 });
    expect(core.sales.every((s) => s.status === 'failed' && s.reason === TEXT_NO_ANSWER)).toBe(true);
    // The next cycle offers them again.
    pushes.length = 0;
    await runSyncCycle('manual');
    expect(pushes[0]).toBe(50);
  });

  it('ends the push when the store hands back the same batch', async () => {
    const stuck = { kind: 'sale', rows: [{ local_id: 'a', payload: {} }], held: 0 };
    const core = memoryCore({ db_get_pending_timeline: () => stuck, db_mark_sales_batch: () => ({ synced: 1, failed: [] }) });
    page = installPage({ invoke: core.invoke });
    await updateSession({ token: 'test-token', user: { id: 1 } });
    let pushes = 0;
    vi.stubGlobal('fetch', async (url: string) => {
      if (String(url).includes('/sync/push')) {
        pushes++;
        return jsonResponse(200, { data: { accepted: [{ local_id: 'a', invoice_id: 5, invoice_number: 'INV-5' }], rejected: [] } });
      }
      return jsonResponse(200, { data: { server_time: 't', products: [], customers: [] } });
    });
    const result = await runSyncCycle('sale');
    expect(result?.ok).toBe(true);
    expect(pushes).toBe(1);
  });
});

describe('account binding', () => {
  it('clears nothing when the stored account cannot be read', async () => {
    const core = memoryCore({
      db_get_sync_meta: () => {
        throw 'database is locked';
      },
    });
    page = installPage({ invoke: core.invoke });
    await expect(checkAccountBinding(7)).resolves.toBe(false);
    expect(core.calls).not.toContain('db_clear_catalog');
    expect(core.calls).not.toContain('db_set_sync_meta');
  });

  it('binds an unbound store without emptying it; another user of the shop keeps it; another shop sets the queue aside first', async () => {
    const core = memoryCore();
    core.sales.push({ local_id: 'keep-me', payload: { total: 10 }, status: 'pending' });
    page = installPage({ invoke: core.invoke });
    const warnings: any[] = [];
    page.window.addEventListener('nuvark:desktop-binding-warning', (e: Event) => warnings.push((e as CustomEvent).detail));
    page.localStorage.setItem('nuvark_desktop_branches', '[{"id":1}]');
    await expect(checkAccountBinding({ id: 7, company_id: 3 })).resolves.toBe(true);
    expect(core.sales).toHaveLength(1);
    expect(core.meta.get('account_binding')).toBe('company:3');
    expect(core.meta.get('account_user_id')).toBe('7');
    await expect(checkAccountBinding({ id: 7, company_id: 3 })).resolves.toBe(false);
    // The shop's cashier: nothing is cleared, the sale waits for the next push.
    await expect(checkAccountBinding({ id: 8, company_id: 3 })).resolves.toBe(false);
    expect(core.sales).toHaveLength(1);
    expect(core.calls).not.toContain('backup_write_file');
    // Another shop: the unsynced sale goes to a file first, then the store is emptied.
    await expect(checkAccountBinding({ id: 9, company_id: 4 })).resolves.toBe(true);
    expect(core.calls.indexOf('backup_write_file')).toBeLessThan(core.calls.indexOf('db_clear_catalog'));
    expect(core.sales).toHaveLength(0);
    expect(core.meta.get('account_binding')).toBe('company:4');
    expect(warnings).toHaveLength(1);
    expect(warnings[0].count).toBe(1);
    expect(warnings[0].file).toMatch(/^\/backup\/nuvark-unsynced-\d{4}-\d{2}-\d{2}-company-3-\d+\.jsonl$/);
    expect(warnings[0].text).toContain(warnings[0].file);
    expect(page.localStorage.getItem('nuvark_desktop_branches')).toBeNull();
  });

  it('clears nothing when the unsynced rows cannot be written to a file', async () => {
    const core = memoryCore({
      backup_write_file: () => {
        throw 'ফাইল লেখা যায়নি: No space left on device';
      },
    });
    core.sales.push({ local_id: 'keep-me', payload: { total: 10 }, status: 'failed' });
    page = installPage({ invoke: core.invoke });
    await checkAccountBinding({ id: 7, company_id: 3 });
    await expect(checkAccountBinding({ id: 9, company_id: 4 })).rejects.toThrow(/মোছা হয়নি/);
    expect(core.calls).not.toContain('db_clear_catalog');
    expect(core.sales).toHaveLength(1);
    expect(core.meta.get('account_binding')).toBe('company:3');
  });

  it("no cycle pushes one shop's queue under another shop's session", async () => {
    const core = memoryCore();
    core.meta.set('account_binding', 'company:3');
    core.sales.push({ local_id: 'other-shop', payload: {}, status: 'pending' });
    page = installPage({ invoke: core.invoke });
    await updateSession({ token: 'test-token', user: { id: 9, company_id: 4 } });
    let requests = 0;
    vi.stubGlobal('fetch', async () => {
      requests++;
      return jsonResponse(200, { data: { server_time: 't', products: [], customers: [] } });
    });
    const r = await runSyncCycle('manual');
    expect(r?.ok).toBe(false);
    expect(r?.error_bn).toContain('অন্য দোকানের');
    expect(requests).toBe(0);
    expect(core.sales).toHaveLength(1);
  });

  it('a store bound by user id before shops were known stays with that user', async () => {
    const core = memoryCore();
    core.meta.set('account_user_id', '7');
    core.sales.push({ local_id: 'keep-me', payload: {}, status: 'pending' });
    page = installPage({ invoke: core.invoke });
    await expect(checkAccountBinding({ id: 7, company_id: 3 })).resolves.toBe(false);
    expect(core.sales).toHaveLength(1);
    expect(core.meta.get('account_binding')).toBe('company:3');
  });
});

describe('blob merge', () => {
  it.each([
    {
      name: 'replaced records keep their place, new keys follow, null keys are left out',
      stored: [
        { id: 2, v: 'a' },
        { id: 1, v: 'b' },
        { id: null, v: 'x' },
      ],
      incoming: [{ id: 3, v: 'c' }, { id: 2, v: 'A' }, { v: 'no key' }],
      cap: undefined,
      want: [
        { id: 2, v: 'A' },
        { id: 1, v: 'b' },
        { id: 3, v: 'c' },
      ],
    },
    {
      name: 'a cap keeps the highest keys, highest first',
      stored: [{ id: 5 }, { id: 1 }, { id: 9 }],
      incoming: [{ id: 7 }, { id: 'x' }],
      cap: 3,
      want: [{ id: 9 }, { id: 7 }, { id: 5 }],
    },
    {
      name: 'an unreadable stored blob counts as empty',
      stored: 'not a list',
      incoming: [{ id: 1 }],
      cap: undefined,
      want: [{ id: 1 }],
    },
  ])('$name', ({ stored, incoming, cap, want }) => {
    expect(mergeRecords(stored, incoming, 'id', cap)).toEqual(want);
  });

  it('pulled invoices join the archive newest first and the cap drops the oldest', async () => {
    const core = memoryCore();
    const old = Array.from({ length: 500 }, (_, i) => ({
      id: i + 1,
      created_at: `2026-01-${String(1 + (i % 28)).padStart(2, '0')}T10:00:00Z`,
    }));
    core.blobs.set('synced_invoices', JSON.stringify(old));
    page = installPage({ invoke: core.invoke });
    await updateSession({ token: 'test-token', user: { id: 1 } });
    const today = [
      { id: 9001, created_at: '2026-03-01T09:00:00Z' },
      { id: 9003, created_at: '2026-03-01T11:00:00Z' },
      { id: 9002, created_at: '2026-03-01T11:00:00Z' },
    ];
    vi.stubGlobal('fetch', async () =>
      jsonResponse(200, { data: { server_time: 't', products: [], customers: [], synced_invoices: today } }),
    );
    const { pullCatalog } = await import('./sync-engine');
    await pullCatalog();
    const kept = JSON.parse(core.blobs.get('synced_invoices')!);
    expect(kept).toHaveLength(500);
    expect(kept.slice(0, 3).map((r: any) => r.id)).toEqual([9003, 9002, 9001]);
    // The three oldest went: day 1 held ids 1, 29, 57, …; the lowest ids of it went last.
    const gone = old.filter((o) => !kept.some((k: any) => k.id === o.id)).map((o) => o.id);
    expect(gone).toHaveLength(3);
    expect(gone.every((id) => old[id - 1].created_at.startsWith('2026-01-01'))).toBe(true);
  });

  it('a pull tells the lists only what changed, and nothing when nothing did', async () => {
    const core = memoryCore({
      db_get_products_by_ids: (a) => a.ids.filter((id: number) => id !== 8).map((id: number) => ({ id, name: `p${id}`, stock: 3 })),
    });
    page = installPage({ invoke: core.invoke });
    await updateSession({ token: 'test-token', user: { id: 1 } });
    let answer: any = {
      server_time: 't1',
      products: [
        { id: 7, name: 'p7' },
        { id: 8, name: 'p8', is_active: false },
      ],
      customers: [],
      expense_paid_by: ['x'],
      store_order_stats: {},
    };
    vi.stubGlobal('fetch', async () => jsonResponse(200, { data: answer }));
    const { pullCatalog } = await import('./sync-engine');
    await pullCatalog();
    const events = page.eventsOf('nuvark:desktop-catalog-updated') as any[];
    expect(events).toEqual([{ reason: 'pull', products: { changed: [{ id: 7, name: 'p7', stock: 3 }], removedIds: [8], full: false } }]);
    answer = { server_time: 't2', products: [], customers: [], expense_paid_by: ['x'], store_order_stats: {} };
    await pullCatalog();
    expect(page.eventsOf('nuvark:desktop-catalog-updated')).toHaveLength(1);
  });

  it('an empty incoming list leaves the blob untouched and a pull fills merged blobs', async () => {
    const core = memoryCore();
    core.blobs.set('categories', '[{"id":1,"name":"old"}]');
    page = installPage({ invoke: core.invoke });
    await updateSession({ token: 'test-token', user: { id: 1 } });
    vi.stubGlobal('fetch', async () =>
      jsonResponse(200, {
        data: {
          server_time: '2026-02-02T00:00:00Z',
          products: [],
          customers: [],
          categories: [],
          expense_categories: [{ row_id: 'rent', label_bn: 'ভাড়া' }, { row_id: null }],
          settings: { shop_name: 'দোকান' },
          expense_paid_by: [],
        },
      }),
    );
    const { pullCatalog } = await import('./sync-engine');
    const counts = await pullCatalog();
    expect(core.blobs.get('categories')).toBe('[{"id":1,"name":"old"}]');
    expect(JSON.parse(core.blobs.get('expense_categories')!)).toEqual([{ row_id: 'rent', label_bn: 'ভাড়া' }]);
    expect(JSON.parse(core.blobs.get('settings')!)).toEqual({ shop_name: 'দোকান' });
    expect(core.blobs.has('expense_paid_by')).toBe(false);
    expect(core.meta.get('last_pull_at')).toBe('2026-02-02T00:00:00Z');
    expect(counts.settings).toBe(1);
  });
});
