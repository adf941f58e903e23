// Suppliers, purchases and expenses.
import type { DB } from '../db.js';
import type { Router } from '../http.js';
import { requirePermission } from '../auth.js';
import * as books from '../books.js';
import { likeAny, meta, pageArgs, todayDhaka, trimmed } from '../util.js';
import { P, idParam, web, tx } from './common.js';

export function registerBooks(r: Router, db: DB): void {
  r.get(`${P}/suppliers`, () => ({
    data: (
      db.prepare('SELECT * FROM suppliers WHERE deleted_at IS NULL ORDER BY name').all() as Parameters<typeof books.supplierRecord>[0][]
    ).map(books.supplierRecord),
  }));
  r.get(`${P}/suppliers/:id`, (ctx) => {
    const id = idParam(ctx);
    const recent = (
      db.prepare('SELECT * FROM purchases WHERE pos_supplier_id = ? ORDER BY id DESC LIMIT 10').all(id) as Parameters<
        typeof books.purchaseRecord
      >[1][]
    ).map((p) => books.purchaseRecord(db, p));
    return { data: { ...books.getSupplier(db, id), recent_purchases: recent } };
  });
  r.post(`${P}/suppliers`, (ctx) => ({ message: 'সাপ্লায়ার যোগ হয়েছে।', data: tx(db, () => books.saveSupplier(db, ctx.body, null)) }));
  r.put(`${P}/suppliers/:id`, (ctx) => ({
    message: 'সাপ্লায়ার হালনাগাদ হয়েছে।',
    data: tx(db, () => books.saveSupplier(db, ctx.body, idParam(ctx))),
  }));
  r.del(`${P}/suppliers/:id`, (ctx) => {
    tx(db, () => books.deleteSupplier(db, idParam(ctx)));
    return { message: 'সাপ্লায়ার মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/suppliers/:id/pay-due`, (ctx) => ({
    message: 'সাপ্লায়ারের বাকি পরিশোধ হয়েছে।',
    data: tx(db, () => books.paySupplierDue(db, idParam(ctx), ctx.body)),
  }));
  r.get(`${P}/suppliers/:id/ledger`, (ctx) => ({ data: books.supplierLedger(db, idParam(ctx)) }));

  r.get(`${P}/purchases`, (ctx) => {
    const pa = pageArgs(ctx.query, 15, 50);
    const search = trimmed(ctx.query.get('search'));
    const where = search ? "WHERE (p.invoice_number LIKE ? ESCAPE '\\' OR s.name LIKE ? ESCAPE '\\' OR p.note LIKE ? ESCAPE '\\')" : '';
    const args = search ? [likeAny(search), likeAny(search), likeAny(search)] : [];
    const sql = `SELECT p.* FROM purchases p LEFT JOIN suppliers s ON s.id = p.pos_supplier_id ${where} ORDER BY p.id DESC`;
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ${pa.perPage} OFFSET ${pa.offset}`).all(...args) as Parameters<typeof books.purchaseRecord>[1][];
    return { data: rows.map((p) => books.purchaseRecord(db, p)), meta: meta(pa, total) };
  });
  r.get(`${P}/purchases/:id`, (ctx) => ({ data: books.getPurchase(db, idParam(ctx)) }));
  r.post(`${P}/purchases`, (ctx) => {
    requirePermission(db, ctx, 'pos.inventory.manage');
    return { message: 'ক্রয় সংরক্ষিত হয়েছে।', data: tx(db, () => books.createPurchase(db, web(ctx), ctx.body)) };
  });
  r.post(`${P}/purchases/:id/return`, (ctx) => {
    const id = idParam(ctx);
    books.getPurchase(db, id);
    return { message: 'ক্রয় ফেরত সম্পন্ন।', data: tx(db, () => books.returnPurchase(db, web(ctx), id, ctx.body)) };
  });

  r.get(`${P}/expenses`, () => ({
    data: (
      db.prepare(`${books.EXPENSE_SELECT} WHERE e.deleted_at IS NULL ORDER BY e.expense_date DESC, e.id DESC`).all() as Parameters<
        typeof books.expenseRecord
      >[0][]
    ).map(books.expenseRecord),
  }));
  r.get(`${P}/expenses/summary`, () => {
    const today = todayDhaka();
    const row = db
      .prepare(
        `SELECT COALESCE(SUM(CASE WHEN expense_date = @v THEN amount END), 0) AS today,
              COALESCE(SUM(CASE WHEN substr(expense_date, 1, 7) = substr(@v, 1, 7) THEN amount END), 0) AS month,
              COUNT(*) AS count FROM expenses WHERE deleted_at IS NULL`,
      )
      .get({ v: today }) as { today: number; month: number; count: number };
    return { ...row, data: row };
  });
  r.get(`${P}/expenses/meta`, () => ({
    paid_by: books.PAID_BY,
    categories: books.expenseCategories(db),
    data: { paid_by: books.PAID_BY },
  }));
  r.get(`${P}/expenses/categories`, () => ({ data: books.expenseCategories(db) }));
  r.post(`${P}/expenses/categories`, (ctx) => ({
    message: 'ক্যাটাগরি যোগ হয়েছে।',
    data: tx(db, () => books.saveExpenseCategory(db, ctx.body, null)),
  }));
  r.put(`${P}/expenses/categories/:id`, (ctx) => ({
    message: 'ক্যাটাগরি হালনাগাদ হয়েছে।',
    data: tx(db, () => books.saveExpenseCategory(db, ctx.body, idParam(ctx))),
  }));
  r.del(`${P}/expenses/categories/:id`, (ctx) => {
    tx(db, () => books.deleteExpenseCategory(db, idParam(ctx)));
    return { message: 'ক্যাটাগরি মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/expenses`, (ctx) => ({ message: 'খরচ যোগ হয়েছে।', data: tx(db, () => books.saveExpense(db, ctx.body, null)) }));
  r.put(`${P}/expenses/:id`, (ctx) => ({
    message: 'খরচ হালনাগাদ হয়েছে।',
    data: tx(db, () => books.saveExpense(db, ctx.body, idParam(ctx))),
  }));
  r.del(`${P}/expenses/:id`, (ctx) => {
    tx(db, () => books.deleteExpense(db, idParam(ctx)));
    return { message: 'খরচ মুছে ফেলা হয়েছে।' };
  });
}
