import { describe, expect, it } from 'vitest';
import {
  addProduct,
  cartTotals,
  clearCart,
  emptyCart,
  invoiceDiscount,
  loadFromInvoice,
  setDiscountInput,
  setDiscountMode,
  setQuantity,
  setTier,
  syncProductData,
  syncStocks,
  toggleLineTier,
  toPayloadItems,
  unitLabel,
} from './cart';
import type { CartState, PosProduct } from './types';

const rice: PosProduct = { id: 1, name: 'চাল', price: 80, wholesale_price: 72, stock: 10, unit: 'kg' };
const soap: PosProduct = { id: 2, name: 'সাবান', price: 45.5, stock: 1, unit: 'piece' };
const pen: PosProduct = { id: 3, name: 'কলম', price: 10, stock: 0 };

function cartWith(...ps: PosProduct[]): CartState {
  let s = emptyCart();
  for (const p of ps) s = addProduct(s, p).state;
  return s;
}

describe('adding products', () => {
  it('answers out_of_stock, max_reached and added as stock allows', () => {
    let s = emptyCart();
    expect(addProduct(s, pen).result).toBe('out_of_stock');
    ({ state: s } = addProduct(s, soap));
    const again = addProduct(s, soap);
    expect(again.result).toBe('max_reached');
    expect(again.state.lines[0].quantity).toBe(1);
    expect(addProduct(s, rice).state.lines.map((l) => l.productId)).toEqual([2, 1]);
  });

  it('a second add refreshes stock and prices but keeps the line tier and unit price', () => {
    let s = setTier(emptyCart(), 'wholesale');
    s = addProduct(s, rice).state;
    expect(s.lines[0].unitPrice).toBe(72);
    s = addProduct(s, { ...rice, price: 85, stock: 20 }).state;
    expect(s.lines[0]).toMatchObject({ quantity: 2, stock: 20, retailPrice: 85, unitPrice: 72, pricingTier: 'wholesale' });
  });
});

describe('tiers', () => {
  it('wholesale re-prices lines that have a wholesale price and keeps retail otherwise', () => {
    const s = setTier(cartWith(rice, soap), 'wholesale');
    expect(s.lines.map((l) => [l.unitPrice, l.pricingTier])).toEqual([
      [72, 'wholesale'],
      [45.5, 'wholesale'],
    ]);
    const t = cartTotals(setQuantity(s, 1, 3));
    expect(t.wholesaleSavings).toBe(24);
    expect(t.wholesaleItemCount).toBe(4);
    const back = toggleLineTier(s, 1);
    expect(back.lines[0]).toMatchObject({ unitPrice: 80, pricingTier: 'retail' });
    expect(back.lines[1].pricingTier).toBe('wholesale');
  });
});

describe('quantities and stock', () => {
  it.each([
    { q: 0, limit: undefined, want: null },
    { q: 4, limit: undefined, want: { quantity: 4, stock: 10 } },
    { q: 40, limit: undefined, want: { quantity: 10, stock: 10 } },
    { q: 7, limit: 5, want: { quantity: 5, stock: 5 } },
    { q: 3, limit: -2, want: { quantity: 0, stock: -2 } },
  ])('set quantity $q with limit $limit', ({ q, limit, want }) => {
    const s = setQuantity(cartWith(rice), 1, q, limit);
    if (want === null) expect(s.lines).toHaveLength(0);
    else expect(s.lines[0]).toMatchObject(want);
  });

  it('sync stocks lowers quantities, keeps lines at 0, and changes nothing when nothing moved', () => {
    const s = setQuantity(cartWith(rice, soap), 1, 6);
    expect(
      syncStocks(
        s,
        new Map([
          [1, 10],
          [9, 3],
        ]),
      ),
    ).toBe(s);
    const low = syncStocks(
      s,
      new Map([
        [1, 4],
        [2, 0],
      ]),
    );
    expect(low.lines.map((l) => [l.quantity, l.stock])).toEqual([
      [4, 4],
      [0, 0],
    ]);
  });

  it('sync product data follows the list prices per line tier', () => {
    const s = toggleLineTier(cartWith(rice, soap), 1);
    const next = syncProductData(s, new Map([[1, { ...rice, price: 90, wholesale_price: 70 }]]));
    expect(next.lines[0]).toMatchObject({ retailPrice: 90, wholesalePrice: 70, unitPrice: 70 });
    expect(next.lines[1]).toBe(s.lines[1]);
    expect(syncProductData(next, new Map([[1, { ...rice, price: 90, wholesale_price: 70 }]]))).toBe(next);
  });
});

describe('invoice discount', () => {
  it.each([
    { mode: 'percent', input: '10', subtotal: 999, want: 99 },
    { mode: 'percent', input: '250', subtotal: 999, want: 999 },
    { mode: 'flat', input: '5000', subtotal: 999, want: 999 },
    { mode: 'flat', input: '১২.৫', subtotal: 999, want: 125 },
    { mode: 'flat', input: '', subtotal: 999, want: 0 },
    { mode: 'flat', input: '50', subtotal: 0, want: 0 },
  ] as const)('$mode "$input" on $subtotal is $want', ({ mode, input, subtotal, want }) => {
    expect(invoiceDiscount(subtotal, mode, input)).toBe(want);
  });

  it('totals: line discounts, invoice discount, never below zero, percent label capped', () => {
    let s = cartWith(rice, soap);
    s = setQuantity(s, 1, 3); // 240 + 45.5
    expect(cartTotals(s)).toMatchObject({ subtotal: 285.5, discount: 0, total: 285.5, itemCount: 4 });
    s = setDiscountInput(setDiscountMode(s, 'percent'), '১০');
    expect(s.discountInput).toBe('10');
    expect(cartTotals(s)).toMatchObject({ discount: 28, total: 257.5, discountPercent: 10 });
    s = setDiscountInput(setDiscountMode(s, 'flat'), '9999');
    expect(cartTotals(s).total).toBe(0);
  });

  it('tax, when a rate is given, rounds to whole taka with halves away from zero', () => {
    const s = setQuantity(cartWith({ id: 7, name: 'x', price: 50.5, stock: 9 }), 7, 1);
    expect(cartTotals(s, 10).tax).toBe(5); // 5.05
    const t = setQuantity(cartWith({ id: 7, name: 'x', price: 55, stock: 9 }), 7, 1);
    expect(cartTotals(t, 10).tax).toBe(6); // 5.5
  });
});

describe('recalled hold bills', () => {
  const held = () =>
    loadFromInvoice(
      setTier(emptyCart(), 'wholesale'),
      [
        { pos_product_id: 1, product_name: 'চাল', quantity: 5, unit_price: 78, discount: 10 },
        { pos_product_id: 99, product_name: 'পুরনো', quantity: 2, unit_price: 20, discount: 0 },
      ],
      new Map([[1, 3]]),
      15,
    );

  it('loads retail lines at the held price and quantity, the stock seen beside them, discount as flat input', () => {
    const s = held();
    expect(s.lines.map((l) => [l.quantity, l.stock, l.unitPrice, l.pricingTier, l.wholesalePrice])).toEqual([
      [5, 3, 78, 'retail', null],
      [2, 0, 20, 'retail', null],
    ]);
    expect(cartTotals(s)).toMatchObject({ subtotal: 420, discount: 15, total: 405 });
    expect(toPayloadItems(s)).toEqual([
      { pos_product_id: 1, quantity: 5, unit_price: 78, discount: 10 },
      { pos_product_id: 99, quantity: 2, unit_price: 20, discount: 0 },
    ]);
    expect(clearCart(s)).toEqual({ lines: [], tier: 'wholesale', discountMode: 'flat', discountInput: '' });
  });

  it('a reloaded list neither re-prices nor lowers held lines; it only tells them the stock', () => {
    let s = held();
    s = syncStocks(
      s,
      new Map([
        [1, 2],
        [99, 0],
      ]),
    );
    s = syncProductData(s, new Map([[1, { ...rice, price: 100, wholesale_price: 90 }]]));
    expect(s.lines.map((l) => [l.quantity, l.stock, l.unitPrice, l.retailPrice])).toEqual([
      [5, 2, 78, 78],
      [2, 0, 20, 20],
    ]);
    // Scanning the product again neither re-prices the held line.
    const more = addProduct(s, { ...rice, price: 100, stock: 50 }).state;
    expect(more.lines[0]).toMatchObject({ quantity: 6, unitPrice: 78, retailPrice: 78 });
    expect(cartTotals(s).total).toBe(405);
  });
});

it.each([
  ['pcs', 'পিস'],
  ['Pieces', 'পিস'],
  [' KG ', 'কেজি'],
  ['g', 'গ্রাম'],
  ['l', 'লিটার'],
  ['hali', 'গোছা'],
  ['bucket', 'পিস'],
  [null, 'পিস'],
  ['বোতল', 'বোতল'],
  ['কেজি', 'কেজি'],
  [' হালি ', 'হালি'],
  ['গজ', 'গজ'],
])('unit %s is labelled %s', (u, label) => {
  expect(unitLabel(u)).toBe(label);
});
