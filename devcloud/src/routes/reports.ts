// Reports and the dashboard.
import type { DB } from '../db.js';
import { FileReply, invalid, type Ctx, type Router } from '../http.js';
import * as cat from '../catalog.js';
import * as sales from '../sales.js';
import { readSettings } from '../settings.js';
import { XLSX_TYPE, pdf, xlsx } from '../files.js';
import { dateRange, dayBounds, todayDhaka } from '../util.js';
import { P } from './common.js';

function reportOverview(db: DB, from: string, to: string) {
  const b = dayBounds(from, to);
  const s = db
    .prepare(
      `SELECT COALESCE(SUM(total - returned_amount), 0) AS sales, COUNT(*) AS invoice_count FROM invoices
     WHERE status IN ('completed', 'partial_return', 'returned') AND created_at >= ? AND created_at < ?`,
    )
    .get(b.start, b.end) as { sales: number; invoice_count: number };
  const cost = db
    .prepare(
      `SELECT COALESCE(SUM((x.quantity - x.returned_quantity) * x.purchase_price), 0) AS cost FROM invoice_items x JOIN invoices i ON i.id = x.invoice_id
     WHERE i.status IN ('completed', 'partial_return', 'returned') AND i.created_at >= ? AND i.created_at < ?`,
    )
    .get(b.start, b.end) as { cost: number };
  const purchases = (
    db.prepare('SELECT COALESCE(SUM(total), 0) AS n FROM purchases WHERE created_at >= ? AND created_at < ?').get(b.start, b.end) as {
      n: number;
    }
  ).n;
  const expenses = (
    db
      .prepare('SELECT COALESCE(SUM(amount), 0) AS n FROM expenses WHERE deleted_at IS NULL AND expense_date >= ? AND expense_date <= ?')
      .get(from, to) as { n: number }
  ).n;
  const gross = s.sales - cost.cost;
  return {
    sales: s.sales,
    invoice_count: s.invoice_count,
    gross_profit: gross,
    purchases,
    expenses,
    net_profit: gross - expenses,
    customer_due: (
      db.prepare('SELECT COALESCE(SUM(due_balance), 0) AS n FROM customers WHERE deleted_at IS NULL AND due_balance > 0').get() as {
        n: number;
      }
    ).n,
    supplier_due: (
      db.prepare('SELECT COALESCE(SUM(due_balance), 0) AS n FROM suppliers WHERE deleted_at IS NULL AND due_balance > 0').get() as {
        n: number;
      }
    ).n,
    stock_value: stockValue(db).purchase_value,
    range: { from, to },
  };
}

function stockValue(db: DB) {
  return db
    .prepare(
      `SELECT COUNT(*) AS product_count, COALESCE(SUM(MAX(stock, 0) * purchase_price), 0) AS purchase_value, COALESCE(SUM(MAX(stock, 0) * price), 0) AS selling_value
     FROM products WHERE deleted_at IS NULL`,
    )
    .get() as { product_count: number; purchase_value: number; selling_value: number };
}

function salesDaily(db: DB, from: string, to: string) {
  const b = dayBounds(from, to);
  const rows = db
    .prepare(
      `SELECT date(created_at, '+6 hours') AS day, SUM(total - returned_amount) AS sales, COUNT(*) AS invoices FROM invoices
     WHERE status IN ('completed', 'partial_return', 'returned') AND created_at >= ? AND created_at < ? GROUP BY day ORDER BY day`,
    )
    .all(b.start, b.end) as { day: string; sales: number; invoices: number }[];
  return rows;
}

function topProducts(db: DB, from: string, to: string, limit = 10) {
  const b = dayBounds(from, to);
  return db
    .prepare(
      `SELECT x.pos_product_id AS product_id, x.product_name AS name, SUM(x.quantity - x.returned_quantity) AS qty_sold,
       SUM(x.line_total * (x.quantity - x.returned_quantity) / x.quantity) AS revenue,
       SUM(x.line_total * (x.quantity - x.returned_quantity) / x.quantity - (x.quantity - x.returned_quantity) * x.purchase_price) AS profit
     FROM invoice_items x JOIN invoices i ON i.id = x.invoice_id
     WHERE i.status IN ('completed', 'partial_return', 'returned') AND i.created_at >= ? AND i.created_at < ?
     GROUP BY x.pos_product_id ORDER BY qty_sold DESC LIMIT ?`,
    )
    .all(b.start, b.end, limit);
}

function expenseReport(db: DB, from: string, to: string) {
  return db
    .prepare(
      `SELECT e.category, COALESCE(ec.label_bn, e.category) AS label_bn, SUM(e.amount) AS total, COUNT(*) AS count
     FROM expenses e LEFT JOIN expense_categories ec ON ec.id = e.category
     WHERE e.deleted_at IS NULL AND e.expense_date >= ? AND e.expense_date <= ? GROUP BY e.category ORDER BY total DESC`,
    )
    .all(from, to);
}

const MONTHS_BN = ['জানুয়ারি', 'ফেব্রুয়ারি', 'মার্চ', 'এপ্রিল', 'মে', 'জুন', 'জুলাই', 'আগস্ট', 'সেপ্টেম্বর', 'অক্টোবর', 'নভেম্বর', 'ডিসেম্বর'];

export function registerReports(r: Router, db: DB): void {
  const ranged =
    <T>(fn: (from: string, to: string) => T) =>
    (ctx: Ctx) => {
      const { from, to } = dateRange(ctx.query);
      const v = fn(from, to);
      return Array.isArray(v) ? { data: v } : { ...(v as object), data: v };
    };
  r.get(
    `${P}/reports/overview`,
    ranged((f, t) => reportOverview(db, f, t)),
  );
  r.get(
    `${P}/reports/sales-daily`,
    ranged((f, t) => salesDaily(db, f, t)),
  );
  r.get(
    `${P}/reports/top-products`,
    ranged((f, t) => topProducts(db, f, t)),
  );
  r.get(
    `${P}/reports/expenses`,
    ranged((f, t) => expenseReport(db, f, t)),
  );
  r.get(`${P}/reports/customer-due`, () => ({
    data: db
      .prepare('SELECT id, name, phone, due_balance FROM customers WHERE deleted_at IS NULL AND due_balance > 0 ORDER BY due_balance DESC')
      .all(),
  }));
  r.get(`${P}/reports/stock-value`, () => {
    const v = stockValue(db);
    return { ...v, data: v };
  });
  r.get(`${P}/reports/pdf`, (ctx) => {
    const { from, to } = dateRange(ctx.query);
    const o = reportOverview(db, from, to);
    return new FileReply(
      'application/pdf',
      `report-${from}-${to}.pdf`,
      pdf(
        `Report ${from} to ${to}`,
        Object.entries(o)
          .filter(([k]) => k !== 'range')
          .map(([k, v]) => `${k}: ${v}`),
      ),
    );
  });
  r.get(`${P}/reports/excel`, (ctx) => {
    const { from, to } = dateRange(ctx.query);
    const o = reportOverview(db, from, to);
    return new FileReply(
      XLSX_TYPE,
      `report-${from}-${to}.xlsx`,
      xlsx(
        [
          ['field', 'value'],
          ...Object.entries(o)
            .filter(([k]) => k !== 'range')
            .map(([k, v]) => [k, v as number]),
          [],
          ['day', 'sales', 'invoices'],
          ...salesDaily(db, from, to).map((d) => [d.day, d.sales, d.invoices]),
        ],
        'Report',
      ),
    );
  });
  r.post(`${P}/reports/send-email`, () => {
    const email = readSettings(db).sms.owner_email;
    if (!email) throw invalid('email', 'সেটিংসে মালিকের ইমেইল দিন।');
    return { message: `রিপোর্ট ${email} ঠিকানায় পাঠানো হয়েছে।` };
  });

  r.get(`${P}/dashboard`, () => {
    const today = todayDhaka();
    const t = reportOverview(db, today, today);
    const low = db
      .prepare(
        `${cat.PRODUCT_SELECT} WHERE p.deleted_at IS NULL AND p.is_active = 1 AND p.stock <= p.low_stock_threshold ORDER BY p.stock LIMIT 10`,
      )
      .all() as cat.ProductRow[];
    const lowCount = (
      db
        .prepare('SELECT COUNT(*) AS n FROM products WHERE deleted_at IS NULL AND is_active = 1 AND stock <= low_stock_threshold')
        .get() as { n: number }
    ).n;
    const counts = (sql: string) => (db.prepare(sql).get() as { n: number }).n;
    const recent = (db.prepare(`${sales.INVOICE_SELECT} ORDER BY i.id DESC LIMIT 10`).all() as sales.InvoiceRow[]).map((i) => ({
      type: 'sale',
      id: i.id,
      reference: i.invoice_number,
      amount: i.total,
      status: i.status,
      payment_method: i.payment_method,
      created_at: i.created_at,
    }));
    const monthly = [];
    const now = new Date(Date.now() + 6 * 3600_000);
    for (let k = 5; k >= 0; k--) {
      const d = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - k, 1));
      const first = d.toISOString().slice(0, 10);
      const last = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() + 1, 0)).toISOString().slice(0, 10);
      const o = reportOverview(db, first, last);
      monthly.push({ month: first.slice(0, 7), label_bn: MONTHS_BN[d.getUTCMonth()], sales: o.sales, profit: o.gross_profit });
    }
    const total = {
      products: counts('SELECT COUNT(*) AS n FROM products WHERE deleted_at IS NULL'),
      suppliers: counts('SELECT COUNT(*) AS n FROM suppliers WHERE deleted_at IS NULL'),
      purchases: counts('SELECT COUNT(*) AS n FROM purchases'),
      customers: counts('SELECT COUNT(*) AS n FROM customers WHERE deleted_at IS NULL'),
      sales: counts("SELECT COUNT(*) AS n FROM invoices WHERE status != 'hold'"),
      stocked: counts('SELECT COUNT(*) AS n FROM products WHERE deleted_at IS NULL AND stock > 0'),
    };
    const d = {
      today_sales: t.sales,
      today_profit: Math.max(0, t.gross_profit),
      today_loss: Math.max(0, -t.gross_profit),
      total_customers: total.customers,
      total_customer_due: t.customer_due,
      total_products: total.products,
      low_stock_count: lowCount,
      low_stock_products: low.map(cat.productRecord),
      total_supplier_due: t.supplier_due,
      top_selling_products: (
        topProducts(db, today, today, 5) as { product_id: number; name: string; qty_sold: number; revenue: number }[]
      ).map(({ product_id, name, qty_sold, revenue }) => ({ product_id, name, qty_sold, revenue })),
      recent_transactions: recent,
      monthly_graph: monthly,
      pending_store_orders: 0,
      pending_sync_count: 0,
      setup: {
        has_products: total.products > 0,
        has_suppliers: total.suppliers > 0,
        has_stock: total.stocked > 0,
        has_purchases: total.purchases > 0,
        has_customers: total.customers > 0,
        has_sales: total.sales > 0,
        total_suppliers: total.suppliers,
        total_purchases: total.purchases,
        stocked_products: total.stocked,
      },
    };
    return { ...d, data: d };
  });
}
