// The counter's cart and the hold bill it may have been recalled from, as one
// reducer. Every change to the cart goes through `counterReducer`, a pure
// function over the cart arithmetic in cart.ts, so the whole life of a bill
// (add, scan again, quantities, hold and recall, clear after the sale) is
// testable without a screen. The hook keeps the latest state in a ref as
// well: the screen's async flows (hold, checkout) read the cart as it is
// when they run, not as it was at their last render.

import { useCallback, useRef, useState } from 'react';
import {
  addProduct,
  clearCart,
  emptyCart,
  loadFromInvoice,
  removeLine,
  setDiscountInput,
  setDiscountMode,
  setQuantity,
  setTier,
  syncProductData,
  syncStocks,
  toggleLineTier,
  type AddResult,
} from './cart';
import type { QuotationLink } from './payload';
import type { CartState, DiscountMode, InvoiceItem, PosCustomer, PosProduct, PricingTier } from './types';

/** The hold bill the cart came from: a server hold (id > 0) or one in the local queue. */
export interface RecalledHold {
  id: number;
  localId: string | null;
  invoiceNumber: string;
  /** The bill's customer, kept for its payment (a converted quotation's customer). */
  customer: PosCustomer | null;
  /** The quotation the bill was converted from, named again by its sale. */
  quotation?: QuotationLink | null;
}

/** What the last add did; `locked` when a server hold refused it. */
export type AddOutcome = AddResult | 'locked';

export interface CounterState {
  cart: CartState;
  hold: RecalledHold | null;
  lastAdd: AddOutcome | null;
}

export type CartAction =
  | { type: 'add'; product: PosProduct }
  | { type: 'quantity'; productId: number; quantity: number; limit?: number }
  | { type: 'remove'; productId: number }
  | { type: 'lineTier'; productId: number }
  | { type: 'tier'; tier: PricingTier }
  | { type: 'discountMode'; mode: DiscountMode }
  | { type: 'discountInput'; text: string }
  | { type: 'sync'; stocks: Map<number, number>; byId: Map<number, PosProduct> }
  | {
      type: 'recall';
      hold: RecalledHold;
      items: InvoiceItem[];
      stocks: Map<number, number>;
      discount: number;
      units?: Map<number, string | null | undefined>;
    }
  /** After a sale, a hold, or the cashier's clear: an empty cart on the same tier, no hold. */
  | { type: 'clear' };

export const emptyCounter = (): CounterState => ({ cart: emptyCart(), hold: null, lastAdd: null });

/** A server hold completes without lines, so its lines cannot change here. */
export const isLocked = (s: CounterState): boolean => s.hold !== null && s.hold.id > 0;

function withCart(s: CounterState, cart: CartState): CounterState {
  return cart === s.cart ? s : { ...s, cart };
}

/** The next state; the same object when nothing changed (React skips the render). */
export function counterReducer(s: CounterState, a: CartAction): CounterState {
  switch (a.type) {
    case 'add': {
      if (isLocked(s)) return { ...s, lastAdd: 'locked' };
      const { state, result } = addProduct(s.cart, a.product);
      return { ...s, cart: state, lastAdd: result };
    }
    case 'quantity':
      return withCart(s, setQuantity(s.cart, a.productId, a.quantity, a.limit));
    case 'remove':
      return withCart(s, removeLine(s.cart, a.productId));
    case 'lineTier':
      return withCart(s, toggleLineTier(s.cart, a.productId));
    case 'tier':
      return isLocked(s) ? s : withCart(s, setTier(s.cart, a.tier));
    case 'discountMode':
      return withCart(s, setDiscountMode(s.cart, a.mode));
    case 'discountInput':
      return withCart(s, setDiscountInput(s.cart, a.text));
    case 'sync': {
      if (!s.cart.lines.length) return s;
      let next = syncStocks(s.cart, a.stocks);
      if (next.lines.length) next = syncProductData(next, a.byId);
      return withCart(s, next);
    }
    case 'recall':
      return { cart: loadFromInvoice(s.cart, a.items, a.stocks, a.discount, a.units), hold: a.hold, lastAdd: null };
    case 'clear':
      return { cart: clearCart(s.cart), hold: null, lastAdd: null };
  }
}

export interface CartHandle {
  cart: CartState;
  hold: RecalledHold | null;
  locked: boolean;
  /** The state as of now, for async flows that outlive a render. */
  current: () => CounterState;
  /** Applies an action and answers the state it produced. */
  dispatch: (a: CartAction) => CounterState;
}

export function useCart(): CartHandle {
  const [state, setState] = useState<CounterState>(emptyCounter);
  const ref = useRef(state);
  const dispatch = useCallback((a: CartAction) => {
    const next = counterReducer(ref.current, a);
    if (next !== ref.current) {
      ref.current = next;
      setState(next);
    }
    return next;
  }, []);
  const current = useCallback(() => ref.current, []);
  return { cart: state.cart, hold: state.hold, locked: isLocked(state), current, dispatch };
}
