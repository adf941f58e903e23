// The push: queued sales and mutations sent as one timeline in the order the
// shop made them, one push at a time.
import { isObject, listOf } from '../../lib/records';
import { apiRequest } from '../api-client';
import { readBackDelta } from '../desktop-data';
import { registerInvoiceId } from '../desktop-data/invoice-map';
import * as native from '../desktop-data/native';
import { emit, EV_CATALOG_UPDATED } from '../events';
import { canSync } from '../modes';
import type { CatalogDelta, PushCounts } from '../sync-types';
import { assertCurrent, BATCH_SIZE, type CycleContext, POS, TEXT_BAD_PUSH, TEXT_NO_ANSWER } from './shared';

// ---------------------------------------------------------------- push

interface TimelineRow {
  local_id: string;
  type?: string;
  payload: unknown;
  created_at?: string;
}

interface MarkAnswer {
  synced?: number;
  failed?: Array<{ local_id: string; reason: string }>;
  products?: Array<{ from: number; to: number }>;
}

// Guards the loop against a store that keeps answering the same run.
const MAX_RUNS = 100_000;

/**
 * Pushes the queues as one timeline, in the order the shop did things: runs of
 * up to 50 sales or 50 mutations, oldest first, so a purchase made before a
 * sale reaches the server before it and a product's create before its sales
 * (rows naming an object whose create is still queued wait for it). Each
 * run's answer is recorded in one command; a row the server rejects, or whose
 * answer is unreadable, is failed with its reason and the push goes on.
 */
async function pushTimeline(ctx?: CycleContext): Promise<PushCounts> {
  const counts = { accepted: 0, rejected: 0 };
  if (!canSync()) return counts;
  for (const kind of ['sales', 'mutations'] as const) {
    try {
      await native.retryFailed(kind);
    } catch {
      // failed rows simply wait for the next cycle
    }
  }
  let previous = '';
  for (let run = 0; run < MAX_RUNS; run++) {
    assertCurrent(ctx);
    const next = await native.getPendingTimeline(BATCH_SIZE);
    const kind = isObject(next) ? next.kind : null;
    const rows = listOf(isObject(next) ? next.rows : null).filter(
      (r): r is TimelineRow => isObject(r) && typeof r.local_id === 'string' && r.local_id !== '',
    );
    if (rows.length === 0 || (kind !== 'sale' && kind !== 'mutation')) break;
    // Every row of a run leaves the pending state below; the same run coming
    // back means the store did not record that, so stop rather than loop.
    const ids = rows.map((r) => r.local_id).join(',');
    if (ids === previous) break;
    previous = ids;
    const sales = kind === 'sale';

    const now = new Date().toISOString();
    const body = sales
      ? {
          sales: rows.map((r) => ({
            client_updated_at: now,
            ...(isObject(r.payload) ? r.payload : {}),
            local_id: r.local_id,
            // The sale is dated when it was made, not when the link came back.
            ...(typeof r.created_at === 'string' && r.created_at ? { sold_at: r.created_at } : {}),
          })),
        }
      : { mutations: rows.map((r) => ({ local_id: r.local_id, type: r.type, client_updated_at: now, payload: r.payload })) };
    const res = await apiRequest<{ data?: unknown }>(`${POS}/sync/push`, { method: 'POST', body, idempotent: true, signal: ctx?.signal });
    assertCurrent(ctx);
    const data = isObject(res) ? res.data : null;
    let accepted: unknown[];
    let rejected: unknown[];
    if (sales) {
      if (!isObject(data) || !Array.isArray(data.accepted) || !Array.isArray(data.rejected)) throw new Error(TEXT_BAD_PUSH);
      accepted = data.accepted;
      rejected = data.rejected;
    } else {
      const m = isObject(data) && isObject(data.mutations) ? data.mutations : {};
      accepted = listOf(m.accepted);
      rejected = listOf(m.rejected);
    }

    // Answers for rows of this run only, the first answer for a row counting.
    const sent = new Set(rows.map((r) => r.local_id));
    const settled = new Set<string>();
    const take = (list: unknown[]) =>
      list.filter((a): a is Record<string, unknown> => {
        if (!isObject(a) || typeof a.local_id !== 'string' || !sent.has(a.local_id) || settled.has(a.local_id)) return false;
        settled.add(a.local_id);
        return true;
      });
    const ok = take(accepted);
    const refused = take(rejected).map((r) => ({
      local_id: r.local_id,
      reason: typeof r.reason === 'string' ? r.reason : String(r.reason ?? ''),
    }));
    // Rows the server left unanswered are set aside as failed for this cycle,
    // so the next read makes progress instead of sending them again.
    for (const r of rows) if (!settled.has(r.local_id)) refused.push({ local_id: r.local_id, reason: TEXT_NO_ANSWER });

    const marked = await native.markBatch<MarkAnswer>(sales ? 'sales' : 'mutations', ok, refused);
    const failed = new Set(
      listOf(marked?.failed)
        .filter(isObject)
        .map((f) => String(f.local_id)),
    );
    for (const a of ok) {
      if (failed.has(a.local_id as string)) continue;
      counts.accepted++;
      if (sales) {
        registerInvoiceId(a.local_id, a.invoice_id);
        registerInvoiceId(a.invoice_number, a.invoice_id);
      }
    }
    counts.rejected += failed.size;
    // A product made here now has its server id: the lists swap the one for the other.
    const renumbered = listOf(marked?.products).filter(isObject);
    if (renumbered.length) {
      const products = await readBackDelta(
        'products',
        renumbered.map((p) => Number(p.to)),
      );
      products.removedIds.push(...renumbered.map((p) => Number(p.from)).filter((id) => Number.isSafeInteger(id)));
      emit(EV_CATALOG_UPDATED, { reason: 'sync', products } satisfies CatalogDelta);
    }
  }
  return counts;
}

// One push at a time: a cycle's push and a direct push never overlap.
let pushTail: Promise<unknown> = Promise.resolve();

function withPushLock<T>(fn: () => Promise<T>): Promise<T> {
  const run = pushTail.then(fn, fn);
  pushTail = run.catch(() => undefined);
  return run;
}

/** The push of a sync cycle (one timeline of sales and mutations), under the push lock. */
export function pushPending(ctx?: CycleContext): Promise<PushCounts> {
  return withPushLock(() => pushTimeline(ctx));
}

/**
 * A push outside the scheduler (a receipt needs its server id now): it waits
 * for a running cycle to end first, then pushes under the same lock.
 */

/**
 * Runs `fn` while no push is under way (it waits for a running one), so a
 * change to the sales queue cannot race a batch that is being sent.
 */
export function whileNoPush<T>(fn: () => Promise<T>): Promise<T> {
  return withPushLock(fn);
}

/** Forgets a push lock left by a test. */
export function resetPushForTests(): void {
  pushTail = Promise.resolve();
}
