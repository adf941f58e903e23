import './receipts-link';

export { SellScreen } from './SellScreen';
export { setAfterSaleHooks, type AfterSaleHooks, type ReceiptDialogProps, type SaleReturnDialogProps } from './after-sale';
