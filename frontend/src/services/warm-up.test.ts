import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls = vi.hoisted(() => ({ stock: 0, count: 0, desktop: true }));

vi.mock('../lib/shell-bridge', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../lib/shell-bridge')>()),
  isDesktopShell: () => calls.desktop,
}));
vi.mock('./desktop-data/native', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./desktop-data/native')>()),
  getProductCount: async () => calls.count,
}));
vi.mock('./pos-data', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./pos-data')>()),
  fetchPosBranches: async () => [{ id: 3, is_default: true }],
  fetchPosInventoryStock: async () => {
    calls.stock += 1;
    return [];
  },
}));

const { warmInventoryStock, STOCK_WARM_UP_MAX_PRODUCTS } = await import('./warm-up');

describe('the stock list read ahead after sign-in and each sync', () => {
  beforeEach(() => {
    calls.stock = 0;
  });

  it.each([
    { shop: 'a small shop on the desktop', desktop: true, count: 400, reads: 1 },
    { shop: 'a shop at the limit', desktop: true, count: STOCK_WARM_UP_MAX_PRODUCTS, reads: 1 },
    { shop: 'a 100,000-product shop on the desktop', desktop: true, count: 100_000, reads: 0 },
    { shop: 'the browser (no local catalogue)', desktop: false, count: 100_000, reads: 1 },
  ])('$shop: read $reads time(s)', async ({ desktop, count, reads }) => {
    calls.desktop = desktop;
    calls.count = count;
    await warmInventoryStock();
    expect(calls.stock).toBe(reads);
  });
});
