// Reports computed from the local store while the program is offline: the
// sales still queued on this machine, the archive of synced invoices and the
// catalogue blobs of the last pull. Each answers the same shape as the
// server's report of that name, so the reports screen never asks where its
// figures came from.
import { getDesktopData, type DesktopDataService } from './desktop-data';
import { newestInvoicesFirst } from './invoice-archive';

type Rec = Record<string, unknown>;

export type OfflineReportName = 'overview' | 'sales-daily' | 'top-products' | 'customer-due' | 'expenses' | 'stock-value';

export interface ReportRange {
  from?: string;
  to?: string;
}

/** The reads the reports need from the desktop data service. */
export type LocalReportStore = Pick<
  DesktopDataService,
  'getLocalInvoicesPage' | 'getLocalSale' | 'getCatalogBlob' | 'getProducts' | 'getCustomers'
>;

/** The most local invoices one report reads (the queue page and the archive alike). */
export const MAX_LOCAL_INVOICES = 500;

// Only these count as sales; hold and suspended bills are parked carts that
// are either completed later (and then counted) or dropped.
const SALE_STATUSES = new Set(['completed', 'partial_return', 'returned']);

const isObj = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);
const list = (v: unknown): Rec[] => (Array.isArray(v) ? v.filter(isObj) : []);
const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const blank = (v: unknown) => typeof v !== 'string' || v.trim() === '';

/** Today's date in UTC as YYYY-MM-DD. */
export function utcDay(now: Date): string {
  return now.toISOString().slice(0, 10);
}

/** `to` defaults to today (UTC), `from` to `to`. */
export function resolveRange(range: ReportRange = {}, now: Date = new Date()): { from: string; to: string } {
  const to = blank(range.to) ? utcDay(now) : range.to!.trim();
  const from = blank(range.from) ? to : range.from!.trim();
  return { from, to };
}

/** A record is in range when the first ten characters of its date lie within it; no date, not in range. */
export function inRange(date: unknown, r: { from: string; to: string }): boolean {
  const day = text(date).slice(0, 10);
  return day.length === 10 && day >= r.from && day <= r.to;
}

/**
 * The invoices of this machine: the queued sales, each read whole (list rows
 * carry no items), then the synced archive. A sale met twice (it was synced
 * while being read) counts once, as first met.
 */
export async function localInvoices(store: LocalReportStore): Promise<Rec[]> {
  const page = await store.getLocalInvoicesPage({ page: 1, perPage: MAX_LOCAL_INVOICES });
  const out: Rec[] = [];
  const seenLocal = new Set<string>();
  const seenId = new Set<number>();
  const add = (inv: Rec) => {
    const lid = text(inv.local_id);
    const id = num(inv.id);
    if ((lid && seenLocal.has(lid)) || (id > 0 && seenId.has(id))) return;
    if (lid) seenLocal.add(lid);
    if (id > 0) seenId.add(id);
    out.push(inv);
  };
  for (const row of list(page?.data)) {
    // Archive rows share the list; they come whole from the blob below.
    if (blank(row.local_id) || row.sync_status === 'synced') continue;
    try {
      add((await store.getLocalSale({ localId: text(row.local_id) })) as Rec);
    } catch {
      // synced (or gone) since the page was read
    }
  }
  // Newest first, whatever order an older store kept them in.
  for (const inv of newestInvoicesFirst(list(await store.getCatalogBlob('synced_invoices')), MAX_LOCAL_INVOICES)) add(inv);
  return out;
}

const isSale = (inv: Rec) => SALE_STATUSES.has(blank(inv.status) ? 'completed' : text(inv.status));
// What a sale brought in, after anything returned.
const saleAmount = (inv: Rec) => num(inv.total) - num(inv.returned_amount);

interface Line {
  productId: number;
  name: string;
  quantity: number;
  revenue: number;
  cost: number;
}

// The lines of a sale net of returns: a line half returned counts half its
// quantity and half its total.
function linesOf(inv: Rec, purchasePrice: Map<number, number>): Line[] {
  return list(inv.items).map((it) => {
    const qty = num(it.quantity);
    const kept = Math.max(0, qty - Math.max(0, num(it.returned_quantity)));
    const total = num(it.line_total);
    const revenue = qty > 0 && kept !== qty ? (total * kept) / qty : total;
    const productId = num(it.pos_product_id);
    return { productId, name: text(it.product_name), quantity: kept, revenue, cost: (purchasePrice.get(productId) ?? 0) * kept };
  });
}

async function blob(store: LocalReportStore, key: string): Promise<Rec[]> {
  try {
    return list(await store.getCatalogBlob(key));
  } catch {
    return [];
  }
}

/** Sales of the range with their net lines, costed at the local products' purchase prices. */
async function salesInRange(store: LocalReportStore, r: { from: string; to: string }) {
  const [invoices, products] = await Promise.all([localInvoices(store), store.getProducts()]);
  const purchasePrice = new Map<number, number>();
  for (const p of list(products)) purchasePrice.set(num(p.id), num(p.purchase_price));
  const sales = invoices.filter((inv) => isSale(inv) && inRange(inv.created_at, r));
  return { sales, lines: sales.flatMap((inv) => linesOf(inv, purchasePrice)), products: list(products) };
}

export async function overviewReport(store: LocalReportStore, range: ReportRange, now: Date) {
  const r = resolveRange(range, now);
  const [{ sales, lines, products }, purchases, expenses, suppliers, customers] = await Promise.all([
    salesInRange(store, r),
    blob(store, 'purchases'),
    blob(store, 'expenses'),
    blob(store, 'suppliers'),
    store.getCustomers(),
  ]);
  const gross = lines.reduce((s, l) => s + l.revenue - l.cost, 0);
  const spent = expenses.filter((e) => inRange(e.expense_date, r)).reduce((s, e) => s + num(e.amount), 0);
  return {
    sales: sales.reduce((s, inv) => s + saleAmount(inv), 0),
    invoice_count: sales.length,
    gross_profit: gross,
    purchases: purchases.filter((p) => inRange(p.created_at, r)).reduce((s, p) => s + num(p.total), 0),
    expenses: spent,
    net_profit: gross - spent,
    customer_due: list(customers).reduce((s, c) => s + num(c.due_balance), 0),
    supplier_due: suppliers.reduce((s, x) => s + num(x.due_balance), 0),
    stock_value: products.reduce((s, p) => s + num(p.purchase_price) * num(p.stock), 0),
    range: r,
  };
}

export async function salesDailyReport(store: LocalReportStore, range: ReportRange, now: Date) {
  const { sales } = await salesInRange(store, resolveRange(range, now));
  const days = new Map<string, { day: string; sales: number; invoices: number }>();
  for (const inv of sales) {
    const day = text(inv.created_at).slice(0, 10);
    const d = days.get(day) ?? { day, sales: 0, invoices: 0 };
    d.sales += saleAmount(inv);
    d.invoices += 1;
    days.set(day, d);
  }
  return [...days.values()].sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0));
}

export async function topProductsReport(store: LocalReportStore, range: ReportRange, now: Date) {
  const { lines } = await salesInRange(store, resolveRange(range, now));
  const by = new Map<number, { product_id: number; name: string; qty_sold: number; revenue: number; profit: number }>();
  for (const l of lines) {
    const e = by.get(l.productId) ?? { product_id: l.productId, name: l.name, qty_sold: 0, revenue: 0, profit: 0 };
    e.qty_sold += l.quantity;
    e.revenue += l.revenue;
    e.profit += l.revenue - l.cost;
    by.set(l.productId, e);
  }
  return [...by.values()].sort((a, b) => b.revenue - a.revenue).slice(0, 10);
}

export async function customerDueReport(store: LocalReportStore) {
  return list(await store.getCustomers())
    .filter((c) => num(c.due_balance) > 0)
    .map((c) => ({
      id: num(c.id),
      name: text(c.name),
      phone: typeof c.phone === 'string' ? c.phone : null,
      due_balance: num(c.due_balance),
    }))
    .sort((a, b) => b.due_balance - a.due_balance);
}

export async function expensesReport(store: LocalReportStore, range: ReportRange, now: Date) {
  const r = resolveRange(range, now);
  const by = new Map<string, { category: string; label_bn: string; total: number; count: number }>();
  for (const e of await blob(store, 'expenses')) {
    if (!inRange(e.expense_date, r)) continue;
    const category = text(e.category);
    const c = by.get(category) ?? { category, label_bn: text(e.category_label_bn) || category, total: 0, count: 0 };
    c.total += num(e.amount);
    c.count += 1;
    by.set(category, c);
  }
  return [...by.values()].sort((a, b) => b.total - a.total);
}

export async function stockValueReport(store: LocalReportStore) {
  const products = list(await store.getProducts());
  return {
    product_count: products.length,
    purchase_value: products.reduce((s, p) => s + num(p.purchase_price) * num(p.stock), 0),
    selling_value: products.reduce((s, p) => s + num(p.price) * num(p.stock), 0),
  };
}

/** One report from local data; `store` defaults to the program's desktop data service. */
export async function computeOfflineReport(
  name: OfflineReportName,
  range: ReportRange = {},
  store: LocalReportStore | null = getDesktopData(),
  now: Date = new Date(),
): Promise<unknown> {
  if (!store) throw new Error('ডেস্কটপ ব্রিজ পাওয়া যায়নি।');
  switch (name) {
    case 'overview':
      return overviewReport(store, range, now);
    case 'sales-daily':
      return salesDailyReport(store, range, now);
    case 'top-products':
      return topProductsReport(store, range, now);
    case 'customer-due':
      return customerDueReport(store);
    case 'expenses':
      return expensesReport(store, range, now);
    case 'stock-value':
      return stockValueReport(store);
    default:
      throw new Error(`unknown report: ${String(name)}`);
  }
}

// ---------------------------------------------------------------- blob views

/** Expenses of today (UTC), of this month and in all. */
export function expenseSummaryOf(expenses: unknown, now: Date = new Date()): { today: number; month: number; count: number } {
  const rows = list(expenses);
  const today = utcDay(now);
  const sum = (keep: (d: string) => boolean) => rows.filter((e) => keep(text(e.expense_date))).reduce((s, e) => s + num(e.amount), 0);
  return { today: sum((d) => d.slice(0, 10) === today), month: sum((d) => d.startsWith(today.slice(0, 7))), count: rows.length };
}

/** Stock movements of the blob, by type when given; pending-only keeps those not yet disposed of; newest id first. */
export function movementsOf(movements: unknown, o: { type?: string | null; pendingOnly?: boolean } = {}): Rec[] {
  return list(movements)
    .filter(
      (m) =>
        (blank(o.type) || m.type === o.type) &&
        (!o.pendingOnly || m.disposition === undefined || m.disposition === null || m.disposition === 'pending'),
    )
    .sort((a, b) => num(b.id) - num(a.id));
}

/** One customer's ledger entries, newest id first, without the customer key. */
export function ledgerOf(entries: unknown, customerId: number): Rec[] {
  return list(entries)
    .filter((e) => num(e.pos_customer_id) === Number(customerId))
    .map(({ pos_customer_id: _drop, ...rest }) => rest)
    .sort((a, b) => num(b.id) - num(a.id));
}
