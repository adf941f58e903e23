// @vitest-environment happy-dom
// The quotation detail offers what each status allows, and an offline
// conversion opens the sell screen with the hold bill it queued.
import { fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router-dom';
import { beforeEach, describe, expect, it, vi } from 'vitest';

let quotation: Record<string, unknown> = {};
let convertAnswer: unknown = null;
vi.mock('../../services/pos-data', () => ({
  fetchPosQuotationsPage: () => Promise.resolve({ data: [quotation], meta: { total: 1, last_page: 1 } }),
  fetchPosQuotation: () => Promise.resolve(quotation),
  fetchPosSettings: () => Promise.resolve({}),
  convertPosQuotation: () => Promise.resolve(convertAnswer),
  fetchPosCustomers: () => Promise.resolve([]),
  fetchPosProducts: () => Promise.resolve([]),
  peekPosProducts: () => [],
  fetchPosProductByBarcode: vi.fn(),
  createPosQuotation: vi.fn(),
  updatePosQuotation: vi.fn(),
  deletePosQuotation: vi.fn(),
  duplicatePosQuotation: vi.fn(),
  sendPosQuotationSms: vi.fn(),
  sendPosQuotationEmail: vi.fn(),
}));

const { QuotationsScreen } = await import('./QuotationsScreen');

let seen: { path: string; state: unknown } | null = null;
function Sell() {
  const loc = useLocation();
  seen = { path: loc.pathname + loc.search, state: loc.state };
  return <div>বিক্রয় স্ক্রিন</div>;
}

function renderScreen() {
  render(
    <MemoryRouter initialEntries={['/dashboard/pos/quotations']}>
      <Routes>
        <Route path="/dashboard/pos/quotations" element={<QuotationsScreen />} />
        <Route path="/dashboard/pos/sell" element={<Sell />} />
      </Routes>
    </MemoryRouter>,
  );
}

async function openDetail() {
  fireEvent.click(await screen.findByText(String(quotation.quotation_number)));
  await screen.findByText(`কোটেশন ${String(quotation.quotation_number)}`);
}

describe('quotation detail', () => {
  beforeEach(() => {
    seen = null;
  });

  it.each([
    ['converted', [], ['ইনভয়েসে রূপান্তর', 'সম্পাদনা', 'মুছুন']],
    ['rejected', ['সম্পাদনা'], ['ইনভয়েসে রূপান্তর', 'মুছুন']],
    ['draft', ['ইনভয়েসে রূপান্তর', 'সম্পাদনা', 'মুছুন'], ['বন্ধ']],
  ])('a %s quotation', async (status, offered, absent) => {
    quotation = { id: 5, quotation_number: `QT-${status}`, status, items: [], total: 100 };
    renderScreen();
    await openDetail();
    for (const name of offered) expect(screen.getByRole('button', { name })).toBeTruthy();
    for (const name of absent) expect(screen.queryByRole('button', { name })).toBeNull();
  });

  it('an offline conversion opens the sell screen with the local hold bill', async () => {
    quotation = { id: -3, quotation_number: 'LOCAL-QT-AB', status: 'draft', items: [], total: 100 };
    const invoice = { id: 0, local_id: '6f1c0d8e-0000-4000-8000-000000000001', status: 'hold', items: [] };
    convertAnswer = { message: 'স্থানীয় হোল্ড বিল তৈরি — সিঙ্ক অপেক্ষায়।', data: { invoice_id: 0, invoice_number: 'LOCAL-1', invoice } };
    renderScreen();
    await openDetail();
    fireEvent.click(screen.getByRole('button', { name: 'ইনভয়েসে রূপান্তর' }));
    expect(await screen.findByText('বিক্রয় স্ক্রিন')).toBeTruthy();
    expect(seen).toEqual({ path: '/dashboard/pos/sell', state: { holdInvoice: invoice } });
  });
});
