// Expense reads and writes beside the POS data module: the cached list for
// painting at once, the summary by the shop's calendar offline, and the
// category writes (server only).
import { apiRequest } from '../api-client';
import { getDesktopData, isOfflineMode } from '../desktop-data';
import { peekCache } from '../screen-cache';
import { todayDhaka } from '../../lib/format';
import { POS, bustPosExpensesCache, fetchPosExpenseSummary, type Rec, type SaveAnswer } from '../pos-data';

const isObject = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);

/** The cached expense list (no date range), without any request. */
export function peekPosExpenses(): Rec[] | undefined {
  const v = peekCache<Rec[]>('pos-expenses');
  return Array.isArray(v) ? v : undefined;
}

export function peekPosExpenseSummary(): Rec | undefined {
  const v = peekCache<Rec>('pos-expense-summary');
  return isObject(v) ? v : undefined;
}

/** Today, this month and the count, with days counted in Dhaka. */
export function expenseSummaryDhaka(expenses: unknown, now: Date = new Date()): { today: number; month: number; count: number } {
  const rows = Array.isArray(expenses) ? (expenses as Rec[]).filter(isObject) : [];
  const today = todayDhaka(now);
  const amount = (e: Rec) => (Number.isFinite(Number(e.amount)) ? Number(e.amount) : 0);
  const day = (e: Rec) => String(e.expense_date ?? '').slice(0, 10);
  return {
    today: rows.filter((e) => day(e) === today).reduce((s, e) => s + amount(e), 0),
    month: rows.filter((e) => day(e).startsWith(today.slice(0, 7))).reduce((s, e) => s + amount(e), 0),
    count: rows.length,
  };
}

/**
 * The summary cards. Offline they are computed here from the local list so
 * that an expense dated today in Dhaka counts as today at any hour.
 */
export async function loadExpenseSummary(): Promise<Rec> {
  if (isOfflineMode()) {
    const d = getDesktopData();
    const rows = d ? await d.getCatalogBlob<unknown>('expenses') : [];
    return expenseSummaryDhaka(rows);
  }
  return fetchPosExpenseSummary();
}

const write = async <T>(run: () => Promise<T>): Promise<T> => {
  try {
    return await run();
  } finally {
    bustPosExpensesCache();
  }
};

export const createPosExpenseCategory = (form: { label_bn: string }) =>
  write(() => apiRequest<SaveAnswer>(`${POS}/expenses/categories`, { method: 'POST', body: form }));

export const updatePosExpenseCategory = (rowId: number, form: { label_bn: string } | { is_active: boolean }) =>
  write(() => apiRequest<SaveAnswer>(`${POS}/expenses/categories/${rowId}`, { method: 'PUT', body: form }));

export const deletePosExpenseCategory = (rowId: number) =>
  write(() => apiRequest<{ message: string }>(`${POS}/expenses/categories/${rowId}`, { method: 'DELETE' }));
