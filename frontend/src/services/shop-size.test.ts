import { afterEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({ stock: 0, count: 0 }));

vi.mock('../lib/shell-bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../lib/shell-bridge')>()),
  isDesktopShell: () => true,
}));
vi.mock('./desktop-data/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./desktop-data/native')>()),
  getProductCount: async () => calls.count,
  getSyncMeta: async (key: string) => (key === 'last_pull_at' ? '2026-01-01T00:00:00Z' : null),
}));
vi.mock('./pos-data', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./pos-data')>()),
  fetchPosBranches: async () => [{ id: 3, is_default: true }],
  fetchPosInventoryStock: async () => {
    calls.stock += 1;
    return [];
  },
}));

const { KEY_LARGE_SHOP_ABOVE, isLargeShop, largeShopAbove } = await import('./shop-size');
const { LARGE_CATALOGUE_PRODUCTS } = await import('./desktop-data/native');
const { warmInventoryStock } = await import('./warm-up');
const { decideCounterMode, resetCounterModeForTests } = await import('../sell/counter-mode');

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
