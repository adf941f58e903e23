// The adjustment history reads and exports against a real devcloud, from a
// page inside the desktop shell whose export command is watched.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import { OWNER, POS, devcloudAvailable, startDevcloud, type Devcloud } from '../../test/devcloud';
import { installPage, type Page } from '../../test/stdio-core';
import { setAuthTokenSource } from '../api-client';
import { todayDhaka } from '../../lib/format';
import { setCache, clearScreenCache } from '../screen-cache';
import {
  exportPosAdjustmentsExcel,
  fetchPosAdjustmentSummary,
  fetchPosAdjustmentsPage,
  openPosAdjustmentPdf,
  peekPosInventoryStock,
} from './inventory';
import { str } from '../../lib/records';

describe.skipIf(!devcloudAvailable())('adjustment history against devcloud', () => {
  let dc: Devcloud;
  let token: string;
  let page: Page;
  let productId: number;
  const calls: { name: string; args: Record<string, unknown> }[] = [];

  beforeAll(async () => {
    dc = await startDevcloud();
    token = (await dc.login(OWNER)).token;
    const products = (await dc.call('GET', `${POS}/inventory/stock`, undefined, token)).body.data;
    productId = products[0].id;
    for (const [quantity, reason] of [
      [500, 'Found Extra'],
      [3, 'Stock Count'],
    ] as const) {
      const r = await dc.call(
        'POST',
        `${POS}/inventory/movements`,
        { pos_product_id: productId, type: 'adjustment', quantity, reason, reference: 'SC-1' },
        token,
      );
      expect(r.status).toBe(200);
    }
  }, 60_000);
  afterAll(async () => {
    await dc?.stop();
  });
  beforeEach(() => {
    calls.length = 0;
    page = installPage({
      invoke: async (name, args = {}) => {
        calls.push({ name, args });
        return name === 'excel_write_file' || name === 'pdf_write_file' ? `/exports/${String(args.filename)}` : null;
      },
    });
    page.localStorage.setItem('nuvark_desktop_api_url', dc.url);
    setAuthTokenSource(() => token);
  });
  afterEach(() => {
    setAuthTokenSource(() => null);
    page.restore();
  });

  test('pages, filters and the day summary', async () => {
    const all = await fetchPosAdjustmentsPage({ productId }, 1);
    expect(all.data.map((m) => m.stock_after).slice(0, 2)).toEqual([3, 500]);
    const down = await fetchPosAdjustmentsPage({ productId, differenceType: 'decrease' }, 1);
    expect(down.data.map((m) => [m.stock_before, m.stock_after])).toEqual([[500, 3]]);
    expect((await fetchPosAdjustmentsPage({ reason: 'Found Extra', search: 'SC-1' })).meta.total).toBe(1);
    const summary = await fetchPosAdjustmentSummary();
    expect(summary.today_count).toBeGreaterThanOrEqual(2);
    expect(summary.total_decrease).toBeGreaterThanOrEqual(497);
  });

  test("the spreadsheet is saved in the Excel folder under the day's name", async () => {
    expect(await exportPosAdjustmentsExcel({ productId })).toBe('Excel ডাউনলোড হয়েছে।');
    const write = calls.find((c) => c.name === 'excel_write_file')!;
    expect(write.args.filename).toBe(`nuvark-adjustments-${todayDhaka()}.xlsx`);
    const bytes = write.args.bytes as number[];
    expect(String.fromCharCode(bytes[0], bytes[1])).toBe('PK');
  });

  test('a PDF goes to the PDF folder; a failed one says why', async () => {
    const row = (await fetchPosAdjustmentsPage({ productId })).data[0];
    await openPosAdjustmentPdf(Number(row.id), str(row.number));
    expect(calls.find((c) => c.name === 'pdf_write_file')?.args.filename).toBe(`${row.number}.pdf`);
    await expect(openPosAdjustmentPdf(999_999, null)).rejects.toThrow('স্টক মুভমেন্ট পাওয়া যায়নি।');
  });
});

test('the stock list paints from the cached stock list, else the cached products', () => {
  const page = installPage({ invoke: async () => null });
  try {
    clearScreenCache();
    expect(peekPosInventoryStock(3)).toBeUndefined();
    setCache('products-full', [{ id: 1 }]);
    expect(peekPosInventoryStock(3)).toEqual([{ id: 1 }]);
    setCache('inventory-stock-3', [{ id: 2 }]);
    expect(peekPosInventoryStock(3)).toEqual([{ id: 2 }]);
  } finally {
    page.restore();
  }
});
