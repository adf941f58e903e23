import { invoke, isDesktopShell } from './lib/shell-bridge';

const DB_INIT_LIMIT_MS = 12_000;

// One-time store work after each page load; the page never waits longer than
// the limit for it.
export async function boot(): Promise<void> {
  if (!isDesktopShell()) return;
  const limit = new Promise<void>((resolve) => setTimeout(resolve, DB_INIT_LIMIT_MS));
  await Promise.race([
    invoke('db_init').catch((err) => console.error('db_init failed:', err)),
    limit,
  ]);
}
