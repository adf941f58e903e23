// What follows a sale, and the dialogs of a finished invoice, as hooks the
// receipts module fills in: silent receipt printing, the receipt dialog and
// the sale return dialog.
//
// The defaults below are PLACEHOLDERS, replaced by the receipts module
// through `setAfterSaleHooks` (see receipts-link.tsx, loaded with the sell
// screen). Without it, printing fails with a clear message (the sale itself
// is kept) and the two dialogs are not offered; the sell screen then shows
// its own feedback line after a sale.

import type { ReactNode } from 'react';
import type { PosInvoice, ShopSettings } from './types';

export interface ReceiptDialogProps {
  invoice: PosInvoice;
  onClose: () => void;
  /** "রিটার্ন" in the receipt dialog hands the invoice to the return dialog. */
  onReturn: (invoice: PosInvoice) => void;
  /** Messages of the dialog's actions, shown on the sell screen. */
  onMessage: (text: string, kind: 'ok' | 'error') => void;
}

export interface SaleReturnDialogProps {
  /** Opened for one invoice, or null for the list of returnable invoices. */
  invoice: PosInvoice | null;
  onClose: () => void;
  /** A return went through: the sell screen shows the message and reloads its products. */
  onDone: (message: string) => void;
}

export interface AfterSaleHooks {
  /** Prints the receipt silently; rejects with a message on failure. */
  printReceipt: (invoice: PosInvoice, settings: ShopSettings | null) => Promise<void>;
  /** The receipt dialog, or null while none is registered. */
  ReceiptDialog: ((props: ReceiptDialogProps) => ReactNode) | null;
  /** The sale return dialog, or null while none is registered. */
  SaleReturnDialog: ((props: SaleReturnDialogProps) => ReactNode) | null;
}

export const TEXT_NO_PRINTING = 'রসিদ প্রিন্ট এখনো চালু হয়নি';

const placeholders: AfterSaleHooks = {
  printReceipt: () => Promise.reject(new Error(TEXT_NO_PRINTING)),
  ReceiptDialog: null,
  SaleReturnDialog: null,
};

let hooks: AfterSaleHooks = { ...placeholders };

/** Called once by the receipts module at start-up. */
export function setAfterSaleHooks(h: Partial<AfterSaleHooks>): void {
  hooks = { ...hooks, ...h };
}

export function getAfterSaleHooks(): AfterSaleHooks {
  return hooks;
}

export function resetAfterSaleHooksForTests(): void {
  hooks = { ...placeholders };
}
