// Quotation arithmetic, the payload the server and the local queue take, and
// what each status allows. Tax is rounded to the nearest whole taka (halves
// away from zero), the same way the stored quotation computes it, so the
// editor never shows one total and the quotation another.
import { digitsOnly, todayDhaka } from '../../lib/format';

export type Rec = Record<string, unknown>;

export const STATUS_LABELS: Record<string, string> = {
  draft: 'খসড়া',
  sent: 'পাঠানো',
  accepted: 'গ্রহণ',
  rejected: 'প্রত্যাখ্যাত',
  expired: 'মেয়াদোত্তীর্ণ',
  converted: 'ইনভয়েস',
};
export const statusLabel = (s: unknown) => STATUS_LABELS[String(s)] ?? String(s ?? '');

export interface QuoteLine {
  productId: number;
  name: string;
  quantity: string;
  rate: string;
  discount: string;
}

export interface QuoteForm {
  customerId: number | null;
  branchId: number | null;
  status: 'draft' | 'sent';
  date: string;
  expiry: string;
  lines: QuoteLine[];
  discount: string;
  taxRate: string;
  shipping: string;
  notes: string;
  terms: string;
}

/** Whole number of a digits-only field (Bengali or ASCII digits); empty is 0. */
export const whole = (text: string): number => {
  const d = digitsOnly(text);
  return d ? Math.min(Number(d), 1e12) : 0;
};

const DAY_MS = 86_400_000;

/** A new quotation: dated today in the shop's calendar, valid for 7 days. */
export function newForm(now: Date = new Date()): QuoteForm {
  return {
    customerId: null,
    branchId: null,
    status: 'draft',
    date: todayDhaka(now),
    expiry: todayDhaka(new Date(now.getTime() + 7 * DAY_MS)),
    lines: [],
    discount: '0',
    taxRate: '0',
    shipping: '0',
    notes: '',
    terms: 'কোটেশন ৭ দিনের জন্য বৈধ।',
  };
}

export function formFromQuotation(q: Rec): QuoteForm {
  const meta = (q.meta ?? {}) as Rec;
  const items = Array.isArray(q.items) ? (q.items as Rec[]) : [];
  const s = (v: unknown) => String(Math.max(0, Math.trunc(Number(v) || 0)));
  return {
    customerId: Number(q.pos_customer_id) || null,
    branchId: Number(q.pos_branch_id) || null,
    status: q.status === 'sent' ? 'sent' : 'draft',
    date: String(q.quotation_date ?? '').slice(0, 10),
    expiry: q.expiry_date ? String(q.expiry_date).slice(0, 10) : '',
    lines: items.map((it) => ({
      productId: Number(it.pos_product_id),
      name: String(it.product_name ?? ''),
      quantity: s(it.quantity),
      rate: s(it.unit_price),
      discount: s(it.discount),
    })),
    discount: s(q.discount),
    taxRate: s(meta.tax_rate ?? q.tax_rate),
    shipping: s(q.shipping),
    notes: typeof q.notes === 'string' ? q.notes : '',
    terms: typeof q.terms === 'string' ? q.terms : '',
  };
}

export const lineTotal = (l: QuoteLine) => Math.max(0, whole(l.quantity) * whole(l.rate) - whole(l.discount));

/** Half away from zero: 2.5 → 3, −2.5 → −3. */
const roundHalfAway = (x: number) => Math.sign(x) * Math.round(Math.abs(x));

export function totals(f: QuoteForm): { subtotal: number; discount: number; tax: number; shipping: number; grand: number } {
  const subtotal = f.lines.reduce((s, l) => s + lineTotal(l), 0);
  const discount = whole(f.discount);
  const tax = roundHalfAway((Math.max(0, subtotal - discount) * whole(f.taxRate)) / 100);
  const shipping = whole(f.shipping);
  return { subtotal, discount, tax, shipping, grand: Math.max(0, subtotal - discount + tax + shipping) };
}

/** Adds a product, or one more of it when it is already a line. */
export function addProduct(lines: QuoteLine[], p: { id: number; name?: unknown; price?: unknown }): QuoteLine[] {
  const i = lines.findIndex((l) => l.productId === p.id);
  if (i >= 0) return lines.map((l, j) => (j === i ? { ...l, quantity: String(whole(l.quantity) + 1) } : l));
  return [
    ...lines,
    {
      productId: p.id,
      name: String(p.name ?? ''),
      quantity: '1',
      rate: String(Math.max(0, Math.trunc(Number(p.price) || 0))),
      discount: '0',
    },
  ];
}

export const TEXT_NO_LINES = 'কমপক্ষে একটি পণ্য যোগ করুন।';

export function payloadOf(f: QuoteForm): Rec {
  const items = f.lines
    .filter((l) => l.productId && whole(l.quantity) > 0)
    .map((l) => ({ pos_product_id: l.productId, quantity: whole(l.quantity), unit_price: whole(l.rate), discount: whole(l.discount) }));
  if (!items.length) throw new Error(TEXT_NO_LINES);
  return {
    ...(f.branchId ? { pos_branch_id: f.branchId } : {}),
    pos_customer_id: f.customerId,
    quotation_date: f.date,
    expiry_date: f.expiry || null,
    discount: whole(f.discount),
    tax_rate: whole(f.taxRate),
    shipping: whole(f.shipping),
    status: f.status,
    ...(f.notes.trim() ? { notes: f.notes } : {}),
    ...(f.terms.trim() ? { terms: f.terms } : {}),
    items,
  };
}

export function actionsFor(status: unknown): { convert: boolean; edit: boolean; remove: boolean; send: boolean } {
  const s = String(status);
  const open = s === 'draft' || s === 'sent' || s === 'accepted';
  return { convert: open, edit: s !== 'converted', remove: s === 'draft', send: open };
}

/**
 * Where a conversion leads: a server hold by its id, or (offline) the hold
 * bill queued on this machine, carried as navigation state.
 */
export function conversionTarget(answer: Rec): { hold: number | null; invoice: Rec | null } | null {
  const invoice = (answer.invoice && typeof answer.invoice === 'object' ? answer.invoice : null) as Rec | null;
  const id = Number(answer.invoice_id ?? invoice?.id);
  if (id > 0) return { hold: id, invoice };
  if (invoice && typeof invoice.local_id === 'string' && invoice.local_id) return { hold: null, invoice };
  return null;
}
