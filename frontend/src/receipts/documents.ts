// The printed documents: the roll receipt (58 mm, 80 mm, or the 80 mm slip on
// A4), the A4 invoice and the day-closing report. Each is one complete HTML
// document that needs no script and nothing from the network: fonts come from
// the program's own files, the barcode is inline SVG, every data value is
// escaped, and a Content-Security-Policy forbids script outright.
//
// The page and the records are in document-base.ts, the roll documents in
// roll-documents.ts; this module adds the A4 invoice, the choice between it
// and the receipt, and the sample, and answers for all of them.

import { formatDateTime, formatMoney, formatQuantity, paymentMethodLabel, toBnDigits } from '../lib/format';
import { esc, text } from './escape';
import {
  APP_FONT_BASE,
  barcodeBlock,
  changeAndDue,
  invoiceItems,
  isWholesale,
  num,
  page,
  pageCss,
  phoneText,
  printerComment,
  documentKind,
  type DocumentOptions,
  type InvoiceLike,
  type ShopLike,
} from './document-base';
import { buildReceiptHtml } from './roll-documents';
import type { PrintSettings } from './print-settings';

export {
  APP_FONT_BASE,
  FALLBACK_SHOP,
  changeAndDue,
  cspMeta,
  documentKind,
  invoiceItems,
  isWholesale,
  lineQuantity,
  num,
  pageSize,
  phoneText,
  receiptVariant,
  type DocumentOptions,
  type InvoiceItemLike,
  type InvoiceLike,
  type ReceiptVariant,
  type ShopLike,
} from './document-base';
export { buildDayClosingHtml, buildReceiptHtml, drawerDifferenceText, type DayClosingFigures } from './roll-documents';

// ---------------------------------------------------------------- A4 invoice

const A4_CSS = [
  `.doc{font-size:12px;line-height:1.5;color:#111;}`,
  `.ihead{display:flex;justify-content:space-between;align-items:flex-start;border-bottom:3px solid #1a3d2a;padding-bottom:10px;}`,
  `.ishop{font-size:26px;font-weight:700;color:#1a3d2a;}`,
  `.ititle{display:inline-block;background:#1a3d2a;color:#fff;padding:4px 12px;border-radius:4px;font-weight:700;font-size:14px;}`,
  `.meta{margin-top:6px;border-collapse:collapse;margin-left:auto;}.meta td{padding:1px 4px;}.meta td:first-child{color:#555;}`,
  `.pm{border:1px solid #1a3d2a;border-radius:3px;padding:0 6px;}`,
  `.bill{background:#f3f6f4;border-left:4px solid #c9a84c;padding:8px 12px;margin:12px 0;}`,
  `table.lines{width:100%;border-collapse:collapse;}`,
  `table.lines th{background:#1a3d2a;color:#fff;padding:6px 4px;font-weight:700;}`,
  `table.lines td{border-bottom:1px solid #ddd;padding:5px 4px;vertical-align:top;}`,
  `.c{text-align:center;}.r{text-align:right;white-space:nowrap;}.b{font-weight:700;}`,
  `.foot{display:flex;justify-content:space-between;gap:16px;margin-top:14px;}`,
  `.totals{width:260px;}.totals .row{display:flex;justify-content:space-between;padding:3px 0;}`,
  `.totals .grand{background:#1a3d2a;color:#fff;font-weight:700;padding:5px 8px;font-size:14px;}`,
  `.bc{margin-top:8px;}`,
  `.signs{display:flex;justify-content:space-between;margin-top:60px;}.signs div{width:200px;border-top:1px solid #333;text-align:center;padding-top:4px;}`,
].join('\n');

export function buildA4InvoiceHtml(inv: InvoiceLike, shop: ShopLike | null | undefined, s: PrintSettings, o: DocumentOptions = {}): string {
  const base = o.fontBase ?? APP_FONT_BASE;
  const sh = shop ?? {};
  const number = text(inv.invoice_number);
  const address = text(sh.shop_address);
  const phone = text(sh.shop_phone);
  const owner = text(sh.owner_name);
  const customer = text(inv.customer_name);
  const cphone = text(inv.customer_phone);
  const discount = num(inv.discount);
  const vat = num(inv.tax_amount);
  const { change, due } = changeAndDue(inv.total, inv.paid_amount);
  const lines = invoiceItems(inv)
    .map((it, i) => {
      const d = num(it.discount);
      return (
        `<tr><td class="c">${esc(toBnDigits(i + 1))}</td><td class="b">${esc(text(it.product_name))}</td>` +
        `<td class="c">${esc(formatQuantity(it.quantity))}</td><td class="r">${esc(formatMoney(it.unit_price))}</td>` +
        `<td class="r">${d > 0 ? `−${esc(formatMoney(d))}` : '—'}</td><td class="r b">${esc(formatMoney(it.line_total))}</td></tr>`
      );
    })
    .join('');
  const trow = (l: string, v: string, cls = '') => `<div class="row${cls ? ` ${cls}` : ''}"><span>${l}</span><span>${v}</span></div>`;
  const body =
    `<div class="doc invoice">` +
    `<div class="ihead"><div><div class="ishop">${esc(text(sh.shop_name))}</div>` +
    (address ? `<div>${esc(address)}</div>` : '') +
    (phone ? `<div>মোবাইল: ${esc(phoneText(phone))}</div>` : '') +
    (owner ? `<div>স্বত্বাধিকারী: ${esc(owner)}</div>` : '') +
    `</div><div style="text-align:right"><div class="ititle">${isWholesale(inv) ? 'পাইকারি চালান / ইনভয়েস' : 'ক্যাশ মেমো / ইনভয়েস'}</div>` +
    `<table class="meta"><tr><td>ইনভয়েস নং:</td><td class="b">${esc(number)}</td></tr>` +
    `<tr><td>তারিখ ও সময়:</td><td>${esc(formatDateTime(inv.created_at))}</td></tr>` +
    `<tr><td>পেমেন্ট:</td><td><span class="pm">${esc(paymentMethodLabel(text(inv.payment_method)))}</span></td></tr></table></div></div>` +
    `<div class="bill"><span>গ্রাহক / বিল প্রাপক:</span> <b>${customer ? esc(customer) : 'নগদ খদ্দের (Walk-in Customer)'}</b>` +
    (cphone ? ` <span>মোবাইল: ${esc(phoneText(cphone))}</span>` : '') +
    `</div>` +
    `<table class="lines"><thead><tr><th class="c" style="width:36px">#</th><th style="text-align:left">পণ্যের নাম ও বিবরণ</th>` +
    `<th class="c" style="width:64px">পরিমাণ</th><th class="r" style="width:80px">একক দর</th><th class="r" style="width:70px">ছাড়</th>` +
    `<th class="r" style="width:90px">মোট টাকা</th></tr></thead><tbody>${lines}</tbody></table>` +
    `<div class="foot"><div><div class="b">কেনাকাটার জন্য ধন্যবাদ!</div>` +
    `<div>আপনার সেবায় আমরা সর্বদা প্রস্তুত। কোনো সমস্যা হলে ইনভয়েসটি সাথে রাখুন।</div>${barcodeBlock(number, 'bc')}</div>` +
    `<div class="totals">` +
    trow('সাবটোটাল:', esc(formatMoney(inv.subtotal))) +
    (discount > 0 ? trow('মোট ছাড়:', `−${esc(formatMoney(discount))}`) : '') +
    (vat > 0 ? trow('ভ্যাট:', esc(formatMoney(vat))) : '') +
    trow('সর্বমোট:', esc(formatMoney(inv.total)), 'grand') +
    trow('পরিশোধিত:', esc(formatMoney(inv.paid_amount))) +
    (due > 0 ? trow('বকেয়া / বাকি:', esc(formatMoney(due))) : '') +
    (change > 0 ? trow('ফেরত টাকা:', esc(formatMoney(change))) : '') +
    `</div></div>` +
    `<div class="signs"><div>গ্রাহকের স্বাক্ষর</div><div>অনুমোদিত স্বাক্ষর ও সিল</div></div>` +
    `</div>`;
  return page(`ইনভয়েস ${number}`, pageCss(s, 'a4_invoice', base) + '\n' + A4_CSS, body, printerComment(s), base);
}

/** The document a sale prints as with these settings. */
export function buildSaleDocument(inv: InvoiceLike, shop: ShopLike | null | undefined, s: PrintSettings, o: DocumentOptions = {}): string {
  return documentKind(s) === 'a4_invoice' ? buildA4InvoiceHtml(inv, shop, s, o) : buildReceiptHtml(inv, shop, s, o);
}

// ---------------------------------------------------------------- sample

/** The fixed invoice of the test print. */
export function sampleInvoice(now: Date = new Date()): InvoiceLike {
  return {
    invoice_number: 'INV-B00P-00002',
    created_at: now.toISOString(),
    payment_method: 'cash',
    subtotal: 120,
    discount: 0,
    tax_amount: 0,
    total: 120,
    paid_amount: 120,
    items: [
      { product_name: 'pen', quantity: 4, unit_price: 5, discount: 0, line_total: 20 },
      { product_name: 'Rice', quantity: 2, unit_price: 30, discount: 0, line_total: 60 },
      { product_name: 'Notebook', quantity: 2, unit_price: 20, discount: 0, line_total: 40 },
    ],
  };
}
