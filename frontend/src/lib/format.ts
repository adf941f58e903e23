// How numbers, money, dates and times are written on every screen and print:
// Bengali digits, whole-taka money with "৳", and Dhaka dates and times. Typed
// input is read back here too, so a cashier may type Bengali or ASCII digits.

const BN_DIGITS = '০১২৩৪৫৬৭৮৯';
const NBSP = '\u00A0';

/** Replaces every ASCII digit by the Bengali digit of the same value. */
export function toBnDigits(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[0-9]/g, (d) => BN_DIGITS[d.charCodeAt(0) - 48]);
}

/** Replaces every Bengali digit by the ASCII digit of the same value. */
export function fromBnDigits(text: string | null | undefined): string {
  if (!text) return '';
  return text.replace(/[০-৯]/g, (d) => String(d.charCodeAt(0) - 0x09e6));
}

/** What an amount or quantity field keeps of typed text: its digits, as ASCII. */
export function digitsOnly(text: string | null | undefined): string {
  return fromBnDigits(text).replace(/[^0-9]/g, '');
}

/**
 * A typed whole number: Bengali digits read as ASCII, every other character
 * dropped ("১২.৫" reads as 125); no digits reads as 0.
 */
export function readWholeNumber(text: string | null | undefined): number {
  const digits = digitsOnly(text);
  if (!digits) return 0;
  const n = Number(digits);
  return Number.isSafeInteger(n) ? n : Number.MAX_SAFE_INTEGER;
}

/** Rounds to a whole number, halves away from zero (2.5 → 3, −2.5 → −3). */
export function roundWhole(value: number): number {
  if (!Number.isFinite(value)) return 0;
  const r = Math.sign(value) * Math.round(Math.abs(value));
  return r === 0 ? 0 : r; // no "-0"
}

function toNumber(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? value : 0;
  if (typeof value === 'string' && value.trim() !== '') {
    const n = Number(fromBnDigits(value.trim()).replace(/,/g, ''));
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

function groupThrees(digits: string): string {
  return digits.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
}

/** A whole number grouped in threes, in Bengali digits ("১,২৩৪"). */
export function formatNumber(value: unknown): string {
  const n = roundWhole(toNumber(value));
  const sign = n < 0 ? '-' : '';
  return sign + toBnDigits(groupThrees(String(Math.abs(n))));
}

/** Money: "৳", a no-break space, the whole amount grouped in threes, Bengali digits. */
export function formatMoney(value: unknown): string {
  return `৳${NBSP}${formatNumber(value)}`;
}

/** A quantity: whole numbers as they are, fractions without trailing zeros. */
export function formatQuantity(value: unknown): string {
  const n = toNumber(value);
  if (Number.isInteger(n)) return toBnDigits(String(n));
  return toBnDigits(String(Number(n.toFixed(6))));
}

/** "{n}টি"-style counts and other plain numbers, without grouping. */
/** A count as Bengali readers group it: the last three digits, then pairs ("১,০০,৩৯৭"). */
export function formatCount(value: unknown): string {
  const n = roundWhole(toNumber(value));
  const digits = String(Math.abs(n));
  const grouped = digits.length <= 3 ? digits : `${digits.slice(0, -3).replace(/\B(?=(\d{2})+(?!\d))/g, ',')},${digits.slice(-3)}`;
  return (n < 0 ? '-' : '') + toBnDigits(grouped);
}

// ---------------------------------------------------------------------------
// Dates and times, always shown in Asia/Dhaka.

export interface DhakaParts {
  year: number;
  month: number; // 1-12
  day: number;
  hour: number; // 0-23
  minute: number;
}

const DATE_ONLY = /^(\d{4})-(\d{2})-(\d{2})$/;
// A date and time without a zone is taken as UTC: the native core and the
// server both write UTC.
const NAIVE_DATE_TIME = /^(\d{4}-\d{2}-\d{2})[ T](\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)$/;

/** Reads a time value; null when it is empty or unreadable. */
export function parseTime(value: unknown): Date | null {
  if (value instanceof Date) return Number.isNaN(value.getTime()) ? null : value;
  if (typeof value === 'number') {
    const d = new Date(value);
    return Number.isFinite(value) && !Number.isNaN(d.getTime()) ? d : null;
  }
  if (typeof value !== 'string') return null;
  const text = value.trim();
  if (!text) return null;
  const naive = NAIVE_DATE_TIME.exec(text);
  const d = new Date(naive ? `${naive[1]}T${naive[2]}Z` : DATE_ONLY.test(text) ? `${text}T00:00:00Z` : text);
  return Number.isNaN(d.getTime()) ? null : d;
}

let dhakaFormatter: Intl.DateTimeFormat | null | undefined;

function getDhakaFormatter(): Intl.DateTimeFormat | null {
  if (dhakaFormatter === undefined) {
    try {
      dhakaFormatter = new Intl.DateTimeFormat('en-GB', {
        timeZone: 'Asia/Dhaka',
        year: 'numeric',
        month: '2-digit',
        day: '2-digit',
        hour: '2-digit',
        minute: '2-digit',
        hourCycle: 'h23',
      });
    } catch {
      dhakaFormatter = null;
    }
  }
  return dhakaFormatter;
}

/** The calendar fields of a moment in Asia/Dhaka. */
export function dhakaParts(date: Date): DhakaParts {
  const fmt = getDhakaFormatter();
  if (fmt) {
    const parts: Record<string, number> = {};
    for (const p of fmt.formatToParts(date)) {
      if (p.type !== 'literal') parts[p.type] = Number(p.value);
    }
    if ([parts.year, parts.month, parts.day, parts.hour, parts.minute].every(Number.isFinite)) {
      return { year: parts.year, month: parts.month, day: parts.day, hour: parts.hour % 24, minute: parts.minute };
    }
  }
  // Without time-zone data: Dhaka keeps a fixed six-hour offset.
  const d = new Date(date.getTime() + 6 * 3600_000);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1, day: d.getUTCDate(), hour: d.getUTCHours(), minute: d.getUTCMinutes() };
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** The part of the day for a 24-hour hour. */
export function partOfDay(hour: number): string {
  if (hour >= 5 && hour <= 11) return 'সকাল';
  if (hour >= 12 && hour <= 14) return 'দুপুর';
  if (hour >= 15 && hour <= 17) return 'বিকেল';
  if (hour >= 18 && hour <= 19) return 'সন্ধ্যা';
  return 'রাত';
}

/**
 * DD-MM-YYYY in Bengali digits. A bare "YYYY-MM-DD" is a calendar date and is
 * shown as it is; a time is shown as its date in Dhaka. Unreadable → "—".
 */
export function formatDate(value: unknown): string {
  if (typeof value === 'string') {
    const m = DATE_ONLY.exec(value.trim());
    if (m) return toBnDigits(`${m[3]}-${m[2]}-${m[1]}`);
  }
  const d = parseTime(value);
  if (!d) return '—';
  const p = dhakaParts(d);
  return toBnDigits(`${pad2(p.day)}-${pad2(p.month)}-${p.year}`);
}

/** "h:mm {part of day}" in Dhaka, Bengali digits; unreadable → "—". */
export function formatTime(value: unknown): string {
  const d = parseTime(value);
  if (!d) return '—';
  const p = dhakaParts(d);
  return timeText(p);
}

function timeText(p: DhakaParts): string {
  const h12 = p.hour % 12 === 0 ? 12 : p.hour % 12;
  return `${toBnDigits(`${h12}:${pad2(p.minute)}`)} ${partOfDay(p.hour)}`;
}

/** "DD-MM-YYYY h:mm {part of day}" in Dhaka, Bengali digits; unreadable → "—". */
export function formatDateTime(value: unknown): string {
  const d = parseTime(value);
  if (!d) return '—';
  const p = dhakaParts(d);
  return `${toBnDigits(`${pad2(p.day)}-${pad2(p.month)}-${p.year}`)} ${timeText(p)}`;
}

/** A "YYYY-MM-DD" text as DD-MM-YYYY in Bengali digits; the empty text for any other form. */
export function formatIsoDate(ymd: string | null | undefined): string {
  const m = DATE_ONLY.exec((ymd ?? '').trim());
  return m ? toBnDigits(`${m[3]}-${m[2]}-${m[1]}`) : '';
}

/** Today's date in Dhaka as YYYY-MM-DD. */
export function todayDhaka(now: Date = new Date()): string {
  const p = dhakaParts(now);
  return `${p.year}-${pad2(p.month)}-${pad2(p.day)}`;
}

/** Today's date in UTC as YYYY-MM-DD (what the local store calls today). */
export function todayUtc(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

function isRealDate(y: number, m: number, d: number): boolean {
  if (y < 1000 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  return d <= new Date(Date.UTC(y, m, 0)).getUTCDate();
}

/**
 * A typed date as YYYY-MM-DD, or null unless it reads as a real calendar date
 * in one of the forms YYYY-MM-DD, D-M-YYYY, D/M/YYYY or DDMMYYYY (Bengali
 * digits allowed).
 */
export function parseDateInput(text: string | null | undefined): string | null {
  const t = fromBnDigits(text ?? '').trim();
  let y: number, m: number, d: number;
  let match: RegExpExecArray | null;
  if ((match = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(t))) {
    [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  } else if ((match = /^(\d{1,2})([-/])(\d{1,2})\2(\d{4})$/.exec(t))) {
    [d, m, y] = [Number(match[1]), Number(match[3]), Number(match[4])];
  } else if ((match = /^(\d{2})(\d{2})(\d{4})$/.exec(t))) {
    [d, m, y] = [Number(match[1]), Number(match[2]), Number(match[3])];
  } else {
    return null;
  }
  return isRealDate(y, m, d) ? `${y}-${pad2(m)}-${pad2(d)}` : null;
}

const MONTHS_SHORT_BN = ['জানু', 'ফেব্রু', 'মার্চ', 'এপ্রিল', 'মে', 'জুন', 'জুলাই', 'আগস্ট', 'সেপ্টে', 'অক্টো', 'নভে', 'ডিসে'];

/** "YYYY-MM" as the short month and year in Bengali ("মার্চ ২০২৫"); the text itself when unreadable. */
export function formatMonthShort(month: string): string {
  const m = /^(\d{4})-(\d{2})$/.exec(month.trim());
  if (!m) return month;
  const idx = Number(m[2]) - 1;
  if (idx < 0 || idx > 11) return month;
  return `${MONTHS_SHORT_BN[idx]} ${toBnDigits(m[1])}`;
}

/** The payment method as a customer reads it. */
export function paymentMethodLabel(method: string | null | undefined): string {
  switch (method) {
    case 'cash':
      return 'নগদ';
    case 'card':
      return 'কার্ড';
    case 'bkash':
      return 'bKash';
    case 'nagad':
      return 'Nagad';
    default:
      return method ?? '';
  }
}
