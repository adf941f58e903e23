// Desktop sync: the pull of everything changed since a stamp, and the push
// of queued sales and mutations. A push is idempotent per `local_id`.
import type { DB } from './db.js';
import type { ServerResponse } from 'node:http';
import { HttpError, StreamReply, type Body, type Router } from './http.js';
import { idFrom, reject, rememberLocalId, type Actor } from './actor.js';
import {
  MOVEMENT_SELECT,
  PRODUCT_SELECT,
  createBrand,
  movementFromBody,
  movementRecord,
  productRecord,
  saveCategory,
  saveProduct,
  type MovementRow,
  type ProductRow,
} from './catalog.js';
import { INVOICE_SELECT, createInvoice, invoiceSummary, type InvoiceRow } from './sales.js';
import { customerRecord } from './customers.js';
import {
  EXPENSE_SELECT,
  PAID_BY,
  createPurchase,
  expenseCategories,
  expenseRecord,
  getPurchase,
  paySupplierDue,
  purchaseRecord,
  returnPurchase,
  saveExpense,
  saveSupplier,
  supplierRecord,
} from './books.js';
import { convertQuotation, createQuotation, deleteQuotation, duplicateQuotation, quotationRecord, updateQuotation } from './quotes.js';
import { readSettings } from './settings.js';
import { intLoose, normaliseSince, stamp, text, trimmed } from './util.js';
import type { Faults } from './faults.js';

export const MAX_BATCH = 50;

const EPOCH = new Date(0).toISOString();

// Rows of the first pull's product list read and sent per step.
const PULL_PAGE = 2_000;

/**
 * Products changed in (since, until], a page at a time in id order. A first
 * pull (since the epoch) is the whole catalogue: read in id order straight off
 * the table, by pages of the primary key, rather than through the updated_at
 * index and a sort of every row. Later pulls carry few rows: one page.
 */
function* changedProducts(db: DB, since: string, until: string): Generator<ProductRow[]> {
  if (since !== EPOCH) {
    yield db.prepare(`${PRODUCT_SELECT} WHERE p.updated_at > ? AND p.updated_at <= ? ORDER BY p.id`).all(since, until) as ProductRow[];
    return;
  }
  // The few category and brand names are joined here, not row by row in SQL.
  const categories = new Map(
    (db.prepare('SELECT id, name, name_bn FROM categories').all() as { id: number; name: string; name_bn: string | null }[]).map((c) => [
      c.id,
      c,
    ]),
  );
  const brands = new Map((db.prepare('SELECT id, name FROM brands').all() as { id: number; name: string }[]).map((b) => [b.id, b]));
  const page = db.prepare('SELECT * FROM products WHERE id > ? AND +updated_at <= ? ORDER BY id LIMIT ?');
  let after = 0;
  for (;;) {
    const rows = page.all(after, until, PULL_PAGE) as ProductRow[];
    if (rows.length === 0) return;
    for (const r of rows) {
      const c = r.pos_category_id === null ? undefined : categories.get(r.pos_category_id);
      const b = r.pos_brand_id === null ? undefined : brands.get(r.pos_brand_id);
      Object.assign(r, { c_name: c?.name ?? null, c_name_bn: c?.name_bn ?? null, b_name: b?.name ?? null });
    }
    yield rows;
    after = rows[rows.length - 1].id;
  }
}

/** Everything of a pull but its products, changed in (since, until]. */
function pullRest(db: DB, since: string, serverTime: string): Record<string, unknown> {
  const changed = <T>(sql: string) =>
    db.prepare(`SELECT * FROM (${sql}) x WHERE x.updated_at > ? AND x.updated_at <= ? ORDER BY x.id`).all(since, serverTime) as T[];
  const settings = readSettings(db);
  const data: Record<string, unknown> = {
    customers: changed<Parameters<typeof customerRecord>[0]>('SELECT * FROM customers')
      .filter((c) => c.deleted_at === null)
      .map(customerRecord),
    categories: changed<{
      id: number;
      name: string;
      name_bn: string | null;
      is_active: number;
      deleted_at: string | null;
      updated_at: string;
    }>('SELECT * FROM categories')
      .filter((c) => c.deleted_at === null)
      .map((c) => ({ id: c.id, name: c.name, name_bn: c.name_bn, is_active: c.is_active === 1, updated_at: c.updated_at })),
    brands: changed<{ id: number; name: string; deleted_at: string | null; updated_at: string }>('SELECT * FROM brands')
      .filter((b) => b.deleted_at === null)
      .map((b) => ({ id: b.id, name: b.name, updated_at: b.updated_at })),
    suppliers: changed<Parameters<typeof supplierRecord>[0]>('SELECT * FROM suppliers')
      .filter((s) => s.deleted_at === null)
      .map(supplierRecord),
    stock_movements: changed<MovementRow>(MOVEMENT_SELECT).map(movementRecord),
    purchases: changed<Parameters<typeof purchaseRecord>[1]>('SELECT * FROM purchases').map((p) => purchaseRecord(db, p)),
    expenses: changed<Parameters<typeof expenseRecord>[0]>(EXPENSE_SELECT)
      .filter((e) => e.deleted_at === null)
      .map(expenseRecord),
    quotations: changed<Parameters<typeof quotationRecord>[1]>('SELECT * FROM quotations')
      .filter((q) => q.deleted_at === null)
      .map((q) => quotationRecord(db, q)),
    synced_invoices: changed<InvoiceRow>(INVOICE_SELECT).map(invoiceSummary),
    ledger_entries: changed('SELECT * FROM ledger_entries'),
    expense_categories: expenseCategories(db).filter((c) => c.updated_at > since && c.updated_at <= serverTime),
    expense_paid_by: PAID_BY,
    store_orders: [],
    store_order_stats: { pending: 0, processing: 0, delivered: 0, cancelled: 0 },
  };
  if (settings.updated_at === null || settings.updated_at > since) {
    const { updated_at: _u, ...rec } = settings;
    data.settings = rec;
  }
  return data;
}

function drained(res: ServerResponse): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      res.off('drain', done);
      res.off('close', done);
      resolve();
    };
    res.on('drain', done);
    res.on('close', done);
  });
}

/**
 * The pull answer written as it is read: the product list goes out a page of
 * rows at a time, so the first bytes leave at once and the client stores
 * products while the rest arrive. `products_count` comes first, so a client
 * can show how far along the list is. Other requests are served between pages.
 */
function streamPull(db: DB, sinceRaw: string | null): StreamReply {
  const since = normaliseSince(sinceRaw);
  // Taken before reading: every later change gets a later stamp and comes in
  // the next pull (rows changed while this one is sent included).
  const serverTime = stamp();
  const count =
    since === EPOCH ? (db.prepare('SELECT COUNT(*) AS n FROM products WHERE +updated_at <= ?').get(serverTime) as { n: number }).n : null;
  return new StreamReply('application/json; charset=utf-8', async (res) => {
    const send = async (text: string) => {
      if (res.destroyed) throw new Error('pull: the client went away');
      if (!res.write(text)) await drained(res);
    };
    await send(`{"data":{"server_time":${JSON.stringify(serverTime)},`);
    const pages = changedProducts(db, since, serverTime);
    if (count === null) {
      // A later pull's few rows: counted before they are sent.
      const list = [...pages].flat().map(productRecord);
      await send(`"products_count":${list.length},"products":${JSON.stringify(list)}`);
    } else {
      await send(`"products_count":${count},"products":[`);
      let first = true;
      for (const rows of pages) {
        const text = JSON.stringify(rows.map(productRecord));
        await send((first ? '' : ',') + text.slice(1, -1));
        first = false;
        // Other requests are served between pages.
        await new Promise<void>((r) => setImmediate(r));
      }
      await send(']');
    }
    const rest = JSON.stringify(pullRest(db, since, serverTime));
    await send(`,${rest.slice(1)}}`);
  });
}

interface Accepted {
  local_id: string;
  [k: string]: unknown;
}

function logged(db: DB, kind: string, localId: string): Accepted | null {
  const row = db.prepare('SELECT answer FROM push_log WHERE kind = ? AND local_id = ?').get(kind, localId) as
    { answer: string } | undefined;
  return row ? (JSON.parse(row.answer) as Accepted) : null;
}

function remember(db: DB, kind: string, answer: Accepted): void {
  db.prepare('INSERT INTO push_log (kind, local_id, answer, created_at) VALUES (?, ?, ?, ?)').run(
    kind,
    answer.local_id,
    JSON.stringify(answer),
    stamp(),
  );
}

function reasonOf(err: unknown): string {
  if (err instanceof HttpError) return err.message;
  return 'সার্ভারে সংরক্ষণ করা যায়নি।';
}

/**
 * One row at a time, each in its own savepoint: a row that fails leaves no
 * trace and the rest of the batch goes on.
 */
function eachRow<T>(db: DB, rows: unknown[], kind: string, faults: Faults, apply: (row: Body, localId: string) => Accepted) {
  const accepted: Accepted[] = [];
  const rejected: { local_id: string | null; reason: string }[] = [];
  for (const raw of rows) {
    const row = (raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {}) as Body;
    const localId = text(row.local_id)?.trim() ?? '';
    if (!localId || localId.length > 100) {
      rejected.push({ local_id: typeof row.local_id === 'string' ? row.local_id : null, reason: 'local_id নেই।' });
      continue;
    }
    const before = logged(db, kind, localId);
    if (before) {
      accepted.push(before);
      continue;
    }
    const forced = faults.rejectReason(localId);
    if (forced !== null) {
      rejected.push({ local_id: localId, reason: forced });
      continue;
    }
    try {
      const answer = db.transaction(() => {
        const a = apply(row, localId);
        remember(db, kind, a);
        return a;
      })();
      accepted.push(answer);
    } catch (err) {
      if (!(err instanceof HttpError)) console.error(`devcloud: ${kind} ${localId} failed:`, err);
      rejected.push({ local_id: localId, reason: reasonOf(err) });
    }
  }
  return { accepted, rejected } as { accepted: Accepted[]; rejected: { local_id: string | null; reason: string }[]; _?: T };
}

function pushSale(db: DB, actor: Actor, row: Body, localId: string): Accepted {
  const id = createInvoice(db, actor, row, { localId, strictStock: false });
  const inv = db.prepare('SELECT invoice_number FROM invoices WHERE id = ?').get(id) as { invoice_number: string };
  return { local_id: localId, invoice_id: id, invoice_number: inv.invoice_number };
}

function payloadOf(row: Body): Body {
  const p = row.payload;
  if (!p || typeof p !== 'object' || Array.isArray(p)) throw reject('payload নেই।');
  return p as Body;
}

function applyMutation(db: DB, actor: Actor, row: Body, localId: string): Accepted {
  const type = text(row.type) ?? '';
  const p = payloadOf(row);
  const id = (entity: Parameters<typeof idFrom>[2], keys: string[]) => {
    const v = idFrom(db, actor, entity, p, keys);
    if (v === null)
      throw reject(
        `${entity === 'product' ? 'পণ্য' : entity === 'supplier' ? 'সাপ্লায়ার' : entity === 'expense' ? 'খরচের' : entity === 'quotation' ? 'কোটেশন' : 'ক্রয়'} আইডি দরকার।`,
      );
    return v;
  };
  const done = (extra: Record<string, unknown>): Accepted => ({ local_id: localId, ...extra });
  switch (type) {
    case 'product_create': {
      const prod = saveProduct(db, p, null);
      rememberLocalId(db, actor, 'product', p.local_product_id, prod.id);
      return done({ product_id: prod.id });
    }
    case 'product_update':
      return done({ product_id: saveProduct(db, p, id('product', ['pos_product_id', 'id'])).id });
    case 'product_import_rows': {
      const rows = Array.isArray(p.rows) ? p.rows : [];
      const update = typeof p.duplicate_mode === 'string' && p.duplicate_mode !== 'skip';
      const counts = importRows(db, rows, update, actor);
      return done(counts);
    }
    case 'stock_movement': {
      const pid = id('product', ['pos_product_id']);
      movementFromBody(db, actor, p, pid);
      return done({ product_id: pid });
    }
    case 'supplier_create': {
      const s = saveSupplier(db, p, null);
      rememberLocalId(db, actor, 'supplier', p.local_supplier_id, s.id);
      return done({ supplier_id: s.id });
    }
    case 'supplier_update':
      return done({ supplier_id: saveSupplier(db, p, id('supplier', ['pos_supplier_id', 'id'])).id });
    case 'supplier_pay_due':
      return done({ supplier_id: paySupplierDue(db, id('supplier', ['pos_supplier_id']), p).id });
    case 'purchase_create': {
      const pur = createPurchase(db, actor, p);
      rememberLocalId(db, actor, 'purchase', p.local_purchase_id, pur.id);
      return done({ purchase_id: pur.id });
    }
    case 'purchase_return': {
      const pid = id('purchase', ['pos_purchase_id']);
      getPurchase(db, pid);
      return done({ purchase_id: returnPurchase(db, actor, pid, p).id });
    }
    case 'expense_create': {
      const e = saveExpense(db, p, null);
      rememberLocalId(db, actor, 'expense', p.local_expense_id, e.id);
      return done({ expense_id: e.id });
    }
    case 'expense_update':
      return done({ expense_id: saveExpense(db, p, id('expense', ['pos_expense_id', 'id'])).id });
    case 'quotation_create': {
      const q = createQuotation(db, actor, p);
      rememberLocalId(db, actor, 'quotation', p.local_quotation_id, q.id);
      return done({ quotation_id: q.id });
    }
    case 'quotation_update':
      return done({ quotation_id: updateQuotation(db, actor, id('quotation', ['pos_quotation_id', 'id']), p).id });
    case 'quotation_delete':
      return done({ quotation_id: deleteQuotation(db, id('quotation', ['pos_quotation_id', 'id'])).id });
    case 'quotation_duplicate': {
      const q = duplicateQuotation(db, actor, id('quotation', ['pos_quotation_id', 'id']));
      rememberLocalId(db, actor, 'quotation', p.local_quotation_id, q.id);
      return done({ quotation_id: q.id });
    }
    case 'quotation_convert':
      return done({ quotation_id: convertQuotation(db, actor, id('quotation', ['pos_quotation_id']), false).quotation.id });
    default:
      throw reject(`অজানা mutation: ${type}`);
  }
}

/** Product rows from an import (a mutation or the online import). */
export function importRows(db: DB, rows: unknown[], update: boolean, actor?: Actor) {
  const productIds: { local_product_id: number; product_id: number }[] = [];
  let imported = 0;
  let skipped = 0;
  let failed = 0;
  for (const raw of rows) {
    const r = (raw && typeof raw === 'object' ? raw : {}) as Body;
    const status = text(r._status) ?? 'ok';
    if (status === 'error') {
      failed++;
      continue;
    }
    if (status === 'duplicate' && !update) {
      skipped++;
      continue;
    }
    const fields: Body = {};
    for (const k of [
      'name',
      'sku',
      'barcode',
      'unit',
      'purchase_price',
      'selling_price',
      'wholesale_price',
      'stock',
      'low_stock_threshold',
      'pos_category_id',
      'pos_brand_id',
    ]) {
      if (k in r && r[k] !== null && r[k] !== '') fields[k] = r[k];
    }
    const existing = intLoose(r.existing_product_id);
    try {
      // A row checked on the desktop names the category or brand to create.
      const newCategory = trimmed(r._create_category);
      if (newCategory && fields.pos_category_id === undefined) {
        const c = db
          .prepare('SELECT id FROM categories WHERE deleted_at IS NULL AND (lower(name) = lower(?) OR lower(name_bn) = lower(?))')
          .get(newCategory, newCategory) as { id: number } | undefined;
        fields.pos_category_id = c ? c.id : (saveCategory(db, { name: newCategory }, null) as { id: number }).id;
      }
      const newBrand = trimmed(r._create_brand);
      if (newBrand && fields.pos_brand_id === undefined) {
        const b = db.prepare('SELECT id FROM brands WHERE deleted_at IS NULL AND lower(name) = lower(?)').get(newBrand) as
          { id: number } | undefined;
        fields.pos_brand_id = b ? b.id : (createBrand(db, { name: newBrand }) as { id: number }).id;
      }
      const saved = db.transaction(() =>
        saveProduct(db, fields, status === 'duplicate' && existing !== null && existing > 0 ? existing : null),
      )();
      // A row that made a product on the desktop names its local id: answer the pair.
      const localId = intLoose(r.local_product_id);
      if (actor && localId !== null && localId < 0) {
        rememberLocalId(db, actor, 'product', localId, saved.id);
        productIds.push({ local_product_id: localId, product_id: saved.id });
      }
      imported++;
    } catch {
      failed++;
    }
  }
  return { imported, skipped, failed, done: true, ...(productIds.length ? { product_ids: productIds } : {}) };
}

export function registerSyncRoutes(r: Router, db: DB, faults: Faults): void {
  r.get('/api/v1/softwares/pos/sync/pull', (ctx) => streamPull(db, ctx.query.get('since')));

  r.post('/api/v1/softwares/pos/sync/push', (ctx) => {
    const actor: Actor = { userId: ctx.userId, source: 'desktop' };
    const { sales, mutations } = ctx.body;
    if (sales !== undefined && !Array.isArray(sales))
      throw new HttpError(422, 'The sales field must be an array.', { sales: ['The sales field must be an array.'] });
    if (mutations !== undefined && !Array.isArray(mutations))
      throw new HttpError(422, 'The mutations field must be an array.', { mutations: ['The mutations field must be an array.'] });
    if ((sales?.length ?? 0) > MAX_BATCH || (mutations?.length ?? 0) > MAX_BATCH) {
      throw new HttpError(422, `The sales field must not have more than ${MAX_BATCH} items.`, { sales: [`একবারে সর্বোচ্চ ${MAX_BATCH}টি।`] });
    }
    const s = eachRow(db, sales ?? [], 'sale', faults, (row, localId) => pushSale(db, actor, row, localId));
    const m = eachRow(db, mutations ?? [], 'mutation', faults, (row, localId) => applyMutation(db, actor, row, localId));
    return {
      message: 'সিঙ্ক সম্পন্ন।',
      data: { accepted: s.accepted, rejected: s.rejected, mutations: { accepted: m.accepted, rejected: m.rejected } },
    };
  });
}
