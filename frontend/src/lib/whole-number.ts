// The one reader for whole numbers a person types or a spreadsheet holds:
// Bengali or ASCII digits, thousands commas, "৳" and spaces are allowed;
// a fraction, a sign where none is allowed, or anything else is refused with
// a reason, so a bad entry never turns into 0 on its way to the store.

const BN_ZERO = 0x09e6;

/** Largest quantity (stock, count) a form or import accepts. */
export const MAX_QUANTITY = 1_000_000_000;
/** Largest money amount (whole taka) a form or import accepts. */
export const MAX_MONEY = 1_000_000_000_000;

export type WholeNumberFailure = 'blank' | 'invalid' | 'fraction' | 'negative' | 'too_large';
/** The coarser reason some forms show: blank is "empty", a sign is "invalid". */
export type WholeNumberError = 'empty' | 'fraction' | 'invalid' | 'too_large';
export type WholeNumberResult = { ok: true; value: number } | { ok: false; reason: WholeNumberFailure; error: WholeNumberError };
export type WholeNumberKind = 'money' | 'quantity';

export interface WholeNumberOptions {
  /** Upper bound (inclusive); default the cap of `kind`, else MAX_MONEY. */
  max?: number;
  kind?: WholeNumberKind;
  /** Accept a leading minus. Default false. */
  allowNegative?: boolean;
  /** Round a fraction half away from zero instead of refusing it. Default false. */
  round?: boolean;
}

function asciiDigits(text: string): string {
  return text.replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - BN_ZERO));
}

/**
 * Reads a whole number from typed text or a cell value. Numbers pass through
 * the same checks as text. "1,250.00" is 1250; "12.5" is a fraction (or 13
 * with `round`); "" and null are blank.
 */
export function parseWholeNumber(input: unknown, opts: WholeNumberOptions = {}): WholeNumberResult {
  const r = readWhole(input, opts);
  if (r.ok) return r;
  const error: WholeNumberError = r.reason === 'blank' ? 'empty' : r.reason === 'negative' ? 'invalid' : r.reason;
  return { ok: false, reason: r.reason, error };
}

function readWhole(input: unknown, opts: WholeNumberOptions): { ok: true; value: number } | { ok: false; reason: WholeNumberFailure } {
  const max = opts.max ?? (opts.kind === 'quantity' ? MAX_QUANTITY : MAX_MONEY);
  let n: number;
  if (typeof input === 'number') {
    if (!Number.isFinite(input)) return { ok: false, reason: 'invalid' };
    n = input;
  } else if (typeof input === 'string') {
    const t = asciiDigits(input).replace(/[\s\u00a0,৳]/g, '');
    if (t === '') return input.trim() === '' ? { ok: false, reason: 'blank' } : { ok: false, reason: 'invalid' };
    if (!/^[+-]?(\d+(\.\d*)?|\.\d+)$/.test(t)) return { ok: false, reason: 'invalid' };
    n = Number(t);
    if (!Number.isFinite(n)) return { ok: false, reason: 'too_large' };
  } else if (input === null || input === undefined) {
    return { ok: false, reason: 'blank' };
  } else {
    return { ok: false, reason: 'invalid' };
  }
  if (!Number.isInteger(n)) {
    if (!opts.round) return { ok: false, reason: 'fraction' };
    n = Math.sign(n) * Math.round(Math.abs(n));
  }
  if (n < 0 && !opts.allowNegative) return { ok: false, reason: 'negative' };
  if (Math.abs(n) > max) return { ok: false, reason: 'too_large' };
  return { ok: true, value: n === 0 ? 0 : n };
}

/** The Bengali sentence for a refused entry of a field. */
export function wholeNumberError(label: string, reason: WholeNumberFailure, max = MAX_MONEY): string {
  switch (reason) {
    case 'blank':
      return `${label} লিখুন।`;
    case 'fraction':
      return `${label}: দশমিক নয়, পূর্ণ সংখ্যা লিখুন।`;
    case 'negative':
      return `${label}: ঋণাত্মক সংখ্যা চলবে না।`;
    case 'too_large':
      return `${label}: সর্বোচ্চ ${max.toLocaleString('en-US').replace(/[0-9]/g, (d) => '০১২৩৪৫৬৭৮৯'[Number(d)])} পর্যন্ত।`;
    default:
      return `${label}: সঠিক সংখ্যা লিখুন।`;
  }
}

/**
 * The same reader for forms that only need the value: null when blank,
 * unreadable, fractional or above the cap of its kind (money ≤ 10^12,
 * quantities ≤ 10^9). A leading minus is read; the caller decides whether a
 * negative number is allowed. "১,২০০", "৳ 1,200" and "1200.00" read as 1200.
 */
export function wholeNumberOrNull(text: unknown, kind: WholeNumberKind = 'money'): number | null {
  const t =
    typeof text === 'string'
      ? text
          .trim()
          .replace(/^(?:tk\.?|taka)\s*/i, '')
          .replace(/^−/, '-')
      : text;
  const r = parseWholeNumber(t, { max: kind === 'quantity' ? MAX_QUANTITY : MAX_MONEY, allowNegative: true });
  return r.ok ? r.value : null;
}

export const TEXT_NUMBER_FRACTION = 'ভগ্নাংশ চলবে না — পূর্ণ সংখ্যা লিখুন।';
export const TEXT_NUMBER_INVALID = 'শুধু সংখ্যা লিখুন।';
export const TEXT_QUANTITY_TOO_LARGE = 'পরিমাণ অনেক বড় — সর্বোচ্চ ১,০০,০০,০০,০০০।';
export const TEXT_MONEY_TOO_LARGE = 'টাকার পরিমাণ অনেক বড় — সর্বোচ্চ ১,০০,০০,০০,০০,০০,০০০।';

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
