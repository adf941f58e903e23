// The documents printed on the roll: the sale receipt (58 mm, 80 mm, or the
// 80 mm slip on A4) and the day-closing report, in the receipt's look.

import { formatDateTime, formatIsoDate, formatMoney, paymentMethodLabel, toBnDigits } from '../lib/format';
import { esc, text } from './escape';
import {
  APP_FONT_BASE,
  FALLBACK_SHOP,
  barcodeBlock,
  changeAndDue,
  cutAndFeed,
  invoiceItems,
  lineQuantity,
  num,
  page,
  pageCss,
  phoneText,
  printerComment,
  receiptVariant,
  type DocumentOptions,
  type InvoiceLike,
  type ReceiptVariant,
  type ShopLike,
} from './document-base';
import type { PrintSettings } from './print-settings';

// ---------------------------------------------------------------- receipt

export function receiptCss(small: boolean, v: ReceiptVariant): string {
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

export function row(label: string, valueHtml: string, cls = ''): string {
  return `<div class="row${cls ? ` ${cls}` : ''}"><span class="l">${label}</span><span class="v">${valueHtml}</span></div>`;
}

export function shopHeaderLines(shop: ShopLike): string {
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

export function drawerDifferenceText(f: Pick<DayClosingFigures, 'difference' | 'expectedCash' | 'actualCash'>): string {
  const diff = typeof f.difference === 'number' && Number.isFinite(f.difference) ? f.difference : num(f.actualCash) - num(f.expectedCash);
  const rounded = Math.round(diff);
  if (rounded === 0) return 'সম্পূর্ণ মিল (৳০)';
  if (diff > 0) return `+${formatMoney(diff)} (উদ্বৃত্ত)`;
  return `−${formatMoney(Math.abs(diff))} (ঘাটতি)`;
}

export function buildDayClosingHtml(
  f: DayClosingFigures,
  shop: ShopLike | null | undefined,
  s: PrintSettings,
  o: DocumentOptions & { now?: Date } = {},
): string {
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
