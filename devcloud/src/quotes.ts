// Quotations: price offers that may later become a held bill.
import type { DB } from './db.js';
import { notFound, type Body } from './http.js';
import { reject, resolveId, type Actor } from './actor.js';
import { getProductRow } from './catalog.js';
import { createInvoice, nextNumber } from './sales.js';
import { int, intLoose, isInt, roundHalfAway, stamp, text, todayDhaka, trimmed } from './util.js';

const STATUSES = ['draft', 'sent', 'accepted', 'rejected', 'expired', 'converted'];

interface QuoteRow {
  id: number;
  quotation_number: string;
  status: string;
  pos_customer_id: number | null;
  pos_branch_id: number | null;
  quotation_date: string;
  expiry_date: string | null;
  subtotal: number;
  discount: number;
  shipping: number;
  tax_rate: number;
  tax_amount: number;
  total: number;
  notes: string | null;
  terms: string | null;
  pos_invoice_id: number | null;
  items: string;
  deleted_at: string | null;
  created_at: string;
  updated_at: string;
}

interface QuoteLine {
  id: number;
  pos_product_id: number;
  product_name: string;
  quantity: number;
  unit_price: number;
  discount: number;
  line_total: number;
}

function quoteRow(db: DB, id: number) {
  return db.prepare('SELECT * FROM quotations WHERE id = ? AND deleted_at IS NULL').get(id) as QuoteRow | undefined;
}

export function quotationRecord(db: DB, q: QuoteRow) {
  const c =
    q.pos_customer_id === null
      ? undefined
      : (db.prepare('SELECT name, phone, email FROM customers WHERE id = ?').get(q.pos_customer_id) as
          { name: string; phone: string | null; email: string | null } | undefined);
  return {
    id: q.id,
    quotation_number: q.quotation_number,
    status: q.status,
    pos_customer_id: q.pos_customer_id,
    customer_name: c?.name ?? null,
    customer_phone: c?.phone ?? null,
    customer_email: c?.email ?? null,
    pos_branch_id: q.pos_branch_id,
    quotation_date: q.quotation_date,
    expiry_date: q.expiry_date,
    subtotal: q.subtotal,
    discount: q.discount,
    shipping: q.shipping,
    tax_amount: q.tax_amount,
    total: q.total,
    meta: { tax_rate: q.tax_rate },
    notes: q.notes,
    terms: q.terms,
    pos_invoice_id: q.pos_invoice_id,
    items: JSON.parse(q.items) as QuoteLine[],
    is_deleted: q.deleted_at !== null,
    created_at: q.created_at,
    updated_at: q.updated_at,
  };
}

export function getQuotation(db: DB, id: number) {
  const q = quoteRow(db, id);
  if (!q) throw reject('কোটেশন পাওয়া যায়নি।', 'id');
  return quotationRecord(db, q);
}

/** Lines and totals; tax is on the discounted subtotal, rounded halves away from zero. */
function build(db: DB, actor: Actor, payload: Body, fallbackTaxRate: number) {
  const items = payload.items;
  if (!Array.isArray(items) || items.length === 0) throw reject('কোটেশনে কমপক্ষে ১টি পণ্য দরকার।', 'items');
  const lines: QuoteLine[] = [];
  for (const raw of items) {
    const it = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const pid = intLoose(it.pos_product_id);
    if (pid === null || pid === 0) throw reject('পণ্য নির্বাচন করুন।', 'items');
    const productId = resolveId(db, actor, 'product', pid);
    const p = getProductRow(db, productId, true);
    if (!p) throw reject(`পণ্য #${productId} পাওয়া যায়নি।`, 'items');
    const quantity = isInt(it.quantity) ? it.quantity : 1;
    if (quantity < 1) throw reject('পরিমাণ ০ এর বেশি হতে হবে।', 'items');
    const unitPrice = int(it.unit_price, 0);
    const discount = int(it.discount, 0);
    lines.push({
      id: 0,
      pos_product_id: productId,
      product_name: p.name,
      quantity,
      unit_price: unitPrice,
      discount,
      line_total: Math.max(0, quantity * unitPrice - discount),
    });
  }
  lines.forEach((l, i) => (l.id = i + 1));
  const subtotal = lines.reduce((s, l) => s + l.line_total, 0);
  const discount = int(payload.discount, 0);
  const shipping = int(payload.shipping, 0);
  if (discount < 0 || shipping < 0) throw reject('ছাড় বা ডেলিভারি খরচ ঋণাত্মক হতে পারে না।', 'discount');
  const taxRate = typeof payload.tax_rate === 'number' && Number.isFinite(payload.tax_rate) ? payload.tax_rate : fallbackTaxRate;
  const base = Math.max(0, subtotal - discount);
  const taxAmount = roundHalfAway((base * taxRate) / 100);
  return { lines, subtotal, discount, shipping, taxRate, taxAmount, total: shipping + base + taxAmount };
}

function customerOf(db: DB, v: unknown, fallback: number | null): number | null {
  if (v === undefined) return fallback;
  if (v === null || v === '' || v === 0) return null;
  const id = intLoose(v);
  if (id === null || !db.prepare('SELECT 1 FROM customers WHERE id = ? AND deleted_at IS NULL').get(id))
    throw reject('গ্রাহক পাওয়া যায়নি।', 'pos_customer_id');
  return id;
}

function statusOf(v: unknown, fallback: string): string {
  const s = text(v) ?? fallback;
  if (!STATUSES.includes(s)) throw reject(`অজানা কোটেশন অবস্থা: ${s}`, 'status');
  return s;
}

export function createQuotation(db: DB, actor: Actor, payload: Body) {
  const b = build(db, actor, payload, 0);
  const now = stamp();
  const number = nextNumber(db, 'quotations', 'QT');
  const id = Number(
    db
      .prepare(
        `INSERT INTO quotations (quotation_number, status, pos_customer_id, pos_branch_id, quotation_date, expiry_date, subtotal, discount,
         shipping, tax_rate, tax_amount, total, notes, terms, items, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)`,
      )
      .run(
        number,
        statusOf(payload.status, 'draft'),
        customerOf(db, payload.pos_customer_id, null),
        intLoose(payload.pos_branch_id),
        trimmed(payload.quotation_date) ?? todayDhaka(),
        trimmed(payload.expiry_date),
        b.subtotal,
        b.discount,
        b.shipping,
        b.taxRate,
        b.taxAmount,
        b.total,
        text(payload.notes),
        text(payload.terms),
        JSON.stringify(b.lines),
        now,
        now,
      ).lastInsertRowid,
  );
  return getQuotation(db, id);
}

/**
 * An update keeps the number and creation time; a rebuild without a new
 * `tax_rate` keeps the stored rate.
 */
export function updateQuotation(db: DB, actor: Actor, id: number, payload: Body) {
  const q = quoteRow(db, id);
  if (!q) throw reject('কোটেশন পাওয়া যায়নি।', 'id');
  if (q.status === 'converted') throw reject('কনভার্ট করা কোটেশন সম্পাদনা করা যাবে না।', 'status');
  const merged: Body = {
    items: 'items' in payload ? payload.items : (JSON.parse(q.items) as QuoteLine[]),
    discount: 'discount' in payload ? payload.discount : q.discount,
    shipping: 'shipping' in payload ? payload.shipping : q.shipping,
    tax_rate: 'tax_rate' in payload ? payload.tax_rate : q.tax_rate,
  };
  const b = build(db, actor, merged, q.tax_rate);
  const has = (k: string) => k in payload;
  db.prepare(
    `UPDATE quotations SET status=?, pos_customer_id=?, pos_branch_id=?, quotation_date=?, expiry_date=?, subtotal=?, discount=?, shipping=?,
       tax_rate=?, tax_amount=?, total=?, notes=?, terms=?, items=?, updated_at=? WHERE id=?`,
  ).run(
    has('status') ? statusOf(payload.status, q.status) : q.status,
    customerOf(db, payload.pos_customer_id, q.pos_customer_id),
    has('pos_branch_id') ? intLoose(payload.pos_branch_id) : q.pos_branch_id,
    has('quotation_date') ? (trimmed(payload.quotation_date) ?? q.quotation_date) : q.quotation_date,
    has('expiry_date') ? trimmed(payload.expiry_date) : q.expiry_date,
    b.subtotal,
    b.discount,
    b.shipping,
    b.taxRate,
    b.taxAmount,
    b.total,
    has('notes') ? text(payload.notes) : q.notes,
    has('terms') ? text(payload.terms) : q.terms,
    JSON.stringify(b.lines),
    stamp(),
    id,
  );
  return getQuotation(db, id);
}

export function deleteQuotation(db: DB, id: number) {
  const q = quoteRow(db, id);
  if (!q) throw reject('কোটেশন পাওয়া যায়নি।', 'id');
  if (q.status !== 'draft') throw reject('শুধু খসড়া কোটেশন মুছা যাবে।', 'status');
  const now = stamp();
  db.prepare('UPDATE quotations SET deleted_at = ?, updated_at = ? WHERE id = ?').run(now, now, id);
  return quotationRecord(db, { ...q, deleted_at: now, updated_at: now });
}

export function duplicateQuotation(db: DB, actor: Actor, id: number) {
  const src = getQuotation(db, id);
  return createQuotation(db, actor, {
    items: src.items.map((l) => ({
      pos_product_id: l.pos_product_id,
      quantity: l.quantity,
      unit_price: l.unit_price,
      discount: l.discount,
    })),
    discount: src.discount,
    shipping: src.shipping,
    tax_rate: src.meta.tax_rate,
    pos_customer_id: src.pos_customer_id,
    pos_branch_id: src.pos_branch_id,
    expiry_date: src.expiry_date,
    notes: src.notes,
    terms: src.terms,
    quotation_date: todayDhaka(),
    status: 'draft',
  });
}

/**
 * Online conversion makes a held bill from the quotation. A desktop that
 * converted offline has queued its own hold bill, so its mutation only marks
 * the quotation (`makeInvoice` false).
 */
export function convertQuotation(db: DB, actor: Actor, id: number, makeInvoice: boolean) {
  const q = getQuotation(db, id);
  if (!makeInvoice) {
    const invoiceId = q.pos_invoice_id ?? saleNaming(db, actor, id);
    db.prepare("UPDATE quotations SET status = 'converted', pos_invoice_id = ?, updated_at = ? WHERE id = ?").run(invoiceId, stamp(), id);
    return { quotation: getQuotation(db, id), invoiceId: null };
  }
  if (!['draft', 'sent', 'accepted'].includes(q.status)) throw reject('এই কোটেশন কনভার্ট করা যাবে না।', 'status');
  const invoiceId = createInvoice(
    db,
    actor,
    {
      items: q.items.map((l) => ({
        pos_product_id: l.pos_product_id,
        quantity: l.quantity,
        unit_price: l.unit_price,
        discount: l.discount,
      })),
      discount: Math.min(q.discount, q.subtotal),
      tax_rate: q.meta.tax_rate,
      status: 'hold',
      payment_method: 'cash',
      paid_amount: 0,
      pos_customer_id: q.pos_customer_id,
      pos_branch_id: q.pos_branch_id,
      meta: { pricing_tier: 'retail', wholesale_savings: 0, quotation_id: q.id },
    },
    { strictStock: false },
  );
  db.prepare("UPDATE quotations SET status = 'converted', pos_invoice_id = ?, updated_at = ? WHERE id = ?").run(invoiceId, stamp(), id);
  return { quotation: getQuotation(db, id), invoiceId };
}

/*
 * A desktop that converts a quotation offline queues a hold bill naming it in
 * `meta.from_quotation_id` (its own negative id when the quotation was made
 * offline; the desktop gives it the server's id once the quotation's creation
 * is answered), and the sale that completes the bill keeps that name. A
 * desktop pushes the quotation's creation before the sale, but the marks of a
 * conversion may follow it, and an older desktop may send the local id, so the
 * invoice is linked by whichever comes second: the sale, when the quotation
 * is known by then, or the quotation's conversion.
 */

/** The quotation a pushed sale names, when it is known here; null otherwise. */
function quotationNamedBy(db: DB, actor: Actor, meta: unknown): number | null {
  const named = meta && typeof meta === 'object' && !Array.isArray(meta) ? (meta as Body).from_quotation_id : undefined;
  if (!isInt(named) || named === 0) return null;
  if (named > 0) return named;
  if (actor.userId === null) return null;
  const row = db
    .prepare("SELECT server_id FROM local_ids WHERE user_id = ? AND entity = 'quotation' AND local_id = ?")
    .get(actor.userId, named) as { server_id: number } | undefined;
  return row?.server_id ?? null;
}

/**
 * Links the quotation a pushed sale names to its invoice. The status is left
 * to the conversion that follows: the desktop's earlier edits of the
 * quotation are still on their way and a converted quotation takes none.
 */
export function linkSaleToQuotation(db: DB, actor: Actor, invoiceId: number, meta: unknown): void {
  const id = quotationNamedBy(db, actor, meta);
  if (id === null) return;
  db.prepare('UPDATE quotations SET pos_invoice_id = ?, updated_at = ? WHERE id = ? AND pos_invoice_id IS NULL AND deleted_at IS NULL').run(
    invoiceId,
    stamp(),
    id,
  );
}

/** The newest desktop invoice naming quotation `id` (by its id, or by the local id the actor's desktop gave it). */
function saleNaming(db: DB, actor: Actor, id: number): number | null {
  const row = db
    .prepare(
      `SELECT id FROM (
         SELECT id, created_by, json_extract(CASE WHEN json_valid(meta) THEN meta END, '$.from_quotation_id') AS named
         FROM invoices WHERE source = 'desktop')
       WHERE named = @id
          OR (created_by = @user AND named IN (SELECT local_id FROM local_ids WHERE user_id = @user AND entity = 'quotation' AND server_id = @id))
       ORDER BY id DESC LIMIT 1`,
    )
    .get({ id, user: actor.userId }) as { id: number } | undefined;
  return row?.id ?? null;
}

export function requireQuotation(db: DB, id: number) {
  if (!quoteRow(db, id)) throw notFound('কোটেশন পাওয়া যায়নি।');
}
