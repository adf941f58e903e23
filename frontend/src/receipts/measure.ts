// How long a roll document is once laid out, so roll paper is cut as long as
// the content. The document is laid out in a hidden frame of the roll's
// width inside the page (its fonts included); a document that does not lay
// out in time is simply printed on the paper type's own length.

export const MEASURE_LIMIT_MS = 1500;
const PX_PER_MM = 96 / 25.4;

/** CSS pixels (96 per inch) to whole millimetres, rounded up. */
export function pxToMm(px: number): number {
  return Math.ceil(px / PX_PER_MM);
}

/** The laid-out height of `html` at `widthMm`, in mm; null when it could not be measured. */
export async function measureDocumentMm(html: string, widthMm: number, limitMs = MEASURE_LIMIT_MS): Promise<number | null> {
  if (typeof document === 'undefined' || !document.body) return null;
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  frame.tabIndex = -1;
  frame.style.cssText = `position:fixed;left:-10000px;top:0;width:${widthMm}mm;height:10mm;border:0;visibility:hidden;pointer-events:none;`;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<null>((resolve) => {
    timer = setTimeout(() => resolve(null), limitMs);
  });
  const measured = (async () => {
    const loaded = new Promise<void>((resolve) => frame.addEventListener('load', () => resolve(), { once: true }));
    frame.srcdoc = html;
    document.body.appendChild(frame);
    await loaded;
    const doc = frame.contentDocument;
    if (!doc?.documentElement) return null;
    await doc.fonts?.ready;
    const px = Math.max(doc.documentElement.scrollHeight, doc.body?.scrollHeight ?? 0);
    return px > 0 ? pxToMm(px) : null;
  })().catch(() => null);
  try {
    return await Promise.race([measured, deadline]);
  } finally {
    clearTimeout(timer);
    frame.remove();
  }
}
