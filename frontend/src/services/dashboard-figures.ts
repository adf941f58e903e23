// The dashboard's figures: from the server while online, from the local
// store's snapshot inside the desktop program, both answered in the server's
// shape so the screen never asks where they came from.
import { formatMonthShort } from '../lib/format';
import { apiRequest } from './api-client';
import { onPosDashboardStale } from './pos-data';
import { setCache } from './screen-cache';

export interface LowStockEntry {
  id: number;
  name: string;
  stock: number;
  threshold: number;
  unit: string;
}

export interface TopProduct {
  product_id: number;
  name: string;
  qty_sold: number;
  revenue: number;
}

export interface RecentTransaction {
  type: string;
  id: number;
  reference: string;
  amount: number;
  status: string;
  payment_method: string | null;
  created_at: string;
}

export interface MonthFigure {
  month: string;
  label_bn: string;
  sales: number;
  profit: number;
}

export interface SetupState {
  has_products: boolean;
  has_suppliers: boolean;
  has_stock: boolean;
  has_purchases: boolean;
  has_customers: boolean;
  has_sales: boolean;
  total_suppliers: number;
  total_purchases: number;
  stocked_products: number;
}

export interface DashboardFigures {
  today_sales: number;
  today_profit: number;
  today_loss: number;
  total_customers: number;
  total_customer_due: number;
  total_products: number;
  low_stock_count: number;
  low_stock_products: LowStockEntry[];
  total_supplier_due: number;
  top_selling_products: TopProduct[];
  recent_transactions: RecentTransaction[];
  monthly_graph: MonthFigure[];
  pending_store_orders: number;
  pending_sync_count: number;
  setup: SetupState;
  /** True when these figures were computed from the local store. */
  is_local: boolean;
}

type Obj = Record<string, unknown>;

const obj = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {});
const arr = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
const str = (v: unknown, dflt = ''): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : dflt);
const bool = (v: unknown, dflt: boolean): boolean => (typeof v === 'boolean' ? v : v === 1 ? true : v === 0 ? false : dflt);
const has = (o: Obj, k: string) => o[k] !== undefined && o[k] !== null;

/** The six months ending with the month of `now` (UTC, as the local store counts), oldest first. */
export function lastSixMonths(now: Date): string[] {
  const out: string[] = [];
  for (let k = 5; k >= 0; k--) {
    const d = new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - k, 1));
    out.push(`${d.getUTCFullYear()}-${String(d.getUTCMonth() + 1).padStart(2, '0')}`);
  }
  return out;
}

function lowStockEntry(v: unknown): LowStockEntry {
  const o = obj(v);
  return {
    id: num(o.id),
    name: str(o.name),
    stock: num(o.stock),
    threshold: num(has(o, 'threshold') ? o.threshold : o.low_stock_threshold),
    unit: str(o.unit) || 'pcs',
  };
}

/** Maps the local store's snapshot onto the server's dashboard shape. */
export function adaptSnapshot(snapshot: unknown, now: Date = new Date()): DashboardFigures {
  const s = obj(snapshot);
  const setup = obj(s.setup);
  const graph = new Map<string, Obj>();
  for (const e of arr(s.monthlyGraph)) {
    const o = obj(e);
    if (typeof o.month === 'string') graph.set(o.month, o);
  }
  const totalProducts = num(s.totalProducts);
  const totalCustomers = num(s.totalCustomers);
  const stocked = num(s.stockedProducts);
  const pendingSync = num(s.pendingSyncCount);
  return {
    today_sales: num(s.todaySales),
    today_profit: num(s.todayProfit),
    today_loss: num(s.todayLoss),
    total_customers: totalCustomers,
    total_customer_due: num(s.totalCustomerDue),
    total_products: totalProducts,
    low_stock_count: num(s.lowStockCount),
    low_stock_products: arr(s.lowStockProducts).map(lowStockEntry),
    total_supplier_due: num(s.totalSupplierDue),
    top_selling_products: arr(s.topSellingProducts).map((e) => {
      const o = obj(e);
      return { product_id: num(o.productId), name: str(o.name), qty_sold: num(o.qtySold), revenue: num(o.revenue) };
    }),
    recent_transactions: arr(s.recentTransactions).map((e) => {
      const o = obj(e);
      return {
        type: str(o.type, 'invoice'),
        id: num(o.id),
        reference: str(o.reference),
        amount: num(o.amount),
        status: str(o.status),
        payment_method: typeof o.paymentMethod === 'string' ? o.paymentMethod : null,
        created_at: str(o.createdAt),
      };
    }),
    monthly_graph: lastSixMonths(now).map((month) => {
      const e = graph.get(month) ?? {};
      return { month, label_bn: formatMonthShort(month), sales: num(e.sales), profit: num(e.profit) };
    }),
    pending_store_orders: 0,
    pending_sync_count: pendingSync,
    setup: {
      has_products: bool(setup.hasProducts, totalProducts > 0),
      has_suppliers: bool(setup.hasSuppliers, false),
      has_stock: bool(setup.hasStock, stocked > 0),
      has_purchases: bool(setup.hasPurchases, false),
      has_customers: bool(setup.hasCustomers, totalCustomers > 0),
      has_sales: bool(setup.hasSales, pendingSync > 0),
      total_suppliers: num(setup.totalSuppliers),
      total_purchases: num(setup.totalPurchases),
      stocked_products: has(setup, 'stockedProducts') ? num(setup.stockedProducts) : stocked,
    },
    is_local: true,
  };
}

/** Reads the server's answer (figures at the top or under `data`) into the same shape. */
export function normaliseServerFigures(body: unknown): DashboardFigures {
  const outer = obj(body);
  const d = has(outer, 'today_sales') || !has(outer, 'data') ? outer : obj(outer.data);
  const setup = obj(d.setup);
  return {
    today_sales: num(d.today_sales),
    today_profit: num(d.today_profit),
    today_loss: num(d.today_loss),
    total_customers: num(d.total_customers),
    total_customer_due: num(d.total_customer_due),
    total_products: num(d.total_products),
    low_stock_count: num(d.low_stock_count),
    low_stock_products: arr(d.low_stock_products).map(lowStockEntry),
    total_supplier_due: num(d.total_supplier_due),
    top_selling_products: arr(d.top_selling_products).map((e) => {
      const o = obj(e);
      return { product_id: num(o.product_id), name: str(o.name), qty_sold: num(o.qty_sold), revenue: num(o.revenue) };
    }),
    recent_transactions: arr(d.recent_transactions).map((e) => {
      const o = obj(e);
      return {
        type: str(o.type, 'invoice'),
        id: num(o.id),
        reference: str(o.reference),
        amount: num(o.amount),
        status: str(o.status),
        payment_method: typeof o.payment_method === 'string' ? o.payment_method : null,
        created_at: str(o.created_at),
      };
    }),
    monthly_graph: arr(d.monthly_graph).map((e) => {
      const o = obj(e);
      const month = str(o.month);
      return { month, label_bn: str(o.label_bn) || formatMonthShort(month), sales: num(o.sales), profit: num(o.profit) };
    }),
    pending_store_orders: num(d.pending_store_orders),
    pending_sync_count: num(d.pending_sync_count),
    setup: {
      has_products: bool(setup.has_products, false),
      has_suppliers: bool(setup.has_suppliers, false),
      has_stock: bool(setup.has_stock, false),
      has_purchases: bool(setup.has_purchases, false),
      has_customers: bool(setup.has_customers, false),
      has_sales: bool(setup.has_sales, false),
      total_suppliers: num(setup.total_suppliers),
      total_purchases: num(setup.total_purchases),
      stocked_products: num(setup.stocked_products),
    },
    is_local: false,
  };
}

// ---------------------------------------------------------------------------
// Where the figures come from, and how long they are kept.

export const REMEMBER_MS = 120_000;
export const SERVER_TIMEOUT_MS = 12_000;
export const CACHE_KEY = 'dashboard-metrics';

export interface DashboardSources {
  /** GET /dashboard with the 12-second time-out. */
  fetchServer(): Promise<unknown>;
  /** The local snapshot; null when there is no local store (outside the desktop program). */
  fetchSnapshot(): Promise<unknown> | null;
  isOnline(): boolean;
  now(): number;
  /** Mirrors the remembered figures into the screen-data cache. */
  store?(figures: DashboardFigures): void;
}

export interface DashboardFiguresService {
  get(opts?: { force?: boolean }): Promise<DashboardFigures>;
  /** The figures remembered last, if any. */
  peek(): DashboardFigures | null;
  isLocal(): boolean;
  /** Forgets the remembered figures, so the next read asks again. */
  invalidate(): void;
  /** Called whenever the shown figures switch between local and server. */
  onLocalChange(fn: (local: boolean) => void): () => void;
}

export function createDashboardFiguresService(src: DashboardSources): DashboardFiguresService {
  let memory: { at: number; figures: DashboardFigures } | null = null;
  let local = false;
  const listeners = new Set<(local: boolean) => void>();

  const remember = (figures: DashboardFigures) => {
    memory = { at: src.now(), figures };
    try {
      src.store?.(figures);
    } catch {
      // the in-memory copy still serves
    }
    if (figures.is_local !== local) {
      local = figures.is_local;
      for (const fn of listeners) fn(local);
    }
    return figures;
  };

  const server = async () => normaliseServerFigures(await src.fetchServer());
  const snapshot = async (): Promise<DashboardFigures | null> => {
    try {
      const pending = src.fetchSnapshot();
      if (!pending) return null;
      return adaptSnapshot(await pending, new Date(src.now()));
    } catch {
      return null;
    }
  };

  return {
    async get({ force = false } = {}) {
      if (!force && memory && src.now() - memory.at < REMEMBER_MS) return memory.figures;
      const snap = await snapshot();
      if (snap) {
        if (force && src.isOnline()) {
          try {
            return remember(await server());
          } catch {
            // the snapshot answers instead
          }
        }
        remember(snap);
        if (src.isOnline()) {
          server().then(remember, () => undefined);
        }
        return snap;
      }
      try {
        return remember(await server());
      } catch (err) {
        const again = await snapshot();
        if (again) return remember(again);
        throw err;
      }
    },
    peek: () => memory?.figures ?? null,
    invalidate() {
      memory = null;
    },
    isLocal: () => local,
    onLocalChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}

const POS_API = '/api/v1/softwares/pos';

let live: DashboardFiguresService | null = null;

/** The program's one dashboard figures service. */
export function dashboardFigures(): DashboardFiguresService {
  if (!live) {
    live = createDashboardFiguresService({
      fetchServer: () => apiRequest(`${POS_API}/dashboard`, { timeoutMs: SERVER_TIMEOUT_MS }),
      fetchSnapshot: () =>
        typeof window !== 'undefined' && window.__nuvarkLocalDashboard ? window.__nuvarkLocalDashboard.fetchSnapshot() : null,
      isOnline: () => typeof navigator === 'undefined' || navigator.onLine !== false,
      now: () => Date.now(),
      store: (figures) => setCache(CACHE_KEY, figures),
    });
    const service = live;
    onPosDashboardStale(() => service.invalidate());
  }
  return live;
}

/** Dashboard figures for screens and the warm-up: remembered for two minutes unless forced. */
export function fetchDashboardFigures(opts: { force?: boolean } = {}): Promise<DashboardFigures> {
  return dashboardFigures().get(opts);
}
