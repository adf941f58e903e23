// The bill's ways out of the cart: holding it, recalling a hold bill into it,
// and storing it as a sale. Each reads the cart as it is when it runs and
// leaves the counter ready for the next customer; the data service does the
// storing, online or into the local queue.

import { useCallback, useRef, useState, type RefObject } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';
import { cartTotals, toPayloadItems } from './cart';
import type { Confirmation } from './CheckoutDialog';
import * as data from './data';
import { buildCompleteHoldBody, buildHoldPayload, buildSalePayload } from './payload';
import { holdCustomer, quotationLink } from './checkout';
import type { PosInvoice, PosProduct } from './types';
import { num } from './types';
import type { CartHandle } from './useCart';

const TEXT_HOLD_KEPT = 'হোল্ড বিল আগের মতোই রাখা আছে';

export interface BillDeps {
  cart: Pick<CartHandle, 'current' | 'dispatch'>;
  branchRef: RefObject<number | null>;
  chooseBranch: (id: number | null) => void;
  productsRef: RefObject<PosProduct[]>;
  loadProducts: (branch?: number | null) => Promise<PosProduct[] | null>;
  /** Reads the records of `ids` when the page does not hold the whole list (a large shop). */
  productsFor?: (ids: number[]) => Promise<PosProduct[]>;
  /** Lowers the shown stock by what was just sold. */
  catalogAfterSale: (sold: { pos_product_id: number; quantity: number }[], listBefore: PosProduct[]) => void;
  setFeedback: (text: string) => void;
  setError: (text: string) => void;
  focusSearch: () => void;
}

export function useBills(deps: BillDeps) {
  const [busy, setBusy] = useState(false);
  const d = useRef(deps);
  d.current = deps;

  const holdCart = useCallback(async () => {
    const { cart, branchRef, setFeedback, setError, focusSearch } = d.current;
    const { cart: c, hold: h } = cart.current();
    if (!c.lines.length) {
      setError('কার্ট খালি — হোল্ড করার কিছু নেই');
      return;
    }
    if (h && h.id > 0) {
      // A server hold cannot change here: it stays held as it is, never twice.
      cart.dispatch({ type: 'clear' });
      setFeedback(`${TEXT_HOLD_KEPT}${h.invoiceNumber ? ` (${h.invoiceNumber})` : ''}`);
      focusSearch();
      return;
    }
    const t = cartTotals(c);
    setBusy(true);
    try {
      // Holding a recalled local hold again replaces it in the queue.
      const r = await data.createInvoice(
        buildHoldPayload({
          items: toPayloadItems(c),
          discount: t.discount,
          branchId: branchRef.current,
          tier: c.tier,
          wholesaleSavings: t.wholesaleSavings,
          quotation: h?.quotation,
        }),
        { replacesLocalId: h?.localId ?? null },
      );
      setFeedback(r.message ?? 'Sale hold করা হয়েছে।');
      cart.dispatch({ type: 'clear' });
      void data.bustCaches();
      focusSearch();
    } catch (e) {
      setError(friendlyErrorText(e, 'api'));
    } finally {
      setBusy(false);
    }
  }, []);

  const recall = useCallback(async (inv: PosInvoice) => {
    const { cart, branchRef, chooseBranch, productsRef, loadProducts, productsFor, setFeedback, focusSearch } = d.current;
    let list = productsRef.current;
    const invBranch = inv.pos_branch_id ?? null;
    if (invBranch !== null && invBranch !== branchRef.current) {
      chooseBranch(invBranch);
      list = (await loadProducts(invBranch)) ?? list;
    }
    if (productsFor) list = await productsFor((inv.items ?? []).map((it) => num(it.pos_product_id))).catch(() => []);
    const stocks = new Map(list.map((p) => [p.id, num(p.stock)]));
    const units = new Map(list.map((p) => [p.id, p.unit]));
    const number = inv.invoice_number ?? '';
    const hold = {
      id: num(inv.id),
      localId: inv.local_id ?? null,
      invoiceNumber: number,
      customer: holdCustomer(inv),
      quotation: quotationLink(inv),
    };
    cart.dispatch({ type: 'recall', hold, items: inv.items ?? [], stocks, discount: num(inv.discount), units });
    setFeedback(`হোল্ড বিল লোড: ${number}`);
    focusSearch();
  }, []);

  /** Stores the sale and empties the cart; rejects (with the error shown) when it could not be stored. */
  const completeSale = useCallback(async (c: Confirmation): Promise<PosInvoice> => {
    const { cart, branchRef, productsRef, catalogAfterSale, setError } = d.current;
    const { cart: cartNow, hold: h } = cart.current();
    const t = cartTotals(cartNow);
    const listBefore = productsRef.current;
    setBusy(true);
    let invoice: PosInvoice;
    try {
      if (h && h.id > 0) {
        const r = await data.completeHold(
          h.id,
          buildCompleteHoldBody({
            paidAmount: c.paidAmount,
            paymentMethod: c.method,
            paymentRef: c.paymentRef,
            customerId: c.customerId,
            branchId: branchRef.current,
            tier: cartNow.tier,
            wholesaleSavings: t.wholesaleSavings,
          }),
        );
        invoice = r.data;
      } else {
        const payload = buildSalePayload({
          items: toPayloadItems(cartNow),
          discount: t.discount,
          paymentMethod: c.method,
          paymentRef: c.paymentRef,
          onlinePaymentId: c.onlinePaymentId,
          paidAmount: c.paidAmount,
          customerId: c.customerId,
          branchId: branchRef.current,
          quotation: h?.quotation,
        });
        const r = await data.createInvoice(payload, { replacesLocalId: h?.localId ?? null });
        invoice = r.data;
      }
    } catch (e) {
      setError(friendlyErrorText(e, 'api'));
      throw e;
    } finally {
      setBusy(false);
    }
    // The sale is stored: the counter is ready for the next customer now;
    // the push, the list's refresh and the receipt's server id come after.
    cart.dispatch({ type: 'clear' });
    catalogAfterSale(toPayloadItems(cartNow), listBefore);
    return invoice;
  }, []);

  return { busy, holdCart, recall, completeSale };
}
