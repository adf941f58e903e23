// A server's reply turned into what the caller gets: the parsed answer, or an
// ApiError whose message is one Bengali sentence for the user (with the
// server's field errors attached). An answer of 401 also tells the session.
import { friendlyErrorText } from '../lib/friendly-error';
import { EV_UNAUTHORIZED, emit } from './events';
import {
  ApiError,
  TEXT_FALLBACK_MESSAGE,
  TEXT_SESSION_ENDED,
  TEXT_SESSION_EXPIRED,
  TEXT_UNREADABLE,
  gatewayText,
  serverErrorText,
} from './api-errors';

// Whether a failure is one a gateway or the network may clear on a second try.
export function shouldRetry(message: string): boolean {
  return (
    message.includes('Network error') ||
    /\((502|503|504)\)/.test(message) ||
    message.includes('API সার্ভার সাড়া দিচ্ছে না') ||
    message.includes('API বন্ধ')
  );
}

export function errorFromStatus(status: number, body: unknown): ApiError {
  if (status === 401) emit(EV_UNAUTHORIZED, { status });
  const raw = body && typeof body === 'object' ? (body as { message?: unknown }).message : undefined;
  const message = typeof raw === 'string' && raw.trim() ? raw : TEXT_FALLBACK_MESSAGE;
  let text: string;
  if (status === 401) {
    text = message === 'Unauthenticated.' || message === 'লগইন প্রয়োজন।' ? TEXT_SESSION_ENDED : message;
  } else if (status === 419 || message === 'CSRF token mismatch.') {
    text = TEXT_SESSION_EXPIRED;
  } else if (status === 502 || status === 503 || status === 504) {
    text = gatewayText(status);
  } else {
    text = friendlyErrorText(message, status >= 500 ? 'api' : 'generic');
  }
  return new ApiError(text, { status, body });
}

// The parsed answer of a reply whose whole body was read, or the ApiError it stands for.
export function answerOf(method: string, status: number, ok: boolean, text: string): unknown {
  let parsed: unknown;
  let readable = true;
  if (text.trim() === '') {
    // An empty answer is fine for a success without content; anything else
    // without a body cannot be read.
    readable = status === 204 || (ok && method === 'HEAD');
    parsed = null;
  } else {
    try {
      parsed = JSON.parse(text);
    } catch {
      readable = false;
    }
  }
  if (!readable) {
    if (status === 401) emit(EV_UNAUTHORIZED, { status });
    if (status === 502 || status === 503 || status === 504) throw new ApiError(gatewayText(status), { status });
    if (ok) throw new ApiError(TEXT_UNREADABLE, { status });
    throw new ApiError(serverErrorText(status), { status });
  }
  if (!ok) throw errorFromStatus(status, parsed);
  return parsed;
}
