// What the checkout dialog derives from the cart total and what the cashier
// typed: change, due, credit limit, quick-cash notes, the confirm checks,
// and what follows a sale. Pure, so the money rules are tested directly.

import { digitsOnly, formatMoney, formatNumber, toBnDigits } from '../lib/format';
import type { QuotationLink } from './payload';
import type { CartLine, CreditPolicy, PaymentMethod, PosCustomer, PosInvoice, ShopSettings } from './types';
import { num } from './types';

export const DEFAULT_CREDIT_LIMIT = 5000;

export interface CheckoutInput {
  total: number;
  amountText: string;
  method: PaymentMethod;
  customer: PosCustomer | null;
  policy: CreditPolicy | undefined;
}

export interface CheckoutValues {
  tendered: number;
  change: number;
  due: number;
  amountGiven: boolean;
  dueSale: boolean;
  limit: number;
  projectedDue: number;
  excess: number;
  overLimit: boolean;
  blocked: boolean;
}

export function checkoutValues(i: CheckoutInput): CheckoutValues {
  const digits = digitsOnly(i.amountText);
  const amountGiven = digits !== '';
  const tendered = amountGiven ? Math.max(0, Number(digits)) : 0;
  const change = Math.max(0, tendered - i.total);
  const due = Math.max(0, i.total - tendered);
  const dueSale = amountGiven && due > 0;
  const limit =
    i.customer && i.customer.credit_limit !== null && i.customer.credit_limit !== undefined
      ? num(i.customer.credit_limit)
      : i.policy?.default_limit !== undefined && i.policy?.default_limit !== null
        ? num(i.policy.default_limit)
        : DEFAULT_CREDIT_LIMIT;
  const projectedDue = num(i.customer?.due_balance) + due;
  const excess = Math.max(0, projectedDue - limit);
  const enabled = i.policy?.enabled !== false;
  const overLimit = !!i.customer && dueSale && enabled && projectedDue > limit;
  const blocked = overLimit && i.policy?.enforcement === 'strict';
  return { tendered, change, due, amountGiven, dueSale, limit, projectedDue, excess, overLimit, blocked };
}

/** The amount to record: what was tendered, or the total when nothing was typed. */
export function paidAmount(total: number, v: CheckoutValues): number {
  return v.amountGiven ? v.tendered : total;
}

export const TEXT_AMOUNT_REQUIRED = 'পরিশোধের পরিমাণ লিখুন।';
export const TEXT_CUSTOMER_REQUIRED = 'বাকি থাকলে গ্রাহক নির্বাচন বা নতুন যোগ করুন।';

/** The reason a confirmation is refused, or null when the sale may go. */
export function confirmError(i: CheckoutInput, v: CheckoutValues): string | null {
  if (i.method !== 'cash' && !v.amountGiven) return TEXT_AMOUNT_REQUIRED;
  if (v.dueSale && !i.customer) return TEXT_CUSTOMER_REQUIRED;
  if (v.blocked) {
    const m = (n: number) => formatNumber(n);
    return (
      `বাকি সীমা অতিক্রান্ত! নির্ধারিত ঋণ সীমা ৳${m(v.limit)}। বর্তমান বাকি ৳${m(num(i.customer?.due_balance))} ` +
      `এবং এই বিলে বাকি ৳${m(v.due)}, মোট বাকি দাঁড়াবে ৳${m(v.projectedDue)} (৳${m(v.excess)} অতিরিক্ত)। ` +
      'কঠোর নীতি অনুযায়ী অতিরিক্ত বাকি বিক্রয় নিষিদ্ধ। সম্পূর্ণ টাকা পরিশোধ করুন।'
    );
  }
  return null;
}

/** Up to four notes a customer is likely to hand over for a total. */
export function quickCash(total: number): number[] {
  if (total <= 0) return [50, 100, 500, 1000];
  const t = Math.ceil(total);
  const up = (step: number) => Math.ceil(total / step) * step;
  const cands = [t];
  if (total < 100) cands.push(up(50));
  cands.push(up(100), up(500), up(1000), 50, 100, 200, 500, 1000);
  const keep = new Set<number>([t]);
  for (const c of cands) if (c > total) keep.add(c);
  return Array.from(keep)
    .sort((a, b) => a - b)
    .slice(0, 4);
}

export interface StockWarning {
  productId: number;
  name: string;
  remaining: number;
  text: string;
}

export function stockWarnings(lines: CartLine[], settings: ShopSettings | null): StockWarning[] {
  const threshold = settings?.sms?.low_stock_threshold ?? 5;
  const out: StockWarning[] = [];
  for (const l of lines) {
    const remaining = Math.max(0, l.stock - l.quantity);
    if (l.quantity > l.stock)
      out.push({ productId: l.productId, name: l.name, remaining: 0, text: `● স্টকে আছে ${toBnDigits(Math.max(0, l.stock))}টি` });
    else if (remaining === 0) out.push({ productId: l.productId, name: l.name, remaining, text: '● স্টক শেষ হবে' });
    else if (remaining <= threshold)
      out.push({ productId: l.productId, name: l.name, remaining, text: `● বাকি ${toBnDigits(remaining)}টি` });
  }
  return out;
}

export function isWalletMethod(m: PaymentMethod): boolean {
  return m === 'bkash' || m === 'nagad';
}

/** The gateway QR flow applies to a wallet with its gateway on, unless manual TrxID was chosen. */
export function isQrMode(method: PaymentMethod, gateways: { bkash: boolean; nagad: boolean }, manualTrx: boolean): boolean {
  return isWalletMethod(method) && gateways[method as 'bkash' | 'nagad'] && !manualTrx;
}

// ---------------------------------------------------------------------------
// After a sale

export interface AfterSalePlan {
  autoPrint: boolean;
  showReceiptDialog: boolean;
  sendSms: boolean;
  smsTo: string | null;
}

export function invoiceDue(inv: { total?: unknown; paid_amount?: unknown }): number {
  return Math.max(0, num(inv.total) - num(inv.paid_amount));
}

export function afterSalePlan(
  settings: ShopSettings | null,
  invoice: { total?: unknown; paid_amount?: unknown; customer_phone?: unknown },
): AfterSalePlan {
  const autoPrint = settings?.receipt?.auto_print_enabled === true;
  const modal = settings?.receipt?.show_modal_after_sale;
  const showReceiptDialog = typeof modal === 'boolean' ? modal : !autoPrint;
  const cond = settings?.sms?.auto_receipt_condition ?? 'all';
  const due = invoiceDue(invoice);
  const condition = cond === 'due_only' ? due > 0 : cond === 'paid_only' ? due === 0 : cond === 'all';
  const phone = typeof invoice.customer_phone === 'string' && invoice.customer_phone.trim() ? invoice.customer_phone.trim() : null;
  const sendSms =
    settings?.sms?.receipt_enabled === true && settings?.sms?.auto_receipt_sms_enabled === true && condition && phone !== null;
  return { autoPrint, showReceiptDialog, sendSms, smsTo: sendSms ? phone : null };
}

export type SmsStatus = 'none' | 'sending' | 'sent' | 'failed';

/**
 * The feedback line after a sale. The SMS part tells only what is known:
 * "sending" until the send answers, then the outcome.
 */
export function saleFeedback(invoiceNumber: string, plan: Pick<AfterSalePlan, 'autoPrint'>, sms: SmsStatus): string {
  const parts = [`✅ বিক্রয় সম্পন্ন (${invoiceNumber})`];
  if (plan.autoPrint) parts.push('রসিদ প্রিন্ট হচ্ছে');
  const s = smsText(sms);
  if (s) parts.push(s);
  return parts.join(' · ');
}

export function smsText(sms: SmsStatus): string {
  switch (sms) {
    case 'sending':
      return 'গ্রাহকের ফোনে SMS পাঠানো হচ্ছে…';
    case 'sent':
      return 'গ্রাহকের ফোনে SMS পাঠানো হয়েছে';
    case 'failed':
      return 'SMS পাঠানো যায়নি';
    default:
      return '';
  }
}

/** Customer search Enter: which result to take, or what to do instead. */
export function pickCustomerOnEnter(
  text: string,
  results: PosCustomer[],
): { pick: PosCustomer } | { openForm: true } | { message: string } {
  const typed = digitsOnly(text);
  if (typed) {
    const byPhone = results.find((c) => digitsOnly(c.phone ?? '') === typed);
    if (byPhone) return { pick: byPhone };
  }
  if (results.length === 1) return { pick: results[0] };
  if (results.length === 0) return { openForm: true };
  return { message: 'তালিকা থেকে সঠিক গ্রাহক বেছে নিন।' };
}

export const money = formatMoney;

/**
 * The customer a recalled bill names (a hold, or a quotation converted into
 * one), for its payment to start with: without it the sale would go out with
 * no customer. Null for a walk-in bill.
 */
export function holdCustomer(inv: PosInvoice): PosCustomer | null {
  const id = num(inv.pos_customer_id);
  if (!id) return null;
  return {
    id,
    name: typeof inv.customer_name === 'string' ? inv.customer_name : '',
    phone: inv.customer_phone ?? null,
    email: inv.customer_email ?? null,
    due_balance: inv.customer_due_balance ?? null,
  };
}

/**
 * The quotation a recalled hold bill was converted from (its `meta` names
 * it), or null: the sale that completes the bill must name it too.
 */
export function quotationLink(inv: PosInvoice): QuotationLink | null {
  const meta = inv.meta;
  if (!meta || typeof meta !== 'object' || Array.isArray(meta)) return null;
  const m = meta as Record<string, unknown>;
  const id = m.from_quotation_id;
  if (typeof id !== 'number' || !Number.isSafeInteger(id) || id === 0) return null;
  const link: QuotationLink = { from_quotation_id: id };
  if (typeof m.quotation_number === 'string') link.quotation_number = m.quotation_number;
  if (typeof m.quotation_shipping === 'number' && Number.isFinite(m.quotation_shipping)) link.quotation_shipping = m.quotation_shipping;
  return link;
}
