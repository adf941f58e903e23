// Where the counter's product list lives. A small shop's list is loaded into
// the page whole (fast filtering, loose barcode matching); inside the desktop
// program a shop with more than LARGE_CATALOGUE_PRODUCTS products keeps it in
// the local store, and the page holds only the rows it shows. The browser
// always holds the list itself.

import { isDesktopShell } from '../lib/shell-bridge';
import * as data from './data';

export type CounterMode = 'page' | 'store';

let decided: CounterMode | null = null;
let asking: Promise<CounterMode> | null = null;

/**
 * The line between a small and a large shop. The end-to-end checks lower it
 * through this web-storage key, so a demo shop runs the large shop's counter.
 */
export const KEY_STORE_ABOVE = 'nuvark_counter_store_above';
function storeAbove(): number {
  try {
    const v = globalThis.localStorage?.getItem(KEY_STORE_ABOVE);
    const n = v === null || v === undefined || v.trim() === '' ? NaN : Number(v);
    return Number.isSafeInteger(n) && n >= 0 ? n : data.LARGE_CATALOGUE_PRODUCTS;
  } catch {
    return data.LARGE_CATALOGUE_PRODUCTS;
  }
}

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
      (n) => (n > storeAbove() ? 'store' : 'page') as CounterMode,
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
