// What follows a stored sale on the counter: the receipt printed silently or
// shown in its dialog, and the receipt SMS, as the shop's settings ask. The
// feedback line says how each went; a failed print never undoes the sale.

import { useCallback, useEffect, useRef, useState } from 'react';
import { getAfterSaleHooks } from './after-sale';
import { afterSalePlan, saleFeedback, smsText, type SmsStatus } from './checkout';
import * as data from './data';
import type { PosInvoice, ShopSettings } from './types';

export interface AfterSaleOutlets {
  setFeedback: (text: string) => void;
  setError: (text: string) => void;
  /** Opens the receipt dialog on this invoice. */
  showReceipt: (invoice: PosInvoice) => void;
  focusSearch: () => void;
}

export function useAfterSale(outlets: AfterSaleOutlets) {
  const [settings, setSettings] = useState<ShopSettings | null>(null);
  const out = useRef(outlets);
  out.current = outlets;

  useEffect(() => {
    void data.fetchSettings().then(setSettings);
  }, []);

  const afterSale = useCallback(
    async (invoice: PosInvoice) => {
      const { setFeedback, setError, showReceipt, focusSearch } = out.current;
      const s = settings ?? (await data.fetchSettings());
      if (s && !settings) setSettings(s);
      const plan = afterSalePlan(s, invoice);
      const hooks = getAfterSaleHooks();
      const number = invoice.invoice_number ?? '';
      if (plan.autoPrint) {
        hooks.printReceipt(invoice, s).catch((e) => {
          const msg = e instanceof Error ? e.message : String(e ?? '');
          setError(`⚠️ প্রিন্ট সতর্কবার্তা: ${msg || 'প্রিন্টার চেক করুন'}`);
        });
      }
      const dialog = plan.showReceiptDialog && hooks.ReceiptDialog !== null;
      let sms: SmsStatus = plan.sendSms ? 'sending' : 'none';
      const show = () =>
        dialog ? (sms === 'none' ? '' : `✅ বিক্রয় সম্পন্ন (${number}) · ${smsText(sms)}`) : saleFeedback(number, plan, sms);
      if (dialog) showReceipt(invoice);
      const first = show();
      if (first) setFeedback(first);
      if (plan.sendSms && plan.smsTo) {
        try {
          await data.sendReceiptSms(invoice, plan.smsTo);
          sms = 'sent';
        } catch {
          sms = 'failed';
        }
        setFeedback(show());
      }
      focusSearch();
    },
    [settings],
  );

  return { settings, afterSale };
}
