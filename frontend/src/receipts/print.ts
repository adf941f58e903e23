// Printing a document: silently through the native core inside the desktop
// shell, through the browser's own printing elsewhere. Receipts, the test
// print and the day-closing report all go through `printDocument`.

import { isDesktopShell } from '../lib/shell-bridge';
import { getDesktopData, type SilentPrintOptions } from '../services/desktop-data';
import { peekCache } from '../services/screen-cache';
import {
  APP_FONT_BASE,
  buildDayClosingHtml,
  buildSaleDocument,
  FALLBACK_SHOP,
  sampleInvoice,
  type DayClosingFigures,
  type DocumentOptions,
  type InvoiceLike,
  type ShopLike,
} from './documents';
import { measureDocumentMm } from './measure';
import { chosenPrinter, cleanPrinterName, readPrintSettings, type PrintSettings } from './print-settings';

export const TEXT_NO_PRINT_SERVICE = 'ডেস্কটপ প্রিন্ট সার্ভিস প্রস্তুত নয় — অনুগ্রহ করে অ্যাপটি রিস্টার্ট করুন বা সেটিংস থেকে প্রিন্টার চেক করুন।';

export function printFailureText(printerName: string | null): string {
  return `প্রিন্ট সম্পন্ন করা যায়নি — '${printerName ?? 'ডিফল্ট প্রিন্টার'}' কানেক্টেড আছে কিনা দেখুন।`;
}

/** Whether the page is on A4 turned sideways, or the user asked for landscape. */
export function isLandscape(s: PrintSettings): boolean {
  return s.orientation === 'landscape' || (s.paperType === 'a4' && s.a4Format === 'slip' && s.a4Position === 'landscape-left');
}

/** Roll paper is cut to the content; A4 is a sheet. */
export function rollWidthMm(s: PrintSettings): number | null {
  if (s.paperType === 'a4') return null;
  return s.paperType === 'thermal_58' ? 58 : 80;
}

/** The options handed to the silent print command for this document. */
export function silentPrintOptions(html: string, s: PrintSettings, contentHeightMm: number | null = null): SilentPrintOptions {
  return {
    ...(contentHeightMm && contentHeightMm > 0 ? { contentHeightMm } : {}),
    html,
    printerName: cleanPrinterName(chosenPrinter(s)?.name),
    paperType: s.paperType ?? 'thermal_80',
    landscape: isLandscape(s),
    marginMm: s.marginMm ?? 2,
    copies: s.copies ?? 1,
    colorMode: s.colorMode ?? 'grayscale',
    duplex: s.duplex ?? 'one_sided',
    scalePercent: s.scalePercent ?? 100,
  };
}

/** Where the print worker finds the program's fonts; in a plain browser, the page's own origin. */
export function documentOptions(): DocumentOptions {
  if (isDesktopShell() || typeof location === 'undefined' || !/^https?:$/.test(location.protocol)) return { fontBase: APP_FONT_BASE };
  return { fontBase: location.origin };
}

function messageOf(err: unknown): string | null {
  if (err && typeof err === 'object' && 'message' in err) {
    const m = (err as { message?: unknown }).message;
    if (typeof m === 'string' && m.trim()) return m;
  }
  return null;
}

export async function printDocument(html: string, settings: PrintSettings = readPrintSettings()): Promise<void> {
  const service = getDesktopData();
  const shell = isDesktopShell();
  if (service && typeof service.silentPrintHtml === 'function') {
    const roll = rollWidthMm(settings);
    const options = silentPrintOptions(html, settings, roll ? await measureDocumentMm(html, roll) : null);
    try {
      await service.silentPrintHtml(options);
      return;
    } catch (err) {
      console.error('Nuvark POS silent print failed:', err);
      // The bridge rejects with plain text: the user sees the sentence below
      // and the native reason stays in the log.
      if (shell) throw new Error(messageOf(err) ?? printFailureText(options.printerName ?? null), { cause: err });
    }
  } else if (shell) {
    throw new Error(TEXT_NO_PRINT_SERVICE);
  }
  await browserPrint(html);
}

const FRAME_STYLE = 'position:fixed;left:0;bottom:0;width:300px;height:300px;border:0;opacity:0.01;pointer-events:none;z-index:-9999;';

/** Prints through an invisible frame; never fails, done on "afterprint" or 3 s after the print call. */
export function browserPrint(html: string, timers: { writeDelayMs?: number; doneAfterMs?: number } = {}): Promise<void> {
  const writeDelay = timers.writeDelayMs ?? 350;
  const doneAfter = timers.doneAfterMs ?? 3000;
  return new Promise<void>((resolve) => {
    if (typeof document === 'undefined') return resolve();
    const frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.setAttribute('style', FRAME_STYLE);
    document.body.appendChild(frame);
    const win = frame.contentWindow;
    const doc = frame.contentDocument ?? win?.document;
    let finished = false;
    const finish = () => {
      if (finished) return;
      finished = true;
      frame.remove();
      resolve();
    };
    if (!win || !doc) return finish();
    doc.open();
    doc.write(html);
    doc.close();
    win.addEventListener('afterprint', finish);
    setTimeout(() => {
      try {
        win.focus();
        win.print();
      } catch {
        try {
          window.print();
        } catch {
          // nothing more to try; the frame goes away below
        }
      }
      setTimeout(finish, doneAfter);
    }, writeDelay);
  });
}

// ---------------------------------------------------------------- documents

/** The shop settings the application has cached, if any. */
export function cachedShopSettings(): ShopLike | null {
  const v = peekCache<Record<string, unknown>>('pos-settings');
  if (!v || typeof v !== 'object') return null;
  return (v.data && typeof v.data === 'object' && !('shop_name' in v) ? v.data : v) as ShopLike;
}

export async function printReceipt(invoice: InvoiceLike, shop: ShopLike | null): Promise<void> {
  const s = readPrintSettings();
  await printDocument(buildSaleDocument(invoice, shop ?? cachedShopSettings(), s, documentOptions()), s);
}

export async function printTestReceipt(shop: ShopLike | null, settings: PrintSettings = readPrintSettings()): Promise<void> {
  await printDocument(buildSaleDocument(sampleInvoice(), shop ?? cachedShopSettings(), settings, documentOptions()), settings);
}

/** The day-closing report; a failure is only logged. */
export async function printDayClosingReport(figures: DayClosingFigures, shop?: ShopLike | null): Promise<void> {
  try {
    const s = readPrintSettings();
    await printDocument(buildDayClosingHtml(figures, shop ?? cachedShopSettings() ?? FALLBACK_SHOP, s, documentOptions()), s);
  } catch (err) {
    console.error('day closing print failed:', err);
  }
}
