// The one way the front end talks to the cloud server. It adds the base
// address and the bearer token, enforces a time-out, shares identical reads in
// flight, retries once when a gateway reports the server down, and turns every
// failure into one Bengali sentence (with the server's field errors attached).
//
// Every request goes to the one configured base address: a full address on
// another origin is refused, so the token can never leak to a foreign host.
import { API_URL_KEY, DEFAULT_API_BASE_URL, getApiBaseUrl, getApiHostName } from './api-base';
import { authToken, getSessionEpoch } from './api-auth';
import {
  TEXT_SESSION_CHANGED,
  TEXT_TIMEOUT,
  TEXT_ABORTED,
  TEXT_FOREIGN_ADDRESS,
  gatewayText,
  serverErrorText,
  networkErrorText,
  ApiError,
} from './api-errors';
import { bodyFailure, readable, readPieces, readText, type Sent } from './api-read';
import { answerOf, errorFromStatus, shouldRetry } from './api-reply';

export { API_URL_KEY, DEFAULT_API_BASE_URL, getApiBaseUrl, getApiHostName };

export const DEFAULT_TIMEOUT_MS = 25_000;
const RETRY_DELAY_MS = 450;

export * from './api-errors';
export { setAuthTokenSource, setSessionEpochSource } from './api-auth';

export interface ApiRequestOptions {
  method?: string;
  /** A JSON value sent as the body. */
  body?: unknown;
  /** Added to the path as a query string; null and undefined values are left out. */
  query?: Record<string, unknown>;
  headers?: Record<string, string>;
  /** 0 means no time-out. Default 25 000 ms (no time-out for form uploads). */
  timeoutMs?: number;
  signal?: AbortSignal;
  /** A multipart body (uploads); no JSON content type is set. */
  formData?: FormData;
  /**
   * The write carries its own idempotency key (for example rows keyed by
   * `local_id`), so it is safe to send twice. Only such writes are retried.
   */
  idempotent?: boolean;
  /** Called as the answer's body arrives: bytes so far and the announced length (0 when unknown). */
  onDownloadProgress?: (received: number, total: number) => void;
}

export function buildQuery(query?: Record<string, unknown>): string {
  if (!query) return '';
  const params = new URLSearchParams();
  for (const [k, v] of Object.entries(query)) {
    if (v === undefined || v === null) continue;
    if (Array.isArray(v)) for (const item of v) params.append(`${k}[]`, String(item));
    else params.append(k, typeof v === 'object' ? JSON.stringify(v) : String(v));
  }
  const s = params.toString();
  return s ? `?${s}` : '';
}

function withQuery(path: string, query?: Record<string, unknown>): string {
  const q = buildQuery(query);
  if (!q) return path;
  return path.includes('?') ? `${path}&${q.slice(1)}` : `${path}${q}`;
}

// The full address of a path. A full address is accepted only on the base
// address's own origin.
export function resolveApiUrl(path: string): string {
  const base = getApiBaseUrl();
  if (/^https?:\/\//i.test(path)) {
    let target: URL;
    try {
      target = new URL(path);
    } catch {
      throw new ApiError(TEXT_FOREIGN_ADDRESS);
    }
    if (target.origin !== new URL(base).origin) throw new ApiError(TEXT_FOREIGN_ADDRESS);
    return target.toString();
  }
  return `${base}${path.startsWith('/') ? '' : '/'}${path}`;
}

// Sync pushes carry a `local_id` per row and the server settles a repeated
// row once, so they may be sent again after a gateway failure.
function isSelfIdempotent(method: string, path: string): boolean {
  return method === 'POST' && /\/sync\/push(\?|$)/.test(path);
}

// Sends once. Rejects with an ApiError carrying the user text of a failure
// before an answer arrived.
async function send(method: string, path: string, opts: ApiRequestOptions, accept: string): Promise<Sent> {
  const url = resolveApiUrl(path);
  const headers: Record<string, string> = { ...(opts.headers ?? {}) };
  const hasHeader = (name: string) => Object.keys(headers).some((k) => k.toLowerCase() === name.toLowerCase());
  let body: BodyInit | undefined;
  if (opts.formData) body = opts.formData;
  else if (opts.body !== undefined) {
    body = typeof opts.body === 'string' ? opts.body : JSON.stringify(opts.body);
    if (!hasHeader('Content-Type')) headers['Content-Type'] = 'application/json';
  }
  headers.Accept = accept;
  const token = authToken();
  if (token) headers.Authorization = `Bearer ${token}`;

  const controller = new AbortController();
  const timeoutMs = opts.timeoutMs ?? (opts.formData ? 0 : DEFAULT_TIMEOUT_MS);
  let timedOut = false;
  const timer =
    timeoutMs > 0
      ? setTimeout(() => {
          timedOut = true;
          controller.abort();
        }, timeoutMs)
      : null;
  const onCallerAbort = () => controller.abort();
  if (opts.signal) {
    if (opts.signal.aborted) controller.abort();
    else opts.signal.addEventListener('abort', onCallerAbort, { once: true });
  }
  const release = () => {
    if (timer) clearTimeout(timer);
    opts.signal?.removeEventListener('abort', onCallerAbort);
  };
  const failure = (err: unknown): ApiError => {
    release();
    if (timedOut) return new ApiError(TEXT_TIMEOUT, { timedOut: true });
    if (controller.signal.aborted) return new ApiError(TEXT_ABORTED, { aborted: true });
    if (err instanceof ApiError) return err;
    return new ApiError(networkErrorText(), { network: true });
  };
  try {
    const response = await fetch(url, { method, headers, body, signal: controller.signal });
    return { response, release };
  } catch (err) {
    throw failure(err);
  }
}

// Sends once and answers a refusal: resolves with the reply of a success, its
// body not yet read.
async function open(method: string, path: string, opts: ApiRequestOptions): Promise<Sent> {
  const sent = await send(method, path, opts, 'application/json');
  const { status, ok } = sent.response;
  if (ok) return sent;
  answerOf(method, status, false, await readText(sent));
  // answerOf throws for every refusal; this is only its last resort
  throw new ApiError(serverErrorText(status), { status });
}

async function attempt<T>(method: string, path: string, opts: ApiRequestOptions): Promise<T> {
  const sent = await open(method, path, opts);
  const text = await readText(sent, TEXT_TIMEOUT, opts.onDownloadProgress);
  return answerOf(method, sent.response.status, true, text) as T;
}

const inFlight = new Map<string, Promise<unknown>>();

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Runs `once` again, once, after a failure a gateway or the network may clear.
async function withRetry<T>(once: () => Promise<T>, mayRetry: boolean, signal?: AbortSignal): Promise<T> {
  try {
    return await once();
  } catch (err) {
    if (!mayRetry || !(err instanceof ApiError) || !shouldRetry(err.message) || signal?.aborted) throw err;
    await sleep(RETRY_DELAY_MS);
    return once();
  }
}

/**
 * Calls the server. Resolves with the parsed JSON answer; rejects with an
 * `ApiError` whose message is one Bengali sentence for the user and which
 * carries the server's field errors.
 */
export function apiRequest<T = unknown>(path: string, opts: ApiRequestOptions = {}): Promise<T> {
  const method = (opts.method ?? (opts.body !== undefined || opts.formData ? 'POST' : 'GET')).toUpperCase();
  const fullPath = withQuery(path, opts.query);
  const isRead = method === 'GET' || method === 'HEAD';
  const mayRetry = isRead || (!opts.formData && (opts.idempotent === true || isSelfIdempotent(method, fullPath)));
  // A caller with its own abort signal gets its own request: aborting it must
  // not cancel another screen's read.
  const request = () => withRetry(() => attempt<T>(method, fullPath, opts), mayRetry, opts.signal);
  if (!isRead) return request();
  // A read answered after a sign-in or sign-out belongs to the session that
  // asked: it is dropped rather than handed to (and cached by) the new one.
  const epoch = getSessionEpoch();
  const current = <R>(p: Promise<R>): Promise<R> =>
    p.then((v) => {
      if (getSessionEpoch() !== epoch) throw new ApiError(TEXT_SESSION_CHANGED, { status: 0 });
      return v;
    });
  if (opts.signal) return current(request());
  const key = `${epoch}:${method}:${fullPath}`;
  const pending = inFlight.get(key);
  if (pending) return current(pending as Promise<T>);
  const shared = request().finally(() => {
    inFlight.delete(key);
  });
  inFlight.set(key, shared);
  return current(shared);
}

/**
 * Reads a large GET answer as it arrives: `onText` gets the body's text piece
 * by piece with its size in bytes (awaited, so a slow consumer slows the
 * read) and `onStart` the announced length (0 when unknown). A failure before
 * the body starts is answered like `apiRequest`'s (retried once on a gateway
 * failure); one while it arrives rejects with the network, time-out or abort
 * text, or ends the read when the session changed meanwhile.
 */
export async function apiStream(
  path: string,
  opts: Pick<ApiRequestOptions, 'query' | 'signal' | 'timeoutMs' | 'headers'>,
  onText: (text: string, bytes: number) => void | Promise<void>,
  onStart?: (total: number) => void,
): Promise<void> {
  const sent = await withRetry(() => open('GET', withQuery(path, opts.query), opts), true, opts.signal);
  const epoch = getSessionEpoch();
  try {
    onStart?.(Number(sent.response.headers.get('Content-Length')) || 0);
    const { body } = sent.response;
    if (!readable(body)) {
      const whole = await readText(sent);
      await onText(whole, whole.length);
      return;
    }
    await readPieces(
      body,
      async (text, bytes) => {
        if (text) await onText(text, bytes);
      },
      (err) => bodyFailure(err, TEXT_TIMEOUT, opts.signal?.aborted === true),
      epoch,
    );
  } finally {
    sent.release();
  }
}

export interface ApiDownload {
  blob: Blob;
  /** The file name from Content-Disposition, when the server gave one. */
  fileName: string | null;
  contentType: string;
}

function fileNameOf(disposition: string | null): string | null {
  if (!disposition) return null;
  const star = /filename\*\s*=\s*(?:UTF-8'')?([^;]+)/i.exec(disposition);
  if (star) {
    try {
      return decodeURIComponent(star[1].trim().replace(/^"|"$/g, ''));
    } catch {
      // fall back to the plain name
    }
  }
  const plain = /filename\s*=\s*"?([^";]+)"?/i.exec(disposition);
  return plain ? plain[1].trim() : null;
}

/**
 * Fetches a file (spreadsheet template, export) from the server with the
 * session's token. Same base address and error texts as `apiRequest`; reads
 * are retried once on a gateway failure.
 */
export async function apiDownload(path: string, opts: Omit<ApiRequestOptions, 'formData'> = {}): Promise<ApiDownload> {
  const method = (opts.method ?? 'GET').toUpperCase();
  const fullPath = withQuery(path, opts.query);
  const once = async (): Promise<ApiDownload> => {
    const sent = await send(method, fullPath, opts, '*/*');
    const { response } = sent;
    if (!response.ok) {
      const text = await readText(sent);
      let parsed: unknown;
      try {
        parsed = text.trim() ? JSON.parse(text) : null;
      } catch {
        parsed = null;
      }
      if (parsed === null) {
        if (response.status === 502 || response.status === 503 || response.status === 504)
          throw new ApiError(gatewayText(response.status), { status: response.status });
        throw new ApiError(serverErrorText(response.status), { status: response.status });
      }
      throw errorFromStatus(response.status, parsed);
    }
    try {
      const blob = await response.blob();
      return {
        blob,
        fileName: fileNameOf(response.headers.get('Content-Disposition')),
        contentType: response.headers.get('Content-Type') ?? 'application/octet-stream',
      };
    } catch {
      throw new ApiError(networkErrorText(), { network: true });
    } finally {
      sent.release();
    }
  };
  try {
    return await once();
  } catch (err) {
    const mayRetry = method === 'GET' || method === 'HEAD' || opts.idempotent === true;
    if (!mayRetry || !(err instanceof ApiError) || !shouldRetry(err.message)) throw err;
    await sleep(RETRY_DELAY_MS);
    return once();
  }
}

// Whether the browser engine believes it has a network.
export function engineReportsOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}
