// Stock, stock movements and adjustments.
import type { DB } from '../db.js';
import { FileReply, invalid, type Ctx, type Router } from '../http.js';
import { requirePermission } from '../auth.js';
import * as cat from '../catalog.js';
import { XLSX_TYPE, pdf, xlsx } from '../files.js';
import { dayBounds, intLoose, likeAny, meta, pageArgs, todayDhaka, trimmed } from '../util.js';
import { P, idParam, web, tx } from './common.js';

export function registerInventory(r: Router, db: DB): void {
  r.get(`${P}/inventory/stock`, () => ({
    data: (db.prepare(`${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL ORDER BY p.name`).all() as cat.ProductRow[]).map(cat.productRecord),
  }));
  r.get(`${P}/inventory/movements`, (ctx) => {
    const where = ['1'];
    const args: unknown[] = [];
    const type = trimmed(ctx.query.get('type'));
    if (type) {
      where.push('m.type = ?');
      args.push(type);
    }
    const disp = trimmed(ctx.query.get('disposition'));
    if (disp) {
      where.push('m.disposition = ?');
      args.push(disp);
    }
    const rows = db
      .prepare(`${cat.MOVEMENT_SELECT} WHERE ${where.join(' AND ')} ORDER BY m.id DESC LIMIT 500`)
      .all(...args) as cat.MovementRow[];
    return { data: rows.map(cat.movementRecord) };
  });
  r.post(`${P}/inventory/movements`, (ctx) => {
    requirePermission(db, ctx, 'pos.inventory.manage');
    const pid = intLoose(ctx.body.pos_product_id);
    if (pid === null || pid < 1) throw invalid('pos_product_id', 'পণ্য নির্বাচন করুন।');
    const res = tx(db, () => cat.movementFromBody(db, web(ctx), ctx.body, pid));
    return {
      message: 'স্টক হালনাগাদ হয়েছে।',
      data: { ...cat.getMovement(db, res.movementId), stock_after: res.stockAfter, product: cat.getProduct(db, pid) },
    };
  });
  const disposition = (ctx: Ctx) => ({
    message: 'নিষ্পত্তি হালনাগাদ হয়েছে।',
    data: tx(db, () => cat.setDisposition(db, idParam(ctx), ctx.body.disposition)),
  });
  r.post(`${P}/inventory/movements/:id/disposition`, disposition);
  r.put(`${P}/inventory/movements/:id/disposition`, disposition);

  const adjustmentFilter = (q: URLSearchParams) => {
    const where = ["m.type = 'adjustment'"];
    const args: unknown[] = [];
    const search = trimmed(q.get('search'));
    if (search) {
      where.push("(p.name LIKE ? ESCAPE '\\' OR m.reference LIKE ? ESCAPE '\\' OR m.note LIKE ? ESCAPE '\\')");
      args.push(likeAny(search), likeAny(search), likeAny(search));
    }
    const from = trimmed(q.get('date_from'));
    const to = trimmed(q.get('date_to'));
    if (from || to) {
      const b = dayBounds(from ?? '1970-01-01', to ?? '2999-12-31');
      where.push('m.created_at >= ? AND m.created_at < ?');
      args.push(b.start, b.end);
    }
    for (const [key, col] of [
      ['product_id', 'm.pos_product_id'],
      ['category_id', 'p.pos_category_id'],
      ['branch_id', 'm.pos_branch_id'],
      ['adjusted_by', 'm.user_id'],
    ] as const) {
      const v = intLoose(q.get(key));
      if (v !== null) {
        where.push(`${col} = ?`);
        args.push(v);
      }
    }
    const reason = trimmed(q.get('reason'));
    if (reason) {
      where.push('m.reason = ?');
      args.push(reason);
    }
    const diff = q.get('difference_type');
    if (diff === 'increase') where.push('m.stock_after > m.stock_before');
    if (diff === 'decrease') where.push('m.stock_after < m.stock_before');
    return { sql: `${cat.MOVEMENT_SELECT} WHERE ${where.join(' AND ')} ORDER BY m.id DESC`, args };
  };
  r.get(`${P}/inventory/adjustments`, (ctx) => {
    const pa = pageArgs(ctx.query, 15, 50);
    const f = adjustmentFilter(ctx.query);
    const total = (db.prepare(`SELECT COUNT(*) AS n FROM (${f.sql})`).get(...f.args) as { n: number }).n;
    const rows = db.prepare(`${f.sql} LIMIT ? OFFSET ?`).all(...f.args, pa.perPage, pa.offset) as cat.MovementRow[];
    return { data: rows.map(cat.movementRecord), meta: meta(pa, total) };
  });
  r.get(`${P}/inventory/adjustments/summary`, (ctx) => {
    const f = adjustmentFilter(ctx.query);
    const rows = (db.prepare(f.sql).all(...f.args) as cat.MovementRow[]).map(cat.movementRecord);
    const today = dayBounds(todayDhaka(), todayDhaka());
    const s = {
      today_count: rows.filter((m) => m.created_at >= today.start && m.created_at < today.end).length,
      total_increase: rows.reduce((n, m) => n + Math.max(0, m.difference), 0),
      total_decrease: rows.reduce((n, m) => n + Math.max(0, -m.difference), 0),
    };
    return { ...s, data: s };
  });
  r.get(`${P}/inventory/adjustments/export`, (ctx) => {
    const f = adjustmentFilter(ctx.query);
    const rows = (db.prepare(f.sql).all(...f.args) as cat.MovementRow[]).map(cat.movementRecord);
    return new FileReply(
      XLSX_TYPE,
      `nuvark-adjustments-${todayDhaka()}.xlsx`,
      xlsx(
        [
          ['number', 'date', 'product', 'branch', 'before', 'after', 'difference', 'reason', 'adjusted_by'],
          ...rows.map((m) => [
            m.number,
            m.created_at,
            m.product_name,
            m.branch_name,
            m.stock_before,
            m.stock_after,
            m.difference,
            m.reason,
            m.adjusted_by,
          ]),
        ],
        'Adjustments',
      ),
    );
  });
  r.get(`${P}/inventory/adjustments/:id`, (ctx) => ({ data: cat.getMovement(db, idParam(ctx)) }));
  r.get(`${P}/inventory/adjustments/:id/pdf`, (ctx) => {
    const m = cat.getMovement(db, idParam(ctx));
    return new FileReply(
      'application/pdf',
      `${m.number}.pdf`,
      pdf(`Stock adjustment ${m.number}`, [
        `Date: ${m.created_at}`,
        `Product: #${m.pos_product_id}`,
        `Before: ${m.stock_before}`,
        `After: ${m.stock_after}`,
        `Difference: ${m.difference}`,
        `Reason: ${m.reason ?? ''}`,
      ]),
    );
  });
}
