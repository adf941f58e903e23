// The streamed pull: the product list cut out of an answer that arrives in
// arbitrary pieces, stored in bounded batches while the rest arrives.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installPage, type Page } from '../test/stdio-core';
import { updateSession } from './session';
import { PullParser, streamPull } from './pull-stream';
import { TEXT_UNREADABLE } from './api-client';

const products = Array.from({ length: 23 }, (_, i) => ({
  id: i + 1,
  // Brackets, commas, quotes and escapes inside strings must not cut anything.
  name: i % 3 === 0 ? `পণ্য ${i} [ক], {খ} "গ" \\ ,` : `পণ্য ${i}`,
  category: i % 2 ? { id: 1, name: 'products' } : null,
  tags: [i, [i, { products: [1, 2] }]],
}));
const answer = {
  data: {
    server_time: '2026-12-13T10:00:00.000Z',
    products_count: products.length,
    // A "products" key elsewhere is not the list.
    settings: { products: ['not', 'these'] },
    products,
    customers: [{ id: 7, name: 'গ্রাহক, "এক"' }],
  },
};
const text = JSON.stringify(answer, null, 1);

function run(pieces: string[], batchSize: number) {
  const parser = new PullParser(batchSize);
  const batches: unknown[][] = [];
  for (const p of pieces) {
    parser.feed(p);
    batches.push(...parser.takeBatches());
  }
  return { rest: parser.finish() as typeof answer, batches };
}

const cut = (s: string, size: number) => Array.from({ length: Math.ceil(s.length / size) }, (_, i) => s.slice(i * size, (i + 1) * size));

describe('PullParser', () => {
  it.each([
    ['whole', [text], 5],
    ['one character at a time', cut(text, 1), 5],
    ['pieces of 7', cut(text, 7), 4],
    ['pieces of 64, one batch', cut(text, 64), 100],
    ['batches of one', cut(text, 13), 1],
  ])('%s: every product once, in order, the rest intact', (_, pieces, batchSize) => {
    const { rest, batches } = run(pieces as string[], batchSize as number);
    expect(batches.flat()).toEqual(products);
    expect(batches.every((b) => b.length <= (batchSize as number))).toBe(true);
    expect(batches.slice(0, -1).every((b) => b.length === batchSize)).toBe(true);
    expect(rest).toEqual({ data: { ...answer.data, products: [] } });
  });

  it('passes an empty list and an answer without products through', () => {
    expect(run([JSON.stringify({ data: { products: [], customers: [] } })], 5)).toEqual({
      rest: { data: { products: [], customers: [] } },
      batches: [],
    });
    expect(run(['{"message":"x"}'], 5).rest).toEqual({ message: 'x' });
  });

  it('fails an answer that is cut short or is not JSON', () => {
    expect(() => run([text.slice(0, text.length / 2)], 5)).toThrow();
    expect(() => run(['<html>gateway</html>'], 5)).toThrow();
    expect(() => run(['{"data":{"products":[{"id":1},{"id":2'], 5)).toThrow();
  });
});

describe('streamPull', () => {
  let page: Page;
  afterEach(() => {
    vi.unstubAllGlobals();
    page?.restore();
  });

  function serve(body: string, pieceSize: number, opts: { status?: number; failAfter?: number } = {}) {
    const pieces = cut(body, pieceSize).map((p) => new TextEncoder().encode(p));
    vi.stubGlobal('fetch', async () => {
      let i = 0;
      const stream = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (opts.failAfter !== undefined && i >= opts.failAfter) controller.error(new TypeError('connection reset'));
          else if (i < pieces.length) controller.enqueue(pieces[i++]);
          else controller.close();
        },
      });
      return new Response(stream, { status: opts.status ?? 200, headers: { 'Content-Type': 'application/json' } });
    });
  }

  async function signedIn() {
    page = installPage({ invoke: async () => null });
    await updateSession({ token: 'test-token', user: { id: 1 } });
  }

  it('stores batches one at a time while the rest arrives, with progress that only grows', async () => {
    await signedIn();
    serve(text, 50);
    let storing = 0;
    let most = 0;
    const stored: unknown[] = [];
    const seen: Array<{ received: number; stored: number; total: number }> = [];
    const r = await streamPull('/api/v1/softwares/pos/sync/pull', {
      batchSize: 4,
      store: async (batch) => {
        storing++;
        most = Math.max(most, storing);
        await new Promise((res) => setTimeout(res, 1));
        stored.push(...batch);
        storing--;
      },
      onProgress: (p) => seen.push(p),
    });
    expect(stored).toEqual(products);
    expect(most).toBe(1);
    expect(r.products).toBe(products.length);
    expect((r.answer as typeof answer).data.customers).toEqual(answer.data.customers);
    // The server's count is read from the head of the answer, before any product.
    expect(seen.filter((p) => p.received > 0).every((p) => p.total === products.length)).toBe(true);
    for (let i = 1; i < seen.length; i++) {
      expect(seen[i].received).toBeGreaterThanOrEqual(seen[i - 1].received);
      expect(seen[i].stored).toBeGreaterThanOrEqual(seen[i - 1].stored);
    }
    // Some products were received before the last was stored: the two overlap.
    expect(seen.some((p) => p.received > p.stored && p.stored > 0)).toBe(true);
    expect(seen[seen.length - 1]).toMatchObject({ received: products.length, stored: products.length });
  });

  it('ends with the failure of a store, a broken connection or an unreadable answer', async () => {
    await signedIn();
    serve(text, 50);
    await expect(streamPull('/p', { batchSize: 4, store: async () => Promise.reject(new Error('disk full')) })).rejects.toThrow(
      'disk full',
    );
    serve(text, 50, { failAfter: 10 });
    await expect(streamPull('/p', { batchSize: 4, store: async () => undefined })).rejects.toMatchObject({ network: true });
    serve('{"data":{"products":[{"id":1},', 8);
    await expect(streamPull('/p', { batchSize: 4, store: async () => undefined })).rejects.toThrow(TEXT_UNREADABLE);
  });

  it('answers a refusal like any other request, before storing anything', async () => {
    await signedIn();
    serve(JSON.stringify({ message: 'The since field must be a valid date.' }), 1000, { status: 422 });
    const store = vi.fn(async () => undefined);
    await expect(streamPull('/p', { batchSize: 4, store })).rejects.toMatchObject({ status: 422 });
    expect(store).not.toHaveBeenCalled();
  });
});
