// SMS through the server: the account's balance and test mode, one message,
// or many at once. Online only; a failure carries the server's first field
// error (balance, items, to, message) when it gave one.
import { apiRequest } from '../api-client';
import { firstFieldError } from '../../receipts/returns';

export interface SmsStatus {
  balance: number | null;
  /** The server logs messages instead of sending them. */
  testMode: boolean;
}

export interface SmsAnswer {
  message: string;
  balance: number | null;
}

export interface SmsItem {
  to: string;
  message: string;
  meta?: Record<string, unknown>;
}

const SMS_FIELDS = ['balance', 'items', 'to', 'message'];

function numberOr(v: unknown): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : null;
}

function answerOf(r: unknown): SmsAnswer {
  const o = r && typeof r === 'object' ? (r as Record<string, unknown>) : {};
  const d = o.data && typeof o.data === 'object' ? (o.data as Record<string, unknown>) : {};
  return { message: typeof o.message === 'string' ? o.message : '', balance: numberOr(o.balance ?? d.balance) };
}

export async function fetchPosSmsStatus(): Promise<SmsStatus> {
  const r = await apiRequest<Record<string, unknown>>('/api/v1/sms/balance');
  const o = r && typeof r === 'object' ? r : {};
  const d = o.data && typeof o.data === 'object' ? (o.data as Record<string, unknown>) : {};
  return { balance: numberOr(o.balance ?? d.balance), testMode: o.sms_mock === true && o.sms_live !== true };
}

export async function sendPosSms(to: string, message: string): Promise<SmsAnswer> {
  try {
    return answerOf(await apiRequest('/api/v1/sms/send', { method: 'POST', body: { to, message } }));
  } catch (err) {
    throw new Error(firstFieldError(err, SMS_FIELDS), { cause: err });
  }
}

export async function sendPosSmsBulk(items: SmsItem[]): Promise<SmsAnswer> {
  try {
    return answerOf(await apiRequest('/api/v1/sms/send-bulk', { method: 'POST', body: { items } }));
  } catch (err) {
    throw new Error(firstFieldError(err, SMS_FIELDS), { cause: err });
  }
}
