// Suppliers and their dues, purchases and purchase returns; expenses live in
// expenses.ts and are re-exported here.
import type { DB } from './db.js';
import { moveDue, SUPPLIER_DUES } from './due-ledger.js';
import { invalid, notFound, type Body } from './http.js';
import { reject, resolveId, type Actor } from './actor.js';
import { getProductRow, moveStock } from './catalog.js';
import { nextNumber } from './sales.js';
import { intLoose, isInt, stamp, trimmed } from './util.js';

export * from './expenses.js';

interface SupplierRow {
  id: number;
  name: string;
  phone: string | null;
  email: string | null;
  address: string | null;
  due_balance: number;
  deleted_at: string | null;
  created_at: string;
  updated_at: string;
}

function supplierRow(db: DB, id: number, withDeleted = false) {
  return db.prepare(`SELECT * FROM suppliers WHERE id = ?${withDeleted ? '' : ' AND deleted_at IS NULL'}`).get(id) as
    SupplierRow | undefined;
}

export function supplierRecord(s: SupplierRow) {
  return {
    id: s.id,
    name: s.name,
    phone: s.phone,
    email: s.email,
    address: s.address,
    due_balance: s.due_balance,
    is_deleted: s.deleted_at !== null,
    created_at: s.created_at,
    updated_at: s.updated_at,
  };
}

export function getSupplier(db: DB, id: number) {
  const s = supplierRow(db, id);
  if (!s) throw notFound('সাপ্লায়ার পাওয়া যায়নি।');
  return supplierRecord(s);
}

/** Moves what the shop owes a supplier by `delta` (+ owes more) and writes the ledger line. */
export function moveSupplierDue(
  db: DB,
  supplierId: number,
  delta: number,
  entryType: string,
  description: string,
  purchaseId: number | null,
): void {
  moveDue(db, SUPPLIER_DUES, supplierId, delta, entryType, description, purchaseId);
}

export function saveSupplier(db: DB, body: Body, id: number | null) {
  const cur = id === null ? undefined : supplierRow(db, id);
  if (id !== null && !cur) throw notFound('সাপ্লায়ার পাওয়া যায়নি।');
  const name = typeof body.name === 'string' || !cur ? trimmed(body.name) : cur.name;
  if (!name) throw invalid('name', 'সাপ্লায়ারের নাম দিন।');
  const pick = (k: 'phone' | 'email' | 'address') => (k in body ? trimmed(body[k]) : (cur?.[k] ?? null));
  const email = pick('email');
  if (email && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) throw invalid('email', 'The email field must be a valid email address.');
  const now = stamp();
  if (id === null) {
    id = Number(
      db
        .prepare('INSERT INTO suppliers (name, phone, email, address, due_balance, created_at, updated_at) VALUES (?,?,?,?,0,?,?)')
        .run(name, pick('phone'), email, pick('address'), now, now).lastInsertRowid,
    );
    const opening = intLoose(body.opening_due ?? body.due_balance);
    if (opening !== null && opening > 0) moveSupplierDue(db, id, opening, 'opening_balance', 'প্রারম্ভিক বাকি', null);
  } else {
    db.prepare('UPDATE suppliers SET name=?, phone=?, email=?, address=?, updated_at=? WHERE id=?').run(
      name,
      pick('phone'),
      email,
      pick('address'),
      now,
      id,
    );
  }
  return getSupplier(db, id);
}

export function deleteSupplier(db: DB, id: number): void {
  const s = supplierRow(db, id);
  if (!s) throw notFound('সাপ্লায়ার পাওয়া যায়নি।');
  if (s.due_balance !== 0) throw invalid('supplier', 'বাকি থাকা সাপ্লায়ার মুছা যাবে না।');
  const now = stamp();
  db.prepare('UPDATE suppliers SET deleted_at = ?, updated_at = ? WHERE id = ?').run(now, now, id);
}

export function paySupplierDue(db: DB, id: number, body: Body) {
  const s = supplierRow(db, id);
  if (!s) throw notFound('সাপ্লায়ার পাওয়া যায়নি।');
  const amount = intLoose(body.amount);
  if (amount === null || amount < 1) throw reject('পরিমাণ ০ এর বেশি হতে হবে।', 'amount');
  if (s.due_balance < amount) throw reject('Due এর চেয়ে বেশি pay করা যাবে না।', 'amount');
  moveSupplierDue(db, id, -amount, 'payment_paid', trimmed(body.note) ?? 'বাকি পরিশোধ', null);
  return getSupplier(db, id);
}

export function supplierLedger(db: DB, id: number) {
  if (!supplierRow(db, id, true)) throw notFound('সাপ্লায়ার পাওয়া যায়নি।');
  return db.prepare('SELECT * FROM supplier_ledger WHERE pos_supplier_id = ? ORDER BY id DESC').all(id);
}

// ---- purchases ------------------------------------------------------------

interface PurchaseRow {
  id: number;
  invoice_number: string;
  pos_supplier_id: number | null;
  total: number;
  paid_amount: number;
  due_amount: number;
  status: string;
  note: string | null;
  created_at: string;
  updated_at: string;
}

interface PurchaseItemRow {
  id: number;
  purchase_id: number;
  pos_product_id: number;
  product_name: string;
  quantity: number;
  returned_quantity: number;
  unit_price: number;
  line_total: number;
}

export function purchaseRecord(db: DB, p: PurchaseRow) {
  const s = p.pos_supplier_id === null ? undefined : supplierRow(db, p.pos_supplier_id, true);
  const items = db.prepare('SELECT * FROM purchase_items WHERE purchase_id = ? ORDER BY id').all(p.id) as PurchaseItemRow[];
  return {
    ...p,
    supplier: s ? { id: s.id, name: s.name, due_balance: s.due_balance } : null,
    items,
  };
}

export function getPurchase(db: DB, id: number) {
  const p = db.prepare('SELECT * FROM purchases WHERE id = ?').get(id) as PurchaseRow | undefined;
  if (!p) throw notFound('ক্রয় পাওয়া যায়নি।');
  return purchaseRecord(db, p);
}

export function createPurchase(db: DB, actor: Actor, body: Body) {
  const items = body.items;
  if (!Array.isArray(items) || items.length === 0) throw reject('ক্রয়ে কমপক্ষে ১টি পণ্য দরকার।', 'items');
  const lines: { productId: number; name: string; quantity: number; unitPrice: number; lineTotal: number }[] = [];
  for (const raw of items) {
    const it = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const pid = intLoose(it.pos_product_id);
    if (pid === null || pid === 0) throw reject('পণ্য নির্বাচন করুন।', 'items');
    const productId = resolveId(db, actor, 'product', pid);
    const p = getProductRow(db, productId);
    if (!p) throw reject(`পণ্য #${productId} পাওয়া যায়নি।`, 'items');
    const quantity = it.quantity === undefined || it.quantity === null ? 1 : intLoose(it.quantity);
    if (quantity === null || quantity < 1) throw reject('পরিমাণ ০ এর বেশি হতে হবে।', 'items');
    const unitPrice = intLoose(it.unit_price) ?? p.purchase_price;
    if (unitPrice < 0) throw reject('দাম ঋণাত্মক হতে পারে না।', 'items');
    lines.push({ productId, name: p.name, quantity, unitPrice, lineTotal: unitPrice * quantity });
  }
  const total = lines.reduce((s, l) => s + l.lineTotal, 0);
  const paid = intLoose(body.paid_amount) ?? 0;
  if (paid < 0) throw reject('পরিশোধের পরিমাণ ঋণাত্মক হতে পারে না।', 'paid_amount');
  // Checked before any stock moves, so a refused purchase changes nothing.
  if (paid > total) throw reject('Paid amount total এর বেশি হতে পারে না।', 'paid_amount');
  let supplierId: number | null = null;
  if (body.pos_supplier_id !== null && body.pos_supplier_id !== undefined && body.pos_supplier_id !== '') {
    const sid = intLoose(body.pos_supplier_id);
    if (sid === null || sid === 0) throw reject('সাপ্লায়ার আইডি দরকার।', 'pos_supplier_id');
    supplierId = resolveId(db, actor, 'supplier', sid);
    if (!supplierRow(db, supplierId)) throw reject('সাপ্লায়ার পাওয়া যায়নি।', 'pos_supplier_id');
  }
  const number = nextNumber(db, 'purchases', 'PUR');
  const now = stamp();
  const id = Number(
    db
      .prepare(
        `INSERT INTO purchases (invoice_number, pos_supplier_id, total, paid_amount, due_amount, status, note, created_at, updated_at)
       VALUES (?,?,?,?,?, 'completed', ?,?,?)`,
      )
      .run(number, supplierId, total, paid, total - paid, trimmed(body.note), now, now).lastInsertRowid,
  );
  const ins = db.prepare(
    'INSERT INTO purchase_items (purchase_id, pos_product_id, product_name, quantity, unit_price, line_total) VALUES (?,?,?,?,?,?)',
  );
  for (const l of lines) {
    ins.run(id, l.productId, l.name, l.quantity, l.unitPrice, l.lineTotal);
    moveStock(db, actor, l.productId, { type: 'in', quantity: l.quantity, reference: number, note: 'ক্রয়' });
    db.prepare('UPDATE products SET purchase_price = ?, updated_at = ? WHERE id = ?').run(l.unitPrice, stamp(), l.productId);
  }
  if (supplierId !== null && total - paid > 0) moveSupplierDue(db, supplierId, total - paid, 'purchase_baki', `ক্রয় ${number} — বাকি`, id);
  return getPurchase(db, id);
}

/**
 * A purchase return. The refund is taken first off what the shop still owes
 * the supplier; a supplier paid in advance gets no negative credit.
 * Negative `item_id`s name lines by position (−1 is the first), as a desktop
 * numbers the lines of a purchase it made offline.
 */
export function returnPurchase(db: DB, actor: Actor, id: number, body: Body) {
  const p = db.prepare('SELECT * FROM purchases WHERE id = ?').get(id) as PurchaseRow | undefined;
  if (!p) throw reject('ক্রয় পাওয়া যায়নি।', 'pos_purchase_id');
  const items = body.items;
  if (!Array.isArray(items) || items.length === 0) throw reject('ক্রয় ফেরত তথ্য অসম্পূর্ণ।', 'items');
  const lines = db.prepare('SELECT * FROM purchase_items WHERE purchase_id = ? ORDER BY id').all(id) as PurchaseItemRow[];
  let refund = 0;
  for (const raw of items) {
    const it = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const itemId = intLoose(it.item_id);
    const q = intLoose(it.quantity);
    if (itemId === null || itemId === 0 || q === null || q < 1) throw reject('ফেরত পরিমাণ অবৈধ।', 'items');
    const line = itemId < 0 ? lines[-itemId - 1] : lines.find((l) => l.id === itemId);
    if (!line) throw reject('ক্রয় লাইন পাওয়া যায়নি।', 'items');
    if (line.quantity - line.returned_quantity < q) throw reject('ফেরত পরিমাণ অবৈধ।', 'items');
    refund += line.quantity < 1 ? 0 : Math.trunc((line.line_total * q) / line.quantity);
    line.returned_quantity += q;
    db.prepare('UPDATE purchase_items SET returned_quantity = ? WHERE id = ?').run(line.returned_quantity, line.id);
    moveStock(db, actor, line.pos_product_id, { type: 'out', quantity: q, reference: p.invoice_number, note: 'ক্রয় ফেরত' });
  }
  let credit = 0;
  if (p.pos_supplier_id !== null && refund > 0) {
    const s = supplierRow(db, p.pos_supplier_id, true);
    if (s) {
      credit = Math.max(0, Math.min(refund, s.due_balance));
      if (credit > 0) moveSupplierDue(db, s.id, -credit, 'return_credit', `ক্রয় ফেরত ${p.invoice_number}`, id);
    }
  }
  const all = lines.every((l) => l.returned_quantity >= l.quantity);
  db.prepare('UPDATE purchases SET status = ?, paid_amount = ?, due_amount = ?, updated_at = ? WHERE id = ?').run(
    all ? 'returned' : 'partial_return',
    Math.max(0, p.paid_amount - Math.max(0, refund - credit)),
    Math.max(0, p.due_amount - credit),
    stamp(),
    id,
  );
  return getPurchase(db, id);
}

export { isInt };
