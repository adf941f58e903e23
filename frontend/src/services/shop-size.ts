// When a shop counts as large. Inside the desktop program a large shop's
// counter reads its products from the local store a page at a time, and
// nothing reads its whole catalogue ahead (the warm-up after sign-in and
// after each sync); a small shop's list is held in the page whole.

import { LARGE_CATALOGUE_PRODUCTS } from './desktop-data/native';

/**
 * Moves the line between a small and a large shop. The end-to-end checks
 * lower it through this web-storage key, so a demo shop runs as a large one.
 */
export const KEY_LARGE_SHOP_ABOVE = 'nuvark_counter_store_above';

/** The most products a small shop has: the key's whole number, else the default. */
export function largeShopAbove(): number {
  try {
    const v = globalThis.localStorage?.getItem(KEY_LARGE_SHOP_ABOVE);
    const n = v === null || v === undefined || v.trim() === '' ? NaN : Number(v);
    return Number.isSafeInteger(n) && n >= 0 ? n : LARGE_CATALOGUE_PRODUCTS;
  } catch {
    return LARGE_CATALOGUE_PRODUCTS;
  }
}

/** Whether a store holding `products` products is a large shop's. */
export function isLargeShop(products: number): boolean {
  return products > largeShopAbove();
}
