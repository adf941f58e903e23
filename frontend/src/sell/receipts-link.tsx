// Plugs the receipts module into what follows a sale: silent receipt
// printing, the receipt dialog and the sale return dialog.

import { printReceipt, ReceiptDialog, SaleReturnDialog } from '../receipts';
import { setAfterSaleHooks } from './after-sale';

type PrintArgs = Parameters<typeof printReceipt>;
type DialogInvoice = Parameters<typeof ReceiptDialog>[0]['invoice'];

setAfterSaleHooks({
  printReceipt: (invoice, settings) => printReceipt(invoice as unknown as PrintArgs[0], settings as unknown as PrintArgs[1]),
  ReceiptDialog: (p) => <ReceiptDialog {...p} invoice={p.invoice as unknown as DialogInvoice} onReturn={(inv) => p.onReturn(inv as never)} />,
  SaleReturnDialog: (p) => <SaleReturnDialog {...p} />,
});
