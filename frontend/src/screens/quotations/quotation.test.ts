import { describe, expect, it } from 'vitest';
import { TEXT_NO_LINES, actionsFor, addProduct, conversionTarget, newForm, payloadOf, totals, type QuoteForm } from './quotation';

const form = (over: Partial<QuoteForm>): QuoteForm => ({ ...newForm(new Date(Date.UTC(2026, 0, 10, 12))), ...over });

describe('quotation totals', () => {
  it('2 × 100 less 20, 1 × 50, discount 30, tax 5 %, shipping 60: 230 / 10 / 270', () => {
    const f = form({
      lines: [
        { productId: 1, name: 'a', quantity: '২', rate: '100', discount: '20' },
        { productId: 2, name: 'b', quantity: '1', rate: '50', discount: '0' },
      ],
      discount: '30',
      taxRate: '5',
      shipping: '60',
    });
    expect(totals(f)).toEqual({ subtotal: 230, discount: 30, tax: 10, shipping: 60, grand: 270 });
  });

  it.each([
    ['half rounds up', '50', '5', 3], // 50 × 5 % = 2.5
    ['below half rounds down', '48', '5', 2], // 2.4
    ['a discount above the subtotal taxes nothing', '10', '5', 0],
  ])('%s', (_n, rate, tax, expected) => {
    const f = form({
      lines: [{ productId: 1, name: 'a', quantity: '1', rate, discount: '0' }],
      taxRate: tax,
      discount: rate === '10' ? '20' : '0',
    });
    expect(totals(f).tax).toBe(expected);
  });

  it('a line never goes below zero and the grand total neither', () => {
    const f = form({ lines: [{ productId: 1, name: 'a', quantity: '1', rate: '10', discount: '50' }], discount: '5' });
    expect(totals(f)).toMatchObject({ subtotal: 0, grand: 0 });
  });
});

describe('quotation payload and actions', () => {
  it('adding a product twice adds one to its quantity', () => {
    const lines = addProduct(addProduct([], { id: 7, name: 'চা', price: 120 }), { id: 7, name: 'চা', price: 120 });
    expect(lines).toEqual([{ productId: 7, name: 'চা', quantity: '2', rate: '120', discount: '0' }]);
  });

  it('leaves out empty lines, blank notes and a missing branch; refuses a quotation with no line', () => {
    const f = form({
      lines: [
        { productId: 1, name: 'a', quantity: '0', rate: '5', discount: '0' },
        { productId: 2, name: 'b', quantity: '3', rate: '5', discount: '0' },
      ],
      notes: '  ',
    });
    const p = payloadOf(f);
    expect(p.items).toEqual([{ pos_product_id: 2, quantity: 3, unit_price: 5, discount: 0 }]);
    expect(p).not.toHaveProperty('notes');
    expect(p).not.toHaveProperty('pos_branch_id');
    expect(p).toMatchObject({
      pos_customer_id: null,
      terms: 'কোটেশন ৭ দিনের জন্য বৈধ।',
      quotation_date: '2026-01-10',
      expiry_date: '2026-01-17',
    });
    expect(() => payloadOf(form({ lines: [] }))).toThrow(TEXT_NO_LINES);
  });

  it('dates a quotation opened at 01:00 in Dhaka by the Dhaka day', () => {
    // 19:00 UTC on 9 January is 01:00 on 10 January in Dhaka.
    expect(newForm(new Date(Date.UTC(2026, 0, 9, 19))).date).toBe('2026-01-10');
  });

  it.each([
    ['draft', { convert: true, edit: true, remove: true, send: true }],
    ['accepted', { convert: true, edit: true, remove: false, send: true }],
    ['rejected', { convert: false, edit: true, remove: false, send: false }],
    ['converted', { convert: false, edit: false, remove: false, send: false }],
  ])('%s offers %o', (status, actions) => expect(actionsFor(status)).toEqual(actions));

  it.each([
    [{ invoice_id: 42 }, { hold: 42, invoice: null }],
    [{ invoice: { id: 9 } }, { hold: 9, invoice: { id: 9 } }],
    [
      { invoice_id: 0, invoice: { id: 0, local_id: 'abc' } },
      { hold: null, invoice: { id: 0, local_id: 'abc' } },
    ],
    [{ invoice_id: 0, invoice: { id: 0 } }, null],
  ])('conversion answer %o leads to %o', (answer, target) => expect(conversionTarget(answer)).toEqual(target));
});
