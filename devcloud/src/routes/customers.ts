// Customers, their dues and ledgers.
import type { DB } from '../db.js';
import { invalid, type Router } from '../http.js';
import { requirePermission } from '../auth.js';
import * as customers from '../customers.js';
import { readSettings } from '../settings.js';
import { intLoose, likeAny, meta, pageArgs, trimmed } from '../util.js';
import { P, idParam, tx } from './common.js';

export function registerCustomers(r: Router, db: DB): void {
  r.get(`${P}/customers`, (ctx) => {
    const q = ctx.query;
    const where = ['deleted_at IS NULL'];
    const args: unknown[] = [];
    const search = trimmed(q.get('search'));
    if (search) {
      where.push("(name LIKE ? ESCAPE '\\' OR phone LIKE ? ESCAPE '\\' OR email LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search.replace(/\s+/g, '')), likeAny(search));
    }
    const settings = readSettings(db);
    const defLimit = Number(settings.credit_policy.default_limit) || 5000;
    const riskBefore = new Date(Date.now() - 30 * 86400_000).toISOString();
    const filter = q.get('due_filter') ?? 'all';
    const filters: Record<string, string> = {
      all: '1',
      has_due: 'due_balance > 0',
      no_due: 'due_balance <= 0',
      over_limit: `due_balance > COALESCE(credit_limit, ${defLimit})`,
      risk: `due_balance > 0 AND updated_at <= '${riskBefore}'`,
    };
    if (!(filter in filters)) throw invalid('due_filter', 'The selected due filter is invalid.');
    where.push(filters[filter]);
    const minDue = intLoose(q.get('min_due'));
    if (minDue !== null) {
      where.push('due_balance >= ?');
      args.push(minDue);
    }
    const order = q.get('sort') === 'due_desc' ? 'due_balance DESC, id' : 'name, id';
    const sql = `SELECT * FROM customers WHERE ${where.join(' AND ')} ORDER BY ${order}`;
    if (!q.has('page') && !q.has('per_page'))
      return { data: (db.prepare(sql).all(...args) as Parameters<typeof customers.customerRecord>[0][]).map(customers.customerRecord) };
    const pa = pageArgs(q, 15, 50);
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${sql})`).get(...args) as { n: number }).n;
    const rows = db.prepare(`${sql} LIMIT ? OFFSET ?`).all(...args, pa.perPage, pa.offset) as Parameters<
      typeof customers.customerRecord
    >[0][];
    const c = db
      .prepare(
        `SELECT COUNT(*) AS "all", COALESCE(SUM(due_balance > 0), 0) AS has_due, COALESCE(SUM(due_balance <= 0), 0) AS no_due,
           COALESCE(SUM(CASE WHEN due_balance > 0 THEN due_balance ELSE 0 END), 0) AS total_due_amount,
           COALESCE(SUM(${filters.over_limit}), 0) AS over_limit, COALESCE(SUM(${filters.risk}), 0) AS risk
         FROM customers WHERE deleted_at IS NULL`,
      )
      .get();
    return { data: rows.map(customers.customerRecord), meta: meta(pa, total), counts: c };
  });
  r.get(`${P}/customers/:id`, (ctx) => ({ data: customers.getCustomer(db, idParam(ctx)) }));
  r.post(`${P}/customers`, (ctx) => ({ message: 'গ্রাহক যোগ হয়েছে।', data: tx(db, () => customers.saveCustomer(db, ctx.body, null)) }));
  r.put(`${P}/customers/:id`, (ctx) => ({
    message: 'গ্রাহকের তথ্য হালনাগাদ হয়েছে।',
    data: tx(db, () => customers.saveCustomer(db, ctx.body, idParam(ctx))),
  }));
  r.del(`${P}/customers/:id`, (ctx) => {
    tx(db, () => customers.deleteCustomer(db, idParam(ctx)));
    return { message: 'গ্রাহক মুছে ফেলা হয়েছে।' };
  });
  r.post(`${P}/customers/:id/pay-due`, (ctx) => {
    requirePermission(db, ctx, 'pos.halkhata.collect');
    return { message: 'বাকি জমা হয়েছে।', data: tx(db, () => customers.payCustomerDue(db, idParam(ctx), ctx.body)) };
  });
  r.get(`${P}/customers/:id/ledger`, (ctx) => ({ data: customers.customerLedger(db, idParam(ctx)) }));
}
