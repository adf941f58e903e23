// Turns any error (server text, native command text, thrown object) into one
// Bengali sentence a shopkeeper can act on. Every screen that shows an error
// goes through here, so that stack traces and SQL never reach the counter.
import { getApiHostName } from '../services/api-base';

export type ErrorKind = 'sync' | 'api' | 'network' | 'generic';

const DEFAULT_TEXT: Record<ErrorKind, string> = {
  sync: 'সিঙ্ক ব্যর্থ — ইন্টারনেট ও সার্ভার চালু থাকলে আবার চেষ্টা করুন।',
  api: 'সার্ভার থেকে তথ্য আনা যায়নি — কিছুক্ষণ পর আবার চেষ্টা করুন।',
  network: 'নেটওয়ার্ক সংযোগ নেই — লোকাল ডেটা ব্যবহার করুন বা ইন্টারনেট চালু করুন।',
  generic: 'কিছু একটা ভুল হয়েছে — আবার চেষ্টা করুন।',
};

export function friendlyDefaultText(kind: ErrorKind): string {
  return DEFAULT_TEXT[kind] ?? DEFAULT_TEXT.generic;
}

export function friendlyErrorTitle(kind: ErrorKind | string): string {
  switch (kind) {
    case 'sync':
      return 'সিঙ্ক ব্যর্থ';
    case 'network':
      return 'অফলাইন';
    case 'api':
      return 'লোড ব্যর্থ';
    default:
      return 'সমস্যা হয়েছে';
  }
}

// The text of whatever was thrown: an Error, a native command's error text, an
// object with a message, or nothing.
export function errorMessageOf(err: unknown): string {
  if (err === null || err === undefined) return '';
  if (typeof err === 'string') return err;
  if (err instanceof Error) return err.message ?? '';
  if (typeof err === 'object') {
    const m = (err as { message?: unknown }).message;
    if (typeof m === 'string') return m;
    if (m !== undefined && m !== null) return String(m);
    return '';
  }
  return String(err);
}

const BENGALI_LETTER = /[\u0980-\u09FF]/;

function cut(message: string): string {
  return message.length > 160 ? `${message.slice(0, 157)}…` : message;
}

function has(message: string, ...needles: string[]): boolean {
  const low = message.toLowerCase();
  return needles.some((n) => low.includes(n.toLowerCase()));
}

function networkSentence(): string {
  return `নেটওয়ার্ক সংযোগ নেই — ইন্টারনেট সংযোগ বা ${getApiHostName()} সার্ভার চালু আছে কিনা দেখুন।`;
}

// A message embedded in a wrapped HTTP client error, e.g.
// `HTTP request returned status code 422: {"message":"..."}`.
function embeddedMessage(message: string): string | null {
  const start = message.indexOf('{');
  const end = message.lastIndexOf('}');
  if (start < 0 || end <= start) return null;
  try {
    const parsed = JSON.parse(message.slice(start, end + 1)) as { message?: unknown };
    if (typeof parsed?.message === 'string' && parsed.message.trim()) return parsed.message.trim();
  } catch {
    return null;
  }
  return null;
}

function isTechnicalNoise(message: string): boolean {
  if (has(message, 'SQLSTATE', 'PDO', 'QueryException', 'General error', 'syntax error', 'Connection refused', 'ECONNREFUSED')) return true;
  if (/\bclass\b\s*["'`][^"'`]+["'`].*not found/i.test(message)) return true;
  if (/Error\(code:\s*0\)/i.test(message)) return true;
  if (/not found at\s+\S*\.php/i.test(message)) return true;
  if (message.length > 120 && has(message, ' at /', '.php:', '.ts:')) return true;
  return false;
}

export function friendlyErrorText(err: unknown, kind: ErrorKind = 'generic'): string {
  const message = errorMessageOf(err).trim();
  if (!message) return friendlyDefaultText(kind);
  // Deliberately case-sensitive: the client's own texts carry these exactly.
  if (message.includes('Network error') || message.includes('নেটওয়ার্ক এরর') || message.includes('নেটওয়ার্ক')) return networkSentence();
  if (/HTTP request returned status code/i.test(message)) return embeddedMessage(message) ?? friendlyDefaultText(kind);
  if (has(message, 'Transaction verification feature is not enabled'))
    return 'Trx verify সাময়িকভাবে unavailable — অনলাইন পেমেন্ট ব্যবহার করুন।';
  if (has(message, 'Domain mismatch')) return 'গেটওয়ে Redirect URL মিলছে না — Command Center-এ URL ঠিক করুন অথবা manual TrxID ব্যবহার করুন।';
  if (has(message, 'API ধীর', 'সেশন')) return message;
  if (has(message, 'per page field must not be greater than')) return 'এক পৃষ্ঠায় সর্বোচ্চ ৫০টি রেকর্ড দেখানো যায়।';
  if (has(message, 'limit field must not be greater than')) return 'একবারে সর্বোচ্চ ১০০টি পণ্য লোড করা যায়।';
  if (has(message, 'The page field must be at least')) return 'পৃষ্ঠা নম্বর সঠিক নয়।';
  const bengali = BENGALI_LETTER.test(message);
  if (!bengali && has(message, 'validation failed', 'must be a valid', 'is required')) return 'ফর্মের কিছু তথ্য সঠিক নয় — আবার চেক করুন।';
  if (has(message, 'No query results for model [App\\Models\\PosInvoice]'))
    return 'হোল্ড বিল পাওয়া যায়নি — বিল মুছে গেছে, সম্পন্ন হয়েছে, বা অন্য দোকানের।';
  if (bengali && !has(message, 'SQLSTATE')) return cut(message);
  if (has(message, 'SQLSTATE', 'PDO', 'QueryException', 'General error', 'gone away', 'Connection refused')) {
    return kind === 'sync'
      ? 'সার্ভার ডেটাবেস সমস্যা — MySQL চালু ও migration ঠিক আছে কিনা দেখুন, তারপর আবার সিঙ্ক করুন।'
      : 'সার্ভার ডেটাবেস সমস্যা — কিছুক্ষণ পর আবার চেষ্টা করুন।';
  }
  if (has(message, 'invalid args', 'missing required key') || /\bcommand\b.*not found/i.test(message)) {
    return 'লোকাল ডেটা সংরক্ষণে সমস্যা — অ্যাপ রিস্টার্ট করে আবার সিঙ্ক করুন।';
  }
  if (isTechnicalNoise(message)) return friendlyDefaultText(kind);
  return cut(message);
}
