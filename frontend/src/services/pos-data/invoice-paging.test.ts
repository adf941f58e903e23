import { describe, expect, it } from 'vitest';
import { localFirstInvoicePage, type InvoicePage } from './invoice-paging';

const local = (n: number) => Array.from({ length: n }, (_, i) => ({ id: 0, local_id: `l-${i}`, invoice_number: `LOCAL-${i}` }));
const server = (n: number) => Array.from({ length: n }, (_, i) => ({ id: n - i, invoice_number: `INV-A-${n - i}` }));

/** A server that pages as a real one does, counting what it was asked. */
function pager(rows: Record<string, unknown>[]) {
  const asked: number[] = [];
  const read = async (page: number, per: number): Promise<InvoicePage> => {
    asked.push(page);
    return {
      data: rows.slice((page - 1) * per, page * per),
      meta: { current_page: page, last_page: Math.max(1, Math.ceil(rows.length / per)), per_page: per, total: rows.length },
    };
  };
  return { read, asked };
}

describe('local-only sales first, then the server pages', () => {
  // [local-only rows, server rows, per page]
  it.each([
    [3, 40, 15],
    [0, 40, 15],
    [15, 40, 15],
    [16, 31, 15],
    [29, 1, 15],
    [5, 0, 15],
    [0, 0, 15],
    [7, 23, 8],
  ])('%i local + %i server at %i a page: each exactly once, in order', async (nLocal, nServer, per) => {
    const l = local(nLocal);
    const s = server(nServer);
    const srv = pager(s);
    const first = await localFirstInvoicePage(l, 1, per, srv.read);
    const total = nLocal + nServer;
    expect(first.meta).toEqual({ current_page: 1, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total });
    const seen: unknown[] = [];
    for (let p = 1; p <= first.meta.last_page; p++) {
      srv.asked.length = 0;
      const page = await localFirstInvoicePage(l, p, per, srv.read);
      expect(page.meta.total).toBe(total);
      expect(page.data.length).toBe(Math.min(per, total - (p - 1) * per));
      expect(srv.asked.length).toBeLessThanOrEqual(2);
      seen.push(...page.data.map((r) => r.invoice_number));
    }
    expect(seen).toEqual([...l, ...s].map((r) => r.invoice_number));
    // Past the end: empty, same total.
    const beyond = await localFirstInvoicePage(l, first.meta.last_page + 1, per, srv.read);
    expect(beyond.data).toEqual([]);
    expect(beyond.meta.total).toBe(total);
  });

  it('keeps local members on server rows this machine knows, and shows a just-accepted sale once', async () => {
    const l = [{ id: 0, local_id: 'pending-1', invoice_number: 'LOCAL-P1' }];
    const s = [
      { id: 9, invoice_number: 'INV-A-9', local_id: 'pending-1', status: 'completed' },
      { id: 8, invoice_number: 'INV-A-8', local_id: null, status: 'partial_return' },
    ];
    const known = [{ id: 8, invoice_number: 'INV-A-8', local_id: 'synced-8', status: 'completed', sync_status: 'synced' }];
    const page = await localFirstInvoicePage(l, 1, 15, pager(s).read, known);
    expect(page.data.map((r) => r.invoice_number)).toEqual(['LOCAL-P1', 'INV-A-8']);
    expect(page.data[1]).toMatchObject({ status: 'partial_return', local_id: 'synced-8', sync_status: 'synced' });
  });

  it('passes a failing server read on to the caller', async () => {
    await expect(localFirstInvoicePage(local(2), 1, 15, async () => Promise.reject(new Error('down')))).rejects.toThrow('down');
  });
});
