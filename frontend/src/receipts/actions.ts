// The receipt dialog's server and file actions: the SMS balance, sending the
// receipt by SMS or e-mail, and the PDF copy made from the printed HTML.

import { isDesktopShell } from '../lib/shell-bridge';
import { renderHtmlPdf, revealFile } from '../services/desktop-data/native';
import { apiRequest } from '../services/api-client';
import { downloadPosInvoicePdf, POS, resolvePosServerInvoiceId } from '../services/pos-data';
import { buildReceiptHtml, type InvoiceLike, type ShopLike } from './documents';
import { measureDocumentMm } from './measure';
import { firstFieldError } from './returns';
import { readPrintSettings, type PrintSettings } from './print-settings';
import { text } from './escape';

export const TEXT_PDF_SAVED = 'PDF সংরক্ষিত হয়েছে।';

interface InvoiceKey {
  id?: unknown;
  invoice_number?: unknown;
  local_id?: unknown;
}

async function serverId(inv: InvoiceKey): Promise<number> {
  return resolvePosServerInvoiceId(Number(inv.id) || null, text(inv.invoice_number) || null, text(inv.local_id) || null);
}

/** The account's SMS balance, or null when it cannot be read. */
export async function fetchSmsBalance(): Promise<number | null> {
  try {
    const r = await apiRequest<Record<string, unknown>>('/api/v1/sms/balance');
    const v = r && typeof r === 'object' ? (r.balance ?? (r.data as Record<string, unknown> | undefined)?.balance) : undefined;
    const n = typeof v === 'number' ? v : Number(v);
    return Number.isFinite(n) ? n : null;
  } catch {
    return null;
  }
}

export async function sendReceiptSms(inv: InvoiceKey, to: string): Promise<string> {
  try {
    const id = await serverId(inv);
    const r = await apiRequest<{ message?: string }>(`${POS}/invoices/${id}/send-receipt-sms`, { method: 'POST', body: { to } });
    return r?.message ?? '';
  } catch (err) {
    throw new Error(firstFieldError(err, ['to', 'balance', 'sms']), { cause: err });
  }
}

export async function sendReceiptEmail(inv: InvoiceKey, to: string): Promise<string> {
  try {
    const id = await serverId(inv);
    const r = await apiRequest<{ message?: string }>(`${POS}/invoices/${id}/send-receipt-email`, { method: 'POST', body: { to } });
    return r?.message ?? '';
  } catch (err) {
    throw new Error(firstFieldError(err, ['to', 'email']), { cause: err });
  }
}

/** A file name the export folder accepts: no path separators or control characters. */
export function pdfFileName(invoiceNumber: unknown): string {
  const base = text(invoiceNumber)
    .replace(/[\\/:*?"<>|\u0000-\u001f]+/g, '-')
    .replace(/^\.+/, '')
    .slice(0, 80);
  return `rosid-${base || 'invoice'}.pdf`;
}

type PdfPaper = 'thermal_58' | 'thermal_80';
type HtmlPdfRenderer = (html: string, filename: string, paperType: PdfPaper, contentHeightMm?: number) => Promise<string>;

/** The white border of a saved receipt: the PDF page has none of its own. */
export const PDF_MARGIN_MM = 4;

// The native HTML-to-PDF command renders the same document as the printer
// gets, so Bengali conjuncts are shaped by the browser engine.
function htmlPdfRenderer(): HtmlPdfRenderer | null {
  if (!isDesktopShell()) return null;
  return (html, filename, paperType, contentHeightMm) => renderHtmlPdf(html, filename, paperType, contentHeightMm);
}

const isMissingCommand = (err: unknown) => typeof err === 'string' && /^command \S+ not found$/.test(err);

/**
 * Saves the receipt as a PDF in the PDF folder and shows it in the file
 * manager. A file that was written counts as saved even when showing it fails.
 * Without the native renderer (a plain browser, or an older core) the
 * server's PDF of the invoice is downloaded instead.
 */
export async function saveReceiptPdf(
  inv: InvoiceLike & InvoiceKey,
  shop: ShopLike | null,
  settings: PrintSettings = readPrintSettings(),
): Promise<string> {
  const render = htmlPdfRenderer();
  if (render) {
    // The PDF is always the roll receipt at its own width, whatever paper the printer uses.
    const paperType: PdfPaper = settings.paperType === 'thermal_58' ? 'thermal_58' : 'thermal_80';
    const pdfSettings: PrintSettings = { ...settings, paperType, rotation: 0, autoCut: false, showCutLine: false };
    let path: string | null = null;
    try {
      const html = buildReceiptHtml(inv, shop, pdfSettings, { ownMarginMm: PDF_MARGIN_MM });
      const height = await measureDocumentMm(html, paperType === 'thermal_58' ? 58 : 80);
      path = await render(html, pdfFileName(inv.invoice_number), paperType, height ?? undefined);
    } catch (err) {
      if (!isMissingCommand(err)) {
        console.error('desktop save export failed', err);
        throw new Error(typeof err === 'string' && err ? err : 'PDF ডাউনলোড হয়নি।', { cause: err });
      }
    }
    if (path !== null) {
      try {
        await revealFile(path);
      } catch (err) {
        console.error('desktop reveal export failed', err);
      }
      return TEXT_PDF_SAVED;
    }
  }
  await downloadPosInvoicePdf(Number(inv.id) || null, text(inv.invoice_number) || null, { localId: text(inv.local_id) || null });
  return TEXT_PDF_SAVED;
}
