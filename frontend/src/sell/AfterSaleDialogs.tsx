// The dialogs of a finished invoice on the counter, as the receipts module
// registered them: the receipt dialog after a sale and the sale return
// dialog. Either is left out while none is registered.

import { getAfterSaleHooks } from './after-sale';
import type { PosInvoice } from './types';

export interface AfterSaleDialogsProps {
  receipt: PosInvoice | null;
  /** Open for one invoice, or for the list of returnable invoices (invoice null). */
  returning: { invoice: PosInvoice | null } | null;
  onCloseReceipt: () => void;
  /** "রিটার্ন" in the receipt dialog: the return dialog takes over. */
  onReturnFromReceipt: (invoice: PosInvoice) => void;
  onCloseReturn: () => void;
  onReturnDone: (message: string) => void;
  onMessage: (text: string, kind: 'ok' | 'error') => void;
}

export function AfterSaleDialogs(p: AfterSaleDialogsProps) {
  const { ReceiptDialog, SaleReturnDialog } = getAfterSaleHooks();
  return (
    <>
      {p.receipt && ReceiptDialog && (
        <ReceiptDialog invoice={p.receipt} onClose={p.onCloseReceipt} onReturn={p.onReturnFromReceipt} onMessage={p.onMessage} />
      )}
      {p.returning && SaleReturnDialog && (
        <SaleReturnDialog invoice={p.returning.invoice} onClose={p.onCloseReturn} onDone={p.onReturnDone} />
      )}
    </>
  );
}
