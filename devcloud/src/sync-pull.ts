// The desktop pull: everything changed since a stamp, the product list
// streamed a page at a time and the rest of the shop's data after it.
import type { DB } from './db.js';
import type { ServerResponse } from 'node:http';
import { StreamReply } from './http.js';
import { MOVEMENT_SELECT, PRODUCT_SELECT, movementRecord, productRecord, type MovementRow, type ProductRow } from './catalog.js';
import { INVOICE_SELECT, invoiceSummary, type InvoiceRow } from './sales.js';
import { customerRecord } from './customers.js';
import { EXPENSE_SELECT, PAID_BY, expenseCategories, expenseRecord, purchaseRecord, supplierRecord } from './books.js';
import { quotationRecord } from './quotes.js';
import { readSettings } from './settings.js';
import { normaliseSince, stamp } from './util.js';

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
export function streamPull(db: DB, sinceRaw: string | null): StreamReply {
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
