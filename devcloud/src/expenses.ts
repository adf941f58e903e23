// Shop expenses and their categories: the records the screens show, saving,
// removing, and the category list with its defaults.
import type { DB } from './db.js';
import { invalid, notFound, type Body } from './http.js';
import { reject } from './actor.js';
import { intLoose, stamp, text, todayDhaka, trimmed } from './util.js';

interface ExpenseRow {
  id: number;
  category: string;
  amount: number;
  description: string | null;
  paid_by: string;
  expense_date: string;
  deleted_at: string | null;
  created_at: string;
  updated_at: string;
  category_label_bn?: string | null;
}

export const EXPENSE_SELECT = `SELECT e.*, ec.label_bn AS category_label_bn FROM expenses e LEFT JOIN expense_categories ec ON ec.id = e.category`;

export const PAID_BY = [
  { id: 'cash', label_bn: 'নগদ' },
  { id: 'bkash', label_bn: 'বিকাশ' },
  { id: 'nagad', label_bn: 'নগদ (মোবাইল)' },
  { id: 'bank', label_bn: 'ব্যাংক' },
  { id: 'owner', label_bn: 'মালিক' },
];

export function expenseRecord(e: ExpenseRow) {
  return {
    id: e.id,
    category: e.category,
    category_label_bn: e.category_label_bn ?? e.category,
    amount: e.amount,
    description: e.description,
    paid_by: e.paid_by,
    expense_date: e.expense_date,
    is_deleted: e.deleted_at !== null,
    created_at: e.created_at,
    updated_at: e.updated_at,
  };
}

export function getExpense(db: DB, id: number) {
  const e = db.prepare(`${EXPENSE_SELECT} WHERE e.id = ? AND e.deleted_at IS NULL`).get(id) as ExpenseRow | undefined;
  if (!e) throw reject('খরচের এন্ট্রি পাওয়া যায়নি।', 'id');
  return expenseRecord(e);
}

export function saveExpense(db: DB, body: Body, id: number | null) {
  const cur =
    id === null ? undefined : (db.prepare('SELECT * FROM expenses WHERE id = ? AND deleted_at IS NULL').get(id) as ExpenseRow | undefined);
  if (id !== null && !cur) throw reject('খরচের এন্ট্রি পাওয়া যায়নি।', 'id');
  const category = trimmed(body.category) ?? cur?.category ?? 'other';
  const amount = 'amount' in body ? intLoose(body.amount) : (cur?.amount ?? null);
  if (amount === null || amount < 1) throw reject('খরচের পরিমাণ ০ এর বেশি হতে হবে।', 'amount');
  const paidBy = trimmed(body.paid_by) ?? cur?.paid_by ?? 'cash';
  const date = trimmed(body.expense_date) ?? cur?.expense_date ?? todayDhaka();
  if (!/^\d{4}-\d{2}-\d{2}/.test(date)) throw reject('খরচের তারিখ সঠিক নয়।', 'expense_date');
  const description = 'description' in body ? text(body.description) : (cur?.description ?? null);
  const now = stamp();
  if (id === null) {
    id = Number(
      db
        .prepare(
          'INSERT INTO expenses (category, amount, description, paid_by, expense_date, created_at, updated_at) VALUES (?,?,?,?,?,?,?)',
        )
        .run(category, amount, description, paidBy, date.slice(0, 10), now, now).lastInsertRowid,
    );
  } else {
    db.prepare('UPDATE expenses SET category=?, amount=?, description=?, paid_by=?, expense_date=?, updated_at=? WHERE id=?').run(
      category,
      amount,
      description,
      paidBy,
      date.slice(0, 10),
      now,
      id,
    );
  }
  return getExpense(db, id);
}

export function deleteExpense(db: DB, id: number): void {
  getExpense(db, id);
  const now = stamp();
  db.prepare('UPDATE expenses SET deleted_at = ?, updated_at = ? WHERE id = ?').run(now, now, id);
}

export function expenseCategories(db: DB) {
  return (
    db
      .prepare(
        `SELECT ec.*, (SELECT COUNT(*) FROM expenses e WHERE e.category = ec.id AND e.deleted_at IS NULL) AS expense_count
       FROM expense_categories ec WHERE ec.deleted_at IS NULL ORDER BY ec.row_id`,
      )
      .all() as {
      row_id: number;
      id: string;
      label_bn: string;
      is_active: number;
      is_default: number;
      expense_count: number;
      updated_at: string;
    }[]
  ).map((c) => ({
    id: c.id,
    row_id: c.row_id,
    label_bn: c.label_bn,
    is_active: c.is_active === 1,
    is_default: c.is_default === 1,
    expense_count: c.expense_count,
    updated_at: c.updated_at,
  }));
}

export function saveExpenseCategory(db: DB, body: Body, rowId: number | null) {
  const cur =
    rowId === null
      ? undefined
      : (db.prepare('SELECT * FROM expense_categories WHERE row_id = ? AND deleted_at IS NULL').get(rowId) as
          { label_bn: string; is_active: number } | undefined);
  if (rowId !== null && !cur) throw notFound('খরচের ক্যাটাগরি পাওয়া যায়নি।');
  const label = 'label_bn' in body || !cur ? trimmed(body.label_bn) : cur.label_bn;
  if (!label) throw invalid('label_bn', 'ক্যাটাগরির নাম দিন।');
  const active = typeof body.is_active === 'boolean' ? body.is_active : cur ? cur.is_active === 1 : true;
  const now = stamp();
  if (rowId === null) {
    const r = db
      .prepare(`INSERT INTO expense_categories (id, label_bn, is_active, updated_at) VALUES (?, ?, ?, ?)`)
      .run('tmp-' + now, label, active ? 1 : 0, now);
    rowId = Number(r.lastInsertRowid);
    db.prepare('UPDATE expense_categories SET id = ? WHERE row_id = ?').run(`custom_${rowId}`, rowId);
  } else {
    db.prepare('UPDATE expense_categories SET label_bn = ?, is_active = ?, updated_at = ? WHERE row_id = ?').run(
      label,
      active ? 1 : 0,
      now,
      rowId,
    );
  }
  return expenseCategories(db).find((c) => c.row_id === rowId)!;
}

export function deleteExpenseCategory(db: DB, rowId: number): void {
  const c = db.prepare('SELECT * FROM expense_categories WHERE row_id = ? AND deleted_at IS NULL').get(rowId) as
    { is_default: number } | undefined;
  if (!c) throw notFound('খরচের ক্যাটাগরি পাওয়া যায়নি।');
  if (c.is_default) throw invalid('row_id', 'ডিফল্ট ক্যাটাগরি মুছা যাবে না।');
  const now = stamp();
  db.prepare('UPDATE expense_categories SET deleted_at = ?, is_active = 0, updated_at = ? WHERE row_id = ?').run(now, now, rowId);
}
