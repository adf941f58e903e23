// The sale and hold payloads and the body that completes a held bill, their
// members in one fixed order; optional members are left out when they have
// no value.

import type { PaymentMethod, PricingTier } from './types';

/**
 * The quotation a bill was converted from, as its hold bill names it. The
 * sale that completes the bill carries it on, so that the back office can
 * link the invoice to the quotation.
 */
export interface QuotationLink {
  from_quotation_id: number;
  quotation_number?: string;
  quotation_shipping?: number;
}

export interface PayloadItem {
  pos_product_id: number;
  quantity: number;
  unit_price: number;
  discount: number;
}

export interface SaleInput {
  items: PayloadItem[];
  discount: number;
  paymentMethod: PaymentMethod;
  paymentRef?: string | null;
  onlinePaymentId?: number | null;
  paidAmount: number;
  customerId: number | null;
  branchId?: number | null;
  quotation?: QuotationLink | null;
}

const present = (v: unknown) => v !== null && v !== undefined && v !== '';

export function buildSalePayload(s: SaleInput): Record<string, unknown> {
  const p: Record<string, unknown> = {
    items: s.items.map(item),
    discount: Math.trunc(s.discount),
    tax_rate: 0,
    payment_method: s.paymentMethod,
  };
  if (s.paymentMethod !== 'cash' && present(s.paymentRef)) p.payment_ref = s.paymentRef;
  if (present(s.onlinePaymentId)) p.online_payment_id = s.onlinePaymentId;
  p.paid_amount = s.paidAmount;
  p.status = 'completed';
  p.pos_customer_id = s.customerId ?? null;
  if (present(s.branchId)) p.pos_branch_id = s.branchId;
  if (s.quotation) p.meta = { ...s.quotation };
  return p;
}

export interface HoldInput {
  items: PayloadItem[];
  discount: number;
  branchId?: number | null;
  tier: PricingTier;
  wholesaleSavings: number;
  quotation?: QuotationLink | null;
}

export function buildHoldPayload(h: HoldInput): Record<string, unknown> {
  const p: Record<string, unknown> = {
    items: h.items.map(item),
    discount: Math.trunc(h.discount),
    tax_rate: 0,
    status: 'hold',
    payment_method: 'cash',
    paid_amount: 0,
  };
  if (present(h.branchId)) p.pos_branch_id = h.branchId;
  p.meta = { pricing_tier: h.tier, wholesale_savings: h.wholesaleSavings, ...h.quotation };
  return p;
}

export interface CompleteHoldInput {
  paidAmount: number;
  paymentMethod: PaymentMethod;
  paymentRef?: string | null;
  customerId: number | null;
  branchId?: number | null;
  tier: PricingTier;
  wholesaleSavings: number;
}

export function buildCompleteHoldBody(c: CompleteHoldInput): Record<string, unknown> {
  const b: Record<string, unknown> = { paid_amount: c.paidAmount, payment_method: c.paymentMethod };
  if (present(c.paymentRef)) b.payment_ref = c.paymentRef;
  b.pos_customer_id = c.customerId ?? null;
  if (present(c.branchId)) b.pos_branch_id = c.branchId;
  b.meta = { pricing_tier: c.tier, wholesale_savings: c.wholesaleSavings };
  return b;
}

function item(i: PayloadItem): PayloadItem {
  return { pos_product_id: i.pos_product_id, quantity: i.quantity, unit_price: i.unit_price, discount: i.discount };
}
