import { describe, expect, it } from 'vitest';
import { lineRefund } from '../../receipts/returns';

describe('refund of returned items', () => {
  it.each([
    // [line total, quantity sold, returned, refund]
    [100, 3, 3, 100],
    [100, 3, 1, 33],
    [100, 3, 2, 66],
    [10, 7, 7, 10],
    [999_999_999, 999, 999, 999_999_999],
  ])('%d for %d, %d back: %d', (lineTotal, quantity, back, refund) => {
    expect(lineRefund({ quantity, line_total: lineTotal } as never, back)).toBe(refund);
  });
});
