// The boot step: run once when the script has loaded, before the first
// screen. Creates the desktop data service, restores the saved session,
// installs the sync scheduler and the account watcher, and reads the start
// page; never holds the page for more than two seconds.
import { isDesktopShell } from './lib/shell-bridge';
import { applyTheme } from './lib/theme';
import { initDesktopData } from './services/desktop-data';
import { installDesktopObjects, readStartPage } from './services/desktop-objects';
import { emit, type AppEventName } from './services/events';
import { initSessionVault } from './services/session';
import { installSyncScheduler, watchAccountBinding } from './services/sync-engine';

export const BOOT_READY_EVENT = 'nuvark-desktop-boot-ready' satisfies AppEventName;
export const BOOT_LIMIT_MS = 2_000;

export type StartPage = 'sell' | 'dashboard';

let startPage: StartPage | null = null;
let bootRun: Promise<void> | null = null;
let ready = false;

/** The start page read at boot (null until read, or outside the desktop shell). */
export function bootStartPage(): StartPage | null {
  return startPage;
}

export function isBootReady(): boolean {
  return ready;
}

async function steps(): Promise<void> {
  initDesktopData();
  installDesktopObjects();
  await initSessionVault();
  installSyncScheduler();
  // The refresh after each cycle reads screen data: loaded apart from the first screen.
  void import('./services/warm-up').then((m) => m.installPostCycleRefresh());
  watchAccountBinding();
  startPage = await readStartPage();
}

/** Runs the boot step once; later calls answer the same promise. */
export function boot(): Promise<void> {
  if (bootRun) return bootRun;
  bootRun = (async () => {
    applyTheme();
    if (!isDesktopShell()) {
      ready = true;
      return;
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<void>((resolve) => {
      timer = setTimeout(resolve, BOOT_LIMIT_MS);
    });
    const work = steps().catch((err) => console.error('desktop boot failed', err));
    await Promise.race([work, limit]);
    clearTimeout(timer);
    ready = true;
    emit(BOOT_READY_EVENT);
  })();
  return bootRun;
}

/** Forgets the boot run; for tests that boot several pages in one process. */
export function resetBootForTests(): void {
  bootRun = null;
  ready = false;
  startPage = null;
}
