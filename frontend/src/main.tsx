import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './fonts';
import './styles.css';
import { App } from './App';
import { boot } from './boot';
import { isDesktopShell } from './lib/shell-bridge';
import { on } from './services/events';
import { getSession } from './services/session';

const BOOT_WAIT_MS = 1_200;

// Inside the desktop program the first screen waits for the boot step (or
// 1.2 s), unless the stored session is already known.
function bootReady(): Promise<void> {
  const started = boot().catch((err) => console.error('desktop boot failed', err));
  if (!isDesktopShell()) return started;
  if (getSession().ready && getSession().user) return Promise.resolve();
  return Promise.race([
    started,
    new Promise<void>((resolve) => {
      const off = on('nuvark-desktop-boot-ready', () => {
        off();
        resolve();
      });
    }),
    new Promise<void>((resolve) => setTimeout(resolve, BOOT_WAIT_MS)),
  ]);
}

void bootReady().finally(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
});
