// What every printed document is made of: the invoice and shop records as
// they arrive (read leniently), the formats of their figures, and the page
// itself (paper size, fonts from the program's own files, a policy that
// forbids script).

import { formatMoney, formatQuantity, toBnDigits } from '../lib/format';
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

/** The shop on a document when its settings cannot be read. */
export const FALLBACK_SHOP: ShopLike = { shop_name: 'Nuvark Store', shop_address: '', owner_name: '', shop_phone: '' };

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

const obj = (v: unknown): Record<string, unknown> =>
  v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};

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

export function paperWidthMm(s: PrintSettings, kind: 'receipt' | 'a4_invoice'): number {
  if (kind === 'a4_invoice') return 190;
  return s.paperType === 'thermal_58' ? 58 : 80;
}

export function pageSize(s: PrintSettings): string {
  if (s.paperType === 'thermal_58') return '58mm auto';
  if (s.paperType === 'a4') return s.a4Position === 'landscape-left' ? 'A4 landscape' : 'A4 portrait';
  return '80mm auto';
}

export function fontFaces(base: string): string {
  const range = 'U+0980-09FF, U+200C-200D, U+25CC';
  const face = (weight: number, file: string) =>
    `@font-face{font-family:"SolaimanLipi";font-style:normal;font-weight:${weight};font-display:block;` +
    `src:url("${base}/fonts/${file}") format("woff2");unicode-range:${range};}`;
  return face(400, 'solaimanlipi-normal.woff2') + face(700, 'solaimanlipi-bold.woff2');
}

const FONT_STACK = '"SolaimanLipi","Kalpurush",system-ui,-apple-system,"Segoe UI","Noto Sans Bengali","Noto Sans",Arial,sans-serif';

export function pageCss(s: PrintSettings, kind: 'receipt' | 'a4_invoice', base: string, ownMarginMm = 0): string {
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

export function page(title: string, css: string, body: string, printerComment: string, base: string): string {
  return (
    `<!DOCTYPE html>\n<html lang="bn"><head><meta charset="utf-8">${cspMeta(base)}` +
    `<meta name="viewport" content="width=device-width"><title>${esc(title)}</title><style>${css}</style></head>` +
    `<body>${printerComment}<div class="wrap">${body}</div></body></html>`
  );
}

/** An HTML comment naming the chosen printer; ">" is escaped so a name cannot end the comment. */
export function printerComment(s: PrintSettings): string {
  const p = chosenPrinter(s);
  return p && text(p.name) ? `<!-- default-printer: ${esc(p.name)} -->` : '';
}

export function barcodeBlock(number: string, cls: string): string {
  const uri = code128DataUri(number, PRINT_BARCODE);
  return uri ? `<div class="${cls}"><img src="${esc(uri)}" alt="${esc(number)}"></div>` : '';
}

export function cutAndFeed(s: PrintSettings): string {
  const cut = s.showCutLine === false ? '' : `<div class="cut">✂${'-'.repeat(32)}✂</div>`;
  const feed = s.autoCut === false ? '' : `<div class="feed" style="height:${num(s.feedMarginMm ?? 12) || 0}mm"></div>`;
  return cut + feed;
}
