// Customers and their due book: every change of a due writes a ledger line.
import type { DB } from './db.js';
import { CUSTOMER_DUES, moveDue } from './due-ledger.js';
import { invalid, notFound, type Body } from './http.js';
import { intLoose, stamp, trimmed } from './util.js';

export interface CustomerRow {
  id: number;
  name: string;
  phone: string | null;
  email: string | null;
  address: string | null;
  due_balance: number;
  credit_limit: number | null;
  deleted_at: string | null;
  created_at: string;
  updated_at: string;
}

export function customerRow(db: DB, id: number, withDeleted = false): CustomerRow | undefined {
  return db.prepare(`SELECT * FROM customers WHERE id = ?${withDeleted ? '' : ' AND deleted_at IS NULL'}`).get(id) as
    CustomerRow | undefined;
}

export function customerRecord(c: CustomerRow) {
  return {
    id: c.id,
    name: c.name,
    phone: c.phone,
    email: c.email,
    address: c.address,
    due_balance: c.due_balance,
    credit_limit: c.credit_limit,
    is_deleted: c.deleted_at !== null,
    created_at: c.created_at,
    updated_at: c.updated_at,
  };
}

export function getCustomer(db: DB, id: number) {
  const c = customerRow(db, id);
  if (!c) throw notFound('গ্রাহক পাওয়া যায়নি।');
  return customerRecord(c);
}

/** Moves a customer's due by `delta` (+ owes more) and writes the ledger line. */
export function moveCustomerDue(
  db: DB,
  customerId: number,
  delta: number,
  entryType: string,
  description: string,
  invoiceId: number | null,
): void {
  moveDue(db, CUSTOMER_DUES, customerId, delta, entryType, description, invoiceId);
}

function creditLimit(body: Body, fallback: number | null): number | null {
  if (!('credit_limit' in body)) return fallback;
  const v = body.credit_limit;
  if (v === null || v === '') return null;
  const n = intLoose(v);
  if (n === null || n < 0) throw invalid('credit_limit', 'বাকি সীমা ০ বা তার বেশি পূর্ণসংখ্যা হতে হবে।');
  return n;
}

function phoneOf(body: Body, fallback: string | null): string | null {
  if (!('phone' in body)) return fallback;
  const p = trimmed(body.phone);
  if (p && !/^\+?[-0-9০-৯ ]{5,20}$/.test(p)) throw invalid('phone', 'মোবাইল নম্বর সঠিক নয়।');
  return p;
}

export function saveCustomer(db: DB, body: Body, id: number | null) {
  const cur = id === null ? undefined : customerRow(db, id);
  if (id !== null && !cur) throw notFound('গ্রাহক পাওয়া যায়নি।');
  const name = 'name' in body || !cur ? trimmed(body.name) : cur.name;
  if (!name) throw invalid('name', 'গ্রাহকের নাম লিখুন।');
  const phone = phoneOf(body, cur?.phone ?? null);
  if (phone && db.prepare('SELECT 1 FROM customers WHERE phone = ? AND deleted_at IS NULL AND id IS NOT ?').get(phone, id)) {
    throw invalid('phone', 'এই মোবাইল নম্বরে আগেই একজন গ্রাহক আছে।');
  }
  const email = 'email' in body ? trimmed(body.email) : (cur?.email ?? null);
  if (email && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) throw invalid('email', 'The email field must be a valid email address.');
  const address = 'address' in body ? trimmed(body.address) : (cur?.address ?? null);
  const limit = creditLimit(body, cur?.credit_limit ?? null);
  const now = stamp();
  if (id === null) {
    id = Number(
      db
        .prepare(
          'INSERT INTO customers (name, phone, email, address, due_balance, credit_limit, created_at, updated_at) VALUES (?,?,?,?,0,?,?,?)',
        )
        .run(name, phone, email, address, limit, now, now).lastInsertRowid,
    );
    const opening = intLoose(body.opening_due ?? body.due_balance);
    if (opening !== null && opening > 0) moveCustomerDue(db, id, opening, 'opening_balance', 'প্রারম্ভিক বাকি', null);
  } else {
    db.prepare('UPDATE customers SET name=?, phone=?, email=?, address=?, credit_limit=?, updated_at=? WHERE id=?').run(
      name,
      phone,
      email,
      address,
      limit,
      now,
      id,
    );
  }
  return getCustomer(db, id);
}

export function deleteCustomer(db: DB, id: number): void {
  const c = customerRow(db, id);
  if (!c) throw notFound('গ্রাহক পাওয়া যায়নি।');
  if (c.due_balance > 0) throw invalid('customer', 'বাকি থাকা গ্রাহক মুছা যাবে না — আগে বাকি আদায় করুন।');
  const now = stamp();
  db.prepare('UPDATE customers SET deleted_at = ?, updated_at = ? WHERE id = ?').run(now, now, id);
}

export function payCustomerDue(db: DB, id: number, body: Body) {
  const c = customerRow(db, id);
  if (!c) throw notFound('গ্রাহক পাওয়া যায়নি।');
  const amount = intLoose(body.amount);
  if (c.due_balance < 1) throw invalid('amount', 'এই গ্রাহকের কোনো বাকি নেই।');
  if (amount === null || amount < 1 || amount > c.due_balance) {
    throw invalid('amount', `পরিমাণ ১ থেকে ${c.due_balance} টাকার মধ্যে হতে হবে।`);
  }
  moveCustomerDue(db, id, -amount, 'payment_received', trimmed(body.note) ?? 'বাকি আদায়', null);
  return getCustomer(db, id);
}

export function customerLedger(db: DB, id: number) {
  if (!customerRow(db, id, true)) throw notFound('গ্রাহক পাওয়া যায়নি।');
  return db
    .prepare(
      'SELECT id, pos_customer_id, entry_type, description, debit, credit, balance, pos_invoice_id, created_at FROM ledger_entries WHERE pos_customer_id = ? ORDER BY id DESC',
    )
    .all(id);
}
