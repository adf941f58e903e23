import { describe, expect, test } from 'vitest';
import { chooseBranch, emptyMovementForm, filterStock, movementPayload, movementPreview, stockState, type MovementForm } from './logic';

// 07:00 in Dhaka on 2026-03-10 is 01:00 UTC the same day; 05:00 Dhaka on the 10th is 23:00 UTC on the 9th.
const AT_0700_DHAKA = new Date('2026-03-10T01:00:00Z');
const AT_0500_DHAKA = new Date('2026-03-09T23:00:00Z');

describe('stock state', () => {
  test.each([
    ['stock 5, no threshold', { stock: 5 }, AT_0700_DHAKA, 'low'],
    ['stock 6, no threshold', { stock: 6 }, AT_0700_DHAKA, 'ok'],
    ['stock at its threshold', { stock: 10, low_stock_threshold: 10 }, AT_0700_DHAKA, 'low'],
    ['stock above threshold 0', { stock: 1, low_stock_threshold: 0 }, AT_0700_DHAKA, 'ok'],
    ['expiry 20 days ahead wins over low', { stock: 5, expiry_date: '2026-03-30' }, AT_0700_DHAKA, 'expiring'],
    ['expiry 31 days ahead', { stock: 50, expiry_date: '2026-04-10' }, AT_0700_DHAKA, 'ok'],
    ['expiry today in Dhaka at 07:00', { stock: 50, expiry_date: '2026-03-10' }, AT_0700_DHAKA, 'expiring'],
    ['expiry yesterday in Dhaka', { stock: 50, expiry_date: '2026-03-09' }, AT_0700_DHAKA, 'expired'],
    // At 05:00 Dhaka the UTC date is still the 9th: Dhaka's calendar says the 10th has begun.
    ['expiry the 9th at 05:00 Dhaka on the 10th', { stock: 50, expiry_date: '2026-03-09' }, AT_0500_DHAKA, 'expired'],
    ['unreadable expiry is ignored', { stock: 50, expiry_date: '2026-02-30' }, AT_0700_DHAKA, 'ok'],
    ['blank expiry is ignored', { stock: 2, expiry_date: '' }, AT_0700_DHAKA, 'low'],
  ])('%s', (_name, product, now, state) => {
    expect(stockState(product, now)).toBe(state);
  });

  test('the expiring filter and count take expired products too', () => {
    const list = [
      { id: 1, name: 'চাল', stock: 50, expiry_date: '2026-03-01' },
      { id: 2, name: 'ডাল', stock: 50, expiry_date: '2026-03-20' },
      { id: 3, name: 'তেল', stock: 2 },
      { id: 4, name: 'লবণ', stock: 40, sku: 'SALT-1', pos_category_id: 7 },
    ];
    const v = filterStock(list, { filter: 'expiring', categoryId: '', search: '' }, AT_0700_DHAKA);
    expect(v.rows.map((p) => p.id)).toEqual([1, 2]);
    expect(v.counts).toEqual({ all: 4, low: 1, expiring: 2 });
    expect(filterStock(list, { filter: 'all', categoryId: '7', search: 'salt' }, AT_0700_DHAKA).rows.map((p) => p.id)).toEqual([4]);
  });
});

const product = { id: 12, name: 'সাবান', stock: 5, unit: 'pcs' };
const form = (over: Partial<MovementForm>): MovementForm => ({ ...emptyMovementForm(over.type ?? 'in'), ...over });

describe('stock movement form', () => {
  test.each([
    ['no product', null, form({ type: 'in', quantity: '3' }), 'পণ্য নির্বাচন করুন।'],
    ['out above stock', product, form({ type: 'out', quantity: '6' }), 'সর্বোচ্চ ৫ বের করা যাবে।'],
    ['damage above stock', product, form({ type: 'damage', quantity: '৬' }), 'সর্বোচ্চ ৫ বের করা যাবে।'],
    ['in of 0', product, form({ type: 'in', quantity: '0' }), 'পরিমাণ লিখুন।'],
    ['in of nothing', product, form({ type: 'in', quantity: '' }), 'পরিমাণ লিখুন।'],
    ['adjustment of nothing', product, form({ type: 'adjustment', quantity: '' }), 'সঠিক স্টক পরিমাণ লিখুন (০ বা বেশি)।'],
    ['adjustment without reason', product, form({ type: 'adjustment', quantity: '3', reason: '' }), 'সমন্বয়ের কারণ নির্বাচন করুন।'],
    ['adjustment of 10.5', product, form({ type: 'adjustment', quantity: '10.5' }), 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।'],
    [
      'adjustment of 10^20',
      product,
      form({ type: 'adjustment', quantity: '100000000000000000000' }),
      'পরিমাণ অনেক বড় — সর্বোচ্চ ১,০০,০০,০০,০০০।',
    ],
    ['in of 2.5', product, form({ type: 'in', quantity: '2.5' }), 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।'],
  ])('%s is refused', (_name, p, f, error) => {
    expect(movementPayload(p, f, null)).toEqual({ ok: false, error });
  });

  test.each([
    [
      'out of the whole stock',
      form({ type: 'out', quantity: '5', note: '  ফেরত ' }),
      3,
      { pos_product_id: 12, type: 'out', quantity: 5, note: 'ফেরত', pos_branch_id: 3 },
    ],
    [
      'adjustment to 0',
      form({ type: 'adjustment', quantity: '0', reason: 'Stock Count' }),
      null,
      { pos_product_id: 12, type: 'adjustment', quantity: 0, reason: 'Stock Count' },
    ],
    [
      'adjustment with a reference',
      form({ type: 'adjustment', quantity: '১,২০০', reason: 'Found Extra', reference: 'SC-2026-01' }),
      null,
      { pos_product_id: 12, type: 'adjustment', quantity: 1200, reason: 'Found Extra', reference: 'SC-2026-01' },
    ],
    [
      'damage with a detail',
      form({ type: 'damage', quantity: '2', damageReason: 'চুরি / হারানো', damageDetail: 'রাতে দোকান থেকে' }),
      null,
      { pos_product_id: 12, type: 'damage', quantity: 2, note: 'চুরি / হারানো — রাতে দোকান থেকে' },
    ],
    [
      'damage without a detail',
      form({ type: 'damage', quantity: '2', damageReason: 'চুরি / হারানো', damageDetail: '  ' }),
      null,
      { pos_product_id: 12, type: 'damage', quantity: 2, note: 'চুরি / হারানো' },
    ],
    ['in without a note', form({ type: 'in', quantity: '7' }), null, { pos_product_id: 12, type: 'in', quantity: 7 }],
  ])('%s', (_name, f, branch, payload) => {
    expect(movementPayload(product, f, branch)).toEqual({ ok: true, payload });
  });

  test.each([
    [form({ type: 'adjustment', quantity: '3' }), { label: 'পার্থক্য:', value: -2 }],
    [form({ type: 'in', quantity: '3' }), { label: 'হবে মোট', value: 8 }],
    [form({ type: 'out', quantity: '3' }), { label: 'বাকি থাকবে', value: 2 }],
    [form({ type: 'damage', quantity: '6' }), null],
  ])('preview %#', (f, preview) => {
    expect(movementPreview(5, f)).toEqual(preview);
  });
});

test.each([
  [2, [{ id: 1 }, { id: 2 }], 2],
  [9, [{ id: 1 }, { id: 2, is_default: true }], 2],
  [null, [{ id: 4 }, { id: 5 }], 4],
  [7, [], 7],
])('branch choice %#', (stored, branches, chosen) => {
  expect(chooseBranch(stored, branches)).toBe(chosen);
});
