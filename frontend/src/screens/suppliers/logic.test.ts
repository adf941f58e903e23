import { describe, expect, test } from 'vitest';
import { filterSuppliers, halfOf, ledgerLabel, payCheck, statementText, supplierPayload } from './logic';

const list = [
  { id: 1, name: 'Rahim Traders', phone: '01711000000', address: 'Kawran Bazar', due_balance: 1500 },
  { id: 2, name: 'করিম স্টোর', phone: null, address: 'মিরপুর', due_balance: 0 },
  { id: -1, name: 'নতুন মহাজন', phone: '01811', address: null, due_balance: 250 },
];

test('filters and cards', () => {
  expect(filterSuppliers(list, 'due', '')).toEqual({ rows: [list[0], list[2]], counts: { all: 3, due: 2, paid: 1 }, totalDue: 1750 });
  expect(filterSuppliers(list, 'all', 'kawran').rows).toEqual([list[0]]);
  expect(filterSuppliers(list, 'all', '01811').rows).toEqual([list[2]]);
  expect(filterSuppliers(list, 'paid', '').rows).toEqual([list[1]]);
});

describe('supplier form', () => {
  test('a blank name is refused', () => {
    expect(supplierPayload({ name: '  ', phone: '', email: '', address: '' }, null)).toEqual({ ok: false, error: 'সাপ্লায়ারের নাম লিখুন।' });
  });
  test('blank fields are left out of a new supplier', () => {
    expect(supplierPayload({ name: ' রহিম ', phone: '017', email: '', address: '' }, null)).toEqual({
      ok: true,
      payload: { name: 'রহিম', phone: '017' },
    });
  });
  test('a cleared field of an edited supplier is sent as null', () => {
    expect(supplierPayload({ name: 'রহিম', phone: '', email: '', address: 'ঢাকা' }, { phone: '017', email: null })).toEqual({
      ok: true,
      payload: { name: 'রহিম', phone: null, address: 'ঢাকা' },
    });
  });
});

describe('paying a supplier', () => {
  test.each([
    ['', 400, { ok: false, error: 'পরিশোধের পরিমাণ লিখুন।' }],
    ['0', 400, { ok: false, error: 'পরিশোধের পরিমাণ লিখুন।' }],
    ['401', 400, { ok: false, error: 'সর্বোচ্চ ৪০০ দেওয়া যাবে।' }],
    ['১০০.৫', 400, { ok: false, error: 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।' }],
    ['৪০০', 400, { ok: true, amount: 400 }],
  ])('%j of a due of %d', (text, due, result) => {
    expect(payCheck(text, due)).toEqual(result);
  });
  test.each([
    [1, 1],
    [3, 1],
    [401, 200],
  ])('half of %d is %d', (due, half) => expect(halfOf(due)).toBe(half));
});

test.each([
  [{ entry_type: 'purchase_baki', description: '' }, 'ক্রয় বাকি'],
  [{ entry_type: 'payment_paid', description: null }, 'মহাজনকে পরিশোধ'],
  [{ entry_type: 'return_credit', description: 'ক্রয় ফেরত PUR-1' }, 'ক্রয় ফেরত PUR-1'],
  [{ entry_type: 'custom_kind' }, 'custom_kind'],
])('ledger label %#', (entry, label) => {
  expect(ledgerLabel(entry)).toBe(label);
});

test.each([
  ['দোকান', 'সম্মানিত Rahim Traders, দোকান-এর পক্ষ থেকে আপনার সাপ্লায়ার খতিয়ান হিসাব:\nবর্তমান আমাদের মোট দেনা/বাকি: ৳12,500। ধন্যবাদ।'],
  ['', 'সম্মানিত Rahim Traders, আপনার সাপ্লায়ার খতিয়ান হিসাব:\nবর্তমান আমাদের মোট দেনা/বাকি: ৳12,500। ধন্যবাদ।'],
])('statement with shop %j', (shop, text) => {
  expect(statementText({ name: 'Rahim Traders', due_balance: 12500 }, shop)).toBe(text);
});
