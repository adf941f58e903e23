// The one reader for amounts and quantities a person types: Bengali or ASCII
// digits, thousands separators and the taka sign are accepted; a fraction
// where a whole number is stored, anything unreadable and anything above the
// cap are refused (null), so a form never sends 0 or a rounded figure by
// accident.

export const MAX_QUANTITY = 1_000_000_000;
export const MAX_MONEY = 1_000_000_000_000;

export type WholeNumberKind = 'money' | 'quantity';

/**
 * A typed whole number, or null when it is blank, unreadable, has a non-zero
 * fraction or is above the cap of its kind (money ≤ 10^12, quantities ≤ 10^9).
 * A leading minus is read (the caller decides whether a negative number is
 * allowed); "১,২০০", "৳ 1,200" and "1200.00" all read as 1200.
 */
export function parseWholeNumber(text: unknown, kind: WholeNumberKind = 'money'): number | null {
  if (typeof text === 'number') return Number.isInteger(text) && Math.abs(text) <= cap(kind) ? text : null;
  if (typeof text !== 'string') return null;
  let t = text
    .replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6))
    .replace(/[৳\s\u00a0\u2009\u202f,]/g, '')
    .replace(/^(?:tk\.?|taka)/i, '');
  let sign = 1;
  if (/^[-−]/.test(t)) {
    sign = -1;
    t = t.slice(1);
  } else if (t.startsWith('+')) {
    t = t.slice(1);
  }
  const m = /^(\d+)(?:\.(\d*))?$/.exec(t);
  if (!m || (m[2] !== undefined && /[1-9]/.test(m[2]))) return null;
  const digits = m[1].replace(/^0+(?=\d)/, '');
  if (digits.length > 16) return null;
  const n = Number(digits);
  if (!Number.isSafeInteger(n) || n > cap(kind)) return null;
  return sign < 0 && n !== 0 ? -n : n;
}

function cap(kind: WholeNumberKind): number {
  return kind === 'quantity' ? MAX_QUANTITY : MAX_MONEY;
}
