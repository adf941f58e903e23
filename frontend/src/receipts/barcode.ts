// CODE128 barcodes drawn as SVG text, so a printed document carries its
// barcode without any script or canvas: the bar pattern comes from jsbarcode's
// object renderer and the SVG is written here.

import JsBarcode from 'jsbarcode';
import { esc } from './escape';

export interface BarcodeLook {
  barWidth: number;
  height: number;
  fontSize: number;
  margin: number;
  textMargin: number;
  font: string;
}

/** On printed receipts and invoices. */
export const PRINT_BARCODE: BarcodeLook = { barWidth: 1.75, height: 44, fontSize: 12, margin: 4, textMargin: 2, font: 'monospace' };
/** On the screen preview. */
export const PREVIEW_BARCODE: BarcodeLook = { barWidth: 2, height: 54, fontSize: 13, margin: 6, textMargin: 4, font: 'monospace' };

interface Encoding {
  data: string;
  text?: string;
}

/** The SVG of a CODE128 barcode, or null when the value cannot be drawn. */
export function code128Svg(value: string, look: BarcodeLook = PRINT_BARCODE): string | null {
  if (!value) return null;
  const target: { encodings?: Encoding[] } = {};
  try {
    JsBarcode(target, value, { format: 'CODE128' });
  } catch {
    return null;
  }
  const bits = (target.encodings ?? []).map((e) => e.data).join('');
  if (!bits || /[^01]/.test(bits)) return null;
  const w = look.barWidth;
  const bars: string[] = [];
  for (let i = 0; i < bits.length;) {
    if (bits[i] !== '1') {
      i++;
      continue;
    }
    let j = i;
    while (j < bits.length && bits[j] === '1') j++;
    bars.push(`<rect x="${fmt(look.margin + i * w)}" y="${look.margin}" width="${fmt((j - i) * w)}" height="${look.height}"/>`);
    i = j;
  }
  const width = fmt(bits.length * w + 2 * look.margin);
  const height = look.margin + look.height + look.textMargin + look.fontSize + look.margin;
  const textY = look.margin + look.height + look.textMargin + look.fontSize;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">` +
    `<rect width="100%" height="100%" fill="#fff"/><g fill="#000">${bars.join('')}</g>` +
    `<text x="${fmt(Number(width) / 2)}" y="${textY}" text-anchor="middle" font-family="${look.font}" font-size="${look.fontSize}" fill="#000">${esc(value)}</text></svg>`
  );
}

function fmt(n: number): string {
  return String(Math.round(n * 100) / 100);
}

/** The barcode as a data address for an <img>, or null when it cannot be drawn. */
export function code128DataUri(value: string, look: BarcodeLook = PRINT_BARCODE): string | null {
  const svg = code128Svg(value, look);
  return svg ? `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}` : null;
}
