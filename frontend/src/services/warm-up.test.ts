import { beforeEach, describe, expect, it, vi } from 'vitest';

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
const { largeShopAbove } = await import('./shop-size');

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
