import { getDesktopData } from './desktop-data';
import { EV_SYNC_RESULT, EV_SYNC_STATUS, on, requestSync } from './events';

// What the cashier sees of the sync engine: the header chip's state, the
// details panel's rows and the first-sync overlay. The state is built only
// from the network flag, the engine's window events and the desktop data
// service; cycles are started only by asking the scheduler.

export type SyncPhase = 'idle' | 'pull' | 'seed' | 'meta' | 'push' | 'done';
export type ChipState = 'offline' | 'syncing' | 'error' | 'pending' | 'synced';

export interface LastSyncResult {
  ok: boolean;
  reason?: string;
  at?: string | null;
  pushed?: { accepted?: number; rejected?: number } | null;
  pulled?: Record<string, unknown> | null;
  error_bn?: string | null;
}

export interface SyncStatusDetail {
  active?: boolean;
  phase?: string;
  isFirstSync?: boolean;
  /** Share of the first sync done (0 to 1), measured from the work itself. */
  progress?: number;
}

export interface SyncStatusState {
  online: boolean;
  active: boolean;
  phase: string;
  isFirstSync: boolean;
  /** The engine's measured share of the first sync done, when it sent one. */
  progress: number | null;
  pending: number;
  last: LastSyncResult | null;
  /** The first-sync overlay was raised and not yet reset. */
  overlayVisible: boolean;
  /** The one automatic retry of this chip's lifetime was spent. */
  retried: boolean;
}

export type SyncStatusEvent =
  | { type: 'network'; online: boolean }
  | { type: 'status'; detail: SyncStatusDetail }
  | { type: 'result'; result: LastSyncResult | null }
  | { type: 'pending'; count: number }
  | { type: 'overlay-reset' }
  | { type: 'retried' };

export function initialSyncStatus(online: boolean): SyncStatusState {
  return {
    online,
    active: false,
    phase: 'idle',
    isFirstSync: false,
    progress: null,
    pending: 0,
    last: null,
    overlayVisible: false,
    retried: false,
  };
}

export function reduceSyncStatus(state: SyncStatusState, event: SyncStatusEvent): SyncStatusState {
  switch (event.type) {
    case 'network':
      return { ...state, online: event.online };
    case 'status': {
      const active = event.detail.active === true;
      const isFirstSync = event.detail.isFirstSync === true;
      const phase = typeof event.detail.phase === 'string' ? event.detail.phase : 'idle';
      const p = event.detail.progress;
      const progress = typeof p === 'number' && Number.isFinite(p) ? Math.min(1, Math.max(0, p)) : active ? state.progress : null;
      return { ...state, active, phase, isFirstSync, progress, overlayVisible: state.overlayVisible || (active && isFirstSync) };
    }
    case 'result':
      return { ...state, last: normaliseResult(event.result) };
    case 'pending':
      return { ...state, pending: Number.isFinite(event.count) && event.count > 0 ? Math.floor(event.count) : 0 };
    case 'overlay-reset':
      return { ...state, overlayVisible: false };
    case 'retried':
      return { ...state, retried: true };
  }
}

function normaliseResult(raw: unknown): LastSyncResult | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  return {
    ok: r.ok === true,
    reason: typeof r.reason === 'string' ? r.reason : undefined,
    at: typeof r.at === 'string' ? r.at : null,
    pushed: r.pushed && typeof r.pushed === 'object' ? (r.pushed as LastSyncResult['pushed']) : null,
    pulled: r.pulled && typeof r.pulled === 'object' ? (r.pulled as Record<string, unknown>) : null,
    error_bn: typeof r.error_bn === 'string' ? r.error_bn : null,
  };
}

/** The chip's state, decided in this order. */
export function chipState(s: SyncStatusState): ChipState {
  if (!s.online) return 'offline';
  if (s.active) return 'syncing';
  if (s.last && !s.last.ok && s.last.error_bn) return 'error';
  if (s.pending > 0) return 'pending';
  return 'synced';
}

/** How long ago, in words; the numbers stay in ASCII digits. */
export function ageText(at: string, now: number): string {
  const t = Date.parse(at);
  if (Number.isNaN(t)) return '';
  const minutes = Math.floor((now - t) / 60_000);
  if (minutes < 1) return 'এইমাত্র';
  if (minutes < 60) return `${minutes} মিনিট আগে`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours} ঘণ্টা আগে`;
  return `${Math.floor(hours / 24)} দিন আগে`;
}

export const CHIP_ICONS: Record<ChipState, string> = {
  offline: '☁',
  syncing: '↻',
  error: '!',
  pending: '⏳',
  synced: '✓',
};

export function chipLabel(s: SyncStatusState, now: number): string {
  switch (chipState(s)) {
    case 'offline':
      return 'অফলাইন — লোকালে চলছে';
    case 'syncing':
      return 'সিঙ্ক হচ্ছে…';
    case 'error':
      // With sales waiting the cashier sees they are kept, not lost.
      return s.pending > 0 ? `সিঙ্ক ব্যর্থ · ${s.pending}টি বিক্রয় অপেক্ষায়` : 'সিঙ্ক ব্যর্থ';
    case 'pending':
      return `${s.pending}টি বিক্রয় অপেক্ষায়`;
    case 'synced': {
      const age = s.last?.at ? ageText(s.last.at, now) : '';
      return age ? `সিঙ্ক সম্পন্ন · ${age}` : 'সিঙ্ক সম্পন্ন';
    }
  }
}

/** The one automatic retry: online, the last cycle failed, nothing running, not yet spent. */
export function shouldAutoRetry(s: SyncStatusState): boolean {
  return !s.retried && s.online && !s.active && s.last !== null && s.last.ok === false;
}

/** The overlay draws only while the latest status is an active first sync. */
export function overlayShown(s: SyncStatusState): boolean {
  return s.overlayVisible && s.active && s.isFirstSync;
}

const PHASE_TEXT: Record<SyncPhase, string> = {
  idle: 'প্রস্তুত হচ্ছে…',
  pull: 'সার্ভার থেকে ক্যাটালগ আনা হচ্ছে…',
  seed: 'পণ্য লোকাল ডাটাবেসে সেভ হচ্ছে…',
  meta: 'শাখা ও ক্যাটাগরি আপডেট হচ্ছে…',
  push: 'অপেক্ষমাণ বিক্রয় পাঠানো হচ্ছে…',
  done: 'সিঙ্ক সম্পন্ন',
};

export function phaseText(phase: string): string {
  return PHASE_TEXT[phase as SyncPhase] ?? PHASE_TEXT.pull;
}

const PHASE_ORDER: SyncPhase[] = ['idle', 'pull', 'seed', 'meta', 'push', 'done'];

/** A rough share of the first sync done, 0 to 1, for the overlay's bar. */
export function phaseProgress(phase: string): number {
  const i = PHASE_ORDER.indexOf(phase as SyncPhase);
  return (i < 0 ? 1 : i) / (PHASE_ORDER.length - 1);
}

/** The overlay's bar: the engine's measured progress, else the phase's rough share. */
export function overlayProgress(s: Pick<SyncStatusState, 'phase' | 'progress'>): number {
  return s.progress ?? phaseProgress(s.phase);
}

/** Sum of all pulled counts, or null when there are none to show. */
export function pulledTotal(result: LastSyncResult | null): number | null {
  if (!result?.pulled) return null;
  let sum = 0;
  for (const v of Object.values(result.pulled)) if (typeof v === 'number' && Number.isFinite(v)) sum += v;
  return sum;
}

// ---------------------------------------------------------------------------
// The live store: listens to the window, reads the desktop data service, and
// asks the scheduler for the one automatic retry.

export {
  EV_SYNC_REQUEST as EVENT_SYNC_REQUEST,
  EV_SYNC_RESULT as EVENT_SYNC_RESULT,
  EV_SYNC_STATUS as EVENT_SYNC_STATUS,
  requestSync,
} from './events';
export const PENDING_POLL_MS = 30_000;
export const OVERLAY_RESET_MS = 900;

/** The part of the desktop data service this display reads. */
export interface SyncStatusSource {
  getPendingSalesCount(): Promise<number>;
  getLastSyncResult(): Promise<LastSyncResult | null>;
}

export interface SyncStatusStore {
  getState(): SyncStatusState;
  subscribe(fn: () => void): () => void;
  /** Reads the pending count and the last result again (when the chip is shown). */
  refresh(): void;
  dispatch(event: SyncStatusEvent): void;
  stop(): void;
}

export function createSyncStatusStore(
  opts: {
    target?: Window;
    source?: () => SyncStatusSource | null;
    onRetry?: () => void;
  } = {},
): SyncStatusStore {
  const target = opts.target ?? window;
  const source = opts.source ?? defaultSource;
  const onRetry = opts.onRetry ?? (() => requestSync('manual'));
  let state = initialSyncStatus(target.navigator?.onLine !== false);
  const listeners = new Set<() => void>();
  let overlayTimer: ReturnType<typeof setTimeout> | null = null;

  const dispatch = (event: SyncStatusEvent) => {
    const next = reduceSyncStatus(state, event);
    if (next === state) return;
    state = next;
    if (event.type === 'status' && state.phase === 'done' && state.overlayVisible) {
      if (overlayTimer) clearTimeout(overlayTimer);
      overlayTimer = setTimeout(() => dispatch({ type: 'overlay-reset' }), OVERLAY_RESET_MS);
    }
    if (shouldAutoRetry(state)) {
      state = reduceSyncStatus(state, { type: 'retried' });
      onRetry();
    }
    for (const fn of listeners) fn();
  };

  const readPending = () => {
    const s = source();
    if (!s) return;
    s.getPendingSalesCount().then(
      (n) => dispatch({ type: 'pending', count: Number(n) }),
      () => undefined,
    );
  };
  const readLast = () => {
    const s = source();
    if (!s) return;
    s.getLastSyncResult().then(
      (r) => dispatch({ type: 'result', result: r }),
      () => undefined,
    );
  };

  const onOnline = () => dispatch({ type: 'network', online: true });
  const onOffline = () => dispatch({ type: 'network', online: false });
  target.addEventListener('online', onOnline);
  target.addEventListener('offline', onOffline);
  const offStatus = on(EV_SYNC_STATUS, (detail) => dispatch({ type: 'status', detail: (detail ?? {}) as SyncStatusDetail }), target);
  const offResult = on(
    EV_SYNC_RESULT,
    (detail) => {
      dispatch({ type: 'result', result: detail as unknown as LastSyncResult });
      readPending();
    },
    target,
  );
  const poll = setInterval(() => {
    if (typeof document === 'undefined' || document.visibilityState !== 'hidden') readPending();
  }, PENDING_POLL_MS);

  return {
    getState: () => state,
    subscribe(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    refresh() {
      readPending();
      readLast();
    },
    dispatch,
    stop() {
      target.removeEventListener('online', onOnline);
      target.removeEventListener('offline', onOffline);
      offStatus();
      offResult();
      clearInterval(poll);
      if (overlayTimer) clearTimeout(overlayTimer);
      listeners.clear();
    },
  };
}

function defaultSource(): SyncStatusSource | null {
  return getDesktopData();
}
