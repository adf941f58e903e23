import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({ stock: 0, count: 0, desktop: true, pulledAt: null as string | null }));

vi.mock('../lib/shell-bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../lib/shell-bridge')>()),
  isDesktopShell: () => calls.desktop,
}));
vi.mock('./desktop-data/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./desktop-data/native')>()),
  getProductCount: async () => calls.count,
  getSyncMeta: async (key: string) => (key === 'last_pull_at' ? calls.pulledAt : null),
}));
vi.mock('./pos-data', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./pos-data')>()),
  fetchPosBranches: async () => [{ id: 3, is_default: true }],
  fetchPosInventoryStock: async () => {
    calls.stock += 1;
    return [];
  },
}));

const { warmInventoryStock } = await import('./warm-up');
const { KEY_LARGE_SHOP_ABOVE, isLargeShop, largeShopAbove } = await import('./shop-size');
const { LARGE_CATALOGUE_PRODUCTS } = await import('./desktop-data/native');
const { decideCounterMode, resetCounterModeForTests } = await import('../sell/counter-mode');

describe('the stock list read ahead after sign-in and each sync', () => {
  beforeEach(() => {
    calls.stock = 0;
  });

  const pulled = '2026-01-01T00:00:00Z';
  it.each([
    { shop: 'a small shop on the desktop', desktop: true, count: 400, pulledAt: pulled, reads: 1 },
    { shop: 'a shop at the limit', desktop: true, count: largeShopAbove(), pulledAt: pulled, reads: 1 },
    { shop: 'a 100,000-product shop on the desktop', desktop: true, count: 100_000, pulledAt: pulled, reads: 0 },
    // A new machine right after the sign-in: the first pull is still storing its chunks.
    { shop: 'a first sync under way, nothing stored yet', desktop: true, count: 0, pulledAt: null, reads: 0 },
    { shop: 'a first sync under way, one chunk stored', desktop: true, count: 2_000, pulledAt: null, reads: 0 },
    { shop: 'the browser (no local catalogue)', desktop: false, count: 100_000, pulledAt: null, reads: 1 },
  ])('$shop: read $reads time(s)', async ({ desktop, count, pulledAt, reads }) => {
    calls.desktop = desktop;
    calls.count = count;
    calls.pulledAt = pulledAt;
    await warmInventoryStock();
    expect(calls.stock).toBe(reads);
  });
});

function storageWith(value: string | null | Error) {
  vi.stubGlobal('localStorage', {
    getItem: (key: string) => {
      if (value instanceof Error) throw value;
      return key === KEY_LARGE_SHOP_ABOVE ? value : null;
    },
  });
}

describe('the line between a small and a large shop', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each([
    { key: null, line: LARGE_CATALOGUE_PRODUCTS },
    { key: '10', line: 10 },
    { key: ' 10 ', line: 10 },
    { key: '0', line: 0 },
    // Anything that is not a whole number of 0 or more leaves the default.
    { key: '', line: LARGE_CATALOGUE_PRODUCTS },
    { key: 'ten', line: LARGE_CATALOGUE_PRODUCTS },
    { key: '-1', line: LARGE_CATALOGUE_PRODUCTS },
    { key: '2.5', line: LARGE_CATALOGUE_PRODUCTS },
    { key: '1e400', line: LARGE_CATALOGUE_PRODUCTS },
    { key: new Error('storage refused'), line: LARGE_CATALOGUE_PRODUCTS },
  ])('the key $key puts it at $line', ({ key, line }) => {
    storageWith(key);
    expect(largeShopAbove()).toBe(line);
    expect(isLargeShop(line)).toBe(false);
    expect(isLargeShop(line + 1)).toBe(true);
  });

  it('is the same line for the counter and the warm-up', async () => {
    storageWith('10');
    calls.desktop = true;
    calls.pulledAt = '2026-01-01T00:00:00Z';
    for (const [count, large] of [
      [10, false],
      [11, true],
    ] as const) {
      calls.count = count;
      calls.stock = 0;
      resetCounterModeForTests();
      expect(await decideCounterMode()).toBe(large ? 'store' : 'page');
      await warmInventoryStock();
      // A large shop's stock list is not read ahead.
      expect(calls.stock).toBe(large ? 0 : 1);
    }
  });
});
