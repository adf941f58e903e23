import { describe, expect, it } from 'vitest';
import { BarcodeIndex, normaliseBarcode } from './barcode';
import type { PosProduct } from './types';

const p = (id: number, barcode: string | null, sku: string | null = null): PosProduct => ({ id, name: `p${id}`, barcode, sku });

describe('normalising a scanned code', () => {
  it.each([
    ['  8901234 \n', '8901234'],
    ['89 01\t234', '8901234'],
    ['ab\u0007c\u007f', 'abc'],
    ['https://shop.example/p?barcode=%20ITEM-42%20&x=1', 'ITEM-42'],
    ['/scan?barcode=', '/scan?barcode='],
    ['   ', ''],
  ])('%j → %j', (raw, want) => {
    expect(normaliseBarcode(raw)).toBe(want);
  });
});

describe('matching against the loaded list', () => {
  // Each case lists the products in list order; the decoy stands first so
  // that a first-match rule would pick it.
  it.each([
    { name: 'exact wins over an earlier loose match', list: [p(1, 'X-12345'), p(2, '12345')], code: '12345', want: 2 },
    { name: 'exact SKU', list: [p(1, 'A1'), p(2, null, 'SKU-9')], code: 'SKU-9', want: 2 },
    { name: 'case-insensitive', list: [p(1, 'abc-77')], code: 'ABC-77', want: 1 },
    { name: 'leading zeros on the scan', list: [p(1, '912345'), p(2, '12345')], code: '0012345', want: 2 },
    { name: 'leading zeros in the store', list: [p(1, '0012345')], code: '12345', want: 1 },
    { name: 'trailing digit group', list: [p(1, 'Z9'), p(2, '42')], code: 'ITEM-42', want: 2 },
    { name: 'one product ends in the group', list: [p(1, 'Z9'), p(2, 'BOX-42')], code: 'ITEM-42', want: 2 },
    { name: 'dash suffix preferred over plain suffix', list: [p(1, 'A142'), p(2, 'B-142')], code: '142', want: 2 },
    { name: 'two loose matches: none taken', list: [p(1, 'A-42'), p(2, 'B-42')], code: 'ITEM-42', want: 'ambiguous' },
    { name: 'two plain suffix matches: none taken', list: [p(1, 'A555'), p(2, 'B555')], code: '555', want: 'ambiguous' },
    { name: 'the same product by barcode and SKU is one match', list: [p(1, 'Q-77', 'R-77')], code: '77', want: 1 },
    { name: 'nothing', list: [p(1, '111')], code: '222', want: 'none' },
    { name: 'a one-character code takes no suffix', list: [p(1, 'A-7')], code: '7', want: 'none' },
  ])('$name', ({ list, code, want }) => {
    // A complete index, and one filled in idle time that a scan meets at each stage.
    const indexes = [new BarcodeIndex(list)];
    for (let done = 0; done <= list.length; done++) {
      const idx = new BarcodeIndex(list, { deferred: true });
      idx.step(done);
      indexes.push(idx);
    }
    for (const idx of indexes) {
      const r = idx.match(code);
      if (want === 'ambiguous' || want === 'none') expect(r.kind).toBe(want);
      else expect(r.kind === 'found' && r.product.id).toBe(want);
    }
  });

  it('two products with the same exact barcode take the first listed', () => {
    const r = new BarcodeIndex([p(1, '5'), p(2, '5')]).match('5');
    expect(r.kind === 'found' && r.product.id).toBe(1);
    const partial = new BarcodeIndex([p(1, '5'), p(2, '5'), p(3, '5')], { deferred: true });
    partial.step(0);
    expect(partial.match('5')).toMatchObject({ kind: 'found', product: { id: 1 } });
    expect(partial.complete).toBe(false);
  });

  it('finds an exact code among 100,000 products', () => {
    const list = Array.from({ length: 100_000 }, (_, i) => p(i + 1, `890${String(i).padStart(7, '0')}`));
    const idx = new BarcodeIndex(list);
    const r = idx.match('8900099999');
    expect(r.kind === 'found' && r.product.id).toBe(100_000);
  });
});
