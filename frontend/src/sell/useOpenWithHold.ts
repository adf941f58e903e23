// Opening the counter with a hold bill: `hold={id}` for a server hold, or a
// hold that exists only in the local queue passed as navigation state (a
// quotation converted offline). Either is recalled and checked out at once;
// the address and state are cleared so a reload does not recall it again.

import { useEffect, useRef } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router-dom';
import { friendlyErrorText } from '../lib/friendly-error';
import * as data from './data';
import type { PosInvoice } from './types';
import { num } from './types';

export function useOpenWithHold(recall: (inv: PosInvoice) => Promise<void>, onError: (text: string) => void, onRecalled: () => void) {
  const [params, setParams] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();
  const openedWith = useRef(false);
  const handlers = useRef({ onError, onRecalled });
  handlers.current = { onError, onRecalled };

  useEffect(() => {
    if (openedWith.current) return;
    const holdParam = Number(params.get('hold') ?? '');
    const stateInv = (location.state as { holdInvoice?: PosInvoice } | null)?.holdInvoice ?? null;
    const localOnly = stateInv && !(num(stateInv.id) > 0) && stateInv.local_id ? stateInv : null;
    if (!(holdParam > 0) && !localOnly) return;
    openedWith.current = true;
    if (holdParam > 0) {
      const next = new URLSearchParams(params);
      next.delete('hold');
      setParams(next, { replace: true, state: null });
    } else {
      navigate(location.pathname + location.search, { replace: true, state: null });
    }
    (async () => {
      try {
        let inv: PosInvoice;
        if (localOnly) inv = localOnly.items ? localOnly : await data.fetchInvoice(0, { localId: localOnly.local_id ?? null });
        else inv = stateInv && num(stateInv.id) === holdParam && stateInv.items ? stateInv : await data.fetchInvoice(holdParam);
        if (inv.status !== 'hold' && inv.status !== 'suspended') {
          handlers.current.onError(`এই বিল (${inv.invoice_number ?? ''}) ইতিমধ্যে সম্পন্ন — নতুন বিক্রয় শুরু করুন।`);
          return;
        }
        await recall(inv);
        handlers.current.onRecalled();
      } catch (e) {
        handlers.current.onError(friendlyErrorText(e, 'api'));
      }
    })();
  }, [params, location, navigate, setParams, recall]);
}
