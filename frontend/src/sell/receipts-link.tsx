// Plugs the receipts module into what follows a sale: silent receipt
// printing, the receipt dialog and the sale return dialog.

import { printReceipt, ReceiptDialog, SaleReturnDialog } from '../receipts';
import { setAfterSaleHooks } from './after-sale';

setAfterSaleHooks({
  printReceipt,
  ReceiptDialog: (p) => <ReceiptDialog {...p} />,
  SaleReturnDialog: (p) => <SaleReturnDialog {...p} />,
});
