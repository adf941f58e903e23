import { describe, expect, it } from 'vitest';
import {
  adaptSnapshot,
  createDashboardFiguresService,
  lastSixMonths,
  normaliseServerFigures,
  type DashboardSources,
} from './dashboard-figures';

const NOW = new Date('2025-03-15T10:00:00Z');

const emptySnapshot = {
  totalProducts: 0,
  stockedProducts: 0,
  totalCustomers: 0,
  totalCustomerDue: 0,
  totalSupplierDue: 0,
  lowStockCount: 0,
  lowStockProducts: [],
  pendingSyncCount: 0,
  todaySales: 0,
  todayProfit: 0,
  todayLoss: 0,
  topSellingProducts: [],
  recentTransactions: [],
  monthlyGraph: [],
  setup: {
    hasProducts: false,
    hasSuppliers: false,
    hasStock: false,
    hasPurchases: false,
    hasCustomers: false,
    hasSales: false,
    totalSuppliers: 0,
    totalPurchases: 0,
    stockedProducts: 0,
  },
};

const snapshot = {
  ...emptySnapshot,
  totalProducts: 12,
  stockedProducts: 10,
  totalCustomers: 4,
  totalCustomerDue: 1500,
  lowStockCount: 1,
  lowStockProducts: [{ id: 7, name: 'চাল', stock: 2, threshold: 5, unit: 'pcs' }],
  pendingSyncCount: 3,
  todaySales: 980,
  todayProfit: 120,
  topSellingProducts: [{ productId: 7, name: 'চাল', qtySold: 4, revenue: 320 }],
  recentTransactions: [
    {
      type: 'invoice',
      id: 0,
      reference: 'LOCAL-0A1B2C3D',
      amount: 320,
      status: 'completed',
      paymentMethod: null,
      createdAt: '2025-03-15T09:00:00+00:00',
    },
  ],
  monthlyGraph: [
    { month: '2024-09', sales: 999, profit: 9 }, // outside the six months
    { month: '2024-10', sales: 100, profit: 10 },
    { month: '2025-03', sales: 980, profit: -40 },
  ],
};

describe('snapshot adaptation', () => {
  it('maps every member onto the server shape', () => {
    const f = adaptSnapshot(snapshot, NOW);
    expect(f).toMatchObject({
      today_sales: 980,
      today_profit: 120,
      today_loss: 0,
      total_customers: 4,
      total_customer_due: 1500,
      total_products: 12,
      low_stock_count: 1,
      total_supplier_due: 0,
      pending_store_orders: 0,
      pending_sync_count: 3,
      is_local: true,
    });
    expect(f.low_stock_products).toEqual([{ id: 7, name: 'চাল', stock: 2, threshold: 5, unit: 'pcs' }]);
    expect(f.top_selling_products).toEqual([{ product_id: 7, name: 'চাল', qty_sold: 4, revenue: 320 }]);
    expect(f.recent_transactions).toEqual([
      {
        type: 'invoice',
        id: 0,
        reference: 'LOCAL-0A1B2C3D',
        amount: 320,
        status: 'completed',
        payment_method: null,
        created_at: '2025-03-15T09:00:00+00:00',
      },
    ]);
    expect(f.monthly_graph).toEqual([
      { month: '2024-10', label_bn: 'অক্টো ২০২৪', sales: 100, profit: 10 },
      { month: '2024-11', label_bn: 'নভে ২০২৪', sales: 0, profit: 0 },
      { month: '2024-12', label_bn: 'ডিসে ২০২৪', sales: 0, profit: 0 },
      { month: '2025-01', label_bn: 'জানু ২০২৫', sales: 0, profit: 0 },
      { month: '2025-02', label_bn: 'ফেব্রু ২০২৫', sales: 0, profit: 0 },
      { month: '2025-03', label_bn: 'মার্চ ২০২৫', sales: 980, profit: -40 },
    ]);
  });

  it('fills absent members with their defaults and derives the setup from the counts', () => {
    const f = adaptSnapshot({ totalProducts: 3, stockedProducts: 0, totalCustomers: 2, pendingSyncCount: 1 }, NOW);
    expect(f.today_sales).toBe(0);
    expect(f.total_supplier_due).toBe(0);
    expect(f.top_selling_products).toEqual([]);
    expect(f.recent_transactions).toEqual([]);
    expect(f.monthly_graph.map((m) => m.sales)).toEqual([0, 0, 0, 0, 0, 0]);
    expect(f.setup).toEqual({
      has_products: true,
      has_suppliers: false,
      has_stock: false,
      has_purchases: false,
      has_customers: true,
      has_sales: true,
      total_suppliers: 0,
      total_purchases: 0,
      stocked_products: 0,
    });
  });

  it('takes the six months across a year boundary', () => {
    expect(lastSixMonths(new Date('2025-02-01T00:00:00Z'))).toEqual(['2024-09', '2024-10', '2024-11', '2024-12', '2025-01', '2025-02']);
  });

  it('reads server figures from the top level or from data', () => {
    const body = {
      today_sales: 50,
      low_stock_products: [{ id: 1, name: 'x', stock: 1, low_stock_threshold: 3, unit: null }],
      monthly_graph: [],
    };
    expect(normaliseServerFigures(body).today_sales).toBe(50);
    expect(normaliseServerFigures({ data: body }).low_stock_products).toEqual([{ id: 1, name: 'x', stock: 1, threshold: 3, unit: 'pcs' }]);
    expect(normaliseServerFigures({ data: body }).is_local).toBe(false);
  });
});

describe('figure sources', () => {
  function setup(opts: { snapshot?: unknown | 'fail' | null; server?: unknown | 'fail'; online?: boolean }) {
    const calls = { server: 0, snapshot: 0 };
    let now = NOW.getTime();
    const src: DashboardSources = {
      fetchServer: () => {
        calls.server++;
        if (opts.server === 'fail') return Promise.reject(new Error('down'));
        return Promise.resolve(opts.server ?? { today_sales: 5000 });
      },
      fetchSnapshot: () => {
        if (opts.snapshot === null) return null;
        calls.snapshot++;
        return opts.snapshot === 'fail' ? Promise.reject('no such command') : Promise.resolve(opts.snapshot ?? snapshot);
      },
      isOnline: () => opts.online ?? true,
      now: () => now,
    };
    const service = createDashboardFiguresService(src);
    const flags: boolean[] = [];
    service.onLocalChange((l) => flags.push(l));
    return { service, calls, flags, advance: (ms: number) => (now += ms) };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('answers the snapshot at once and replaces it with the server figures in the background', async () => {
    const { service, calls, flags } = setup({});
    const first = await service.get();
    expect(first.is_local).toBe(true);
    expect(first.today_sales).toBe(980);
    await settle();
    expect(calls.server).toBe(1);
    expect(service.peek()?.today_sales).toBe(5000);
    expect(service.isLocal()).toBe(false);
    expect(flags).toEqual([true, false]);
  });

  it('answers remembered figures within two minutes without any read, unless forced', async () => {
    const { service, calls, advance } = setup({ snapshot: null });
    await service.get();
    advance(119_000);
    await service.get();
    expect(calls.server).toBe(1);
    await service.get({ force: true });
    expect(calls.server).toBe(2);
    advance(120_000);
    await service.get();
    expect(calls.server).toBe(3);
  });

  it('a forced read online prefers the server over the snapshot', async () => {
    const { service, flags } = setup({});
    const f = await service.get({ force: true });
    expect(f.is_local).toBe(false);
    expect(f.today_sales).toBe(5000);
    expect(flags).toEqual([]);
  });

  it('a forced read falls back to the snapshot when the server fails', async () => {
    const { service } = setup({ server: 'fail' });
    const f = await service.get({ force: true });
    expect(f.is_local).toBe(true);
    await settle();
    expect(service.peek()?.is_local).toBe(true);
  });

  it('offline, the snapshot is answered and the server is not asked', async () => {
    const { service, calls } = setup({ online: false });
    const f = await service.get({ force: true });
    expect(f.is_local).toBe(true);
    await settle();
    expect(calls.server).toBe(0);
  });

  it('without a snapshot the server answers; its failure stands when no snapshot appears', async () => {
    const ok = setup({ snapshot: 'fail' });
    expect((await ok.service.get()).is_local).toBe(false);
    expect(ok.calls.snapshot).toBe(1);
    const bad = setup({ snapshot: null, server: 'fail' });
    await expect(bad.service.get()).rejects.toThrow('down');
  });
});
