// The texts and the error type of the cloud client: every failure of a
// request becomes one ApiError with one Bengali sentence.
import { getApiHostName } from './api-base';

export const TEXT_UNREADABLE = 'সার্ভার রেসপন্স পড়া যায়নি।';
export const TEXT_SESSION_CHANGED = 'লগইন বদলেছে — আগের অ্যাকাউন্টের উত্তর বাদ দেওয়া হলো।';
export const TEXT_FALLBACK_MESSAGE = 'কিছু একটা ভুল হয়েছে।';
export const TEXT_SESSION_ENDED = 'সেশন শেষ — আবার লগইন করুন।';
export const TEXT_SESSION_EXPIRED = 'সেশন মেয়াদ শেষ — পেজ রিফ্রেশ করে আবার চেষ্টা করুন।';
export const TEXT_TIMEOUT = 'API ধীর — backend/MySQL চালু আছে কিনা দেখুন (php artisan serve)। কিছুক্ষণ পর আবার চেষ্টা করুন।';
export const TEXT_ABORTED = 'অনুরোধ বাতিল করা হয়েছে।';
export const TEXT_FOREIGN_ADDRESS = 'এই ঠিকানায় অনুরোধ পাঠানো যায় না — শুধু নির্ধারিত সার্ভারে পাঠানো হয়।';

export function gatewayText(status: number): string {
  return `API সার্ভার সাড়া দিচ্ছে না (${status}) — Laravel পোর্ট ৮০০০ চালু আছে কিনা দেখুন, তারপর রিফ্রেশ করুন।`;
}

export function serverErrorText(status: number): string {
  return `সার্ভার এরর (${status}) — পেজ রিফ্রেশ করে আবার চেষ্টা করুন।`;
}

export function networkErrorText(): string {
  return `নেটওয়ার্ক এরর — ইন্টারনেট সংযোগ চেক করুন অথবা ${getApiHostName()} সার্ভার চালু আছে কিনা দেখুন।`;
}

export type FieldErrors = Record<string, string[]>;

export class ApiError extends Error {
  /** HTTP status; 0 when no answer arrived (transport failure, time-out, abort). */
  status: number;
  errors?: FieldErrors;
  code?: unknown;
  matches?: unknown;
  can_acknowledge?: unknown;
  /** The parsed answer body, when there was one. */
  body?: unknown;
  /** No answer came back: the connection failed. */
  network: boolean;
  timedOut: boolean;
  aborted: boolean;

  constructor(message: string, init: { status?: number; body?: unknown; network?: boolean; timedOut?: boolean; aborted?: boolean } = {}) {
    super(message);
    this.name = 'ApiError';
    this.status = init.status ?? 0;
    this.body = init.body;
    this.network = init.network ?? false;
    this.timedOut = init.timedOut ?? false;
    this.aborted = init.aborted ?? false;
    const b = init.body;
    if (b && typeof b === 'object' && !Array.isArray(b)) {
      const o = b as Record<string, unknown>;
      if (o.errors && typeof o.errors === 'object') this.errors = o.errors as FieldErrors;
      if ('code' in o) this.code = o.code;
      if ('matches' in o) this.matches = o.matches;
      if ('can_acknowledge' in o) this.can_acknowledge = o.can_acknowledge;
    }
  }
}
