// @vitest-environment happy-dom
import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, test, vi } from 'vitest';

const calls = vi.hoisted(() => ({ create: vi.fn(), update: vi.fn(), list: vi.fn(), categories: vi.fn() }));

vi.mock('../../services/pos-data', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data')>()),
  createPosExpense: calls.create,
  updatePosExpense: calls.update,
  fetchPosExpenses: calls.list,
  fetchPosExpenseCategories: calls.categories,
  fetchPosExpenseMeta: async () => ({
    paid_by: [
      { id: 'cash', label_bn: 'নগদ' },
      { id: 'bkash', label_bn: 'বিকাশ' },
    ],
  }),
}));
vi.mock('../../services/pos-data/expenses', async (orig) => ({
  ...(await orig<typeof import('../../services/pos-data/expenses')>()),
  loadExpenseSummary: async () => ({ today: 150, month: 900, count: 2 }),
}));

import { ExpensesPage } from './ExpensesPage';
import { expenseSummaryDhaka } from '../../services/pos-data/expenses';
import { expensePayload } from './logic';

const CATEGORIES = [
  { id: 'rent', row_id: 1, label_bn: 'ভাড়া', is_active: true, is_default: true, expense_count: 1 },
  { id: 'tea', row_id: 2, label_bn: 'চা-নাস্তা', is_active: false, expense_count: 1 },
  { id: 'other', row_id: 3, label_bn: 'অন্যান্য', is_active: true, is_default: true, expense_count: 0 },
];
const EXPENSES = [
  { id: 9, category: 'tea', amount: 150, paid_by: 'cash', expense_date: '2026-03-10', description: 'অতিথি' },
  { id: -1, category: 'rent', category_label_bn: 'ভাড়া', amount: 750, paid_by: 'bkash', expense_date: '2026-03-02' },
];

beforeEach(() => {
  for (const f of Object.values(calls)) f.mockReset();
  calls.list.mockResolvedValue(EXPENSES);
  calls.categories.mockResolvedValue(CATEGORIES);
  sessionStorage.clear();
});

describe('expenses screen', () => {
  test('the list shows each expense, the switched-off category keeps its expenses, and the total', async () => {
    render(<ExpensesPage />);
    await waitFor(() => expect(screen.getAllByTestId('expense-row')).toHaveLength(2));
    const first = screen.getAllByTestId('expense-row')[0];
    expect(first.textContent).toContain('চা-নাস্তা');
    expect(first.textContent).toContain('নগদ');
    expect(screen.getByTestId('expense-total').textContent).toBe('মোট: ৳\u00A0৯০০');
    expect(screen.getByTestId('expense-today').textContent).toBe('৳\u00A0১৫০');
  });

  test('an amount of 0 or none is refused before any request; a switched-off category is not offered', async () => {
    render(<ExpensesPage />);
    await waitFor(() => expect(calls.categories).toHaveBeenCalled());
    fireEvent.click(screen.getByTestId('expense-new'));
    await waitFor(() =>
      expect(
        within(screen.getByTestId('expense-category'))
          .getAllByRole('option')
          .map((o) => o.textContent),
      ).toEqual(['ভাড়া', 'অন্যান্য']),
    );
    for (const amount of ['', '0']) {
      fireEvent.change(screen.getByTestId('expense-amount-input'), { target: { value: amount } });
      fireEvent.click(screen.getByTestId('expense-save'));
      expect((await screen.findByTestId('form-error')).textContent).toBe('সঠিক টাকার পরিমাণ দিন।');
    }
    expect(calls.create).not.toHaveBeenCalled();
  });

  test('a new expense is saved with the typed amount and returns to the list with the message', async () => {
    calls.create.mockResolvedValue({ message: 'স্থানীয় খরচ সংরক্ষিত — সিঙ্ক অপেক্ষায়।', data: { id: -2 } });
    render(<ExpensesPage />);
    await waitFor(() => expect(calls.categories).toHaveBeenCalled());
    fireEvent.click(screen.getByTestId('expense-new'));
    await waitFor(() => expect(within(screen.getByTestId('expense-category')).getAllByRole('option').length).toBe(2));
    fireEvent.change(screen.getByTestId('expense-category'), { target: { value: 'rent' } });
    fireEvent.change(screen.getByTestId('expense-amount-input'), { target: { value: '১,২০০' } });
    fireEvent.change(screen.getByTestId('expense-date'), { target: { value: '2026-03-10' } });
    fireEvent.change(screen.getByTestId('expense-payer'), { target: { value: 'bkash' } });
    fireEvent.click(screen.getByTestId('expense-save'));
    await waitFor(() =>
      expect(calls.create).toHaveBeenCalledWith({ category: 'rent', amount: 1200, paid_by: 'bkash', expense_date: '2026-03-10' }),
    );
    expect(await screen.findByText('স্থানীয় খরচ সংরক্ষিত — সিঙ্ক অপেক্ষায়।')).toBeTruthy();
    expect(screen.queryByTestId('expense-form')).toBeNull();
  });

  test('editing keeps a switched-off category and sends the change', async () => {
    calls.update.mockResolvedValue({ message: 'স্থানীয়ভাবে আপডেট — সিঙ্ক অপেক্ষায়।', data: {} });
    render(<ExpensesPage />);
    await waitFor(() => expect(screen.getAllByTestId('expense-row')).toHaveLength(2));
    fireEvent.click(within(screen.getAllByTestId('expense-row')[0]).getByText('সম্পাদনা'));
    expect((screen.getByTestId('expense-category') as HTMLSelectElement).value).toBe('tea');
    fireEvent.change(screen.getByTestId('expense-amount-input'), { target: { value: '175' } });
    fireEvent.click(screen.getByTestId('expense-save'));
    await waitFor(() =>
      expect(calls.update).toHaveBeenCalledWith(9, {
        category: 'tea',
        amount: 175,
        paid_by: 'cash',
        expense_date: '2026-03-10',
        description: 'অতিথি',
      }),
    );
  });
});

test('a cleared description of an edited expense is sent as null', () => {
  const form = { category: 'tea', amount: '150', expense_date: '2026-03-10', paid_by: 'cash', description: '  ' };
  expect(expensePayload(form, new Date(), { id: 9, description: 'অতিথি' })).toEqual({
    ok: true,
    payload: { category: 'tea', amount: 150, paid_by: 'cash', expense_date: '2026-03-10', description: null },
  });
  expect(expensePayload(form)).toEqual({
    ok: true,
    payload: { category: 'tea', amount: 150, paid_by: 'cash', expense_date: '2026-03-10' },
  });
});

test('the offline summary counts days by the Dhaka calendar', () => {
  // 01:30 on 11 March in Dhaka is still 10 March in UTC.
  const now = new Date('2026-03-10T19:30:00Z');
  const rows = [
    { amount: 100, expense_date: '2026-03-11' },
    { amount: 40, expense_date: '2026-03-10' },
    { amount: 5, expense_date: '2026-02-28' },
  ];
  expect(expenseSummaryDhaka(rows, now)).toEqual({ today: 100, month: 140, count: 3 });
});
