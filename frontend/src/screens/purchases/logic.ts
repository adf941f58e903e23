// Purchase entry and purchase return arithmetic, free of React so it tests
// as tables. Amounts are whole taka; a refund multiplies before it divides,
// so returning the last units of a line gives back the whole line.
import { parseWholeNumber, wholeNumberErrorText } from '../../lib/whole-number';
import type { Rec } from '../../services/pos-data';
import { num, rec } from '../../lib/records';

export const TEXT_NO_LINES = 'কমপক্ষে একটি পণ্য যোগ করুন।';
export const TEXT_PAID_ABOVE_TOTAL = 'পেইড পরিমাণ মোটের বেশি হতে পারে না।';
export const TEXT_NO_RETURN = 'কমপক্ষে একটি পণ্যের ফেরত পরিমাণ দিন।';

export interface PurchaseLine {
  key: number;
  product: Rec | null;
  quantity: string;
  rate: string;
}

let nextKey = 1;
export const newLine = (): PurchaseLine => ({ key: nextKey++, product: null, quantity: '1', rate: '' });

/** The rate a chosen product brings: its purchase price, else its price, else 0. */
export function rateFor(p: Rec): string {
  for (const v of [p.purchase_price, p.price, p.selling_price]) {
    const n = Number(v);
    if (v !== undefined && v !== null && v !== '' && Number.isFinite(n) && n > 0) return String(Math.round(n));
  }
  return '0';
}

const whole = (t: string, kind: 'quantity' | 'money') => {
  const r = parseWholeNumber(t, { kind });
  return r.ok ? r.value : 0;
};

export const lineTotal = (l: PurchaseLine) => whole(l.quantity, 'quantity') * whole(l.rate, 'money');

export function purchaseTotals(lines: PurchaseLine[], paidText: string): { total: number; paid: number; due: number } {
  const total = lines.reduce((s, l) => s + (l.product ? lineTotal(l) : 0), 0);
  const paid = whole(paidText, 'money');
  return { total, paid, due: Math.max(0, total - paid) };
}

/**
 * The purchase payload, or the message that keeps the form open. Lines
 * without a product or with quantity 0 are dropped; a fraction or an
 * oversized figure anywhere is refused rather than sent rounded.
 */
export function purchasePayload(
  lines: PurchaseLine[],
  o: { supplierId: number | null; paid: string; note: string },
): { ok: true; payload: Rec } | { ok: false; error: string } {
  const items: Rec[] = [];
  for (const l of lines) {
    if (!l.product) continue;
    const q = parseWholeNumber(l.quantity, { kind: 'quantity' });
    if (!q.ok && (q.error === 'fraction' || q.error === 'too_large'))
      return { ok: false, error: wholeNumberErrorText(q.error, 'quantity') };
    if (!q.ok || q.value === 0) continue;
    const rate = parseWholeNumber(l.rate.trim() === '' ? '0' : l.rate, { kind: 'money' });
    if (!rate.ok) return { ok: false, error: wholeNumberErrorText(rate.error, 'money') };
    items.push({ pos_product_id: Number(l.product.id), quantity: q.value, unit_price: rate.value });
  }
  if (items.length === 0) return { ok: false, error: TEXT_NO_LINES };
  const paid = parseWholeNumber(o.paid.trim() === '' ? '0' : o.paid, { kind: 'money' });
  if (!paid.ok) return { ok: false, error: wholeNumberErrorText(paid.error, 'money') };
  const total = items.reduce((s, i) => s + num(i.quantity) * num(i.unit_price), 0);
  if (paid.value > total) return { ok: false, error: TEXT_PAID_ABOVE_TOTAL };
  const payload: Rec = { pos_supplier_id: o.supplierId, paid_amount: paid.value, items };
  if (o.note.trim()) payload.note = o.note.trim();
  return { ok: true, payload };
}

export const returnable = (line: Rec) => Math.max(0, (Number(line.quantity) || 0) - (Number(line.returned_quantity) || 0));

/** floor(line_total × q ÷ quantity), exact for any whole amounts; 0 when either is 0 or less. */
export function lineRefund(line: Rec, q: number): number {
  const bought = Number(line.quantity) || 0;
  const total = Number(line.line_total) || 0;
  if (q <= 0 || bought <= 0 || !Number.isInteger(total) || total <= 0) return 0;
  return Number((BigInt(total) * BigInt(q)) / BigInt(bought));
}

export function isReturnable(p: Rec): boolean {
  return (
    (p.status === 'completed' || p.status === 'partial_return') && Array.isArray(p.items) && p.items.some((l: Rec) => returnable(l) > 0)
  );
}

/**
 * What a return gives back: the refund first lowers what the shop owes the
 * supplier (never below what is owed, and nothing for a supplier paid in
 * advance); the rest comes back in cash.
 */
export function returnSplit(refund: number, supplierDue: unknown): { refund: number; credit: number; cash: number } {
  const due = Number(supplierDue);
  const credit = Math.max(0, Math.min(refund, Number.isFinite(due) ? due : 0));
  return { refund, credit, cash: refund - credit };
}

export function returnPlan(
  items: Rec[],
  typed: Record<string, string>,
  supplierDue: unknown,
): { lines: { item_id: number; quantity: number }[]; refund: number; credit: number; cash: number; error?: string } {
  const lines: { item_id: number; quantity: number }[] = [];
  let refund = 0;
  let error: string | undefined;
  for (const l of items) {
    const r = parseWholeNumber(typed[String(l.id)] ?? '', { kind: 'quantity' });
    if (!r.ok && (r.error === 'fraction' || r.error === 'too_large' || r.error === 'invalid'))
      error ??= wholeNumberErrorText(r.error, 'quantity');
    const q = r.ok ? Math.min(r.value, returnable(l)) : 0;
    if (q <= 0) continue;
    lines.push({ item_id: Number(l.id), quantity: q });
    refund += lineRefund(l, q);
  }
  return { lines, ...returnSplit(refund, supplierDue), ...(error ? { error } : {}) };
}

export const STATUS_LABELS: Record<string, string> = { completed: 'সম্পন্ন', partial_return: 'আংশিক ফেরত', returned: 'ফেরত হয়েছে' };

/** The cards over the rows shown. */
export function purchaseCards(rows: Rec[]): { count: number; total: number; due: number; suppliers: number } {
  const names = new Set<string>();
  for (const p of rows) if (rec(p.supplier).name) names.add(String(rec(p.supplier).name));
  return {
    count: rows.length,
    total: rows.reduce((s, p) => s + (Number(p.total) || 0), 0),
    due: rows.reduce((s, p) => s + (Number(p.due_amount) || 0), 0),
    suppliers: names.size,
  };
}
