// "/" and unknown addresses: wait for the stored session, then open the
// sign-in screen or the start page, replacing the history entry.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { isDesktopShell } from '../lib/shell-bridge';
import { fetchDashboardFigures } from '../services/dashboard-figures';
import { getSession, markSetupComplete, restoreUser, waitForSessionReady } from '../services/session';
import { getSyncMeta } from '../services/desktop-data/native';
import { STARTUP_PAGE_KEY, readStartPage } from '../services/desktop-objects';
import { entryTarget } from './modules';
import { SCREEN_LOADERS } from './screens';

export const SESSION_WAIT_MS = 5_000;
// The warm-up goes on in the background; the start page never waits longer.
export const WARMUP_WAIT_MS = 4_000;
/** After a restart, how long the warm-up waits behind the start page. */
export const RESTART_WARMUP_DELAY_MS = 1_500;
export { STARTUP_PAGE_KEY, readStartPage };

let enteredFor: string | null = null;

async function warmUp(onMessage: (t: string) => void, pulledAt: Promise<string | null>): Promise<void> {
  const user = getSession().user;
  const key = user ? String(user.id) : '';
  if (!isDesktopShell() || enteredFor === key) return;
  enteredFor = key;
  const pulled = await pulledAt;
  const start = async (message: (t: string) => void) => {
    const { enterApplication } = await import('../services/warm-up');
    return enterApplication(message, { 0: [() => fetchDashboardFigures()] }).catch((err) => console.error('warm-up failed:', err));
  };
  if (pulled) {
    // A machine that has pulled before opens its start page at once (its
    // screens read the local store); the warm-up and the boot cycle follow
    // when that screen is up, so they do not share the page's thread with it.
    setTimeout(() => void start(() => undefined), RESTART_WARMUP_DELAY_MS);
    return;
  }
  // Right after a first sign-in the start page waits for the warm-up, so it opens filled.
  const run = start(onMessage);
  await Promise.race([run, new Promise((r) => setTimeout(r, WARMUP_WAIT_MS))]);
}

// The counter's code, and whether its list lives in the page or the store,
// are read while the entry page waits for the stored session: the sell
// screen is the one a shop opens first, and its code is fetched and compiled
// in the gaps while the bridge answers (read after the start page was drawn
// instead, both the start page and the counter came about 40 ms later). A
// large shop's opening rows and category counts follow, so the counter opens
// with its tiles.
function readCounterAhead() {
  void SCREEN_LOADERS.sell?.().catch(() => undefined);
  void import('../sell/counter-mode')
    .then((m) => m.decideCounterMode())
    .then(async (mode) => {
      if (mode === 'store') (await import('../sell/useStoreCatalog')).readOpeningViewAhead();
    })
    .catch(() => undefined);
}

type Entry = { target: string; pulledAt: Promise<string | null> };

// Where "/" leads: asks the start page and whether this machine has pulled
// before alongside the stored session (not after it), and readies the start
// page's code and the user when the target is not the sign-in screen.
async function decideEntry(): Promise<Entry> {
  const pulledAt = isDesktopShell() ? getSyncMeta('last_pull_at').catch(() => null) : Promise.resolve(null);
  const startPage = readStartPage();
  if (isDesktopShell()) readCounterAhead();
  await waitForSessionReady(SESSION_WAIT_MS);
  const session = getSession();
  const page = await startPage;
  const target = entryTarget(session, page);
  if (target !== '/login') {
    // The start page's own code is fetched while the rest is decided.
    void SCREEN_LOADERS[page]?.().catch(() => undefined);
    restoreUser();
    markSetupComplete();
  }
  return { target, pulledAt };
}

/** How long the first render waits for the start page to be decided before drawing the entry page. */
export const EARLY_ENTRY_MS = 3_000;

// A decision begun before the first render that did not open the start page
// itself; the entry page takes it instead of asking again.
let pendingEntry: Promise<Entry> | null = null;

/**
 * At program start, before the first render: a machine that has pulled
 * before and keeps a signed-in session goes straight to its start page, so
 * the first screen React draws is that page (the entry page's own frame, and
 * the route change after it, cost a slow machine about 40 ms of its first
 * screen and 90 of its usable counter, medians of four starts). Answers whether
 * it went; otherwise the entry page, drawn next, finishes the same decision
 * (the sign-in screen, or the warm-up a first start waits for).
 */
export async function openStartPageEarly(go: (target: string) => Promise<void> | void, limitMs = EARLY_ENTRY_MS): Promise<boolean> {
  if (!isDesktopShell()) return false;
  const decided = decideEntry();
  pendingEntry = decided;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), limitMs)));
  try {
    const entry = await Promise.race([decided, late]);
    if (!entry || entry.target === '/login') return false;
    if (!(await Promise.race([entry.pulledAt, late]))) return false;
    pendingEntry = null;
    await warmUp(() => undefined, entry.pulledAt);
    await go(entry.target);
    return true;
  } finally {
    clearTimeout(timer);
  }
}

export function EntryRedirect() {
  const navigate = useNavigate();
  const [message, setMessage] = useState('প্রস্তুত হচ্ছে…');
  useEffect(() => {
    let live = true;
    const decided = pendingEntry ?? decideEntry();
    pendingEntry = null;
    (async () => {
      const { target, pulledAt } = await decided;
      if (target !== '/login') await warmUp((t) => live && setMessage(t), pulledAt);
      if (live) navigate(target, { replace: true });
    })();
    return () => {
      live = false;
    };
  }, [navigate]);
  return (
    <div className="nv-entry" role="status" aria-live="polite">
      <img src="/favicon.svg" alt="" width={64} height={64} />
      <div className="nv-entry-name">Nuvark POS</div>
      <div className="nv-entry-msg">{message}</div>
      <span className="nv-spinner" aria-hidden="true" />
    </div>
  );
}
