// The cycle: pull, seed, meta, push and a second pull when the push changed
// something; one cycle at a time, with status events and its stored result.
import { friendlyDefaultText, friendlyErrorText } from '../../lib/friendly-error';
import { isObject } from '../../lib/records';
import { provideSyncOperations } from '../desktop-data';
import { emit, EV_SYNC_RESULT, EV_SYNC_STATUS } from '../events';
import { canSync } from '../modes';
import { getSessionEpoch, getUser, onBeforeSessionSwitch } from '../session';
import type { PushCounts, SyncPhase, SyncReason, SyncResult } from '../sync-types';
import { pullCatalog, refreshBranchesAndCategories, seedProducts } from './pull';
import { pushPending } from './push';
import {
  addCounts,
  assertCurrent,
  bindingOf,
  type BindingUser,
  type CycleContext,
  getMetaOrNull,
  parse,
  productCountOrZero,
  setMeta,
  SyncCancelled,
  TEXT_BINDING_MISMATCH,
  zeroCounts,
} from './shared';

let cycleRunning: Promise<SyncResult | null> | null = null;
let cycleAbort: AbortController | null = null;

// A sign-in or sign-out first ends the running cycle of the session it replaces.
onBeforeSessionSwitch(() => cancelSync());

/** A push outside the cycle, after the running cycle (if any) has ended. */
export async function pushPendingDirect(): Promise<PushCounts> {
  if (cycleRunning) await cycleRunning.catch(() => undefined);
  return pushPending();
}

// The data service offers the pull and the push without importing this module.
provideSyncOperations({ pull: () => pullCatalog(), push: () => pushPendingDirect() });

export function isSyncRunning(): boolean {
  return cycleRunning !== null;
}

function emitStatus(active: boolean, phase: SyncPhase, isFirstSync: boolean, progress?: number): void {
  emit(EV_SYNC_STATUS, progress === undefined ? { active, phase, isFirstSync } : { active, phase, isFirstSync, progress });
}

async function storeResult(result: SyncResult): Promise<void> {
  try {
    await setMeta('last_sync_result', JSON.stringify(result));
  } catch (err) {
    console.error('sync result not stored:', err);
  }
}

/**
 * Runs one sync cycle. Answers null without doing anything when a cycle is
 * running, the network flag is down or no one is signed in; otherwise the
 * cycle's result (also stored and emitted). A cycle cut short by a sign-in or
 * sign-out answers null and stores nothing.
 */
export function runSyncCycle(reason: SyncReason | string = 'manual'): Promise<SyncResult | null> {
  if (cycleRunning || !canSync()) return Promise.resolve(null);
  const abort = new AbortController();
  cycleAbort = abort;
  const run = cycle(reason, abort.signal).finally(() => {
    cycleRunning = null;
    if (cycleAbort === abort) cycleAbort = null;
  });
  cycleRunning = run;
  return run;
}

/** Stops a running cycle (its requests are aborted, its answers dropped) and waits for it to end. */
export async function cancelSync(): Promise<void> {
  const running = cycleRunning;
  if (!running) return;
  cycleAbort?.abort();
  await running.catch(() => undefined);
}

// Shares of the first sync's bar: receiving the pull, storing its products,
// the rest of the cycle.
const RECEIVE_SHARE = 0.45;
const STORE_SHARE = 0.45;

export async function cycle(reason: string, signal: AbortSignal): Promise<SyncResult | null> {
  const at = new Date().toISOString();
  let isFirstSync = false;
  const epoch = getSessionEpoch();
  let lastShown = -1;
  // Receiving and storing overlap: the bar is the sum of both shares.
  const parts = { receive: 0, store: 0 };
  const ctx: CycleContext = {
    epoch,
    signal,
    onProgress: (p) => {
      // The first sync's bar moves with what was received and what was stored;
      // an ordinary cycle shows no bar.
      if (!isFirstSync) return;
      parts[p.step] = p.total > 0 ? Math.max(parts[p.step], Math.min(1, p.done / p.total)) : parts[p.step];
      const share = RECEIVE_SHARE * parts.receive + STORE_SHARE * parts.store;
      const pct = Math.round(share * 100);
      if (pct === lastShown) return;
      lastShown = pct;
      emitStatus(true, parts.receive < 1 ? 'pull' : 'seed', isFirstSync, share);
    },
  };
  try {
    // Never push one shop's queued work under another shop's session.
    const want = bindingOf((getUser() as BindingUser | null) ?? {});
    const bound = await getMetaOrNull('account_binding');
    if (want && bound && bound !== want) throw new Error(TEXT_BINDING_MISMATCH);
    const count = await productCountOrZero();
    const done = await getMetaOrNull('initial_sync_done');
    isFirstSync = count === 0 && done !== '1';

    emitStatus(true, 'pull', isFirstSync, isFirstSync ? 0 : undefined);
    let pulled = await pullCatalog(ctx);
    if (isFirstSync && pulled.products > 0) await setMeta('initial_sync_done', '1');
    if (reason !== 'sale') {
      emitStatus(true, 'seed', isFirstSync, isFirstSync ? RECEIVE_SHARE + STORE_SHARE : undefined);
      await seedProducts(ctx);
      emitStatus(true, 'meta', isFirstSync, isFirstSync ? 0.92 : undefined);
      await refreshBranchesAndCategories(ctx);
    }
    assertCurrent(ctx);
    emitStatus(true, 'push', isFirstSync, isFirstSync ? 0.95 : undefined);
    const pushed = await pushPending(ctx);
    if (pushed.accepted > 0 || reason === 'sale' || reason === 'catalog') {
      emitStatus(true, 'pull', isFirstSync, isFirstSync ? 0.97 : undefined);
      pulled = addCounts(pulled, await pullCatalog({ ...ctx, onProgress: undefined }));
    }
    assertCurrent(ctx);
    emitStatus(false, 'done', isFirstSync, isFirstSync ? 1 : undefined);
    afterCycle?.();
    const result: SyncResult = { ok: true, reason, at, pushed, pulled };
    await storeResult(result);
    emit(EV_SYNC_RESULT, result);
    return result;
  } catch (err) {
    if (err instanceof SyncCancelled || signal.aborted) {
      // The session this cycle worked for is gone: nothing of it is recorded.
      emitStatus(false, 'idle', isFirstSync);
      return null;
    }
    const prev = parse(await getMetaOrNull('last_sync_result'));
    const base = isObject(prev) ? prev : {};
    const text = friendlyErrorText(err, 'sync') || friendlyDefaultText('sync');
    const result: SyncResult = {
      pushed: { accepted: 0, rejected: 0 },
      pulled: zeroCounts(),
      ...(base as Partial<SyncResult>),
      ok: false,
      reason,
      at,
      error_bn: text,
    };
    await storeResult(result);
    emit(EV_SYNC_RESULT, result);
    emitStatus(false, 'idle', isFirstSync);
    return result;
  }
}

// ---------------------------------------------------------------- after a cycle

let afterCycle: (() => void) | null = null;

/**
 * Work to start after every successful cycle (the screen-data refresh of the
 * warm-up module); the engine itself never reads screen data.
 */
export function setAfterCycle(fn: (() => void) | null): void {
  afterCycle = fn;
}

/** Forgets the running cycle; for tests. */
export function resetCycleForTests(): void {
  cycleRunning = null;
}
