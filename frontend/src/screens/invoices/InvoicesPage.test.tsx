// @vitest-environment happy-dom
// Finding an invoice on the invoice list: a link in the address with
// `scan=`, a server number typed with Enter, and a LOCAL- number, which waits
// for the search instead.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, useLocation } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ calls: [] as string[] }));
vi.mock('../../services/api-client', async (importOriginal) => {
  const orig = await importOriginal<typeof import('../../services/api-client')>();
  return {
    ...orig,
    apiRequest: async (path: string, opts: any = {}) => {
      const q = opts.query
        ? `?${new URLSearchParams(Object.entries(opts.query).filter(([, v]) => v !== undefined) as [string, string][])}`
        : '';
      api.calls.push(`${opts.method ?? 'GET'} ${path}${q}`);
      if (path.includes('/invoices/lookup/INV-AB12-7')) return { data: invoice(7, 'INV-AB12-7') };
      if (path.includes('/invoices/lookup/')) throw new Error('ইনভয়েস পাওয়া যায়নি।');
      if (path.endsWith('/invoices'))
        return { data: [invoice(7, 'INV-AB12-7')], meta: { current_page: 1, last_page: 1, per_page: 15, total: 1 } };
      if (path.endsWith('/settings')) return { data: { shop_name: 'দোকান' } };
      if (path.includes('/sms/balance')) return { balance: 10 };
      throw new Error(`unexpected request ${path}`);
    },
  };
});

import { clearScreenCache } from '../../services/screen-cache';
import { InvoicesPage } from './InvoicesPage';

function invoice(id: number, number: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    local_id: id ? null : `l-${number}`,
    invoice_number: number,
    customer_name: null,
    created_at: '2026-01-02T10:00:00Z',
    total: 100,
    paid_amount: 100,
    payment_method: 'cash',
    status: 'completed',
    items: [{ pos_product_id: 1, product_name: 'চা', quantity: 1, unit_price: 100, line_total: 100 }],
    ...extra,
  };
}

const LOCAL = invoice(0, 'LOCAL-0A1B2C3D');
let commands: { name: string; args: any }[];

beforeEach(() => {
  clearScreenCache();
  api.calls = [];
  commands = [];
  const w = window as any;
  w.__NUVARK_SHELL__ = true;
  w.__nuvarkInvoke = async (name: string, args: any = {}) => {
    commands.push({ name, args });
    if (name === 'db_get_local_invoices') {
      const s = String(args.search ?? '').toLowerCase();
      const rows = [LOCAL].filter((r) => !s || r.invoice_number.toLowerCase().includes(s));
      return { data: rows, meta: { current_page: 1, last_page: 1, per_page: args.perPage, total: rows.length } };
    }
    if (name === 'db_get_local_sale') {
      if (args.invoiceNumber === LOCAL.invoice_number || args.localId === LOCAL.local_id) return LOCAL;
      throw 'Query returned no rows';
    }
    if (name === 'db_get_catalog_blob' || name === 'db_init') return null;
    throw `unexpected command ${name}`;
  };
});

afterEach(() => {
  const w = window as any;
  delete w.__NUVARK_SHELL__;
  delete w.__nuvarkInvoke;
  delete w.__NUVARK_DESKTOP__;
  vi.useRealTimers();
});

function Where() {
  const l = useLocation();
  return <output data-testid="where">{l.pathname + l.search}</output>;
}

function show(path: string) {
  render(
    <MemoryRouter initialEntries={[path]}>
      <InvoicesPage />
      <Where />
    </MemoryRouter>,
  );
}

describe('invoice list look-ups', () => {
  it('`scan=inv-ab12-7` in the address opens INV-AB12-7 and leaves the address', async () => {
    show('/dashboard/pos/invoices?scan=inv-ab12-7');
    await screen.findByText('রসিদ');
    expect(api.calls).toContain('GET /api/v1/softwares/pos/invoices/lookup/INV-AB12-7');
    expect(commands.some((c) => c.name === 'db_get_local_sale' && c.args.invoiceNumber === 'INV-AB12-7')).toBe(true);
    expect(screen.getByTestId('where').textContent).toBe('/dashboard/pos/invoices');
  });

  it('a server number and Enter looks it up at once; a LOCAL- number and Enter waits for the search', async () => {
    show('/dashboard/pos/invoices');
    await screen.findByText('LOCAL-0A1B2C3D');
    const box = screen.getByPlaceholderText('ইনভয়েস বা গ্রাহক খুঁজুন...');

    fireEvent.change(box, { target: { value: 'inv-ab12-7' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await screen.findByText('রসিদ');
    expect(api.calls).toContain('GET /api/v1/softwares/pos/invoices/lookup/INV-AB12-7');
    fireEvent.click(screen.getByText('নতুন বিক্রয়'));
    await waitFor(() => expect(screen.queryByText('রসিদ')).toBeNull());

    const before = commands.length;
    fireEvent.change(box, { target: { value: 'LOCAL-0A1B' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    // No look-up: no receipt, no single-sale read.
    await act(async () => undefined);
    expect(screen.queryByText('রসিদ')).toBeNull();
    expect(commands.slice(before).some((c) => c.name === 'db_get_local_sale')).toBe(false);
    // The search applies after its pause and finds the local row.
    await waitFor(() =>
      expect(commands.slice(before).some((c) => c.name === 'db_get_local_invoices' && c.args.search === 'LOCAL-0A1B')).toBe(true),
    );
    expect(screen.getByText('LOCAL-0A1B2C3D')).toBeTruthy();
  });

  it('a failed look-up shows its message in the feedback line', async () => {
    show('/dashboard/pos/invoices?scan=LOCAL-FFFFFFFF');
    const line = await screen.findByRole('alert');
    expect(line.textContent).toBe('ইনভয়েস পাওয়া যায়নি।');
    expect(api.calls).toContain('GET /api/v1/softwares/pos/invoices/lookup/LOCAL-FFFFFFFF');
  });
});
