// Where the counter's product list lives. A small shop's list is loaded into
// the page whole (fast filtering, loose barcode matching); inside the desktop
// program a large shop (services/shop-size decides) keeps it in the local
// store, and the page holds only the rows it shows. The browser always holds
// the list itself.

import { isDesktopShell } from '../lib/shell-bridge';
import { isLargeShop } from '../services/shop-size';
import * as data from './data';

export type CounterMode = 'page' | 'store';

let decided: CounterMode | null = null;
let asking: Promise<CounterMode> | null = null;

/** Whether the mode depends on the store's size (inside the desktop program). */
export function modeFollowsStore(): boolean {
  return isDesktopShell();
}

/** The mode known now: always 'page' in the browser; the last answer in the program. */
export function counterModeNow(): CounterMode | null {
  return modeFollowsStore() ? decided : 'page';
}

/** Counts the store's products (one question at a time) and answers the mode. */
export function decideCounterMode(): Promise<CounterMode> {
  if (!modeFollowsStore()) return Promise.resolve('page');
  asking ??= data
    .fetchStoreProductCount()
    .then(
      (n) => (isLargeShop(n) ? 'store' : 'page') as CounterMode,
      // An unreadable count keeps the mode as it was (the list in the page at first).
      () => decided ?? ('page' as CounterMode),
    )
    .then((m) => {
      decided = m;
      return m;
    })
    .finally(() => {
      asking = null;
    });
  return asking;
}

/** Forgets the answer; for tests. */
export function resetCounterModeForTests(): void {
  decided = null;
  asking = null;
}
