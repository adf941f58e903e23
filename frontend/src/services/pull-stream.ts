// The sync pull read as it arrives. A first pull of a large shop is tens of
// megabytes, almost all of it `data.products`; that list is cut out of the text
// as it streams in and handed on in batches, so products are stored while the
// rest is still on the way and the page never holds the whole answer as one
// string or one object graph. Everything else of the answer is kept as text and
// parsed once at the end.
import { ApiError, apiStream, TEXT_UNREADABLE } from './api-client';

const OPEN_OBJECT = 123; // {
const CLOSE_OBJECT = 125; // }
const OPEN_ARRAY = 91; // [
const CLOSE_ARRAY = 93; // ]
const QUOTE = 34;
const BACKSLASH = 92;
const COLON = 58;
const COMMA = 44;

/**
 * Cuts `data.products` out of a JSON answer fed in pieces. The list's members
 * go to `onBatch` in order, `batchSize` at a time (the last batch may be
 * smaller); `finish()` parses the rest of the answer, with `products` as an
 * empty list. Anything that is not JSON fails there, as `JSON.parse` would.
 */
export class PullParser {
  private depth = 0;
  private inString = false;
  private escaped = false;
  // Text of a string that may be a key (depth 1 or 2), collected across pieces.
  private keyText: string[] | null = null;
  private lastKey = '';
  private pendingKey = '';
  // The key each open container was opened under, for the first two levels.
  private keys: string[] = [];
  private inProducts = false;
  private productsDone = false;
  // Members of the product list seen since the last batch, as text.
  private batchText: string[] = [];
  private batchCount = 0;
  private rest: string[] = [];
  private batches: unknown[][] = [];

  constructor(private readonly batchSize: number) {}

  /** Products cut out so far and not yet taken. */
  takeBatches(): unknown[][] {
    const out = this.batches;
    this.batches = [];
    return out;
  }

  feed(text: string): void {
    const n = text.length;
    // Start of the text not yet copied to the rest or to the batch.
    let from = 0;
    for (let i = 0; i < n; i++) {
      const c = text.charCodeAt(i);
      if (this.inString) {
        if (this.escaped) {
          if (this.keyText) this.keyText.push(text[i]);
          this.escaped = false;
          continue;
        }
        // Skip to the next quote or backslash.
        let j = i;
        for (; j < n; j++) {
          const d = text.charCodeAt(j);
          if (d === QUOTE || d === BACKSLASH) break;
        }
        if (j === n) {
          if (this.keyText) this.keyText.push(text.slice(i, n));
          break;
        }
        if (text.charCodeAt(j) === BACKSLASH) {
          if (this.keyText) this.keyText.push(text.slice(i, j + 1));
          this.escaped = true;
          i = j;
          continue;
        }
        if (this.keyText) {
          this.keyText.push(text.slice(i, j));
          this.lastKey = this.keyText.join('');
          this.keyText = null;
        }
        this.inString = false;
        i = j;
        continue;
      }
      if (c === QUOTE) {
        this.inString = true;
        this.keyText = this.depth <= 2 && !this.inProducts ? [] : null;
      } else if (c === COLON) {
        if (this.depth <= 2) this.pendingKey = this.lastKey;
      } else if (c === OPEN_OBJECT || c === OPEN_ARRAY) {
        this.depth++;
        if (this.depth <= 3) this.keys[this.depth - 1] = this.pendingKey;
        this.pendingKey = '';
        if (
          c === OPEN_ARRAY &&
          this.depth === 3 &&
          !this.productsDone &&
          this.keys[2] === 'products' &&
          this.keys[1] === 'data' &&
          this.keys[0] === ''
        ) {
          // The list starts after this bracket: "[" stays in the rest, the members do not.
          this.rest.push(text.slice(from, i + 1));
          from = i + 1;
          this.inProducts = true;
        }
      } else if (c === CLOSE_OBJECT || c === CLOSE_ARRAY) {
        if (this.inProducts && this.depth === 3) {
          this.batchText.push(text.slice(from, i));
          from = i;
          this.batchCount++;
          this.flushBatch();
          this.inProducts = false;
          this.productsDone = true;
        }
        this.depth--;
      } else if (c === COMMA && this.inProducts && this.depth === 3) {
        this.batchCount++;
        if (this.batchCount >= this.batchSize) {
          this.batchText.push(text.slice(from, i));
          from = i + 1;
          this.flushBatch();
        }
      }
    }
    if (from < n) (this.inProducts ? this.batchText : this.rest).push(text.slice(from));
  }

  private flushBatch(): void {
    const body = this.batchText.join('');
    this.batchText = [];
    this.batchCount = 0;
    if (body.trim() === '') return;
    this.batches.push(JSON.parse(`[${body}]`) as unknown[]);
  }

  /** The answer without its product list (`products: []`). */
  finish(): unknown {
    if (this.inProducts || this.inString || this.depth !== 0) throw new SyntaxError('pull answer ended early');
    return JSON.parse(this.rest.join(''));
  }
}

export interface StreamedPull {
  /** The answer with `data.products` emptied; the products went to `store`. */
  answer: unknown;
  /** Products received (and handed to `store`). */
  products: number;
}

export interface PullStreamOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  batchSize: number;
  /** Stores one batch; at most one runs at a time, while the next arrives. */
  store: (batch: unknown[]) => Promise<void>;
  /** Products received and stored so far, of `total` (0 when the server gave no count). */
  onProgress?: (p: { received: number; stored: number; total: number; bytes: number; totalBytes: number }) => void;
}

const COUNT_RE = /"products_count"\s*:\s*(\d+)/;

/**
 * GETs a pull answer and stores its products while the rest arrives. The store
 * of one batch overlaps the download of the next; the read waits when a batch
 * is ready before the previous one is stored, so memory stays bounded.
 */
export async function streamPull(path: string, opts: PullStreamOptions): Promise<StreamedPull> {
  const parser = new PullParser(opts.batchSize);
  let storing: Promise<void> | null = null;
  let received = 0;
  let stored = 0;
  let total = 0;
  let bytes = 0;
  let totalBytes = 0;
  let head = '';
  const report = () => opts.onProgress?.({ received, stored, total, bytes, totalBytes });

  const hand = async (batch: unknown[]) => {
    if (storing) await storing;
    received += batch.length;
    report();
    storing = opts.store(batch).then(() => {
      stored += batch.length;
      report();
    });
    // Seen by the next await; a failed store ends the read there.
    storing.catch(() => undefined);
  };

  await apiStream(
    path,
    { signal: opts.signal, timeoutMs: opts.timeoutMs },
    async (text, size) => {
      bytes += size;
      if (total === 0 && head.length < 4096) {
        // The server's count, when it sends one ahead of the list.
        head += text.slice(0, 4096);
        const m = COUNT_RE.exec(head);
        if (m) total = Number(m[1]);
      }
      try {
        parser.feed(text);
      } catch {
        throw new ApiError(TEXT_UNREADABLE, { status: 200 });
      }
      for (const batch of parser.takeBatches()) await hand(batch);
      report();
    },
    (length) => {
      totalBytes = length;
    },
  );
  if (storing) await storing;
  let answer: unknown;
  try {
    answer = parser.finish();
  } catch {
    throw new ApiError(TEXT_UNREADABLE, { status: 200 });
  }
  return { answer, products: received };
}
