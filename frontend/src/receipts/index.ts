// Receipts: printed documents, the machine's print settings, printing, and
// the receipt and sale return dialogs.
export * from './documents';
export * from './print-settings';
export type { InvoiceItem, SaleInvoice } from './types';
export { code128Svg, code128DataUri } from './barcode';
export { esc } from './escape';
export {
  printDocument,
  printReceipt,
  printTestReceipt,
  printDayClosingReport,
  browserPrint,
  silentPrintOptions,
  isLandscape,
  TEXT_NO_PRINT_SERVICE,
} from './print';
export { saveReceiptPdf, sendReceiptSms, sendReceiptEmail, fetchSmsBalance, TEXT_PDF_SAVED } from './actions';
export { ReceiptPreview } from './ReceiptPreview';
export { ReceiptDialog } from './ReceiptDialog';
export { SaleReturnDialog } from './SaleReturnDialog';
