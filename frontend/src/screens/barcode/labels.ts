// The label studio as data: the seven layouts, the print queue, the sticker
// code of a product, and the printed HTML document. Everything from data is
// escaped where it enters the document, which carries a policy that forbids
// script.
import { toBnDigits } from '../../lib/format';
import { code128DataUri, type BarcodeLook } from '../../receipts/barcode';
import { cspMeta } from '../../receipts/documents';
import { esc } from '../../receipts/escape';

// Server and store records are read leniently; each member is checked where it is read.
type Rec = Record<string, unknown>;

export type LayoutId = 'thermal_50x30' | 'thermal_38x25' | 'thermal_40x30' | 'thermal_2up' | 'a4_24' | 'a4_30' | 'a4_40';

export interface Layout {
  id: LayoutId;
  label: string;
  description: string;
  kind: 'thermal' | 'a4';
  /** CSS of the page rule's size and margin. */
  page: string;
  margin: string;
  box: { w: number; h: number };
  padding: string;
  columns: number;
  gap: { row: number; col: number };
}

export const LAYOUTS: ReadonlyArray<Layout> = [
  {
    id: 'thermal_50x30',
    label: 'থার্মাল ৫০×৩০ মিমি',
    description: '১ কলাম স্ট্যান্ডার্ড রোল (সবচেয়ে জনপ্রিয়)',
    kind: 'thermal',
    page: '50mm 30mm',
    margin: '0',
    box: { w: 50, h: 30 },
    padding: '1.5mm 2mm',
    columns: 1,
    gap: { row: 0, col: 0 },
  },
  {
    id: 'thermal_38x25',
    label: 'থার্মাল ৩৮×২৫ মিমি',
    description: 'ছোট পণ্য ও জুয়েলারি/কসমেটিকস',
    kind: 'thermal',
    page: '38mm 25mm',
    margin: '0',
    box: { w: 38, h: 25 },
    padding: '1mm 1.5mm',
    columns: 1,
    gap: { row: 0, col: 0 },
  },
  {
    id: 'thermal_40x30',
    label: 'থার্মাল ৪০×৩০ মিমি',
    description: 'মিডিয়াম রোল স্টিকার',
    kind: 'thermal',
    page: '40mm 30mm',
    margin: '0',
    box: { w: 40, h: 30 },
    padding: '1.5mm 2mm',
    columns: 1,
    gap: { row: 0, col: 0 },
  },
  {
    id: 'thermal_2up',
    label: 'থার্মাল ডাবল (২-Up)',
    description: 'পাশে পাশে ২টি স্টিকার (৭৫×২৫মিমি)',
    kind: 'thermal',
    page: '75mm 25mm',
    margin: '0',
    box: { w: 37, h: 25 },
    padding: '1mm 1.5mm',
    columns: 2,
    gap: { row: 0, col: 1 },
  },
  {
    id: 'a4_24',
    label: 'A4 শিট (২৪টি লেবেল)',
    description: '৩ কলাম × ৮ সারি (সাধারণ কালার/লেজার প্রিন্টার)',
    kind: 'a4',
    page: 'A4 portrait',
    margin: '10mm 6mm',
    box: { w: 64, h: 33.9 },
    padding: '2mm',
    columns: 3,
    gap: { row: 2.5, col: 3 },
  },
  {
    id: 'a4_30',
    label: 'A4 শিট (৩০টি লেবেল)',
    description: '৩ কলাম × ১০ সারি (স্ট্যান্ডার্ড স্টিকার পেপার)',
    kind: 'a4',
    page: 'A4 portrait',
    margin: '8mm 5mm',
    box: { w: 66, h: 27 },
    padding: '1.5mm',
    columns: 3,
    gap: { row: 2, col: 3 },
  },
  {
    id: 'a4_40',
    label: 'A4 শিট (৪০টি লেবেল)',
    description: '৪ কলাম × ১০ সারি (মিনি স্টিকার শিট)',
    kind: 'a4',
    page: 'A4 portrait',
    margin: '8mm 4mm',
    box: { w: 49, h: 26 },
    padding: '1mm',
    columns: 4,
    gap: { row: 1.5, col: 2 },
  },
];

export const layoutOf = (id: string): Layout => LAYOUTS.find((l) => l.id === id) ?? LAYOUTS[0];

/** Stickers of one product in one print, and of one print in all. */
export const MAX_PER_PRODUCT = 999;
export const MAX_PER_PRINT = 2_000;
export const TEXT_NO_CODE = 'বারকোড বা SKU নেই — আগে পণ্যে বারকোড দিন, তারপর স্টিকার প্রিন্ট করুন।';
export const TEXT_TOO_MANY = `একবারে সর্বোচ্চ ${toBnDigits('2,000')}টি স্টিকার প্রিন্ট করা যায় — কিউ ছোট করুন।`;

/**
 * The code a sticker carries: the barcode, else the SKU. A product with
 * neither gets no sticker: a made-up code from its id could scan as another
 * product's barcode.
 */
export function stickerCode(p: Rec): string | null {
  for (const k of ['barcode', 'sku']) {
    const v = p[k];
    if (typeof v === 'string' && v.trim()) return v.trim();
    if (typeof v === 'number' && Number.isFinite(v)) return String(v);
  }
  return null;
}

export interface QueueEntry {
  product: Rec;
  qty: number;
}

const clampQty = (n: number) => Math.min(MAX_PER_PRODUCT, Math.max(1, Math.floor(n)));

/** Adds `n` of a product: an existing entry grows, else a new one is appended. Products without a code are not queued. */
export function queueAdd(q: QueueEntry[], product: Rec, n = 1): QueueEntry[] {
  if (!stickerCode(product)) return q;
  const at = q.findIndex((e) => String(e.product.id) === String(product.id));
  if (at >= 0) return q.map((e, i) => (i === at ? { ...e, qty: clampQty(e.qty + n) } : e));
  return [...q, { product, qty: clampQty(n) }];
}

export function queueStep(q: QueueEntry[], id: unknown, step: number): QueueEntry[] {
  return q.map((e) => (String(e.product.id) === String(id) ? { ...e, qty: clampQty(e.qty + step) } : e));
}

/** The typed count: rounded down, at least 1; blank or unreadable gives 1. */
export function queueSet(q: QueueEntry[], id: unknown, typed: string): QueueEntry[] {
  const n = Number(
    String(typed ?? '')
      .replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6))
      .trim(),
  );
  return q.map((e) => (String(e.product.id) === String(id) ? { ...e, qty: Number.isFinite(n) && n >= 1 ? clampQty(n) : 1 } : e));
}

export function queueRemove(q: QueueEntry[], id: unknown): QueueEntry[] {
  return q.filter((e) => String(e.product.id) !== String(id));
}

export const queueTotal = (q: QueueEntry[]) => q.reduce((s, e) => s + e.qty, 0);

export interface Sticker {
  name: string;
  price: unknown;
  code: string;
}

export function expandQueue(q: QueueEntry[]): Sticker[] {
  const out: Sticker[] = [];
  for (const e of q) {
    const code = stickerCode(e.product);
    if (!code) continue;
    for (let i = 0; i < e.qty; i++)
      out.push({ name: String(e.product.name ?? ''), price: e.product.selling_price ?? e.product.price, code });
  }
  return out;
}

export interface StickerOptions {
  layout: LayoutId;
  showShop: boolean;
  showName: boolean;
  showPrice: boolean;
  showCode: boolean;
  shopName: string;
  customTag: string;
}

export const DEFAULT_OPTIONS: StickerOptions = {
  layout: 'thermal_50x30',
  showShop: true,
  showName: true,
  showPrice: true,
  showCode: true,
  shopName: 'আমার দোকান',
  customTag: '',
};

const small = (o: StickerOptions) => o.layout === 'thermal_38x25';

/** The barcode look of printed stickers. */
export function printLook(o: StickerOptions): BarcodeLook {
  const s = small(o);
  return {
    barWidth: s ? 1.4 : 1.7,
    height: s ? 28 : 38,
    fontSize: o.showCode ? (s ? 9 : 11) : 0,
    textMargin: o.showCode ? 2 : 0,
    margin: 0,
    font: 'Ubuntu, monospace',
  };
}

/** The barcode look of the on-screen preview. */
export function previewLook(o: StickerOptions): BarcodeLook {
  const s = small(o);
  return {
    barWidth: s ? 1.5 : 1.8,
    height: s ? 30 : 40,
    fontSize: o.showCode ? (s ? 10 : 12) : 0,
    textMargin: o.showCode ? 2 : 0,
    margin: 0,
    font: 'Ubuntu, monospace',
  };
}

/** "৳ " and the price as written, in Bengali digits. */
export const priceText = (price: unknown) => `৳ ${toBnDigits(price === null || price === undefined ? '' : String(price))}`;

function css(l: Layout, o: StickerOptions, fontBase: string): string {
  const s = small(o);
  const face = `@font-face{font-family:"SolaimanLipi";src:local("SolaimanLipi"),local("SolaimanLipi Normal"),url("${fontBase}/fonts/solaimanlipi-normal.woff2") format("woff2");}`;
  const grid =
    l.kind === 'a4'
      ? `.sheet{display:grid;grid-template-columns:repeat(${l.columns},${l.box.w}mm);row-gap:${l.gap.row}mm;column-gap:${l.gap.col}mm;justify-content:center;}` +
        `.sticker{border:1px dashed #ccc;}@media print{.sticker{border-color:transparent;}}`
      : l.columns === 2
        ? `.row{display:grid;grid-template-columns:${l.box.w}mm ${l.box.w}mm;column-gap:${l.gap.col}mm;width:75mm;height:${l.box.h}mm;break-after:page;page-break-after:always;}.row:last-child{break-after:auto;page-break-after:auto;}`
        : `.sticker{break-after:page;page-break-after:always;}.sticker:last-child{break-after:auto;page-break-after:auto;}`;
  return [
    face,
    `@page{size:${l.page};margin:${l.margin};}`,
    `*{box-sizing:border-box;-webkit-print-color-adjust:exact;print-color-adjust:exact;}`,
    `html,body{margin:0;padding:0;background:#fff;color:#000;font-family:"Ubuntu","SolaimanLipi",sans-serif;}`,
    `.sticker{width:${l.box.w}mm;height:${l.box.h}mm;padding:${l.padding};display:flex;flex-direction:column;align-items:center;justify-content:center;overflow:hidden;break-inside:avoid;page-break-inside:avoid;text-align:center;}`,
    `.shop{font-weight:700;font-size:${s ? 9 : 11}px;max-width:95%;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;}`,
    `.name{font-weight:600;font-size:${s ? 8.5 : 10}px;line-height:1.2;max-height:2.4em;overflow:hidden;display:-webkit-box;-webkit-line-clamp:2;-webkit-box-orient:vertical;}`,
    `.bc{max-width:98%;}.bc img{display:block;max-width:100%;height:auto;margin:0 auto;}`,
    `.bc-text{font-family:monospace;font-size:10px;padding:4px;}`,
    `.price{font-weight:800;font-size:${s ? 10 : 12}px;}`,
    `.tag{font-size:8px;color:#555;}`,
    grid,
  ].join('\n');
}

function stickerHtml(st: Sticker, o: StickerOptions, barcode: string): string {
  const shop = o.shopName.trim();
  const tag = o.customTag.trim();
  return (
    `<div class="sticker">` +
    (o.showShop && shop ? `<div class="shop">${esc(shop)}</div>` : '') +
    (o.showName ? `<div class="name">${esc(st.name)}</div>` : '') +
    barcode +
    (o.showPrice ? `<div class="price">${esc(priceText(st.price))}</div>` : '') +
    (tag ? `<div class="tag">${esc(tag)}</div>` : '') +
    `</div>`
  );
}

/** The one HTML document that prints every sticker of the queue. */
export function buildLabelDocument(stickers: Sticker[], o: StickerOptions, fontBase = 'app://localhost'): string {
  const l = layoutOf(o.layout);
  const look = printLook(o);
  // Each distinct code is drawn once and reused.
  const drawn = new Map<string, string>();
  const barcodeOf = (code: string) => {
    let html = drawn.get(code);
    if (html === undefined) {
      const uri = code128DataUri(code, look);
      html = uri ? `<div class="bc"><img src="${esc(uri)}" alt="${esc(code)}"></div>` : `<div class="bc bc-text">${esc(code)}</div>`;
      drawn.set(code, html);
    }
    return html;
  };
  const boxes = stickers.map((s) => stickerHtml(s, o, barcodeOf(s.code)));
  let body: string;
  if (l.columns === 2 && l.kind === 'thermal') {
    const rows: string[] = [];
    for (let i = 0; i < boxes.length; i += 2) rows.push(`<div class="row">${boxes[i]}${boxes[i + 1] ?? ''}</div>`);
    body = rows.join('');
  } else body = boxes.join('');
  const title = `বারকোড লেবেল স্টিকার (${toBnDigits(stickers.length)}টি)`;
  return (
    `<!DOCTYPE html>\n<html lang="bn"><head><meta charset="utf-8">${cspMeta(fontBase)}<title>${esc(title)}</title>` +
    `<style>${css(l, o, fontBase)}</style></head><body><div class="sheet layout-${l.id}">${body}</div></body></html>`
  );
}

/** How many distinct barcode pictures a document holds (one per code). */
export function distinctCodes(stickers: Sticker[]): number {
  return new Set(stickers.map((s) => s.code)).size;
}
