// Quotation reads and the quotation PDF. Online the server's PDF is saved;
// offline the PDF is made on this machine from an escaped HTML document
// (script forbidden by its policy) through the same engine that prints
// receipts, so Bengali names are shaped correctly.
import { formatIsoDate, formatMoney, toBnDigits } from '../../lib/format';
import { cspMeta } from '../../receipts/documents';
import { esc } from '../../receipts/escape';
import { revealFile } from '../desktop-data/native';
import { apiDownload } from '../api-client';
import { getDesktopData, isOfflineMode } from '../desktop-data';
import { peekCache } from '../screen-cache';
import { browserDownload } from '../../lib/browser-download';

const POS = '/api/v1/softwares/pos';
type Rec = Record<string, unknown>;

export const TEXT_QUOTATION_PDF_FAILED = 'কোটেশন PDF সংরক্ষণ হয়নি — PDF ফোল্ডার চেক করুন।';

/** The remembered first page of the list (15, no filter), shown at once. */
export function peekPosQuotationsFirstPage(): { data: Rec[]; meta?: Rec } | undefined {
  return peekCache('quotations-page-1');
}

const num = (v: unknown) => Number(v) || 0;

/** A plain A4 quotation: every value from data escaped. */
export function quotationHtml(q: Rec, shop: Rec | null, base = 'app://localhost'): string {
  const items = Array.isArray(q.items) ? (q.items as Rec[]) : [];
  const rows = items
    .map((it, i) => {
      const line = Math.max(0, num(it.quantity) * num(it.unit_price) - num(it.discount));
      return `<tr><td>${toBnDigits(i + 1)}</td><td class="name">${esc(it.product_name)}</td><td>${toBnDigits(num(it.quantity))}</td><td>${esc(formatMoney(it.unit_price))}</td><td>${esc(formatMoney(it.discount))}</td><td>${esc(formatMoney(line))}</td></tr>`;
    })
    .join('');
  const meta = (q.meta ?? {}) as Rec;
  const css = [
    '@page{size:A4;margin:14mm}',
    "body{font-family:'SolaimanLipi','Noto Sans Bengali',sans-serif;font-size:12px;color:#111;}",
    'h1{font-size:18px;margin:0}h2{font-size:15px;margin:14px 0 4px}',
    'table{width:100%;border-collapse:collapse;margin-top:10px}td,th{border-bottom:1px solid #ccc;padding:5px;text-align:right}',
    'td.name,th.name{text-align:left;word-break:break-word}',
    '.tot{margin-top:10px;margin-left:auto;width:45%}.tot div{display:flex;justify-content:space-between;padding:2px 0}.grand{font-weight:700;font-size:14px;border-top:1px solid #111}',
  ].join('\n');
  const shopName = esc((shop?.shop_name as string) ?? '');
  return (
    `<!DOCTYPE html>\n<html lang="bn"><head><meta charset="utf-8">${cspMeta(base)}<title>${esc(q.quotation_number)}</title><style>${css}</style></head><body>` +
    `<h1>${shopName}</h1><div>${esc(shop?.shop_address ?? '')}</div><div>${esc(toBnDigits(String(shop?.shop_phone ?? '')))}</div>` +
    `<h2>কোটেশন ${esc(q.quotation_number)}</h2>` +
    `<div>গ্রাহক: ${esc(q.customer_name || 'ওয়াক-ইন')} ${q.customer_phone ? esc(toBnDigits(String(q.customer_phone))) : ''}</div>` +
    `<div>তারিখ: ${esc(formatIsoDate(String(q.quotation_date ?? '').slice(0, 10)))} · মেয়াদ: ${esc(formatIsoDate(String(q.expiry_date ?? '').slice(0, 10)) || '—')}</div>` +
    `<table><thead><tr><th>#</th><th class="name">পণ্য</th><th>পরিমাণ</th><th>দর</th><th>ছাড়</th><th>মোট</th></tr></thead><tbody>${rows}</tbody></table>` +
    `<div class="tot"><div><span>মোট ছাড়</span><span>${esc(formatMoney(q.discount))}</span></div>` +
    `<div><span>ভ্যাট (${esc(toBnDigits(num(meta.tax_rate ?? q.tax_rate)))}%)</span><span>${esc(formatMoney(q.tax_amount ?? 0))}</span></div>` +
    `<div><span>শিপিং</span><span>${esc(formatMoney(q.shipping))}</span></div>` +
    `<div class="grand"><span>সর্বমোট</span><span>${esc(formatMoney(q.total))}</span></div></div>` +
    (q.notes ? `<p>নোট: ${esc(q.notes)}</p>` : '') +
    (q.terms ? `<p>শর্তাবলী: ${esc(q.terms)}</p>` : '') +
    `</body></html>`
  );
}

/** Saves "{quotation number}.pdf" in the PDF folder (or downloads it outside the desktop program). */
export async function downloadPosQuotationPdf(q: Rec, shop: Rec | null): Promise<string> {
  const name = `${String(q.quotation_number || `quotation-${q.id}`).replace(/[\\/:*?"<>|\u0000-\u001f]/g, '-')}.pdf`;
  const d = getDesktopData();
  if (isOfflineMode() || Number(q.id) <= 0) {
    if (!d) throw new Error(TEXT_QUOTATION_PDF_FAILED);
    const path = await d.renderHtmlPdf(quotationHtml(q, shop), name, 'a4');
    try {
      await revealFile(path);
    } catch (err) {
      console.error('desktop reveal export failed', err);
    }
    return path;
  }
  const file = await apiDownload(`${POS}/quotations/${q.id}/pdf`);
  if (d) {
    if (!(await d.savePdfBlob(file.blob, name))) throw new Error(TEXT_QUOTATION_PDF_FAILED);
    return name;
  }
  browserDownload(file.blob, name);
  return name;
}
