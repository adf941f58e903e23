import { afterEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ fail: null as unknown }));
vi.mock('../api-client', async (importOriginal) => {
  const orig = await importOriginal<typeof import('../api-client')>();
  return {
    ...orig,
    apiRequest: async () => {
      if (api.fail) throw api.fail;
      return { data: [{ id: 9, entry_type: 'sale_baki', debit: 1, credit: 0, balance: 1 }] };
    },
  };
});

import { installPage, type Page } from '../../test/stdio-core';
import { ApiError } from '../api-client';
import { fetchCustomerLedgerOrLocal } from './ledger';

const BLOB = [
  { id: 1, pos_customer_id: 5, entry_type: 'sale_baki', debit: 1200, credit: 0, balance: 1200 },
  { id: 2, pos_customer_id: 6, entry_type: 'sale_baki', debit: 10, credit: 0, balance: 10 },
  { id: 3, pos_customer_id: 5, entry_type: 'payment_received', debit: 0, credit: 500, balance: 700 },
];
let page: Page | null = null;
afterEach(() => {
  page?.restore();
  page = null;
  api.fail = null;
});

describe('the ledger with the server away', () => {
  function shell() {
    page = installPage({ invoke: async (name) => (name === 'db_get_catalog_blob' ? JSON.stringify(BLOB) : null) });
  }

  it('reads the server while it answers', async () => {
    shell();
    expect((await fetchCustomerLedgerOrLocal(5)).map((e) => e.id)).toEqual([9]);
  });

  it('falls back to the pulled ledger, newest first, when no answer comes', async () => {
    shell();
    api.fail = new ApiError('no network', { network: true });
    expect((await fetchCustomerLedgerOrLocal(5)).map((e) => e.id)).toEqual([3, 1]);
  });

  it('passes on a refusal the server did answer', async () => {
    shell();
    api.fail = new ApiError('গ্রাহক পাওয়া যায়নি।', { status: 404 });
    await expect(fetchCustomerLedgerOrLocal(5)).rejects.toThrow('গ্রাহক পাওয়া যায়নি।');
  });
});
