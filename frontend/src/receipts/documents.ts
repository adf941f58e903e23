// The printed documents: the roll receipt (58 mm, 80 mm, or the 80 mm slip on
// A4), the A4 invoice and the day-closing report. Each is one complete HTML
// document that needs no script and nothing from the network: fonts come from
// the program's own files, the barcode is inline SVG, every data value is
// escaped, and a Content-Security-Policy forbids script outright.

import { formatDateTime, formatIsoDate, formatMoney, formatQuantity, paymentMethodLabel, toBnDigits } from '../lib/format';
import { code128DataUri, PRINT_BARCODE } from './barcode';
import { esc, text } from './escape';
import type { PrintSettings } from './print-settings';
import { chosenPrinter } from './print-settings';

// ---------------------------------------------------------------- inputs

export interface InvoiceItemLike {
  product_name?: unknown;
  quantity?: unknown;
  unit_price?: unknown;
  discount?: unknown;
  line_total?: unknown;
  [k: string]: unknown;
}

export interface InvoiceLike {
  invoice_number?: unknown;
  created_at?: unknown;
  payment_method?: unknown;
  customer_name?: unknown;
  customer_phone?: unknown;
  items?: unknown;
  subtotal?: unknown;
  discount?: unknown;
  tax_amount?: unknown;
  total?: unknown;
  paid_amount?: unknown;
  meta?: unknown;
  [k: string]: unknown;
}

export interface ShopLike {
  shop_name?: unknown;
  shop_address?: unknown;
  owner_name?: unknown;
  shop_phone?: unknown;
  receipt?: unknown;
  [k: string]: unknown;
}

/** Where the program's own font files are served; the print worker has no page address of its own. */
export const APP_FONT_BASE = 'app://localhost';

export interface DocumentOptions {
  /** Origin of /fonts/…; the desktop program's own scheme unless told otherwise. */
  fontBase?: string;
  /**
   * A white border the document lays out itself, in mm, for a page that has
   * no margin of its own (the saved PDF): the roll keeps its width and the
   * content sits inside it.
   */
  ownMarginMm?: number;
}

export function num(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

const obj = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {});

export function invoiceItems(inv: InvoiceLike): InvoiceItemLike[] {
  return Array.isArray(inv.items) ? (inv.items.filter((i) => i && typeof i === 'object') as InvoiceItemLike[]) : [];
}

export function isWholesale(inv: InvoiceLike): boolean {
  return obj(inv.meta).pricing_tier === 'wholesale';
}

// ---------------------------------------------------------------- formats

/** "{quantity} × {unit price}": a whole quantity as it is, a fraction without trailing zeros. */
export function lineQuantity(quantity: unknown, unitPrice: unknown): string {
  return `${formatQuantity(quantity)} × ${formatMoney(unitPrice)}`;
}

export function changeAndDue(total: unknown, paid: unknown): { change: number; due: number } {
  const t = num(total);
  const p = num(paid);
  return { change: Math.max(0, p - t), due: Math.max(0, t - p) };
}

export function phoneText(phone: unknown): string {
  return toBnDigits(text(phone));
}

export type ReceiptVariant = { lite: boolean; bw: boolean };

export function receiptVariant(shop: ShopLike | null | undefined): ReceiptVariant {
  const r = obj(shop?.receipt);
  const bw = r.print_style === 'bw';
  return { lite: bw || r.theme === 'lite', bw };
}

/** Which document a sale prints as with these settings. */
export function documentKind(s: Pick<PrintSettings, 'paperType' | 'a4Format'>): 'a4_invoice' | 'receipt' {
  return s.paperType === 'a4' && s.a4Format === 'full' ? 'a4_invoice' : 'receipt';
}

// ---------------------------------------------------------------- page style

function paperWidthMm(s: PrintSettings, kind: 'receipt' | 'a4_invoice'): number {
  if (kind === 'a4_invoice') return 190;
  return s.paperType === 'thermal_58' ? 58 : 80;
}

export function pageSize(s: PrintSettings): string {
  if (s.paperType === 'thermal_58') return '58mm auto';
  if (s.paperType === 'a4') return s.a4Position === 'landscape-left' ? 'A4 landscape' : 'A4 portrait';
  return '80mm auto';
}

function fontFaces(base: string): string {
  const range = 'U+0980-09FF, U+200C-200D, U+25CC';
  const face = (weight: number, file: string) =>
    `@font-face{font-family:"SolaimanLipi";font-style:normal;font-weight:${weight};font-display:block;` +
    `src:url("${base}/fonts/${file}") format("woff2");unicode-range:${range};}`;
  return face(400, 'solaimanlipi-normal.woff2') + face(700, 'solaimanlipi-bold.woff2');
}

const FONT_STACK = '"SolaimanLipi","Kalpurush",system-ui,-apple-system,"Segoe UI","Noto Sans Bengali","Noto Sans",Arial,sans-serif';

function pageCss(s: PrintSettings, kind: 'receipt' | 'a4_invoice', base: string, ownMarginMm = 0): string {
  const own = kind === 'receipt' && s.paperType !== 'a4' ? Math.max(0, Math.min(10, num(ownMarginMm))) : 0;
  const width = paperWidthMm(s, kind) - 2 * own;
  const margin = num(s.marginMm);
  const a4 = s.paperType === 'a4';
  const left = s.a4Position === 'top-left' || s.a4Position === 'landscape-left';
  const rotation = num(s.rotation);
  return [
    fontFaces(base),
    `@page{size:${pageSize(s)};margin:${margin}mm;}`,
    `*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact;}`,
    `html,body{margin:0;padding:0;background:#fff;color:#111;font-family:${FONT_STACK};}`,
    a4
      ? `.wrap{display:flex;justify-content:${left ? 'flex-start' : 'center'};padding:${margin}mm ${margin}mm 0 ${margin}mm;}`
      : `.wrap{display:flex;justify-content:center;padding:${own ? `${own}mm` : '0'};}`,
    `.doc{width:${width}mm;min-width:${width}mm;max-width:${width}mm;break-inside:avoid;page-break-inside:avoid;break-after:avoid;page-break-after:avoid;` +
      (rotation ? `transform:rotate(${rotation}deg);transform-origin:top center;` : '') +
      `}`,
  ].join('\n');
}

export function cspMeta(base: string): string {
  // The base is ours (the program's scheme or the page origin); keep only URL characters all the same.
  const fonts = base.replace(/[^A-Za-z0-9:/._[\]-]/g, '') || "'none'";
  const policy = `default-src 'none'; script-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'; style-src 'unsafe-inline'; img-src data:; font-src ${fonts}`;
  return `<meta http-equiv="Content-Security-Policy" content="${policy}">`;
}

function page(title: string, css: string, body: string, printerComment: string, base: string): string {
  return (
    `<!DOCTYPE html>\n<html lang="bn"><head><meta charset="utf-8">${cspMeta(base)}` +
    `<meta name="viewport" content="width=device-width"><title>${esc(title)}</title><style>${css}</style></head>` +
    `<body>${printerComment}<div class="wrap">${body}</div></body></html>`
  );
}

/** An HTML comment naming the chosen printer; ">" is escaped so a name cannot end the comment. */
function printerComment(s: PrintSettings): string {
  const p = chosenPrinter(s);
  return p && text(p.name) ? `<!-- default-printer: ${esc(p.name)} -->` : '';
}

function barcodeBlock(number: string, cls: string): string {
  const uri = code128DataUri(number, PRINT_BARCODE);
  return uri ? `<div class="${cls}"><img src="${esc(uri)}" alt="${esc(number)}"></div>` : '';
}

function cutAndFeed(s: PrintSettings): string {
  const cut = s.showCutLine === false ? '' : `<div class="cut">✂${'-'.repeat(32)}✂</div>`;
  const feed = s.autoCut === false ? '' : `<div class="feed" style="height:${num(s.feedMarginMm ?? 12) || 0}mm"></div>`;
  return cut + feed;
}

// ---------------------------------------------------------------- receipt

function receiptCss(small: boolean, v: ReceiptVariant): string {
  const fs = small ? 10 : 11;
  const pad = small ? '6px 6px' : '8px 10px';
  const lite = v.lite;
  const accent = v.bw ? '#000' : lite ? '#111' : '#1a3d2a';
  return [
    // A long unbroken word wraps; amounts (nowrap below) are never cut.
    `.doc{font-size:${fs}px;line-height:1.45;overflow-wrap:anywhere;word-break:break-word;}`,
    `.head{background:${lite ? '#fff' : '#1a3d2a'};color:${lite ? '#000' : '#fff'};padding:${pad};text-align:center;${lite ? 'border-bottom:2px solid #000;' : ''}}`,
    `.shop{font-size:${small ? 14 : 16}px;font-weight:700;}`,
    `.shopinfo{font-size:${fs - 1}px;opacity:.95;}`,
    `.badge{display:inline-block;margin-top:4px;padding:1px 8px;border-radius:10px;font-weight:700;` +
      (lite ? 'border:1px solid #000;color:#000;background:#fff;' : 'background:#c9a84c;color:#1a3d2a;') +
      `}`,
    `.body{padding:${pad};}`,
    `.row{display:flex;justify-content:space-between;gap:6px;}`,
    `.row .l{color:${lite ? '#000' : '#444'};min-width:0;}.row .v{text-align:right;font-weight:600;min-width:0;}.tot .row .v,table.items .t{white-space:nowrap;}`,
    `.pm{border:1px solid ${accent};border-radius:3px;padding:0 4px;font-size:${fs - 1}px;}`,
    `.div{border-top:1px solid ${lite ? '#999' : accent};margin:5px 0;}${lite ? '.div{border-top-style:dashed;}' : ''}`,
    `.dash{border-top:1px dashed ${lite ? '#999' : '#666'};margin:5px 0;}`,
    `table.items{width:100%;border-collapse:collapse;}`,
    `table.items th{text-align:left;font-weight:700;border-bottom:1px solid ${lite ? '#000' : accent};padding:2px 1px;}`,
    `table.items td{vertical-align:top;padding:2px 1px;}`,
    `table.items .n{width:${small ? 12 : 16}px;}table.items .t{text-align:right;white-space:nowrap;}`,
    `table.items .q{white-space:nowrap;}`,
    `.tot .row{padding:1px 0;}.grand{font-size:${fs + 2}px;font-weight:700;color:${accent};border-top:1px solid ${accent};border-bottom:1px solid ${accent};margin:2px 0;}`,
    `.bc{text-align:center;margin:6px 0 2px;}.bc img{max-width:100%;height:auto;}`,
    `.thanks{text-align:center;font-weight:700;margin-top:4px;}.thanks small{display:block;font-weight:400;font-size:${fs - 1}px;}`,
    `.cut{text-align:center;color:#555;letter-spacing:-.5px;margin-top:6px;overflow:hidden;white-space:nowrap;}`,
    `.z .sec{font-weight:700;margin:3px 0;}`,
    `.sign{margin-top:10px;}`,
  ].join('\n');
}

function row(label: string, valueHtml: string, cls = ''): string {
  return `<div class="row${cls ? ` ${cls}` : ''}"><span class="l">${label}</span><span class="v">${valueHtml}</span></div>`;
}

function shopHeaderLines(shop: ShopLike): string {
  const address = text(shop.shop_address);
  const owner = text(shop.owner_name);
  const phone = text(shop.shop_phone);
  const lines = [
    address ? `<div>${esc(address)}</div>` : '',
    owner ? `<div>মালিক: ${esc(owner)}</div>` : '',
    phone ? `<div>মোবাইল: ${esc(phoneText(phone))}</div>` : '',
  ].join('');
  return lines ? `<div class="shopinfo">${lines}</div>` : '';
}

function totalsRows(inv: InvoiceLike): string {
  const discount = num(inv.discount);
  const vat = num(inv.tax_amount);
  const { change, due } = changeAndDue(inv.total, inv.paid_amount);
  return [
    row('সাবটোটাল', esc(formatMoney(inv.subtotal))),
    discount > 0 ? row('ছাড়', `−${esc(formatMoney(discount))}`) : '',
    vat > 0 ? row('ভ্যাট', esc(formatMoney(vat))) : '',
    row('সর্বমোট', esc(formatMoney(inv.total)), 'grand'),
    row('পরিশোধিত', esc(formatMoney(inv.paid_amount))),
    change > 0 ? row('ফেরত টাকা', esc(formatMoney(change))) : '',
    due > 0 ? row('বাকি', esc(formatMoney(due))) : '',
  ].join('');
}

export function buildReceiptHtml(inv: InvoiceLike, shop: ShopLike | null | undefined, s: PrintSettings, o: DocumentOptions = {}): string {
  const base = o.fontBase ?? APP_FONT_BASE;
  const sh = shop ?? {};
  const v = receiptVariant(sh);
  const small = s.paperType === 'thermal_58';
  const number = text(inv.invoice_number);
  const customer = text(inv.customer_name);
  const cphone = text(inv.customer_phone);
  const items = invoiceItems(inv)
    .map(
      (it, i) =>
        `<tr><td class="n">${esc(toBnDigits(i + 1))}</td><td>${esc(text(it.product_name))}</td>` +
        `<td class="q">${esc(lineQuantity(it.quantity, it.unit_price))}</td><td class="t">${esc(formatMoney(it.line_total))}</td></tr>`,
    )
    .join('');
  const body =
    `<div class="doc receipt${v.lite ? ' lite' : ''}${v.bw ? ' bw' : ''}">` +
    `<div class="head"><div class="shop">${esc(text(sh.shop_name))}</div>${shopHeaderLines(sh)}<div class="badge">বিক্রয় রসিদ</div></div>` +
    `<div class="body">` +
    row('রসিদ নং', esc(number)) +
    row('তারিখ ও সময়', esc(formatDateTime(inv.created_at))) +
    row('পেমেন্ট', `<span class="pm">${esc(paymentMethodLabel(text(inv.payment_method)))}</span>`) +
    (customer ? row('গ্রাহক', esc(customer)) : '') +
    (cphone ? row('গ্রাহক মোবাইল', esc(phoneText(cphone))) : '') +
    `<div class="div"></div>` +
    `<table class="items"><thead><tr><th class="n">#</th><th>পণ্য</th><th>পরিমাণ</th><th class="t">মোট</th></tr></thead><tbody>${items}</tbody></table>` +
    `<div class="dash"></div><div class="tot">${totalsRows(inv)}</div>` +
    barcodeBlock(number, 'bc') +
    `<div class="thanks">কেনাকাটার জন্য ধন্যবাদ!<small>আবার আসবেন — আপনার সেবায় আমরা সর্বদা প্রস্তুত।</small></div>` +
    cutAndFeed(s) +
    `</div></div>`;
  const css = pageCss(s, 'receipt', base, o.ownMarginMm) + '\n' + receiptCss(small, v);
  return page(`রসিদ ${number}`, css, body, printerComment(s), base);
}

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

// ---------------------------------------------------------------- day closing

export interface DayClosingFigures {
  /** The accounting date as YYYY-MM-DD. */
  date: string;
  openingCash: unknown;
  cashSales: unknown;
  cashRefunds: unknown;
  cashExpenses: unknown;
  expectedCash: unknown;
  actualCash: unknown;
  difference?: unknown;
  notes?: unknown;
}

export const FALLBACK_SHOP: ShopLike = { shop_name: 'Nuvark Store', shop_address: '', owner_name: '', shop_phone: '' };

export function drawerDifferenceText(f: Pick<DayClosingFigures, 'difference' | 'expectedCash' | 'actualCash'>): string {
  const diff = typeof f.difference === 'number' && Number.isFinite(f.difference) ? f.difference : num(f.actualCash) - num(f.expectedCash);
  const rounded = Math.round(diff);
  if (rounded === 0) return 'সম্পূর্ণ মিল (৳০)';
  if (diff > 0) return `+${formatMoney(diff)} (উদ্বৃত্ত)`;
  return `−${formatMoney(Math.abs(diff))} (ঘাটতি)`;
}

export function buildDayClosingHtml(f: DayClosingFigures, shop: ShopLike | null | undefined, s: PrintSettings, o: DocumentOptions & { now?: Date } = {}): string {
  const base = o.fontBase ?? APP_FONT_BASE;
  const sh = shop ?? FALLBACK_SHOP;
  const v: ReceiptVariant = { lite: true, bw: true };
  const small = s.paperType === 'thermal_58';
  const phone = text(sh.shop_phone);
  const notes = text(f.notes);
  const line = '_'.repeat(20);
  const body =
    `<div class="doc receipt z lite bw">` +
    `<div class="head"><div class="shop">${esc(text(sh.shop_name))}</div>` +
    (phone ? `<div class="shopinfo">ফোন: ${esc(phoneText(phone))}</div>` : '') +
    `<div class="badge">Z-REPORT · দিন সমাপনী</div></div><div class="body">` +
    row('হিসাবের তারিখ', esc(formatIsoDate(f.date))) +
    row('প্রিন্ট সময়', esc(formatDateTime(o.now ?? new Date()))) +
    `<div class="div"></div><div class="sec">ক্যাশ ড্রয়ার হিসাব</div>` +
    row('শুরুর নগদ', esc(formatMoney(f.openingCash))) +
    row('নগদ বিক্রয় (+)', `+${esc(formatMoney(f.cashSales))}`) +
    row('নগদ ফেরত (−)', `−${esc(formatMoney(f.cashRefunds))}`) +
    row('নগদ দোকান খরচ (−)', `−${esc(formatMoney(f.cashExpenses))}`) +
    `<div class="dash"></div><div class="tot" style="font-weight:700">` +
    row('প্রত্যাশিত নগদ', esc(formatMoney(f.expectedCash))) +
    row('ড্রয়ারের প্রকৃত নগদ', esc(formatMoney(f.actualCash))) +
    row('ড্রয়ার পার্থক্য', esc(drawerDifferenceText(f))) +
    `</div>` +
    (notes ? `<div class="dash"></div><div>নোট: ${esc(notes)}</div>` : '') +
    `<div class="div"></div><div class="sign">ক্যাশিয়ার স্বাক্ষর: ${line}</div><div class="sign">ম্যানেজার স্বাক্ষর: ${line}</div>` +
    `<div class="thanks">Nuvark POS · দিন সমাপনী রেজিস্টার রেকর্ড<small>সহজ ও নির্ভুল খুচরা হিসাব ব্যবস্থার প্রতীক</small></div>` +
    cutAndFeed(s) +
    `</div></div>`;
  const css = pageCss(s, 'receipt', base) + '\n' + receiptCss(small, v);
  return page('দিন সমাপনী', css, body, printerComment(s), base);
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
