// Invoices and the due they leave. Totals are always computed here from
// the items, discount, tax rate and paid amount; a client never sends totals.
import type { DB } from './db.js';
import { invalid, notFound, type Body } from './http.js';
import { reject, resolveId, type Actor } from './actor.js';
import { getProductRow, moveStock } from './catalog.js';
import { customerRow, moveCustomerDue } from './customers.js';
import { int, intLoose, isInt, roundHalfAway, stamp, text, trimmed } from './util.js';

export interface SaleLine {
  productId: number;
  name: string;
  quantity: number;
  unitPrice: number;
  purchasePrice: number;
  discount: number;
  lineTotal: number;
}

export interface SaleTotals {
  lines: SaleLine[];
  subtotal: number;
  discount: number;
  taxRate: number;
  taxAmount: number;
  total: number;
}

/** Lines and totals of a sale payload, with the same fallbacks the desktop uses. */
export function computeSale(db: DB, actor: Actor, payload: Body): SaleTotals {
  const items = payload.items;
  if (!Array.isArray(items) || items.length === 0) throw reject('বিলে কমপক্ষে ১টি পণ্য দরকার।', 'items');
  const lines: SaleLine[] = [];
  for (const raw of items) {
    const it = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const pid = intLoose(it.pos_product_id);
    if (pid === null || pid === 0) throw reject('পণ্য নির্বাচন করুন।', 'items');
    const productId = resolveId(db, actor, 'product', pid);
    const p = getProductRow(db, productId, true);
    if (!p) throw reject(`পণ্য #${productId} পাওয়া যায়নি।`, 'items');
    const quantity = isInt(it.quantity) ? it.quantity : 1;
    if (quantity < 1) throw reject('পরিমাণ ০ এর বেশি হতে হবে।', 'items');
    const unitPrice = isInt(it.unit_price) ? it.unit_price : p.price;
    if (unitPrice < 0) throw reject('দাম ঋণাত্মক হতে পারে না।', 'items');
    const discount = int(it.discount, 0);
    const lineTotal = unitPrice * quantity - discount;
    if (!Number.isSafeInteger(lineTotal)) throw reject('বিলের অঙ্ক সীমার বাইরে।', 'items');
    lines.push({ productId, name: p.name, quantity, unitPrice, purchasePrice: p.purchase_price, discount, lineTotal });
  }
  const subtotal = lines.reduce((s, l) => s + l.lineTotal, 0);
  const discount = int(payload.discount, 0);
  if (discount < 0) throw reject('ছাড় ঋণাত্মক হতে পারে না।', 'discount');
  if (discount > subtotal) throw reject('ছাড় বিলের চেয়ে বেশি হতে পারে না।', 'discount');
  const taxRate = typeof payload.tax_rate === 'number' && Number.isFinite(payload.tax_rate) ? payload.tax_rate : 0;
  if (taxRate < 0 || taxRate > 100) throw reject('করের হার ০ থেকে ১০০ এর মধ্যে হতে হবে।', 'tax_rate');
  const taxAmount = roundHalfAway(((subtotal - discount) * taxRate) / 100);
  const total = subtotal + taxAmount - discount;
  if (!Number.isSafeInteger(total)) throw reject('বিলের অঙ্ক সীমার বাইরে।', 'items');
  return { lines, subtotal, discount, taxRate, taxAmount, total };
}

const SALE_STATUSES = ['completed', 'hold', 'suspended'];
const METHODS = ['cash', 'bkash', 'nagad', 'card', 'bank', 'due', 'other'];

export function nextNumber(db: DB, table: 'invoices' | 'purchases' | 'quotations', prefix: string): string {
  const n = (db.prepare(`SELECT COALESCE(MAX(id), 0) + 1 AS n FROM ${table}`).get() as { n: number }).n;
  return `${prefix}-${String(n).padStart(6, '0')}`;
}

function customerFor(db: DB, v: unknown): number | null {
  if (v === null || v === undefined || v === '' || v === 0) return null;
  const id = intLoose(v);
  if (id === null || id < 0 || !customerRow(db, id)) throw reject('গ্রাহক পাওয়া যায়নি।', 'pos_customer_id');
  return id;
}

/**
 * Takes payment on a sale: stock leaves the shelf, an unpaid rest goes on the
 * customer's due. `strictStock` refuses a sale the shelf cannot cover; a sale
 * pushed from a desktop has already happened at the counter, so there the
 * stock only goes down to zero.
 */
function settleSale(
  db: DB,
  actor: Actor,
  invoiceId: number,
  number: string,
  total: number,
  paidIn: number,
  customerId: number | null,
  strictStock: boolean,
) {
  const lines = db.prepare('SELECT pos_product_id, quantity FROM invoice_items WHERE invoice_id = ? ORDER BY id').all(invoiceId) as {
    pos_product_id: number;
    quantity: number;
  }[];
  const need = new Map<number, number>();
  for (const l of lines) need.set(l.pos_product_id, (need.get(l.pos_product_id) ?? 0) + l.quantity);
  if (strictStock) {
    for (const [pid, q] of need) {
      const p = getProductRow(db, pid, true)!;
      if (p.stock < q) throw reject(`স্টক অপর্যাপ্ত — পণ্য #${pid} (আছে ${p.stock}, দরকার ${q})`, 'items');
    }
  }
  for (const [pid, q] of need) {
    moveStock(db, actor, pid, { type: 'out', quantity: q, reference: number, note: 'বিক্রয়' }, { clamp: true });
  }
  const paid = Math.min(paidIn, Math.max(total, 0));
  const due = Math.max(0, total - paid);
  if (due > 0 && customerId === null) throw reject('বাকি থাকলে গ্রাহক নির্বাচন বা নতুন যোগ করুন।', 'pos_customer_id');
  if (customerId !== null) {
    if (due > 0) moveCustomerDue(db, customerId, due, 'sale_baki', `বিক্রয় ${number} — বাকি`, invoiceId);
    else db.prepare('UPDATE customers SET updated_at = ? WHERE id = ?').run(stamp(), customerId);
  }
  return { paid, change: Math.max(0, paidIn - paid) };
}

/** A time the desktop sent (RFC 3339), as the server's ISO form; null when unreadable. */
function pushedTime(v: unknown): string | null {
  if (typeof v !== 'string') return null;
  const t = Date.parse(v.trim());
  return Number.isFinite(t) ? new Date(t).toISOString() : null;
}

/** A new invoice from a sale payload (online sale, hold bill, or a pushed desktop sale). */
export function createInvoice(db: DB, actor: Actor, payload: Body, opts: { localId?: string | null; strictStock: boolean }): number {
  const status = text(payload.status) ?? 'completed';
  if (!SALE_STATUSES.includes(status)) throw reject(`অজানা বিলের অবস্থা: ${status}`, 'status');
  const method = text(payload.payment_method) ?? 'cash';
  if (!METHODS.includes(method)) throw reject(`অজানা পেমেন্ট পদ্ধতি: ${method}`, 'payment_method');
  const t = computeSale(db, actor, payload);
  const paidIn = isInt(payload.paid_amount) ? payload.paid_amount : status === 'completed' ? t.total : 0;
  if (paidIn < 0) throw reject('পরিশোধের পরিমাণ ঋণাত্মক হতে পারে না।', 'paid_amount');
  const customerId = customerFor(db, payload.pos_customer_id);
  const branchId = intLoose(payload.pos_branch_id);
  const meta = payload.meta && typeof payload.meta === 'object' ? JSON.stringify(payload.meta) : null;
  const number = nextNumber(db, 'invoices', 'INV');
  const now = stamp();
  // A pushed desktop sale is dated when it was made (`sold_at`, the time it was
  // queued at the counter), so a day spent offline stays on its day. A time in
  // the future (a wrong machine clock) is taken as now.
  const soldAt = opts.localId ? (pushedTime(payload.sold_at) ?? pushedTime(payload.created_at)) : null;
  const createdAt = soldAt !== null && soldAt <= now ? soldAt : now;
  const r = db
    .prepare(
      `INSERT INTO invoices (local_id, invoice_number, status, subtotal, discount, tax_rate, tax_amount, total, paid_amount,
         payment_method, payment_ref, online_payment_id, pos_customer_id, pos_branch_id, meta, source, created_by, created_at, updated_at)
       VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)`,
    )
    .run(
      opts.localId ?? null,
      number,
      status,
      t.subtotal,
      t.discount,
      t.taxRate,
      t.taxAmount,
      t.total,
      0,
      method,
      trimmed(payload.payment_ref),
      intLoose(payload.online_payment_id),
      customerId,
      branchId,
      meta,
      actor.source,
      actor.userId,
      createdAt,
      now,
    );
  const id = Number(r.lastInsertRowid);
  const ins = db.prepare(
    `INSERT INTO invoice_items (invoice_id, pos_product_id, product_name, quantity, unit_price, purchase_price, discount, line_total)
     VALUES (?,?,?,?,?,?,?,?)`,
  );
  for (const l of t.lines) ins.run(id, l.productId, l.name, l.quantity, l.unitPrice, l.purchasePrice, l.discount, l.lineTotal);
  if (status === 'completed') {
    const s = settleSale(db, actor, id, number, t.total, paidIn, customerId, opts.strictStock);
    db.prepare('UPDATE invoices SET paid_amount = ?, change_amount = ? WHERE id = ?').run(s.paid, s.change, id);
  }
  return id;
}

/** Completion of a held bill: the held lines stand, only the payment comes in. */
export function completeHold(db: DB, actor: Actor, id: number, body: Body): number {
  const inv = db.prepare('SELECT * FROM invoices WHERE id = ?').get(id) as InvoiceRow | undefined;
  if (!inv) throw notFound('বিল পাওয়া যায়নি।');
  if (inv.status !== 'hold' && inv.status !== 'suspended') throw invalid('status', 'এই বিলটি হোল্ডে নেই।');
  const method = text(body.payment_method) ?? 'cash';
  if (!METHODS.includes(method)) throw invalid('payment_method', `অজানা পেমেন্ট পদ্ধতি: ${method}`);
  const paidIn = isInt(body.paid_amount) ? body.paid_amount : inv.total;
  if (paidIn < 0) throw invalid('paid_amount', 'পরিশোধের পরিমাণ ঋণাত্মক হতে পারে না।');
  const customerId = customerFor(db, body.pos_customer_id);
  const s = settleSale(db, actor, id, inv.invoice_number, inv.total, paidIn, customerId, true);
  const meta = body.meta && typeof body.meta === 'object' ? JSON.stringify(body.meta) : inv.meta;
  db.prepare(
    `UPDATE invoices SET status = 'completed', paid_amount = ?, change_amount = ?, payment_method = ?, payment_ref = ?,
       pos_customer_id = ?, pos_branch_id = COALESCE(?, pos_branch_id), meta = ?, updated_at = ? WHERE id = ?`,
  ).run(s.paid, s.change, method, trimmed(body.payment_ref), customerId, intLoose(body.pos_branch_id), meta, stamp(), id);
  return id;
}

/** A sale return: goods back on the shelf, and the refund first clears what the customer still owes on this bill. */
export function returnInvoice(db: DB, actor: Actor, id: number, body: Body) {
  const inv = db.prepare('SELECT * FROM invoices WHERE id = ?').get(id) as InvoiceRow | undefined;
  if (!inv) throw notFound('No query results for model [App\\Models\\PosInvoice] ' + id);
  if (inv.status !== 'completed' && inv.status !== 'partial_return') throw invalid('items', 'এই বিল থেকে ফেরত নেওয়া যায় না।');
  const items = body.items;
  if (!Array.isArray(items) || items.length === 0) throw invalid('items', 'ফেরত দেওয়ার পণ্য নির্বাচন করুন।');
  let refund = 0;
  for (const raw of items) {
    const it = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const itemId = intLoose(it.item_id);
    const q = intLoose(it.quantity);
    const line =
      itemId === null
        ? undefined
        : (db.prepare('SELECT * FROM invoice_items WHERE id = ? AND invoice_id = ?').get(itemId, id) as ItemRow | undefined);
    if (!line) throw invalid('items', 'বিলের লাইন পাওয়া যায়নি।');
    if (q === null || q < 1 || line.quantity - line.returned_quantity < q) throw invalid('items', 'ফেরত পরিমাণ অবৈধ।');
    refund += Math.trunc((line.line_total * q) / line.quantity);
    db.prepare('UPDATE invoice_items SET returned_quantity = returned_quantity + ? WHERE id = ?').run(q, line.id);
    moveStock(db, actor, line.pos_product_id, { type: 'in', quantity: q, reference: inv.invoice_number, note: 'বিক্রয় ফেরত' });
  }
  const dueBefore = Math.max(0, inv.total - inv.returned_amount - inv.paid_amount);
  const dueAfter = Math.max(0, inv.total - inv.returned_amount - refund - inv.paid_amount);
  let credit = 0;
  if (inv.pos_customer_id !== null && dueBefore > dueAfter) {
    const c = customerRow(db, inv.pos_customer_id, true);
    if (c && c.due_balance > 0) {
      credit = Math.min(dueBefore - dueAfter, c.due_balance);
      moveCustomerDue(db, c.id, -credit, 'sale_return', `বিক্রয় ফেরত ${inv.invoice_number}`, id);
    }
  }
  const left = (
    db.prepare('SELECT COUNT(*) AS n FROM invoice_items WHERE invoice_id = ? AND returned_quantity < quantity').get(id) as { n: number }
  ).n;
  db.prepare('UPDATE invoices SET status = ?, returned_amount = returned_amount + ?, updated_at = ? WHERE id = ?').run(
    left === 0 ? 'returned' : 'partial_return',
    refund,
    stamp(),
    id,
  );
  return { refund, due_credit: credit, cash_refund: refund - credit };
}

export interface InvoiceRow {
  id: number;
  local_id: string | null;
  invoice_number: string;
  status: string;
  subtotal: number;
  discount: number;
  tax_rate: number;
  tax_amount: number;
  total: number;
  paid_amount: number;
  change_amount: number;
  returned_amount: number;
  payment_method: string;
  payment_ref: string | null;
  online_payment_id: number | null;
  pos_customer_id: number | null;
  pos_branch_id: number | null;
  meta: string | null;
  is_archived: number;
  source: string;
  created_at: string;
  updated_at: string;
  customer_name?: string | null;
  customer_phone?: string | null;
  customer_email?: string | null;
  customer_due_balance?: number | null;
  items_count?: number;
}

interface ItemRow {
  id: number;
  invoice_id: number;
  pos_product_id: number;
  product_name: string;
  quantity: number;
  returned_quantity: number;
  unit_price: number;
  purchase_price: number;
  discount: number;
  line_total: number;
}

export const INVOICE_SELECT = `
SELECT i.*, c.name AS customer_name, c.phone AS customer_phone, c.email AS customer_email, c.due_balance AS customer_due_balance,
  (SELECT COUNT(*) FROM invoice_items x WHERE x.invoice_id = i.id) AS items_count
FROM invoices i LEFT JOIN customers c ON c.id = i.pos_customer_id`;

export function invoiceSummary(i: InvoiceRow) {
  return {
    id: i.id,
    local_id: i.local_id,
    invoice_number: i.invoice_number,
    status: i.status,
    subtotal: i.subtotal,
    discount: i.discount,
    tax_rate: i.tax_rate,
    tax_amount: i.tax_amount,
    total: i.total,
    paid_amount: i.paid_amount,
    due_amount: Math.max(0, i.total - i.returned_amount - i.paid_amount),
    change_amount: i.change_amount,
    returned_amount: i.returned_amount,
    payment_method: i.payment_method,
    payment_ref: i.payment_ref,
    pos_customer_id: i.pos_customer_id,
    pos_branch_id: i.pos_branch_id,
    customer_name: i.customer_name ?? null,
    customer_phone: i.customer_phone ?? null,
    customer_email: i.customer_email ?? null,
    customer_due_balance: i.customer_due_balance ?? null,
    is_archived: i.is_archived === 1,
    items_count: i.items_count ?? 0,
    sync_status: 'synced',
    meta: i.meta ? JSON.parse(i.meta) : null,
    created_at: i.created_at,
    updated_at: i.updated_at,
  };
}

export function getInvoice(db: DB, id: number) {
  const i = db.prepare(`${INVOICE_SELECT} WHERE i.id = ?`).get(id) as InvoiceRow | undefined;
  if (!i) throw notFound('No query results for model [App\\Models\\PosInvoice] ' + id);
  return invoiceRecord(db, i);
}

export function invoiceRecord(db: DB, i: InvoiceRow) {
  const items = (db.prepare('SELECT * FROM invoice_items WHERE invoice_id = ? ORDER BY id').all(i.id) as ItemRow[]).map((l) => ({
    id: l.id,
    pos_product_id: l.pos_product_id,
    product_name: l.product_name,
    quantity: l.quantity,
    returned_quantity: l.returned_quantity,
    unit_price: l.unit_price,
    discount: l.discount,
    line_total: l.line_total,
  }));
  return { ...invoiceSummary(i), items };
}

export function findInvoiceByNumber(db: DB, number: string) {
  const i = db.prepare(`${INVOICE_SELECT} WHERE i.invoice_number = ? OR i.local_id = ?`).get(number, number) as InvoiceRow | undefined;
  if (!i) throw notFound('No query results for model [App\\Models\\PosInvoice] ' + number);
  return invoiceRecord(db, i);
}
