// Shapes the counter works with. Product and invoice records come from the
// local store or the server; every member beyond the id is read leniently.

export type PricingTier = 'retail' | 'wholesale';
export type DiscountMode = 'flat' | 'percent';
export type PaymentMethod = 'cash' | 'bkash' | 'nagad';

export interface PosProduct {
  id: number;
  name: string;
  price?: number | string | null;
  wholesale_price?: number | string | null;
  stock?: number | string | null;
  unit?: string | null;
  image_url?: string | null;
  barcode?: string | null;
  sku?: string | null;
  pos_category_id?: number | null;
  pos_brand_id?: number | null;
  category?: { name?: string | null; name_bn?: string | null } | null;
}

export interface CartLine {
  productId: number;
  name: string;
  unitPrice: number;
  retailPrice: number;
  wholesalePrice: number | null;
  pricingTier: PricingTier;
  quantity: number;
  lineDiscount: number;
  stock: number;
  imageUrl: string | null;
  unit: string | null;
  /** Recalled from a hold bill: keeps its held price and quantity whatever the list says. */
  held?: boolean;
}

export interface CartState {
  lines: CartLine[];
  tier: PricingTier;
  discountMode: DiscountMode;
  /** What the cashier typed, ASCII digits only (shown in Bengali digits). */
  discountInput: string;
}

// The invoice is the one the receipts print: a sale made here is the record they read.
export type { InvoiceItem } from '../receipts/types';
export type { SaleInvoice as PosInvoice } from '../receipts/types';

export interface PosCustomer {
  id: number;
  name: string;
  phone?: string | null;
  email?: string | null;
  due_balance?: number | null;
  credit_limit?: number | null;
}

export interface CreditPolicy {
  enabled?: boolean;
  default_limit?: number;
  enforcement?: 'warning' | 'strict' | string;
}

export interface ShopSettings {
  receipt?: { auto_print_enabled?: boolean; show_modal_after_sale?: boolean; [k: string]: unknown };
  sms?: {
    receipt_enabled?: boolean;
    auto_receipt_sms_enabled?: boolean;
    auto_receipt_condition?: 'all' | 'due_only' | 'paid_only' | string;
    email_enabled?: boolean;
    low_stock_threshold?: number;
    [k: string]: unknown;
  };
  credit_policy?: CreditPolicy;
  [key: string]: unknown;
}

/** A number from a lenient record member; anything unreadable is 0. */
export function num(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/** A price or null: absent, unreadable or blank members give null. */
export function optNum(value: unknown): number | null {
  if (value === null || value === undefined) return null;
  if (typeof value === 'string' && value.trim() === '') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}
