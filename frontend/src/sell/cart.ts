// The cart of the counter as pure functions over an immutable state, so the
// arithmetic is testable without a screen. Every operation answers a new
// state, or the same object when nothing changed (React skips the render).

import { digitsOnly, readWholeNumber, roundWhole } from '../lib/format';
import type { CartLine, CartState, DiscountMode, InvoiceItem, PosProduct, PricingTier } from './types';
import { num, optNum } from './types';

export const emptyCart = (tier: PricingTier = 'retail'): CartState => ({
  lines: [],
  tier,
  discountMode: 'flat',
  discountInput: '',
});

export type AddResult = 'out_of_stock' | 'max_reached' | 'added';

function priceFor(tier: PricingTier, retail: number, wholesale: number | null): number {
  return tier === 'wholesale' && wholesale !== null && wholesale > 0 ? wholesale : retail;
}

export function addProduct(state: CartState, product: PosProduct): { state: CartState; result: AddResult } {
  const stock = num(product.stock);
  if (stock <= 0) return { state, result: 'out_of_stock' };
  const idx = state.lines.findIndex((l) => l.productId === product.id);
  if (idx >= 0) {
    const line = state.lines[idx];
    const wanted = line.quantity + 1;
    const result: AddResult = wanted > stock ? 'max_reached' : 'added';
    const retail = optNum(product.price);
    const wholesale = optNum(product.wholesale_price);
    const next: CartLine = {
      ...line,
      quantity: result === 'added' ? wanted : line.quantity,
      stock,
      imageUrl: product.image_url ?? line.imageUrl,
      retailPrice: line.held ? line.retailPrice : (retail ?? line.retailPrice),
      wholesalePrice: line.held || product.wholesale_price === undefined ? line.wholesalePrice : wholesale,
    };
    const lines = state.lines.slice();
    lines[idx] = next;
    return { state: { ...state, lines }, result };
  }
  const retail = num(product.price);
  const wholesale = optNum(product.wholesale_price);
  const line: CartLine = {
    productId: product.id,
    name: String(product.name ?? ''),
    unitPrice: priceFor(state.tier, retail, wholesale),
    retailPrice: retail,
    wholesalePrice: wholesale,
    pricingTier: state.tier,
    quantity: 1,
    lineDiscount: 0,
    stock,
    imageUrl: product.image_url ?? null,
    unit: product.unit ?? null,
  };
  return { state: { ...state, lines: [...state.lines, line] }, result: 'added' };
}

/** Quantity 0 or less removes the line; otherwise it is capped by the limit (or the line's stock). */
export function setQuantity(state: CartState, productId: number, quantity: number, limit?: number): CartState {
  const idx = state.lines.findIndex((l) => l.productId === productId);
  if (idx < 0) return state;
  if (quantity <= 0) return removeLine(state, productId);
  const line = state.lines[idx];
  const cap = Math.max(0, limit ?? line.stock);
  const lines = state.lines.slice();
  lines[idx] = { ...line, quantity: Math.min(Math.floor(quantity), cap), stock: limit ?? line.stock };
  return { ...state, lines };
}

export function removeLine(state: CartState, productId: number): CartState {
  const lines = state.lines.filter((l) => l.productId !== productId);
  return lines.length === state.lines.length ? state : { ...state, lines };
}

export function setTier(state: CartState, tier: PricingTier): CartState {
  return {
    ...state,
    tier,
    lines: state.lines.map((l) => ({ ...l, pricingTier: tier, unitPrice: priceFor(tier, l.retailPrice, l.wholesalePrice) })),
  };
}

export function toggleLineTier(state: CartState, productId: number): CartState {
  return {
    ...state,
    lines: state.lines.map((l) => {
      if (l.productId !== productId) return l;
      const tier: PricingTier = l.pricingTier === 'wholesale' ? 'retail' : 'wholesale';
      return { ...l, pricingTier: tier, unitPrice: priceFor(tier, l.retailPrice, l.wholesalePrice) };
    }),
  };
}

export function setDiscountMode(state: CartState, mode: DiscountMode): CartState {
  return state.discountMode === mode ? state : { ...state, discountMode: mode };
}

export function setDiscountInput(state: CartState, text: string): CartState {
  return { ...state, discountInput: digitsOnly(text) };
}

/**
 * Lowers quantities to the stock now seen; the same object when no line
 * changed. A held line only learns the stock (checkout warns), its quantity is
 * what the customer was promised.
 */
export function syncStocks(state: CartState, stocks: Map<number, number>): CartState {
  let changed = false;
  const lines = state.lines.map((l) => {
    const s = stocks.get(l.productId);
    if (s === undefined) return l;
    const quantity = l.held ? l.quantity : Math.min(l.quantity, Math.max(0, s));
    if (s === l.stock && quantity === l.quantity) return l;
    changed = true;
    return { ...l, stock: s, quantity };
  });
  return changed ? { ...state, lines } : state;
}

/** Prices follow the reloaded list, except on held lines; the same object when no line changed. */
export function syncProductData(state: CartState, byId: Map<number, PosProduct>): CartState {
  let changed = false;
  const lines = state.lines.map((l) => {
    const p = byId.get(l.productId);
    if (!p || l.held) return l;
    const retail = optNum(p.price) ?? l.retailPrice;
    const wholesale = p.wholesale_price === undefined ? l.wholesalePrice : optNum(p.wholesale_price);
    const unitPrice = priceFor(l.pricingTier, retail, wholesale);
    if (retail === l.retailPrice && wholesale === l.wholesalePrice && unitPrice === l.unitPrice) return l;
    changed = true;
    return { ...l, retailPrice: retail, wholesalePrice: wholesale, unitPrice };
  });
  return changed ? { ...state, lines } : state;
}

export function clearCart(state: CartState): CartState {
  return { ...emptyCart(state.tier) };
}

/**
 * The cart of a recalled hold bill: lines at the held price and quantity (the
 * stock now seen is kept beside them, so checkout can warn).
 */
export function loadFromInvoice(
  state: CartState,
  items: InvoiceItem[],
  stocks: Map<number, number>,
  invoiceDiscount: number,
  units?: Map<number, string | null | undefined>,
): CartState {
  const lines: CartLine[] = items.map((it) => {
    const price = num(it.unit_price);
    const id = num(it.pos_product_id);
    const stock = stocks.get(id) ?? 0;
    return {
      productId: num(it.pos_product_id),
      name: String(it.product_name ?? ''),
      unitPrice: price,
      retailPrice: price,
      wholesalePrice: null,
      pricingTier: 'retail',
      quantity: Math.max(0, num(it.quantity)),
      lineDiscount: num(it.discount),
      stock,
      imageUrl: null,
      unit: units?.get(id) ?? null,
      held: true,
    };
  });
  const d = roundWhole(num(invoiceDiscount));
  return { ...state, lines, discountMode: 'flat', discountInput: d > 0 ? String(d) : '' };
}

export function toPayloadItems(state: CartState): { pos_product_id: number; quantity: number; unit_price: number; discount: number }[] {
  return state.lines.map((l) => ({
    pos_product_id: l.productId,
    quantity: l.quantity,
    unit_price: l.unitPrice,
    discount: l.lineDiscount,
  }));
}

// ---------------------------------------------------------------------------
// Totals

export const lineTotal = (l: CartLine): number => Math.max(0, l.unitPrice * l.quantity - l.lineDiscount);

export function invoiceDiscount(subtotal: number, mode: DiscountMode, input: string): number {
  const n = readWholeNumber(input);
  if (n <= 0 || subtotal <= 0) return 0;
  if (mode === 'percent') return Math.min(subtotal, Math.floor((subtotal * Math.min(100, n)) / 100));
  return Math.min(subtotal, n);
}

/** Savings of wholesale lines against their retail price. */
export function wholesaleSavings(lines: CartLine[]): number {
  let s = 0;
  for (const l of lines) {
    if (l.pricingTier === 'wholesale' && l.retailPrice > l.unitPrice) s += (l.retailPrice - l.unitPrice) * l.quantity;
  }
  return s;
}

export interface CartTotals {
  subtotal: number;
  discount: number;
  /** Percent shown beside the discount, capped at 100; null in flat mode. */
  discountPercent: number | null;
  tax: number;
  total: number;
  itemCount: number;
  wholesaleSavings: number;
  wholesaleItemCount: number;
}

/**
 * Totals as the local store will compute them for the stored invoice. The
 * counter sends tax rate 0; a rate is accepted so the same rounding (whole
 * taka, halves away from zero) serves wherever tax is shown.
 */
export function cartTotals(state: CartState, taxRate = 0): CartTotals {
  let subtotal = 0;
  let itemCount = 0;
  let wholesaleItemCount = 0;
  for (const l of state.lines) {
    subtotal += lineTotal(l);
    itemCount += l.quantity;
    if (l.pricingTier === 'wholesale') wholesaleItemCount += l.quantity;
  }
  const discount = invoiceDiscount(subtotal, state.discountMode, state.discountInput);
  const taxable = Math.max(0, subtotal - discount);
  const tax = taxRate > 0 ? roundWhole((taxable * taxRate) / 100) : 0;
  const pct = state.discountMode === 'percent' && state.discountInput !== '' ? Math.min(100, readWholeNumber(state.discountInput)) : null;
  return {
    subtotal,
    discount,
    discountPercent: pct,
    tax,
    total: taxable + tax,
    itemCount,
    wholesaleSavings: wholesaleSavings(state.lines),
    wholesaleItemCount,
  };
}

// ---------------------------------------------------------------------------
// Units

const UNIT_LABELS: Record<string, string> = {
  pcs: 'পিস',
  dozen: 'ডজন',
  pair: 'জোড়া',
  kg: 'কেজি',
  gram: 'গ্রাম',
  mon: 'মণ',
  ser: 'সের',
  ton: 'টন',
  liter: 'লিটার',
  ml: 'মিলিলিটার',
  meter: 'মিটার',
  feet: 'ফুট',
  yard: 'ইয়ার্ড',
  packet: 'প্যাকেট',
  box: 'বক্স',
  carton: 'কার্টন',
  bag: 'ব্যাগ',
  bottle: 'বোতল',
  can: 'ক্যান',
  roll: 'রোল',
  bundle: 'বান্ডিল',
  hali: 'গোছা',
};

const UNIT_ALIASES: Record<string, string> = {
  piece: 'pcs',
  pieces: 'pcs',
  পিস: 'pcs',
  kilogram: 'kg',
  কেজি: 'kg',
  g: 'gram',
  litre: 'liter',
  l: 'liter',
  লিটার: 'liter',
};

export function unitCode(unit: string | null | undefined): string {
  const u = (unit ?? '').trim().toLowerCase();
  if (u in UNIT_LABELS) return u;
  return UNIT_ALIASES[u] ?? 'pcs';
}

const BENGALI = /[\u0980-\u09FF]/;

/** The unit as a person reads it: known codes in Bengali; a unit the shop wrote in Bengali as itself. */
export function unitLabel(unit: string | null | undefined): string {
  const own = (unit ?? '').trim();
  if (BENGALI.test(own)) return own;
  return UNIT_LABELS[unitCode(unit)];
}
