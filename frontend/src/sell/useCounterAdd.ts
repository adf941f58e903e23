// Adding to the cart at the counter: a product picked in the grid, or a code
// from the scanner, the camera or the search box, looked up in the page's list
// and else in the store. Says what happened (beep, message, the row lit up
// for a moment) and gives the search box its focus back.

import { useCallback, useRef, useState, type MutableRefObject } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';
import { toBnDigits } from '../lib/format';
import type { BarcodeIndex } from './barcode';
import { normaliseBarcode } from './barcode';
import { unitLabel } from './cart';
import * as data from './data';
import { playScanBeep } from './sounds';
import type { PosInvoice, PosProduct } from './types';
import { num } from './types';
import type { useCart } from './useCart';

const TEXT_NO_BARCODE = 'বারকোডে কোনো পণ্য নেই — Products-এ barcode/SKU সেট করুন।';
export const TEXT_HOLD_LOCKED = 'এই হোল্ড বিলের পণ্য বদলানো যাবে না — নতুন বিলের জন্য কার্ট ক্লিয়ার করুন।';

interface Options {
  dispatch: ReturnType<typeof useCart>['dispatch'];
  barcodeIndex: () => BarcodeIndex;
  branchRef: MutableRefObject<number | null>;
  setSearch: (text: string) => void;
  setReceipt: (invoice: PosInvoice | null) => void;
  setFeedback: (text: string) => void;
  setError: (text: string) => void;
  focusSearch: () => void;
}

export function useCounterAdd({ dispatch, barcodeIndex, branchRef, setSearch, setReceipt, setFeedback, setError, focusSearch }: Options) {
  const [highlight, setHighlight] = useState<number | null>(null);
  const highlightTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const addToCart = useCallback(
    (p: PosProduct, fromScan: boolean): boolean => {
      const result = dispatch({ type: 'add', product: p }).lastAdd;
      if (result === 'locked') {
        setError(TEXT_HOLD_LOCKED);
        return false;
      }
      // A scan for the next customer closes the last sale's receipt.
      if (fromScan) setReceipt(null);
      if (result === 'out_of_stock') {
        setError(`${p.name} — স্টক নেই`);
      } else if (result === 'max_reached') {
        setError(`${p.name} — সর্বোচ্চ ${toBnDigits(num(p.stock))} ${unitLabel(p.unit)}`);
      } else {
        setError('');
        setHighlight(p.id);
        clearTimeout(highlightTimer.current);
        highlightTimer.current = setTimeout(() => setHighlight(null), 180);
      }
      if (fromScan && result === 'added') {
        playScanBeep();
        setFeedback(`${p.name} যোগ হয়েছে`);
      }
      focusSearch();
      return result === 'added';
    },
    [dispatch, setReceipt, setFeedback, setError, focusSearch],
  );

  const addByBarcode = useCallback(
    async (raw: string) => {
      const code = normaliseBarcode(raw, window.location.origin);
      if (!code) return;
      const hit = barcodeIndex().match(code);
      if (hit.kind === 'found') {
        addToCart(hit.product, true);
        setSearch('');
        return;
      }
      try {
        const p = await data.fetchProductByBarcode(code, branchRef.current);
        if (!p) throw new Error('');
        addToCart(p, true);
        setSearch('');
      } catch (e) {
        const msg = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
        setError(msg ? friendlyErrorText(e, 'api') : TEXT_NO_BARCODE);
        focusSearch();
      }
    },
    [addToCart, barcodeIndex, focusSearch, branchRef, setSearch, setError],
  );

  return { highlight, addToCart, addByBarcode };
}
