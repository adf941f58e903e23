// "/" and unknown addresses: wait for the stored session, then open the
// sign-in screen or the start page, replacing the history entry.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { bootStartPage } from '../boot';
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import { fetchDashboardFigures } from '../services/dashboard-figures';
import { getSession, markSetupComplete, restoreUser, waitForSessionReady } from '../services/session';
import { entryTarget, normaliseStartPage, type StartPage } from './modules';

export const SESSION_WAIT_MS = 5_000;
// The warm-up goes on in the background; the start page never waits longer.
export const WARMUP_WAIT_MS = 4_000;
export const STARTUP_PAGE_KEY = 'nuvark-pos-startup-page';

declare global {
  interface Window {
    __nuvarkAppSettings?: { getStartupPage(): Promise<string>; setStartupPage?(page: string): Promise<string> };
  }
}

function keep(page: StartPage): StartPage {
  try {
    localStorage.setItem(STARTUP_PAGE_KEY, page);
  } catch {
    // storage unavailable: the desktop setting still decides
  }
  return page;
}

/**
 * The start page: the desktop setting (as the boot step read it, else read
 * now), then the settings object of the window, then the copy in local storage.
 */
export async function readStartPage(): Promise<StartPage> {
  const booted = bootStartPage();
  if (booted) return keep(normaliseStartPage(booted));
  const api = typeof window !== 'undefined' ? window.__nuvarkAppSettings : undefined;
  if (api && typeof api.getStartupPage === 'function') {
    try {
      return keep(normaliseStartPage(await api.getStartupPage()));
    } catch {
      // fall back to the desktop command, then the copy in local storage
    }
  }
  if (isDesktopShell()) {
    try {
      return keep(normaliseStartPage(await invoke<string>('desktop_get_startup_page')));
    } catch {
      // fall back to the copy in local storage
    }
  }
  try {
    return normaliseStartPage(localStorage.getItem(STARTUP_PAGE_KEY));
  } catch {
    return 'dashboard';
  }
}

let enteredFor: string | null = null;

async function warmUp(onMessage: (t: string) => void): Promise<void> {
  const user = getSession().user;
  const key = user ? String(user.id) : '';
  if (!isDesktopShell() || enteredFor === key) return;
  enteredFor = key;
  const engine = await import('../services/sync-engine');
  const run = engine.enterApplication(onMessage, { 0: [() => fetchDashboardFigures()] }).catch((err) => console.error('warm-up failed:', err));
  await Promise.race([run, new Promise((r) => setTimeout(r, WARMUP_WAIT_MS))]);
}

export function EntryRedirect() {
  const navigate = useNavigate();
  const [message, setMessage] = useState('প্রস্তুত হচ্ছে…');
  useEffect(() => {
    let live = true;
    (async () => {
      await waitForSessionReady(SESSION_WAIT_MS);
      const session = getSession();
      const page = await readStartPage();
      const target = entryTarget(session, page);
      if (target !== '/login') {
        restoreUser();
        markSetupComplete();
        await warmUp((t) => live && setMessage(t));
      }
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
