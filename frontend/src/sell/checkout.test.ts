import { describe, expect, it } from 'vitest';
import {
  afterSalePlan,
  checkoutValues,
  holdCustomer,
  confirmError,
  paidAmount,
  pickCustomerOnEnter,
  quickCash,
  quotationLink,
  saleFeedback,
  stockWarnings,
  TEXT_AMOUNT_REQUIRED,
  TEXT_CUSTOMER_REQUIRED,
  type CheckoutInput,
} from './checkout';
import type { CartLine, PosCustomer } from './types';

const owes = (due: number, limit?: number): PosCustomer => ({
  id: 7,
  name: 'রহিম',
  phone: '01712345678',
  due_balance: due,
  credit_limit: limit,
});

describe('checkout values and the confirm checks', () => {
  const base: CheckoutInput = { total: 850, amountText: '', method: 'cash', customer: null, policy: undefined };
  it.each([
    { name: 'empty cash amount pays the total, walk-in', i: {}, want: { paid: 850, change: 0, err: null } },
    { name: 'cash 1000 gives change 150', i: { amountText: '১০০০' }, want: { paid: 1000, change: 150, due: 0, err: null } },
    { name: 'cash 500 without customer', i: { amountText: '500' }, want: { paid: 500, change: 0, due: 350, err: TEXT_CUSTOMER_REQUIRED } },
    {
      name: 'cash 500 with a customer under the limit',
      i: { amountText: '500', customer: owes(100) },
      want: { paid: 500, due: 350, err: null },
    },
    { name: 'wallet without an amount', i: { method: 'bkash' as const }, want: { err: TEXT_AMOUNT_REQUIRED } },
    {
      name: 'amount 0 is a due sale of the whole total',
      i: { amountText: '0', customer: owes(0) },
      want: { paid: 0, due: 850, err: null },
    },
  ])('$name', ({ i, want }) => {
    const input = { ...base, ...i };
    const v = checkoutValues(input);
    if ('paid' in want) expect(paidAmount(input.total, v)).toBe(want.paid);
    if ('change' in want) expect(v.change).toBe(want.change);
    if ('due' in want) expect(v.due).toBe(want.due);
    expect(confirmError(input, v)).toBe(want.err);
  });

  it.each([
    { policy: { enforcement: 'strict' }, customer: owes(4800), over: true, blocked: true },
    { policy: { enforcement: 'warning' }, customer: owes(4800), over: true, blocked: false },
    { policy: { enforcement: 'strict', enabled: false }, customer: owes(4800), over: false, blocked: false },
    { policy: { enforcement: 'strict' }, customer: owes(4700), over: false, blocked: false },
    { policy: { enforcement: 'strict', default_limit: 10000 }, customer: owes(4800), over: false, blocked: false },
    { policy: { enforcement: 'strict' }, customer: owes(4800, 20000), over: false, blocked: false },
  ])('credit policy $policy for due $customer.due_balance', ({ policy, customer, over, blocked }) => {
    const input: CheckoutInput = { total: 300, amountText: '0', method: 'cash', customer, policy };
    const v = checkoutValues(input);
    expect([v.overLimit, v.blocked]).toEqual([over, blocked]);
    const err = confirmError(input, v);
    if (blocked) {
      expect(err).toBe(
        'বাকি সীমা অতিক্রান্ত! নির্ধারিত ঋণ সীমা ৳৫,০০০। বর্তমান বাকি ৳৪,৮০০ এবং এই বিলে বাকি ৳৩০০, মোট বাকি দাঁড়াবে ৳৫,১০০ (৳১০০ অতিরিক্ত)। কঠোর নীতি অনুযায়ী অতিরিক্ত বাকি বিক্রয় নিষিদ্ধ। সম্পূর্ণ টাকা পরিশোধ করুন।',
      );
    } else expect(err).toBeNull();
  });

  it('a due of exactly the limit is not over it', () => {
    const v = checkoutValues({ total: 200, amountText: '0', method: 'cash', customer: owes(4800), policy: { enforcement: 'strict' } });
    expect(v.overLimit).toBe(false);
  });
});

it.each([
  [850, [850, 900, 1000]],
  [37, [37, 50, 100, 200]],
  [0, [50, 100, 500, 1000]],
  [1000, [1000]],
  [120, [120, 200, 500, 1000]],
])('quick cash for %i', (total, want) => {
  expect(quickCash(total)).toEqual(want);
});

it('stock warnings list lines running out, short of the quantity or at the threshold', () => {
  const line = (productId: number, stock: number, quantity: number) => ({ productId, name: `p${productId}`, stock, quantity }) as CartLine;
  const w = stockWarnings([line(1, 5, 5), line(2, 9, 3), line(3, 9, 4), line(4, 2, 5)], { sms: { low_stock_threshold: 6 } });
  expect(w.map((x) => [x.productId, x.text])).toEqual([
    [1, '● স্টক শেষ হবে'],
    [2, '● বাকি ৬টি'],
    [3, '● বাকি ৫টি'],
    [4, '● স্টকে আছে ২টি'],
  ]);
  expect(stockWarnings([line(2, 9, 3)], null)).toEqual([]);
});

describe('after a sale', () => {
  const paid = { total: 500, paid_amount: 500, customer_phone: '017' };
  const due = { total: 500, paid_amount: 200, customer_phone: '017' };
  const sms = (cond?: string) => ({ sms: { receipt_enabled: true, auto_receipt_sms_enabled: true, auto_receipt_condition: cond } });
  it.each([
    { s: null, inv: paid, want: { autoPrint: false, showReceiptDialog: true, sendSms: false } },
    { s: { receipt: { auto_print_enabled: true } }, inv: paid, want: { autoPrint: true, showReceiptDialog: false, sendSms: false } },
    {
      s: { receipt: { auto_print_enabled: true, show_modal_after_sale: true } },
      inv: paid,
      want: { autoPrint: true, showReceiptDialog: true },
    },
    { s: sms(), inv: paid, want: { sendSms: true, smsTo: '017' } },
    { s: sms('due_only'), inv: paid, want: { sendSms: false } },
    { s: sms('due_only'), inv: due, want: { sendSms: true } },
    { s: sms('paid_only'), inv: due, want: { sendSms: false } },
    { s: sms(), inv: { ...paid, customer_phone: ' ' }, want: { sendSms: false, smsTo: null } },
  ])('plan %#', ({ s, inv, want }) => {
    expect(afterSalePlan(s, inv)).toMatchObject(want);
  });

  it('the feedback tells of an SMS only once it is known to be sent', () => {
    expect(saleFeedback('LOCAL-1A2B3C4D', { autoPrint: true }, 'sending')).toBe(
      '✅ বিক্রয় সম্পন্ন (LOCAL-1A2B3C4D) · রসিদ প্রিন্ট হচ্ছে · গ্রাহকের ফোনে SMS পাঠানো হচ্ছে…',
    );
    expect(saleFeedback('INV-9', { autoPrint: false }, 'sent')).toBe('✅ বিক্রয় সম্পন্ন (INV-9) · গ্রাহকের ফোনে SMS পাঠানো হয়েছে');
    expect(saleFeedback('INV-9', { autoPrint: false }, 'failed')).toBe('✅ বিক্রয় সম্পন্ন (INV-9) · SMS পাঠানো যায়নি');
    expect(saleFeedback('INV-9', { autoPrint: false }, 'none')).toBe('✅ বিক্রয় সম্পন্ন (INV-9)');
  });
});

it('customer search Enter: phone digits, a single result, the form, or a hint', () => {
  const a = { id: 1, name: 'আলী', phone: '01711-000111' };
  const b = { id: 2, name: 'আলম', phone: '01811000222' };
  expect(pickCustomerOnEnter('০১৮১১০০০২২২', [a, b])).toEqual({ pick: b });
  expect(pickCustomerOnEnter('আল', [a])).toEqual({ pick: a });
  expect(pickCustomerOnEnter('নতুন', [])).toEqual({ openForm: true });
  expect(pickCustomerOnEnter('আল', [a, b])).toEqual({ message: 'তালিকা থেকে সঠিক গ্রাহক বেছে নিন।' });
});

describe('the customer of a recalled bill', () => {
  it.each([
    [
      "a converted quotation's customer",
      { id: -3, local_id: 'x', pos_customer_id: 5, customer_name: 'জাহিদ হাসান', customer_phone: '01611000005', customer_due_balance: 40 },
      { id: 5, name: 'জাহিদ হাসান', phone: '01611000005', email: null, due_balance: 40 },
    ],
    ['a walk-in bill', { id: 9, pos_customer_id: null, customer_name: null }, null],
    ['no customer field at all', { id: 9 }, null],
  ])('%s', (_, inv, expected) => {
    expect(holdCustomer(inv)).toEqual(expected);
  });
});

describe('the quotation a recalled bill came from', () => {
  it.each([
    [
      'a hold bill made from a quotation offline',
      { id: 0, meta: { from_quotation_id: -3, quotation_number: 'LOCAL-QT-3', quotation_shipping: 40, pricing_tier: 'retail' } },
      { from_quotation_id: -3, quotation_number: 'LOCAL-QT-3', quotation_shipping: 40 },
    ],
    ['a server quotation, number only', { id: 0, meta: { from_quotation_id: 12 } }, { from_quotation_id: 12 }],
    ['a plain hold bill', { id: 4, meta: { pricing_tier: 'retail', wholesale_savings: 0 } }, null],
    ['no meta', { id: 4 }, null],
    ['an id that is not a whole number', { id: 4, meta: { from_quotation_id: '12' } }, null],
    ['an id of 0', { id: 4, meta: { from_quotation_id: 0 } }, null],
    ['meta that is not an object', { id: 4, meta: [12] }, null],
  ])('%s', (_, inv, expected) => {
    expect(quotationLink(inv)).toEqual(expected);
  });
});
