// The expense form's rules, free of React so they test as tables.
import { todayDhaka } from '../../lib/format';
import { parseWholeNumber, wholeNumberErrorText } from '../../lib/whole-number';
import type { Rec } from '../../services/pos-data';

export const TEXT_BAD_AMOUNT = 'সঠিক টাকার পরিমাণ দিন।';
export const TEXT_BAD_DATE = 'সঠিক তারিখ দিন।';
export const TEXT_CATEGORY_NAME_NEEDED = 'ক্যাটাগরির নাম দিন।';

export interface ExpenseForm {
  category: string;
  amount: string;
  expense_date: string;
  paid_by: string;
  description: string;
}

export function emptyExpenseForm(now: Date = new Date()): ExpenseForm {
  return { category: 'other', amount: '', expense_date: todayDhaka(now), paid_by: 'cash', description: '' };
}

export function formFromExpense(e: Rec, now: Date = new Date()): ExpenseForm {
  return {
    category: String(e.category ?? 'other'),
    amount: e.amount === undefined || e.amount === null ? '' : String(e.amount),
    expense_date: typeof e.expense_date === 'string' && e.expense_date ? e.expense_date.slice(0, 10) : todayDhaka(now),
    paid_by: String(e.paid_by ?? 'cash'),
    description: typeof e.description === 'string' ? e.description : '',
  };
}

/**
 * The payload to send, or the message that keeps the form open. On an edit a
 * description that was cleared is sent as null, so the clearing really happens.
 */
export function expensePayload(
  f: ExpenseForm,
  now: Date = new Date(),
  editing: Rec | null = null,
): { ok: true; payload: Rec } | { ok: false; error: string } {
  const amount = parseWholeNumber(f.amount, { kind: 'money' });
  if (!amount.ok)
    return {
      ok: false,
      error: amount.error === 'fraction' || amount.error === 'too_large' ? wholeNumberErrorText(amount.error, 'money') : TEXT_BAD_AMOUNT,
    };
  if (amount.value < 1) return { ok: false, error: TEXT_BAD_AMOUNT };
  const date = f.expense_date.trim() || todayDhaka(now);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return { ok: false, error: TEXT_BAD_DATE };
  const payload: Rec = {
    category: f.category.trim() || 'other',
    amount: amount.value,
    paid_by: f.paid_by.trim() || 'cash',
    expense_date: date,
  };
  if (f.description.trim()) payload.description = f.description.trim();
  else if (editing && typeof editing.description === 'string' && editing.description.trim()) payload.description = null;
  return { ok: true, payload };
}

/** The categories a new or edited expense may take: the active ones, plus the one it already has. */
export function formCategories(categories: Rec[], current?: string): Rec[] {
  return categories.filter((c) => c.is_active !== false || (current !== undefined && String(c.id) === current));
}

export function categoryLabel(e: Rec, categories: Rec[]): string {
  if (typeof e.category_label_bn === 'string' && e.category_label_bn && e.category_label_bn !== e.category) return e.category_label_bn;
  const c = categories.find((x) => String(x.id) === String(e.category));
  return c && typeof c.label_bn === 'string' && c.label_bn ? c.label_bn : String(e.category_label_bn ?? e.category ?? '');
}

export function payerLabel(id: unknown, payers: Rec[]): string {
  const p = payers.find((x) => String(x.id) === String(id));
  return p && typeof p.label_bn === 'string' ? p.label_bn : String(id ?? '');
}

export const DEFAULT_PAYERS: Rec[] = [{ id: 'cash', label_bn: 'নগদ' }];

export function isDefaultCategory(c: Rec): boolean {
  return c.is_default === true || c.is_default === 1 || c.default === true;
}
