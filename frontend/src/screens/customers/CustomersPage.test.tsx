// @vitest-environment happy-dom
// The customers screen: the form's payload, the delete guard for a customer
// who owes money, a deletion that leaves the local store at once, and the
// detail's credit gauge.
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ calls: [] as { path: string; method: string; body?: any }[] }));
vi.mock('../../services/api-client', async (importOriginal) => {
  const orig = await importOriginal<typeof import('../../services/api-client')>();
  return {
    ...orig,
    apiRequest: async (path: string, opts: any = {}) => {
      api.calls.push({ path, method: opts.method ?? 'GET', body: opts.body });
      if (path.endsWith('/settings')) return { data: {} };
      if (path.includes('/ledger')) return { data: [] };
      if (opts.method === 'DELETE') return { message: 'গ্রাহক মুছে ফেলা হয়েছে।' };
      throw new Error(`unexpected request ${path}`);
    },
  };
});

import { clearScreenCache } from '../../services/screen-cache';
import { CustomersPage, customerPayload, TEXT_BAD_LIMIT } from './CustomersPage';

let store: Map<number, Record<string, unknown>>;

beforeEach(() => {
  clearScreenCache();
  api.calls = [];
  store = new Map([
    [1, { id: 1, name: 'রহিম', phone: '01700000000', email: null, due_balance: 1, updated_at: null }],
    [2, { id: 2, name: 'করিম', phone: null, email: null, due_balance: 0, updated_at: null }],
    [3, { id: 3, name: 'সালমা', phone: null, email: null, due_balance: 4000, updated_at: null }],
  ]);
  const w = window as any;
  w.__NUVARK_SHELL__ = true;
  w.__nuvarkInvoke = async (name: string, args: any = {}) => {
    if (name === 'db_get_customers') return [...store.values()].map((c) => ({ ...c }));
    if (name === 'db_delete_customer') return store.delete(args.id) ? 1 : 0;
    if (name === 'db_get_catalog_blob' || name === 'db_init') return null;
    throw `unexpected command ${name}`;
  };
});

afterEach(() => {
  const w = window as any;
  delete w.__NUVARK_SHELL__;
  delete w.__nuvarkInvoke;
  delete w.__NUVARK_DESKTOP__;
});

describe('customer form payload', () => {
  it.each([
    [
      { name: ' রহিম ', phone: ' ', address: '', limit: '' },
      { name: 'রহিম', credit_limit: null },
    ],
    [
      { name: 'রহিম', phone: ' 0170 ', address: ' মিরপুর ', limit: '৫,০০০' },
      { name: 'রহিম', phone: '0170', address: 'মিরপুর', credit_limit: 5000 },
    ],
    [
      { name: 'রহিম', phone: '', address: '', limit: '-50' },
      { name: 'রহিম', credit_limit: 0 },
    ],
  ])('%j sends %j', (form, payload) => {
    expect(customerPayload(form)).toEqual({ ok: true, payload });
  });
  it.each([
    [{ name: '  ', phone: '', address: '', limit: '' }, 'নাম লিখুন।'],
    [{ name: 'রহিম', phone: '', address: '', limit: '12.5' }, TEXT_BAD_LIMIT],
    [{ name: 'রহিম', phone: '', address: '', limit: 'abc' }, TEXT_BAD_LIMIT],
  ])('%j is refused: %s', (form, error) => {
    expect(customerPayload(form)).toEqual({ ok: false, error });
  });
});

function show() {
  render(
    <MemoryRouter>
      <CustomersPage />
    </MemoryRouter>,
  );
}

describe('customers screen', () => {
  it('a customer owing ৳1 cannot be deleted: the warning, and nothing sent', async () => {
    show();
    fireEvent.click(await screen.findByText('রহিম'));
    const detail = await screen.findByTestId('customer-detail');
    fireEvent.click(within(detail).getByText('মুছুন'));
    const warn = await screen.findByRole('alertdialog');
    expect(warn.textContent).toContain('গ্রাহক "রহিম"-এর নিকট বর্তমানে ৳\u00a0১ বাকি রয়েছে।');
    fireEvent.click(within(warn).getByText('বুঝেছি'));
    expect(api.calls.some((c) => c.method === 'DELETE')).toBe(false);
    expect(store.has(1)).toBe(true);
  });

  it('a deletion confirmed removes the customer from the server, the list and the local store', async () => {
    show();
    fireEvent.click(await screen.findByText('করিম'));
    fireEvent.click(within(await screen.findByTestId('customer-detail')).getByText('মুছুন'));
    const ask = await screen.findByRole('alertdialog');
    fireEvent.click(within(ask).getByText('হ্যাঁ, ডিলিট করুন'));
    await waitFor(() => expect(screen.queryByText('করিম')).toBeNull());
    expect(api.calls.filter((c) => c.method === 'DELETE').map((c) => c.path)).toEqual(['/api/v1/softwares/pos/customers/2']);
    expect(store.has(2)).toBe(false);
    expect(screen.queryByTestId('customer-detail')).toBeNull();
  });

  it('4,000 owed on the general limit: 5,000, 80 % used in amber, 1,000 left', async () => {
    show();
    fireEvent.click(await screen.findByText('সালমা'));
    const gauge = within(await screen.findByTestId('customer-detail')).getByTestId('credit-gauge');
    expect(gauge.textContent).toContain('বাকি সীমা (সাধারণ)');
    expect(gauge.textContent).toContain('৳\u00a0৫,০০০');
    expect(gauge.textContent).toContain('৮০% ব্যবহৃত');
    expect(gauge.textContent).toContain('অবশিষ্ট: ৳\u00a0১,০০০');
    expect(gauge.querySelector('[data-tone]')?.getAttribute('data-tone')).toBe('amber');
  });
});
