// A read of a long answer as it arrives (the first sync's pull), through the
// same address, token, time-out and error texts as every other request.
import {
  ApiError,
  answerOf,
  getSessionEpoch,
  readText,
  RETRY_DELAY_MS,
  send,
  serverErrorText,
  shouldRetry,
  sleep,
  TEXT_ABORTED,
  TEXT_SESSION_CHANGED,
  TEXT_TIMEOUT,
  networkErrorText,
  withQuery,
  type ApiRequestOptions,
  type Sent,
} from './api-client';

/**
 * Reads a large GET answer as it arrives: `onText` gets the body's text piece
 * by piece with its size in bytes (awaited, so a slow consumer slows the
 * read) and `onStart` the
 * announced length (0 when unknown). A failure before the body starts is
 * answered like `apiRequest`'s (retried once on a gateway failure); one while
 * it arrives rejects with the network or time-out text.
 */
export async function apiStream(
  path: string,
  opts: Pick<ApiRequestOptions, 'query' | 'signal' | 'timeoutMs' | 'headers'>,
  onText: (text: string, bytes: number) => void | Promise<void>,
  onStart?: (total: number) => void,
): Promise<void> {
  const fullPath = withQuery(path, opts.query);
  const open = async (): Promise<Sent> => {
    const sent = await send('GET', fullPath, opts, 'application/json');
    if (sent.response.ok) return sent;
    answerOf('GET', sent.response.status, false, await readText(sent));
    throw new ApiError(serverErrorText(sent.response.status), { status: sent.response.status });
  };
  let sent: Sent;
  try {
    sent = await open();
  } catch (err) {
    if (!(err instanceof ApiError) || !shouldRetry(err.message) || opts.signal?.aborted) throw err;
    await sleep(RETRY_DELAY_MS);
    sent = await open();
  }
  const epoch = getSessionEpoch();
  let reader: ReadableStreamDefaultReader<Uint8Array> | null = null;
  let finished = false;
  try {
    onStart?.(Number(sent.response.headers.get('Content-Length')) || 0);
    const body = sent.response.body;
    if (!body || typeof body.getReader !== 'function') {
      const whole = await readText(sent);
      await onText(whole, whole.length);
      return;
    }
    reader = body.getReader();
    const decoder = new TextDecoder();
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch (err) {
        const aborted = (err as { name?: string })?.name === 'AbortError';
        throw aborted
          ? new ApiError(opts.signal?.aborted ? TEXT_ABORTED : TEXT_TIMEOUT, {
              timedOut: !opts.signal?.aborted,
              aborted: opts.signal?.aborted,
            })
          : new ApiError(networkErrorText(), { network: true });
      }
      if (getSessionEpoch() !== epoch) throw new ApiError(TEXT_SESSION_CHANGED, { status: 0 });
      if (chunk.done) {
        finished = true;
        break;
      }
      const text = decoder.decode(chunk.value, { stream: true });
      if (text) await onText(text, chunk.value.byteLength);
    }
    const tail = decoder.decode();
    if (tail) await onText(tail, 0);
  } finally {
    // A reader that stopped early (a failure, the session gone) drops the rest.
    if (reader && !finished) void reader.cancel().catch(() => undefined);
    sent.release();
  }
}
