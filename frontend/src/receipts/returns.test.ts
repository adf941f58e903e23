import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../services/api-client';
import { pdfFileName } from './actions';
import {
  clampReturnQuantity,
  firstFieldError,
  lineRefund,
  pullStockAfterReturn,
  refundSplit,
  returnBlocker,
  returnRequestItems,
  TEXT_NOTHING_TO_RETURN,
} from './returns';

describe('sale return arithmetic', () => {
  const item = { id: 7, quantity: 3, returned_quantity: 0, line_total: 100 };

  it.each([
    [item, 1, 33],
    [item, 3, 100],
    [{ ...item, line_total: 0 }, 1, 0],
    [{ ...item, quantity: 0 }, 1, 0],
    [item, 0, 0],
    // Returning the whole line gives back the whole line total, to the taka.
    [{ ...item, quantity: 7, line_total: 115 }, 7, 115],
    [{ ...item, quantity: 11, line_total: 120 }, 11, 120],
  ])('line refund of %o for %s is %s', (it_, q, want) => expect(lineRefund(it_, q)).toBe(want));

  it('splits the refund between the due and cash', () => {
    const inv = { total: 100, paid_amount: 50, customer_due_balance: 20 };
    expect(refundSplit(inv, [item], [1])).toEqual({ refund: 33, dueCredit: 20, cash: 13, dueNote: true });
    expect(refundSplit({ total: 100, paid_amount: 100, customer_due_balance: -5 }, [item], [1])).toEqual({
      refund: 33,
      dueCredit: 0,
      cash: 33,
      dueNote: false,
    });
    expect(refundSplit({ ...inv, customer_due_balance: 500 }, [item], [3])).toMatchObject({ dueCredit: 100, cash: 0 });
  });

  it.each([
    [5, 2],
    [-1, 0],
    [1.7, 1],
    [Number.NaN, 0],
  ])('keeps a quantity of %s between 0 and what is left (%s)', (v, want) => {
    expect(clampReturnQuantity(v, { quantity: 3, returned_quantity: 1 })).toBe(want);
  });

  it.each([
    [{ status: 'completed', items: [item] }, null],
    [{ status: 'partial_return', items: [{ ...item, returned_quantity: 1 }] }, null],
    [{ status: 'partial_return', items: [{ ...item, returned_quantity: 3 }] }, TEXT_NOTHING_TO_RETURN],
    [{ status: 'returned', items: [item] }, TEXT_NOTHING_TO_RETURN],
    [{ status: 'completed', is_archived: true, items: [item] }, TEXT_NOTHING_TO_RETURN],
    [{ status: 'hold', items: [item] }, TEXT_NOTHING_TO_RETURN],
  ])('%o can be opened: %s', (inv, want) => expect(returnBlocker(inv)).toBe(want));

  it('sends only the lines with a quantity', () => {
    expect(returnRequestItems([{ id: 1 }, { id: 2 }, { id: 3 }], [0, 2, 1])).toEqual([
      { item_id: 2, quantity: 2 },
      { item_id: 3, quantity: 1 },
    ]);
  });

  it('shows the first error of the named fields, else the message', () => {
    const withItems = new ApiError('The given data was invalid.', {
      status: 422,
      body: { message: 'The given data was invalid.', errors: { 'items.0.quantity': ['ফেরতের পরিমাণ বেশি।'] } },
    });
    withItems.errors = { 'items.0.quantity': ['ফেরতের পরিমাণ বেশি।'] };
    expect(firstFieldError(withItems, ['items'])).toBe('ফেরতের পরিমাণ বেশি।');
    const err = new ApiError('ব্যালেন্স নেই', { status: 422 });
    err.errors = { to: [], balance: ['SMS ব্যালেন্স শেষ।'] };
    expect(firstFieldError(err, ['to', 'balance', 'sms'])).toBe('SMS ব্যালেন্স শেষ।');
    expect(firstFieldError(new Error('সার্ভার সমস্যা'), ['items'])).toBe('সার্ভার সমস্যা');
  });
});

describe('PDF file names', () => {
  it.each([
    ['LOCAL-0A1B2C3D', 'rosid-LOCAL-0A1B2C3D.pdf'],
    ['INV/2025\\01', 'rosid-INV-2025-01.pdf'],
    ['..', 'rosid-invoice.pdf'],
    [null, 'rosid-invoice.pdf'],
  ])('%s → %s', (n, want) => expect(pdfFileName(n)).toBe(want));
});

describe('stock after a return', () => {
  it('pulls the catalogue at once and announces it; a failed pull asks for a sync instead', async () => {
    const calls: string[] = [];
    const hooks = { catalogUpdated: () => calls.push('updated'), requestSync: (r: string) => calls.push(`sync:${r}`) };
    await pullStockAfterReturn({ pullAndMergeCatalog: async () => calls.push('pull') }, hooks);
    expect(calls).toEqual(['pull', 'updated']);

    calls.length = 0;
    const log = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await pullStockAfterReturn({ pullAndMergeCatalog: () => Promise.reject(new Error('offline')) }, hooks);
    expect(calls).toEqual(['sync:catalog']);
    expect(log).toHaveBeenCalled();
    log.mockRestore();

    calls.length = 0;
    await pullStockAfterReturn(null, hooks); // outside the shell the server list is the stock
    expect(calls).toEqual([]);
  });
});
