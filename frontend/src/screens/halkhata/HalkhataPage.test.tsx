// @vitest-environment happy-dom
// The due ledger as a cashier uses it: collecting part of a due, then the
// list and the ledger at once, before any pull, and a second collection
// against the new figure.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({
  calls: [] as { path: string; method: string; body?: any }[],
  handler: (_p: string, _o: any): any => ({}),
}));
vi.mock('../../services/api-client', async (importOriginal) => {
  const orig = await importOriginal<typeof import('../../services/api-client')>();
  return {
    ...orig,
    apiRequest: async (path: string, opts: any = {}) => {
      api.calls.push({ path, method: opts.method ?? 'GET', body: opts.body });
      return api.handler(path, opts);
    },
  };
});

import { clearScreenCache } from '../../services/screen-cache';
import { HalkhataPage } from './HalkhataPage';

const NBSP = '\u00A0';
type Customer = { id: number; name: string; phone: string | null; email: null; due_balance: number; updated_at: string };
let store: Map<number, Customer>;
let commands: string[];

function installShell() {
  commands = [];
  const w = window as any;
  w.__NUVARK_SHELL__ = true;
  w.__nuvarkInvoke = async (name: string, args: any = {}) => {
    commands.push(name);
    if (name === 'db_get_customers') return [...store.values()].map((c) => ({ ...c }));
    if (name === 'db_upsert_customers') {
      for (const c of args.customers) store.set(c.id, { ...c });
      return null;
    }
    if (name === 'db_get_catalog_blob')
      return args.key === 'ledger_entries'
        ? JSON.stringify([
            {
              id: 5,
              pos_customer_id: 1,
              entry_type: 'payment_received',
              description: 'বাকি আদায়',
              debit: 0,
              credit: 100,
              balance: 1100,
              created_at: '2026-01-03T00:00:00Z',
            },
          ])
        : null;
    if (name === 'db_init') return null;
    throw `unexpected command ${name}`;
  };
}

beforeEach(() => {
  clearScreenCache();
  store = new Map([
    [1, { id: 1, name: 'রহিম', phone: '01700000000', email: null, due_balance: 1200, updated_at: new Date().toISOString() }],
    [2, { id: 2, name: 'করিম', phone: null, email: null, due_balance: 300, updated_at: new Date().toISOString() }],
    [3, { id: 3, name: 'জামাল', phone: null, email: null, due_balance: 0, updated_at: new Date().toISOString() }],
  ]);
  api.calls = [];
  let entries = [
    { id: 1, entry_type: 'sale_baki', description: '', debit: 1200, credit: 0, balance: 1200, created_at: '2026-01-02T10:00:00Z' },
  ];
  api.handler = (path, opts) => {
    if (path.endsWith('/settings')) return { data: { shop_name: 'করিম স্টোর', credit_policy: { default_limit: 5000 } } };
    if (path.endsWith('/customers/1/pay-due')) {
      const due = 1200 - opts.body.amount;
      entries = [
        ...entries,
        {
          id: 2,
          entry_type: 'payment_received',
          description: '',
          debit: 0,
          credit: opts.body.amount,
          balance: due,
          created_at: '2026-01-03T10:00:00Z',
        },
      ];
      return {
        message: 'বাকি জমা হয়েছে।',
        data: {
          id: 1,
          name: 'রহিম',
          phone: '01700000000',
          email: null,
          address: null,
          due_balance: due,
          credit_limit: null,
          updated_at: new Date().toISOString(),
        },
      };
    }
    if (path.endsWith('/customers/1/ledger')) return { data: entries };
    throw new Error(`unexpected request ${path}`);
  };
  installShell();
});

afterEach(() => {
  const w = window as any;
  delete w.__NUVARK_SHELL__;
  delete w.__nuvarkInvoke;
  delete w.__NUVARK_DESKTOP__;
});

const rowOf = (name: string) => screen.getByText(name).closest('tr') as HTMLElement;

describe('due ledger', () => {
  it('a collection of ৳500 on ৳1,200 shows ৳700 in the list and the ledger at once; the next one is held to ৳700', async () => {
    render(
      <MemoryRouter>
        <HalkhataPage />
      </MemoryRouter>,
    );
    await screen.findByText('রহিম');
    expect(within(rowOf('রহিম')).getByTestId('row-due').textContent).toBe(`৳${NBSP}১,২০০`);
    expect(screen.queryByText('জামাল')).toBeNull(); // no due, not listed
    expect(screen.getByTestId('total-due').textContent).toBe(`৳${NBSP}১,৫০০`);

    fireEvent.click(within(rowOf('রহিম')).getByText('জমা'));
    const form = await screen.findByTestId('collect-form');
    fireEvent.change(within(form).getByLabelText('জমার পরিমাণ'), { target: { value: '৫০০' } });
    expect(within(form).getByText('বাকি থাকবে ৳ ৭০০')).toBeTruthy();
    fireEvent.click(within(form).getByText('জমা নিন'));

    await waitFor(() => expect(within(rowOf('রহিম')).getByTestId('row-due').textContent).toBe(`৳${NBSP}৭০০`));
    expect(api.calls.filter((c) => c.method === 'POST')).toEqual([
      { path: '/api/v1/softwares/pos/customers/1/pay-due', method: 'POST', body: { amount: 500 } },
    ]);
    // The local store has the new due; no pull was made.
    expect(store.get(1)?.due_balance).toBe(700);
    expect(commands).toContain('db_upsert_customers');
    expect(api.calls.some((c) => c.path.includes('/sync/pull'))).toBe(false);
    await waitFor(() => expect(screen.getByTestId('total-due').textContent).toBe(`৳${NBSP}১,০০০`));

    fireEvent.click(within(rowOf('রহিম')).getByText('খাতা'));
    const ledger = await screen.findByTestId('ledger-dialog');
    expect(within(ledger).getByTestId('ledger-due').textContent).toBe(`৳${NBSP}৭০০`);
    await within(ledger).findByText('টাকা জমা', { selector: 'td' });
    fireEvent.click(within(ledger).getByText('টাকা জমা', { selector: 'button' }));
    const again = within(ledger).getByTestId('collect-form');
    fireEvent.change(within(again).getByLabelText('জমার পরিমাণ'), { target: { value: '1200' } });
    fireEvent.click(within(again).getByText('জমা নিন'));
    expect(await within(again).findByRole('alert')).toHaveProperty('textContent', `সর্বোচ্চ ৳${NBSP}৭০০ জমা নেওয়া যাবে।`);
    expect(api.calls.filter((c) => c.method === 'POST')).toHaveLength(1);
  });

  it('refuses an empty amount in the form and offers no half of a ৳1 due', async () => {
    store.get(2)!.due_balance = 1;
    render(
      <MemoryRouter>
        <HalkhataPage />
      </MemoryRouter>,
    );
    await screen.findByText('করিম');
    fireEvent.click(within(rowOf('করিম')).getByText('জমা'));
    const form = await screen.findByTestId('collect-form');
    expect(within(form).queryByText('অর্ধেক')).toBeNull();
    await act(async () => {
      fireEvent.click(within(form).getByText('জমা নিন'));
    });
    expect(within(form).getByRole('alert').textContent).toBe('জমার পরিমাণ লিখুন।');
    expect(api.calls.filter((c) => c.method === 'POST')).toEqual([]);
  });

  it('opens offline, with the ledger from the pulled entries', async () => {
    Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
    try {
      render(
        <MemoryRouter>
          <HalkhataPage />
        </MemoryRouter>,
      );
      await screen.findByText('রহিম');
      fireEvent.click(within(rowOf('রহিম')).getByText('খাতা'));
      const ledger = await screen.findByTestId('ledger-dialog');
      await within(ledger).findByText('বাকি আদায়');
      expect(api.calls).toEqual([]);
    } finally {
      delete (navigator as any).onLine;
    }
  });
});
