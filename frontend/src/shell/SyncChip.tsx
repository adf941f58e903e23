// The header's sync status chip with its details panel, and the overlay that
// covers the first sync of an empty store.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { formatCount, formatDateTime } from '../lib/format';
import { friendlyErrorText } from '../lib/friendly-error';
import {
  CHIP_ICONS,
  chipLabel,
  chipState,
  createSyncStatusStore,
  overlayShown,
  overlayProgress,
  phaseText,
  pulledTotal,
  requestSync,
  type SyncStatusStore,
} from '../services/sync-status';
import { useDismiss } from '../ui';

let shared: SyncStatusStore | null = null;
let users = 0;

// One store for the chip and the overlay, living while either is mounted.
function useSyncStatusStore(): SyncStatusStore {
  const [store] = useState(() => {
    if (!shared) shared = createSyncStatusStore();
    return shared;
  });
  useEffect(() => {
    users++;
    return () => {
      users--;
      if (users === 0 && shared) {
        shared.stop();
        shared = null;
      }
    };
  }, []);
  return store;
}

function useNow(periodMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), periodMs);
    return () => clearInterval(t);
  }, [periodMs]);
  return now;
}

export function SyncChip() {
  const store = useSyncStatusStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);
  const now = useNow(30_000);
  const [open, setOpen] = useState(false);
  const chipRef = useRef<HTMLButtonElement>(null);
  const panelRef = useRef<HTMLDivElement>(null);
  useDismiss(open, [chipRef, panelRef], () => setOpen(false));

  useEffect(() => {
    store.refresh();
  }, [store]);

  const kind = chipState(state);
  const last = state.last;
  const pulled = pulledTotal(last);
  const busy = state.active;

  return (
    <div className="nv-sync">
      <button
        ref={chipRef}
        type="button"
        className={`nv-sync-chip nv-sync-${kind}`}
        onClick={() => setOpen((o) => !o)}
        aria-expanded={open}
        data-sync-state={kind}
      >
        <span className={`nv-sync-icon${kind === 'syncing' ? ' nv-spin' : ''}`} aria-hidden="true">
          {CHIP_ICONS[kind]}
        </span>
        <span className="nv-sync-label">{chipLabel(state, now)}</span>
      </button>
      {open && (
        <div ref={panelRef} className="nv-popover nv-sync-panel" role="dialog" aria-label="সিঙ্ক বিস্তারিত">
          <div className="nv-popover-title">সিঙ্ক স্ট্যাটাস</div>
          <dl className="nv-sync-rows">
            <dt>নেটওয়ার্ক</dt>
            <dd>{state.online ? 'অনলাইন' : 'অফলাইন'}</dd>
            <dt>শেষ সিঙ্ক</dt>
            <dd>{last?.at ? formatDateTime(last.at) : 'এখনও নয়'}</dd>
            <dt>পাঠানো বিক্রয়</dt>
            <dd>
              {last?.pushed ? `${formatCount(last.pushed.accepted ?? 0)} গৃহীত · ${formatCount(last.pushed.rejected ?? 0)} বাতিল` : '—'}
            </dd>
            <dt>আনা রেকর্ড</dt>
            <dd>{pulled === null ? '—' : `${formatCount(pulled)}টি`}</dd>
            <dt>অপেক্ষমাণ বিক্রয়</dt>
            <dd>{formatCount(state.pending)}টি</dd>
          </dl>
          {last && !last.ok && last.error_bn && <div className="nv-sync-error">{friendlyErrorText(last.error_bn, 'sync')}</div>}
          <button
            type="button"
            className="nv-btn nv-btn-primary nv-sync-retry"
            disabled={!state.online || busy}
            onClick={() => {
              requestSync('manual');
              setOpen(false);
            }}
          >
            {busy ? 'সিঙ্ক হচ্ছে…' : 'আবার সিঙ্ক করুন'}
          </button>
        </div>
      )}
    </div>
  );
}

export function FirstSyncOverlay() {
  const store = useSyncStatusStore();
  const state = useSyncExternalStore(store.subscribe, store.getState);
  if (!overlayShown(state)) return null;
  const pct = Math.round(overlayProgress(state) * 100);
  return (
    <div className="nv-first-sync" role="alertdialog" aria-label="প্রথম সিঙ্ক" aria-busy="true">
      <div className="nv-first-sync-card">
        <img src="/favicon.svg" alt="" width={56} height={56} />
        <h2>প্রথম সিঙ্ক</h2>
        <p>{phaseText(state.phase)}</p>
        <div className="nv-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={pct}>
          <div className="nv-progress-bar" style={{ width: `${Math.max(8, pct)}%` }} />
        </div>
        <small>প্রথমবার দোকানের সব তথ্য এই কম্পিউটারে আনা হচ্ছে — একটু অপেক্ষা করুন।</small>
      </div>
    </div>
  );
}
