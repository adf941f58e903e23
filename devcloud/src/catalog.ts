import type { DB } from './db.js';
import { HttpError, invalid, notFound, type Body } from './http.js';
import { reject, type Actor } from './actor.js';
import { intLoose, isInt, stamp, text, trimmed } from './util.js';

export * from './movements.js';
export * from './categories.js';

export const PRODUCT_SELECT = `
SELECT p.*, c.name AS c_name, c.name_bn AS c_name_bn, b.name AS b_name
FROM products p
LEFT JOIN categories c ON c.id = p.pos_category_id
LEFT JOIN brands b ON b.id = p.pos_brand_id`;

export interface ProductRow {
  id: number;
  name: string;
  sku: string | null;
  barcode: string | null;
  unit: string | null;
  price: number;
  purchase_price: number;
  wholesale_price: number | null;
  stock: number;
  low_stock_threshold: number;
  pos_category_id: number | null;
  pos_brand_id: number | null;
  is_active: number;
  is_online_visible: number;
  expiry_date: string | null;
  image_url: string | null;
  deleted_at: string | null;
  created_at: string;
  updated_at: string;
  c_name?: string | null;
  c_name_bn?: string | null;
  b_name?: string | null;
}

export function productRecord(p: ProductRow) {
  return {
    id: p.id,
    name: p.name,
    sku: p.sku,
    barcode: p.barcode,
    unit: p.unit,
    price: p.price,
    selling_price: p.price,
    purchase_price: p.purchase_price,
    wholesale_price: p.wholesale_price,
    stock: p.stock,
    low_stock_threshold: p.low_stock_threshold,
    pos_category_id: p.pos_category_id,
    pos_brand_id: p.pos_brand_id,
    category: p.pos_category_id && p.c_name ? { id: p.pos_category_id, name: p.c_name, name_bn: p.c_name_bn ?? null } : null,
    brand: p.pos_brand_id && p.b_name ? { id: p.pos_brand_id, name: p.b_name } : null,
    image_url: p.image_url,
    is_active: p.is_active === 1,
    is_online_visible: p.is_online_visible === 1,
    expiry_date: p.expiry_date,
    is_deleted: p.deleted_at !== null,
    created_at: p.created_at,
    updated_at: p.updated_at,
  };
}

export function getProductRow(db: DB, id: number, withDeleted = false): ProductRow | undefined {
  return db.prepare(`${PRODUCT_SELECT} WHERE p.id = ?${withDeleted ? '' : ' AND p.deleted_at IS NULL'}`).get(id) as ProductRow | undefined;
}

export function getProduct(db: DB, id: number) {
  const p = getProductRow(db, id);
  if (!p) throw notFound('পণ্য পাওয়া যায়নি।');
  return productRecord(p);
}

/** EAN-13 with a "200" in-store prefix, so generated codes never clash with makers' codes. */
export function ean13For(n: number): string {
  const body = '200' + String(n).padStart(9, '0').slice(-9);
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(body[i]) * (i % 2 === 0 ? 1 : 3);
  return body + ((10 - (sum % 10)) % 10);
}

function nonNegative(body: Body, key: string, label: string, fallback: number | null): number | null {
  if (!(key in body) || body[key] === null || body[key] === '') return fallback;
  const v = intLoose(body[key]);
  if (v === null) throw invalid(key, `${label} পূর্ণসংখ্যা হতে হবে।`);
  if (v < 0) throw invalid(key, `${label} ঋণাত্মক হতে পারে না।`);
  return v;
}

function optionalRef(db: DB, body: Body, key: string, table: 'categories' | 'brands', fallback: number | null): number | null {
  if (!(key in body)) return fallback;
  const v = body[key];
  if (v === null || v === '' || v === 0) return null;
  const id = intLoose(v);
  if (id === null || !db.prepare(`SELECT 1 FROM ${table} WHERE id = ? AND deleted_at IS NULL`).get(id)) {
    throw invalid(key, table === 'categories' ? 'ক্যাটাগরি পাওয়া যায়নি।' : 'ব্র্যান্ড পাওয়া যায়নি।');
  }
  return id;
}

function checkUnique(db: DB, field: 'barcode' | 'sku', value: string | null, exceptId: number | null): void {
  if (!value) return;
  const row = db.prepare(`SELECT id FROM products WHERE ${field} = ? AND deleted_at IS NULL AND id IS NOT ?`).get(value, exceptId);
  if (row) throw invalid(field, field === 'barcode' ? 'এই বারকোড আগেই অন্য পণ্যে আছে।' : 'এই SKU আগেই অন্য পণ্যে আছে।');
}

/** Create or update from the product form (also the product mutations' payloads). */
export function saveProduct(db: DB, body: Body, existingId: number | null) {
  const cur = existingId === null ? undefined : getProductRow(db, existingId);
  if (existingId !== null && !cur) throw notFound('পণ্য পাওয়া যায়নি।');
  const nameIn = trimmed(body.name);
  if (!cur && !nameIn) throw invalid('name', 'পণ্যের নাম দিন।');
  const name = nameIn ?? cur!.name;
  const priceKey = 'selling_price' in body ? 'selling_price' : 'price';
  const price = nonNegative(body, priceKey, 'বিক্রয় মূল্য', cur?.price ?? 0)!;
  const purchase = nonNegative(body, 'purchase_price', 'ক্রয় মূল্য', cur?.purchase_price ?? 0)!;
  const wholesale = nonNegative(body, 'wholesale_price', 'পাইকারি মূল্য', cur?.wholesale_price ?? null);
  const stock = nonNegative(body, 'stock', 'স্টক', cur?.stock ?? 0)!;
  const low = nonNegative(body, 'low_stock_threshold', 'সতর্কতা সীমা', cur?.low_stock_threshold ?? 5)!;
  const unit = 'unit' in body ? trimmed(body.unit) : (cur?.unit ?? 'পিস');
  const sku = 'sku' in body ? trimmed(body.sku) : (cur?.sku ?? null);
  let barcode = 'barcode' in body ? trimmed(body.barcode) : (cur?.barcode ?? null);
  const cat = optionalRef(db, body, 'pos_category_id', 'categories', cur?.pos_category_id ?? null);
  const brand = optionalRef(db, body, 'pos_brand_id', 'brands', cur?.pos_brand_id ?? null);
  const active = typeof body.is_active === 'boolean' ? body.is_active : cur ? cur.is_active === 1 : true;
  const online = typeof body.is_online_visible === 'boolean' ? body.is_online_visible : cur ? cur.is_online_visible === 1 : false;
  const expiry = 'expiry_date' in body ? trimmed(body.expiry_date) : (cur?.expiry_date ?? null);
  if (name.length > 191) throw invalid('name', 'পণ্যের নাম খুব বড়।');
  if (barcode && !/^[\w\-.]{1,64}$/.test(barcode)) throw invalid('barcode', 'বারকোডে শুধু অক্ষর, সংখ্যা ও - . _ চলবে।');
  checkUnique(db, 'barcode', barcode, existingId);
  checkUnique(db, 'sku', sku, existingId);
  const now = stamp();
  let id = existingId;
  if (id === null) {
    const r = db
      .prepare(
        `INSERT INTO products (name, sku, barcode, unit, price, purchase_price, wholesale_price, stock, low_stock_threshold,
          pos_category_id, pos_brand_id, is_active, is_online_visible, expiry_date, created_at, updated_at)
         VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)`,
      )
      .run(name, sku, barcode, unit, price, purchase, wholesale, stock, low, cat, brand, active ? 1 : 0, online ? 1 : 0, expiry, now, now);
    id = Number(r.lastInsertRowid);
    if (!barcode) {
      barcode = ean13For(id);
      db.prepare('UPDATE products SET barcode = ? WHERE id = ?').run(barcode, id);
    }
  } else {
    db.prepare(
      `UPDATE products SET name=?, sku=?, barcode=?, unit=?, price=?, purchase_price=?, wholesale_price=?, stock=?, low_stock_threshold=?,
        pos_category_id=?, pos_brand_id=?, is_active=?, is_online_visible=?, expiry_date=?, updated_at=? WHERE id=?`,
    ).run(name, sku, barcode, unit, price, purchase, wholesale, stock, low, cat, brand, active ? 1 : 0, online ? 1 : 0, expiry, now, id);
  }
  return getProduct(db, id);
}

export function deleteProduct(db: DB, id: number): void {
  if (!getProductRow(db, id)) throw notFound('পণ্য পাওয়া যায়নি।');
  const now = stamp();
  db.prepare('UPDATE products SET deleted_at = ?, is_active = 0, updated_at = ? WHERE id = ?').run(now, now, id);
}

export interface MovementInput {
  type: string;
  quantity: number;
  reason?: string | null;
  reference?: string | null;
  note?: string | null;
  branchId?: number | null;
}

/**
 * The one place stock changes. `in` adds, `out`/`damage` take away (never
 * below what is there unless `clamp`), `adjustment` sets the count.
 */
export function moveStock(db: DB, actor: Actor, productId: number, m: MovementInput, opts: { clamp?: boolean } = {}) {
  const p = getProductRow(db, productId, true);
  if (!p) throw reject('পণ্য পাওয়া যায়নি।', 'pos_product_id');
  const s = p.stock;
  const q = m.quantity;
  let after: number;
  switch (m.type) {
    case 'in':
      if (q < 1) throw reject('পরিমাণ ০ এর বেশি হতে হবে।', 'quantity');
      after = s + q;
      break;
    case 'out':
    case 'damage':
      if (q < 1) throw reject('পরিমাণ ০ এর বেশি হতে হবে।', 'quantity');
      if (s < q && !opts.clamp) throw reject(`স্টক অপর্যাপ্ত — পণ্য #${productId} (আছে ${s}, দরকার ${q})`, 'quantity');
      after = Math.max(0, s - q);
      break;
    case 'adjustment':
      if (q < 0) throw reject('স্টক ঋণাত্মক হতে পারে না।', 'quantity');
      after = q;
      break;
    default:
      throw reject(`অজানা স্টক ধরন: ${m.type}`, 'type');
  }
  if (!Number.isSafeInteger(after)) throw reject('স্টকের পরিমাণ সীমার বাইরে।', 'quantity');
  const now = stamp();
  db.prepare('UPDATE products SET stock = ?, updated_at = ? WHERE id = ?').run(after, now, productId);
  const r = db
    .prepare(
      `INSERT INTO stock_movements (pos_product_id, type, quantity, stock_before, stock_after, reason, reference, note, disposition,
        pos_branch_id, user_id, source, created_at, updated_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)`,
    )
    .run(
      productId,
      m.type,
      q,
      s,
      after,
      m.reason ?? null,
      m.reference ?? null,
      m.note ?? null,
      m.type === 'damage' ? 'pending' : null,
      m.branchId ?? null,
      actor.userId,
      actor.source,
      now,
      now,
    );
  return { movementId: Number(r.lastInsertRowid), stockBefore: s, stockAfter: after };
}

export const ADJUSTMENT_REASONS = [
  'Damaged',
  'Lost',
  'Expired',
  'Found Extra',
  'Manual Correction',
  'Opening Balance',
  'Stock Count',
  'System Correction',
  'Other',
];

/** Body of POST /inventory/movements or a `stock_movement` mutation. */
export function movementFromBody(db: DB, actor: Actor, body: Body, productId: number) {
  const type = text(body.type) ?? '';
  const quantity = intLoose(body.quantity) ?? 0;
  const reason = trimmed(body.reason);
  if (type === 'adjustment' && reason && !ADJUSTMENT_REASONS.includes(reason)) {
    throw invalid('reason', 'কারণটি তালিকায় নেই।');
  }
  const branch = intLoose(body.pos_branch_id);
  return moveStock(db, actor, productId, {
    type,
    quantity,
    reason,
    reference: trimmed(body.reference),
    note: trimmed(body.note),
    branchId: branch,
  });
}
export function ensureInt(v: unknown, field: string, message: string): number {
  const n = intLoose(v);
  if (n === null) throw new HttpError(422, message, { [field]: [message] });
  return n;
}

export { isInt };
