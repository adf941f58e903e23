import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  ageText,
  chipLabel,
  chipState,
  createSyncStatusStore,
  EVENT_SYNC_RESULT,
  EVENT_SYNC_STATUS,
  initialSyncStatus,
  overlayProgress,
  overlayShown,
  phaseText,
  pulledTotal,
  reduceSyncStatus,
  type LastSyncResult,
  type SyncStatusEvent,
  type SyncStatusState,
} from './sync-status';

const NOW = Date.parse('2025-03-01T12:00:00Z');
const failed: LastSyncResult = { ok: false, at: '2025-03-01T11:50:00Z', error_bn: 'সিঙ্ক ব্যর্থ — আবার চেষ্টা করুন।' };
const okResult: LastSyncResult = {
  ok: true,
  at: '2025-03-01T11:55:00Z',
  pushed: { accepted: 2, rejected: 0 },
  pulled: { products: 3, customers: 1 },
};

function run(events: SyncStatusEvent[], online = true): SyncStatusState {
  return events.reduce(reduceSyncStatus, initialSyncStatus(online));
}

describe('chip state from sync events', () => {
  it.each<[string, SyncStatusEvent[], string, string]>([
    ['nothing known yet', [], 'synced', 'সিঙ্ক সম্পন্ন'],
    [
      'offline beats everything',
      [
        { type: 'result', result: failed },
        { type: 'pending', count: 4 },
        { type: 'status', detail: { active: true, phase: 'pull' } },
        { type: 'network', online: false },
      ],
      'offline',
      'অফলাইন — লোকালে চলছে',
    ],
    [
      'a cycle running',
      [
        { type: 'result', result: failed },
        { type: 'status', detail: { active: true, phase: 'push' } },
      ],
      'syncing',
      'সিঙ্ক হচ্ছে…',
    ],
    [
      'failed result with sales waiting',
      [
        { type: 'pending', count: 2 },
        { type: 'result', result: failed },
      ],
      'error',
      'সিঙ্ক ব্যর্থ · 2টি বিক্রয় অপেক্ষায়',
    ],
    ['failed result, nothing waiting', [{ type: 'result', result: failed }], 'error', 'সিঙ্ক ব্যর্থ'],
    [
      'failed without a message is not an error',
      [
        { type: 'result', result: { ok: false } },
        { type: 'pending', count: 2 },
      ],
      'pending',
      '2টি বিক্রয় অপেক্ষায়',
    ],
    [
      'pending sales',
      [
        { type: 'result', result: okResult },
        { type: 'pending', count: 3 },
      ],
      'pending',
      '3টি বিক্রয় অপেক্ষায়',
    ],
    ['synced with an age', [{ type: 'result', result: okResult }], 'synced', 'সিঙ্ক সম্পন্ন · 5 মিনিট আগে'],
    [
      'synced, then syncing, then done',
      [
        { type: 'result', result: okResult },
        { type: 'status', detail: { active: true, phase: 'pull' } },
        { type: 'status', detail: { active: false, phase: 'done' } },
      ],
      'synced',
      'সিঙ্ক সম্পন্ন · 5 মিনিট আগে',
    ],
    [
      'back online after a failure',
      [
        { type: 'network', online: false },
        { type: 'result', result: failed },
        { type: 'network', online: true },
      ],
      'error',
      'সিঙ্ক ব্যর্থ',
    ],
  ])('%s', (_name, events, state, label) => {
    const s = run(events);
    expect(chipState(s)).toBe(state);
    expect(chipLabel(s, NOW)).toBe(label);
  });

  it.each([
    ['2025-03-01T11:59:30Z', 'এইমাত্র'],
    ['2025-03-01T12:05:00Z', 'এইমাত্র'],
    ['2025-03-01T11:01:00Z', '59 মিনিট আগে'],
    ['2025-03-01T11:00:00Z', '1 ঘণ্টা আগে'],
    ['2025-02-28T12:00:01Z', '23 ঘণ্টা আগে'],
    ['2025-02-27T11:00:00Z', '2 দিন আগে'],
  ])('age of %s is %s', (at, text) => {
    expect(ageText(at, NOW)).toBe(text);
  });

  it('sums the pulled counts for the panel', () => {
    expect(pulledTotal(okResult)).toBe(4);
    expect(pulledTotal({ ok: true })).toBeNull();
    expect(pulledTotal(null)).toBeNull();
  });
});

describe('first-sync overlay', () => {
  it('shows only for an active first sync', () => {
    expect(overlayShown(run([{ type: 'status', detail: { active: true, phase: 'pull', isFirstSync: false } }]))).toBe(false);
    const s = run([{ type: 'status', detail: { active: true, phase: 'seed', isFirstSync: true } }]);
    expect(overlayShown(s)).toBe(true);
    // A later ordinary cycle does not keep it up.
    expect(overlayShown(reduceSyncStatus(s, { type: 'status', detail: { active: true, phase: 'pull', isFirstSync: false } }))).toBe(false);
  });

  it('the bar follows the measured progress the engine sends, else the phase', () => {
    const first = (phase: string, progress?: number): SyncStatusEvent => ({
      type: 'status',
      detail: { active: true, phase, isFirstSync: true, progress },
    });
    expect(overlayProgress(run([first('pull')]))).toBe(0.2);
    const s = run([first('pull', 0.1), first('pull', 0.3)]);
    expect(overlayProgress(s)).toBe(0.3);
    // A status without a figure keeps the last one while the sync runs.
    expect(overlayProgress(reduceSyncStatus(s, { type: 'status', detail: { active: true, phase: 'seed', isFirstSync: true } }))).toBe(0.3);
    expect(overlayProgress(reduceSyncStatus(s, first('seed', 7)))).toBe(1);
    expect(reduceSyncStatus(s, { type: 'status', detail: { active: false, phase: 'done', isFirstSync: true } }).progress).toBeNull();
  });

  it.each([
    ['idle', 'প্রস্তুত হচ্ছে…'],
    ['meta', 'শাখা ও ক্যাটাগরি আপডেট হচ্ছে…'],
    ['done', 'সিঙ্ক সম্পন্ন'],
    ['something-new', 'সার্ভার থেকে ক্যাটালগ আনা হচ্ছে…'],
  ])('phase %s reads %s', (phase, text) => {
    expect(phaseText(phase)).toBe(text);
  });
});

describe('the live store', () => {
  let win: Window;
  let pending: number;
  let last: LastSyncResult | null;
  let retries: number;

  beforeEach(() => {
    vi.useFakeTimers();
    win = Object.assign(new EventTarget(), { navigator: { onLine: true } }) as unknown as Window;
    pending = 0;
    last = null;
    retries = 0;
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const make = () =>
    createSyncStatusStore({
      target: win,
      source: () => ({ getPendingSalesCount: async () => pending, getLastSyncResult: async () => last }),
      onRetry: () => {
        retries++;
      },
    });
  const emit = (name: string, detail?: unknown) => win.dispatchEvent(new CustomEvent(name, { detail }));

  it('reads the pending count when shown, after results and every 30 seconds', async () => {
    const store = make();
    pending = 2;
    store.refresh();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().pending).toBe(2);
    pending = 5;
    await vi.advanceTimersByTimeAsync(29_000);
    expect(store.getState().pending).toBe(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(store.getState().pending).toBe(5);
    pending = 0;
    emit(EVENT_SYNC_RESULT, okResult);
    await vi.advanceTimersByTimeAsync(0);
    expect(chipState(store.getState())).toBe('synced');
    store.stop();
  });

  it('follows the network flag and the status events', () => {
    const store = make();
    emit(EVENT_SYNC_STATUS, { active: true, phase: 'pull', isFirstSync: false });
    expect(chipState(store.getState())).toBe('syncing');
    win.dispatchEvent(new Event('offline'));
    expect(chipState(store.getState())).toBe('offline');
    win.dispatchEvent(new Event('online'));
    emit(EVENT_SYNC_STATUS, { active: false, phase: 'done' });
    expect(chipState(store.getState())).toBe('synced');
    store.stop();
  });

  it('retries a failed sync once, and only when online and idle', async () => {
    const store = make();
    win.dispatchEvent(new Event('offline'));
    emit(EVENT_SYNC_RESULT, failed);
    expect(retries).toBe(0);
    emit(EVENT_SYNC_STATUS, { active: true, phase: 'pull' });
    win.dispatchEvent(new Event('online'));
    expect(retries).toBe(0);
    emit(EVENT_SYNC_STATUS, { active: false, phase: 'idle' });
    expect(retries).toBe(1);
    emit(EVENT_SYNC_RESULT, failed);
    last = failed;
    store.refresh();
    await vi.advanceTimersByTimeAsync(0);
    expect(retries).toBe(1);
    store.stop();
  });

  it('drops the overlay 900 ms after a first sync is done', async () => {
    const store = make();
    emit(EVENT_SYNC_STATUS, { active: true, phase: 'pull', isFirstSync: true });
    expect(overlayShown(store.getState())).toBe(true);
    emit(EVENT_SYNC_STATUS, { active: false, phase: 'done', isFirstSync: true });
    expect(overlayShown(store.getState())).toBe(false);
    expect(store.getState().overlayVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(900);
    expect(store.getState().overlayVisible).toBe(false);
    store.stop();
  });
});
