// The scheduler: when cycles run (requests, the network coming back, focus,
// an interval), with a gap between automatic ones and a short debounce.
import { isObject } from '../../lib/records';
import { isDesktopShell } from '../../lib/shell-bridge';
import { EV_SYNC_REQUEST, on as onEvent } from '../events';
import { isLoggedIn, isOnline } from '../modes';
import { resetBindingForTests } from './binding';
import { isSyncRunning, resetCycleForTests, runSyncCycle } from './cycle';
import { resetPushForTests } from './push';
import { DEBOUNCE_MS, INTERVAL_MS, MIN_GAP_MS } from './shared';

// ---------------------------------------------------------------- scheduler

const ALWAYS_PASS = new Set(['sale', 'manual', 'boot']);

let installed = false;
let lastSchedulerStart: number | null = null;
let debounce: ReturnType<typeof setTimeout> | null = null;
let interval: ReturnType<typeof setInterval> | null = null;
const listeners: Array<[EventTarget, string, EventListener]> = [];
const offs: Array<() => void> = [];

function passesGap(reason: string): boolean {
  return ALWAYS_PASS.has(reason) || lastSchedulerStart === null || Date.now() - lastSchedulerStart >= MIN_GAP_MS;
}

/** Asks the scheduler for a cycle; bursts within 800 ms start one cycle with the last reason. */
export function scheduleSync(reason: string): void {
  if (!isOnline() || !isLoggedIn()) return;
  if (!passesGap(reason)) return;
  if (debounce) clearTimeout(debounce);
  debounce = setTimeout(() => {
    debounce = null;
    if (!passesGap(reason) || isSyncRunning()) return;
    lastSchedulerStart = Date.now();
    void runSyncCycle(reason);
  }, DEBOUNCE_MS);
}

const documentVisible = () => typeof document === 'undefined' || document.visibilityState !== 'hidden';

/** Installs the scheduler once, inside the desktop shell only; answers whether it did now. */
export function installSyncScheduler(): boolean {
  if (installed || !isDesktopShell()) return false;
  installed = true;
  const on = (target: EventTarget | undefined, type: string, fn: EventListener) => {
    if (!target) return;
    target.addEventListener(type, fn);
    listeners.push([target, type, fn]);
  };
  offs.push(
    onEvent(EV_SYNC_REQUEST, (detail: unknown) => {
      const reason = isObject(detail) && typeof detail.reason === 'string' && detail.reason ? detail.reason : 'manual';
      scheduleSync(reason);
    }),
  );
  on(window, 'online', () => scheduleSync('online'));
  on(window, 'focus', () => {
    if (documentVisible()) scheduleSync('focus');
  });
  if (typeof document !== 'undefined') {
    on(document as unknown as EventTarget, 'visibilitychange', () => {
      if (documentVisible()) scheduleSync('focus');
    });
  }
  interval = setInterval(() => {
    if (isOnline()) scheduleSync('interval');
  }, INTERVAL_MS);
  return true;
}

/** Puts the engine back in its first state; for tests, which install it many times in one process. */
export function resetSyncEngineForTests(): void {
  for (const [t, type, fn] of listeners.splice(0)) t.removeEventListener(type, fn);
  for (const off of offs.splice(0)) off();
  if (interval) clearInterval(interval);
  if (debounce) clearTimeout(debounce);
  interval = null;
  debounce = null;
  installed = false;
  lastSchedulerStart = null;
  resetCycleForTests();
  resetPushForTests();
  resetBindingForTests();
}
