import { describe, expect, it } from 'vitest';
import { invoiceCodeOf, isReturnableRow, methodBadge, rowDue, statusLabel } from './lookup';

describe('receipt codes', () => {
  it.each([
    ['https://shop.example/dashboard/pos/invoices?scan=inv-ab12-7', 'INV-AB12-7'],
    ['/dashboard/pos/invoices?scan=%20inv-ab12-7%20', 'INV-AB12-7'],
    ['#/x?scan=', '#/x?scan='],
    ['  inv-x9-12 ', 'INV-X9-12'],
    ['LOCAL-0A1B2C3D', 'LOCAL-0A1B2C3D'],
    ['local-0a1b', 'local-0a1b'],
    ['   ', ''],
  ])('%j → %j', (raw, code) => {
    expect(invoiceCodeOf(raw, 'app://localhost')).toBe(code);
  });
});

describe('rows', () => {
  it.each([
    [{ status: 'completed' }, true],
    [{ status: 'partial_return' }, true],
    [{ status: 'returned' }, false],
    [{ status: 'hold' }, false],
    [{ status: 'completed', is_archived: true }, false],
    [{ status: 'completed', is_archived: 1 }, false],
  ])('%j returnable: %s', (row, yes) => {
    expect(isReturnableRow(row)).toBe(yes);
  });

  it('labels, badges and due', () => {
    expect(statusLabel('partial_return')).toBe('আংশিক ফেরত');
    expect(statusLabel('weird')).toBe('weird');
    expect(methodBadge(' BKash ')).toBe('bKash');
    expect(methodBadge('bank_transfer')).toBe('ব্যাংক');
    expect(methodBadge('')).toBe('—');
    expect(methodBadge('voucher')).toBe('voucher');
    expect(rowDue({ total: 500, paid_amount: 200 })).toBe(300);
    expect(rowDue({ total: 500, paid_amount: 700 })).toBe(0);
  });
});
