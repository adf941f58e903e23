import { describe, expect, it } from 'vitest';
import { applyProductDelta, applySoldQuantities, filterCatalog, prepareCatalog, readCatalogDelta, type CatalogDelta } from './catalog';
import type { PosProduct } from './types';

const p = (id: number, name: string, extra: Partial<PosProduct> = {}): PosProduct => ({ id, name, price: 10, stock: 5, ...extra });
const list = [p(1, 'আলু'), p(2, 'চাল'), p(3, 'ডাল')];
const ids = (l: PosProduct[] | 'reload') => (l === 'reload' ? l : l.map((x) => [x.id, x.name, x.stock]));
const delta = (changed: Record<string, unknown>[], removedIds: number[] = [], full = false): CatalogDelta => ({
  reason: 'pull',
  products: { changed, removedIds, full },
});

describe('catalogue changes merged into the held list', () => {
  it.each([
    {
      name: 'a changed product replaces its record in place',
      d: delta([{ id: 2, name: 'চাল', price: 10, stock: 1 }]),
      want: [
        [1, 'আলু', 5],
        [2, 'চাল', 1],
        [3, 'ডাল', 5],
      ],
    },
    {
      name: 'a new product goes in by name',
      d: delta([{ id: 9, name: 'ঘি', price: 10, stock: 7 }]),
      want: [
        [1, 'আলু', 5],
        [9, 'ঘি', 7],
        [2, 'চাল', 5],
        [3, 'ডাল', 5],
      ],
    },
    { name: 'removed ids drop out', d: delta([], [1, 3, 77]), want: [[2, 'চাল', 5]] },
    {
      name: 'a deactivated product drops out',
      d: delta([{ id: 3, name: 'ডাল', is_active: false }]),
      want: [
        [1, 'আলু', 5],
        [2, 'চাল', 5],
      ],
    },
    { name: 'too much changed: reload', d: delta([], [], true), want: 'reload' },
  ])('$name', ({ d, want }) => {
    expect(ids(applyProductDelta(list, d))).toEqual(want);
  });

  it('applying the same delta twice is harmless, and a delta of equal records changes nothing', () => {
    const d = delta(
      [
        { id: 2, name: 'চাল', price: 12, stock: 5 },
        { id: 9, name: 'ঘি', price: 10, stock: 7 },
      ],
      [1],
    );
    const once = applyProductDelta(list, d) as PosProduct[];
    const twice = applyProductDelta(once, d);
    expect(twice).toBe(once);
    expect(applyProductDelta(list, delta([{ id: 1, name: 'আলু', price: 10, stock: 5 }]))).toBe(list);
    expect(applyProductDelta(list, { reason: 'pull', customers: { changed: [{ id: 1 }], removedIds: [] } })).toBe(list);
  });

  it('an announcement without a delta (an older sender) means reload everything', () => {
    expect(readCatalogDelta(undefined)).toEqual({ reason: 'unknown', products: { changed: [], removedIds: [], full: true } });
    expect(applyProductDelta(list, readCatalogDelta(null))).toBe('reload');
    const d = readCatalogDelta({ reason: 'sale', products: { changed: [{ id: 2, name: 'চাল', stock: 0 }, 'junk'], removedIds: ['3'] } });
    expect(d.products).toEqual({ changed: [{ id: 2, name: 'চাল', stock: 0 }], removedIds: [3], full: false });
  });

  it('the search finds a changed name and forgets a removed one', () => {
    const next = applyProductDelta(list, delta([{ id: 2, name: 'বাসমতী চাল', price: 10, stock: 5 }], [3])) as PosProduct[];
    const c = prepareCatalog(next);
    expect(filterCatalog(c, { search: 'বাসমতী', category: null, brand: null }).map((x) => x.id)).toEqual([2]);
    expect(filterCatalog(c, { search: 'ডাল', category: null, brand: null })).toEqual([]);
  });

  it('a sale lowers the stock of the sold products at once', () => {
    const next = applySoldQuantities(list, [
      { pos_product_id: 2, quantity: 2 },
      { pos_product_id: 2, quantity: 1 },
      { pos_product_id: 3, quantity: 9 },
    ]);
    expect(ids(next)).toEqual([
      [1, 'আলু', 5],
      [2, 'চাল', 2],
      [3, 'ডাল', 0],
    ]);
    expect(next[0]).toBe(list[0]);
  });
});

describe('grid filters', () => {
  it('the brand filter reads pos_brand_id of the records; "no brand" keeps products without one', () => {
    const l = [p(1, 'a', { pos_brand_id: 4 }), p(2, 'b', { pos_brand_id: null }), p(3, 'c')];
    const c = prepareCatalog(l);
    expect(filterCatalog(c, { search: '', category: null, brand: 4 }).map((x) => x.id)).toEqual([1]);
    expect(filterCatalog(c, { search: '', category: null, brand: -1 }).map((x) => x.id)).toEqual([2, 3]);
  });
});
