// The one reader for amounts and quantities a person types. Bengali or ASCII
// digits, thousands separators (",", "_", spaces) and a "৳" sign are
// accepted; a fraction, a sign or any other character is refused, and so is a
// figure above the cap, so a typed "10.5" or "1e20" never reaches the store
// as 105 or 0.

export const MAX_QUANTITY = 1_000_000_000;
export const MAX_MONEY = 1_000_000_000_000;

export type WholeNumberKind = 'quantity' | 'money';
export type WholeNumberError = 'empty' | 'fraction' | 'invalid' | 'too_large';
export type WholeNumberResult = { ok: true; value: number } | { ok: false; error: WholeNumberError };

export const TEXT_NUMBER_FRACTION = 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।';
export const TEXT_NUMBER_INVALID = 'শুধু সংখ্যা লিখুন।';
export const TEXT_QUANTITY_TOO_LARGE = 'পরিমাণ অনেক বড় — সর্বোচ্চ ১,০০,০০,০০,০০০।';
export const TEXT_MONEY_TOO_LARGE = 'টাকার পরিমাণ অনেক বড় — সর্বোচ্চ ১,০০,০০,০০,০০,০০,০০০।';

const BN_ZERO = 0x09e6;

/**
 * Reads typed text as a whole number of at least 0. `kind` sets the cap
 * (quantities 10^9, money 10^12) unless `max` is given.
 */
export function parseWholeNumber(text: string | number | null | undefined, opts: { kind?: WholeNumberKind; max?: number } = {}): WholeNumberResult {
  const max = opts.max ?? (opts.kind === 'money' ? MAX_MONEY : MAX_QUANTITY);
  if (typeof text === 'number') {
    if (!Number.isFinite(text) || text < 0) return { ok: false, error: 'invalid' };
    if (!Number.isInteger(text)) return { ok: false, error: 'fraction' };
    return text > max ? { ok: false, error: 'too_large' } : { ok: true, value: text };
  }
  const raw = (text ?? '').replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - BN_ZERO)).trim();
  const t = raw.replace(/^৳\s*/, '').replace(/[,_\s\u00A0]/g, '');
  if (t === '') return { ok: false, error: 'empty' };
  // "12.00" is still a whole number; "12.5" and "12." followed by nonzero digits are not.
  const m = /^(\d+)(?:\.(\d*))?$/.exec(t);
  if (!m) return /^\d*\.\d+$/.test(t) ? { ok: false, error: 'fraction' } : { ok: false, error: 'invalid' };
  if (m[2] && /[1-9]/.test(m[2])) return { ok: false, error: 'fraction' };
  const digits = m[1].replace(/^0+(?=\d)/, '');
  if (digits.length > 16) return { ok: false, error: 'too_large' };
  const value = Number(digits);
  if (value > max) return { ok: false, error: 'too_large' };
  return { ok: true, value };
}

/** The user's sentence for a refused reading. */
export function wholeNumberErrorText(error: WholeNumberError, kind: WholeNumberKind = 'quantity'): string {
  switch (error) {
    case 'fraction':
      return TEXT_NUMBER_FRACTION;
    case 'too_large':
      return kind === 'money' ? TEXT_MONEY_TOO_LARGE : TEXT_QUANTITY_TOO_LARGE;
    default:
      return TEXT_NUMBER_INVALID;
  }
}

/**
 * What an amount field keeps while a person types: digits (Bengali read as
 * ASCII), separators and one decimal point, so a fraction stays visible and
 * is refused on saving instead of silently turning 10.5 into 105.
 */
export function typedNumberText(text: string): string {
  const t = text.replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - BN_ZERO)).replace(/[^0-9.,]/g, '');
  const dot = t.indexOf('.');
  return dot < 0 ? t : t.slice(0, dot + 1) + t.slice(dot + 1).replace(/\./g, '');
}
