// Reading a reply's body: whole, or piece by piece as it arrives (a large
// answer, a download with progress), with the failure of a body that broke
// off mapped to the user's text.
import { ApiError, TEXT_ABORTED, TEXT_SESSION_CHANGED, TEXT_TIMEOUT, networkErrorText } from './api-errors';
import { getSessionEpoch } from './api-auth';

/** A reply whose body is not read yet; `release` ends its time-out and abort hooks. */
export interface Sent {
  response: Response;
  release: () => void;
}

export type OnPiece = (text: string, bytes: number) => void | Promise<void>;

// The user text of a body that broke off while it arrived: the time-out (or,
// when told, the caller's abort) or the connection.
export function bodyFailure(err: unknown, timedOutText: string, callerAborted = false): ApiError {
  if ((err as { name?: string })?.name !== 'AbortError') return new ApiError(networkErrorText(), { network: true });
  return callerAborted ? new ApiError(TEXT_ABORTED, { aborted: true }) : new ApiError(timedOutText, { timedOut: true });
}

// Reads a body as it arrives: each piece's text and size in bytes (a last
// piece of 0 bytes closes a character cut at the end), awaited, so a slow
// reader slows the read. Given the session's epoch, a sign-in or sign-out
// meanwhile ends the read. A reader stopped early drops the rest.
export async function readPieces(
  body: ReadableStream<Uint8Array>,
  onPiece: OnPiece,
  failed: (err: unknown) => ApiError,
  epoch?: number,
): Promise<void> {
  const reader = body.getReader();
  const decoder = new TextDecoder();
  let finished = false;
  try {
    for (;;) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch (err) {
        throw failed(err);
      }
      if (epoch !== undefined && getSessionEpoch() !== epoch) throw new ApiError(TEXT_SESSION_CHANGED, { status: 0 });
      if (chunk.done) {
        finished = true;
        break;
      }
      await onPiece(decoder.decode(chunk.value, { stream: true }), chunk.value.byteLength);
    }
    const tail = decoder.decode();
    if (tail) await onPiece(tail, 0);
  } finally {
    if (!finished) void reader.cancel().catch(() => undefined);
  }
}

export const readable = (body: ReadableStream<Uint8Array> | null): body is ReadableStream<Uint8Array> =>
  !!body && typeof body.getReader === 'function';

export async function readText(
  sent: Sent,
  timedOutText = TEXT_TIMEOUT,
  onProgress?: (received: number, total: number) => void,
): Promise<string> {
  const failed = (err: unknown) => bodyFailure(err, timedOutText);
  try {
    const { body } = sent.response;
    if (!onProgress || !readable(body)) return await sent.response.text();
    const total = Number(sent.response.headers.get('Content-Length')) || 0;
    const parts: string[] = [];
    let received = 0;
    onProgress(0, total);
    await readPieces(
      body,
      (text, bytes) => {
        received += bytes;
        parts.push(text);
        if (bytes > 0) onProgress(received, total);
      },
      failed,
    );
    return parts.join('');
  } catch (err) {
    // the connection broke or the time-out fired while the body was arriving
    throw err instanceof ApiError ? err : failed(err);
  } finally {
    sent.release();
  }
}
