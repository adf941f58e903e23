// Desktop sync: the pull of everything changed since a stamp, and the push
// of queued sales and mutations. A push is idempotent per `local_id`.
import type { DB } from './db.js';
import { HttpError, type Body, type Router } from './http.js';
import { idFrom, reject, rememberLocalId, type Actor } from './actor.js';
import { movementFromBody, saveProduct } from './catalog.js';
import { createInvoice } from './sales.js';
import { createPurchase, getPurchase, paySupplierDue, returnPurchase, saveExpense, saveSupplier } from './books.js';
import { convertQuotation, createQuotation, deleteQuotation, duplicateQuotation, linkSaleToQuotation, updateQuotation } from './quotes.js';
import { importRows } from './import-rows.js';
import { streamPull } from './sync-pull.js';
import { stamp, text } from './util.js';
import type { Faults } from './faults.js';

export { importRows };

export const MAX_BATCH = 50;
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
  linkSaleToQuotation(db, actor, id, row.meta);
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
