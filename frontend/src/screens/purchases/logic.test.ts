import { describe, expect, test } from 'vitest';
import { lineRefund, newLine, purchasePayload, purchaseTotals, rateFor, returnPlan, returnSplit, type PurchaseLine } from './logic';

const line = (product: { id: number } | null, quantity: string, rate: string): PurchaseLine => ({ ...newLine(), product, quantity, rate });
const soap = { id: 5, name: 'সাবান' };
const rice = { id: -2, name: 'চাল' };

describe('purchase entry', () => {
  test('paid equal to the total leaves no due; a taka more is refused', () => {
    const lines = [line(soap, '3', '100'), line(rice, '2', '50')];
    expect(purchaseTotals(lines, '400')).toEqual({ total: 400, paid: 400, due: 0 });
    expect(purchasePayload(lines, { supplierId: 7, paid: '400', note: '' })).toEqual({
      ok: true,
      payload: {
        pos_supplier_id: 7,
        paid_amount: 400,
        items: [
          { pos_product_id: 5, quantity: 3, unit_price: 100 },
          { pos_product_id: -2, quantity: 2, unit_price: 50 },
        ],
      },
    });
    expect(purchasePayload(lines, { supplierId: 7, paid: '৪০১', note: '' })).toEqual({
      ok: false,
      error: 'পেইড পরিমাণ মোটের বেশি হতে পারে না।',
    });
  });

  test('a partial payment leaves the rest due', () => {
    expect(purchaseTotals([line(soap, '3', '100')], '120')).toEqual({ total: 300, paid: 120, due: 180 });
  });

  test('a cash purchase sends no supplier', () => {
    const r = purchasePayload([line(soap, '1', '10')], { supplierId: null, paid: '10', note: ' নগদ ' });
    expect(r).toEqual({
      ok: true,
      payload: { pos_supplier_id: null, paid_amount: 10, note: 'নগদ', items: [{ pos_product_id: 5, quantity: 1, unit_price: 10 }] },
    });
  });

  test('lines without a product or with quantity 0 are dropped; only such lines are refused', () => {
    const r = purchasePayload([line(null, '4', '10'), line(soap, '0', '10'), line(rice, '2', '')], {
      supplierId: null,
      paid: '',
      note: '',
    });
    expect(r).toEqual({
      ok: true,
      payload: { pos_supplier_id: null, paid_amount: 0, items: [{ pos_product_id: -2, quantity: 2, unit_price: 0 }] },
    });
    expect(purchasePayload([line(null, '4', '10'), line(soap, '0', '10')], { supplierId: null, paid: '', note: '' })).toEqual({
      ok: false,
      error: 'কমপক্ষে একটি পণ্য যোগ করুন।',
    });
  });

  test.each([
    ['a fractional quantity', line(soap, '1.5', '10'), '0', 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।'],
    ['a fractional rate', line(soap, '1', '10.25'), '0', 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।'],
    ['a fractional payment', line(soap, '1', '10'), '5.5', 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।'],
    ['a quantity of 10^20', line(soap, '100000000000000000000', '10'), '0', 'পরিমাণ অনেক বড় — সর্বোচ্চ ১,০০,০০,০০,০০০।'],
  ])('%s is refused', (_n, l, paid, error) => {
    expect(purchasePayload([l], { supplierId: null, paid, note: '' })).toEqual({ ok: false, error });
  });

  test.each([
    [{ purchase_price: 80, price: 100 }, '80'],
    [{ purchase_price: 0, price: 100 }, '100'],
    [{ purchase_price: null, price: null }, '0'],
  ])('rate from %j', (p, rate) => {
    expect(rateFor(p)).toBe(rate);
  });
});

describe('purchase return', () => {
  const item = { id: 11, quantity: 3, returned_quantity: 0, line_total: 100 };

  test.each([
    [2, 66],
    [3, 100],
    [1, 33],
    [0, 0],
  ])('returning %d of 3 (line total 100) refunds %d', (q, refund) => {
    expect(lineRefund(item, q)).toBe(refund);
  });

  test('61 refunded of 61, not 60', () => {
    expect(lineRefund({ quantity: 3, line_total: 61 }, 3)).toBe(61);
  });

  test('amounts far above 2^53 keep their last taka', () => {
    expect(lineRefund({ quantity: 1000, line_total: 999_999_999_999 }, 999)).toBe(998_999_999_999);
  });

  test.each([
    ['supplier owed 50', 50, { refund: 66, credit: 50, cash: 16 }],
    ['supplier owed more than the refund', 500, { refund: 66, credit: 66, cash: 0 }],
    ['supplier owed nothing', 0, { refund: 66, credit: 0, cash: 66 }],
    ['supplier paid in advance', -40, { refund: 66, credit: 0, cash: 66 }],
    ['no supplier', undefined, { refund: 66, credit: 0, cash: 66 }],
  ])('%s', (_n, due, split) => {
    expect(returnSplit(66, due)).toEqual(split);
  });

  test('the plan keeps typed quantities within what is returnable', () => {
    const items = [item, { id: 12, quantity: 5, returned_quantity: 4, line_total: 500 }];
    expect(returnPlan(items, { '11': '২', '12': '9' }, 50)).toEqual({
      lines: [
        { item_id: 11, quantity: 2 },
        { item_id: 12, quantity: 1 },
      ],
      refund: 166,
      credit: 50,
      cash: 116,
    });
    expect(returnPlan(items, {}, 50).lines).toEqual([]);
    expect(returnPlan(items, { '11': '1.5' }, 50).error).toBe('ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।');
  });
});
