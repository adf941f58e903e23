// The shop owner's first look: today's figures, dues, stock warnings, best
// sellers, the latest sales and six months at a glance.
import { useCallback, useEffect, useState } from 'react';
import { Link } from 'react-router-dom';
import { formatCount, formatDateTime, formatMoney, formatQuantity, paymentMethodLabel } from '../../lib/format';
import { friendlyErrorText } from '../../lib/friendly-error';
import { dashboardFigures, type DashboardFigures } from '../../services/dashboard-figures';
import { EV_REFRESH, EV_SYNC_RESULT } from '../../services/desktop-data';
import { Badge, Banner, Button, Card, EmptyState, Spinner, StatCard } from '../../ui';
import { MonthlyChart } from './MonthlyChart';
import './dashboard.css';

const STATUS_LABEL: Record<string, { text: string; tone: 'green' | 'amber' | 'red' | 'grey' | 'blue' }> = {
  completed: { text: 'সম্পন্ন', tone: 'green' },
  hold: { text: 'হোল্ড', tone: 'amber' },
  suspended: { text: 'স্থগিত', tone: 'amber' },
  returned: { text: 'ফেরত', tone: 'red' },
  partial_return: { text: 'আংশিক ফেরত', tone: 'amber' },
  pending: { text: 'সিঙ্ক অপেক্ষায়', tone: 'blue' },
};

const SETUP_STEPS: Array<{ key: keyof DashboardFigures['setup']; label: string; to: string }> = [
  { key: 'has_products', label: 'পণ্য যোগ করুন', to: '/dashboard/pos/products' },
  { key: 'has_stock', label: 'স্টক তুলুন', to: '/dashboard/pos/inventory' },
  { key: 'has_suppliers', label: 'সাপ্লায়ার যোগ করুন', to: '/dashboard/pos/suppliers' },
  { key: 'has_purchases', label: 'প্রথম ক্রয় লিখুন', to: '/dashboard/pos/purchases' },
  { key: 'has_customers', label: 'গ্রাহক যোগ করুন', to: '/dashboard/pos/customers' },
  { key: 'has_sales', label: 'প্রথম বিক্রয় করুন', to: '/dashboard/pos/sell' },
];

export function DashboardPage() {
  const service = dashboardFigures();
  const [figures, setFigures] = useState<DashboardFigures | null>(() => service.peek());
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);

  const load = useCallback(
    (force: boolean) => {
      setLoading(true);
      service.get({ force }).then(
        (f) => {
          setFigures(f);
          setError(null);
          setLoading(false);
        },
        (err) => {
          setError(friendlyErrorText(err, 'api'));
          setLoading(false);
        },
      );
    },
    [service],
  );

  useEffect(() => {
    load(false);
    // The background server read replaces local figures when it lands.
    const off = service.onLocalChange(() => setFigures(service.peek()));
    const onRefresh = () => load(true);
    window.addEventListener(EV_REFRESH, onRefresh);
    window.addEventListener(EV_SYNC_RESULT, onRefresh);
    return () => {
      off();
      window.removeEventListener(EV_REFRESH, onRefresh);
      window.removeEventListener(EV_SYNC_RESULT, onRefresh);
    };
  }, [load, service]);

  if (!figures) {
    return error ? (
      <div className="nv-dash">
        <Banner tone="error">{error}</Banner>
        <Button onClick={() => load(true)}>আবার চেষ্টা করুন</Button>
      </div>
    ) : (
      <Spinner label="ড্যাশবোর্ড লোড হচ্ছে…" />
    );
  }

  const f = figures;
  const setupLeft = SETUP_STEPS.filter((s) => !f.setup[s.key]);

  return (
    <div className="nv-dash" data-source={f.is_local ? 'local' : 'server'}>
      <div className="nv-dash-bar">
        {f.is_local ? (
          <Badge tone="amber" title="সার্ভারের সাথে মেলানোর আগে এই কম্পিউটারের ডেটা থেকে হিসাব">
            📴 লোকাল ডেটা থেকে দেখানো হচ্ছে
          </Badge>
        ) : (
          <Badge tone="green">☁ সার্ভারের সর্বশেষ হিসাব</Badge>
        )}
        <Button variant="subtle" onClick={() => load(true)} disabled={loading}>
          {loading ? 'হালনাগাদ হচ্ছে…' : '↻ রিফ্রেশ'}
        </Button>
      </div>
      {error && (
        <Banner tone="warn" onClose={() => setError(null)}>
          {error}
        </Banner>
      )}

      <div className="nv-dash-stats">
        <StatCard label="আজকের বিক্রয়" icon="💰" value={<span data-figure="today_sales">{formatMoney(f.today_sales)}</span>} tone="blue" />
        <StatCard
          label="আজকের লাভ"
          icon="📈"
          value={<span data-figure="today_profit">{formatMoney(f.today_profit)}</span>}
          hint={f.today_loss > 0 ? `ফেরতে ক্ষতি ${formatMoney(f.today_loss)}` : undefined}
          tone="green"
        />
        <StatCard
          label="গ্রাহকের বাকি"
          icon="📒"
          value={<span data-figure="total_customer_due">{formatMoney(f.total_customer_due)}</span>}
          hint={`${formatCount(f.total_customers)} জন গ্রাহক`}
          tone="amber"
        />
        <StatCard
          label="সাপ্লায়ার পাওনা"
          icon="🏭"
          value={<span data-figure="total_supplier_due">{formatMoney(f.total_supplier_due)}</span>}
          tone="violet"
        />
        <StatCard
          label="কম স্টক"
          icon="⚠️"
          value={<span data-figure="low_stock_count">{formatCount(f.low_stock_count)}টি পণ্য</span>}
          hint={`মোট ${formatCount(f.total_products)}টি পণ্য`}
          tone="red"
        />
        <StatCard
          label="সিঙ্ক অপেক্ষায়"
          icon="⏳"
          value={<span data-figure="pending_sync_count">{formatCount(f.pending_sync_count)}টি বিক্রয়</span>}
          hint={f.pending_store_orders > 0 ? `অনলাইন অর্ডার ${formatCount(f.pending_store_orders)}টি` : undefined}
          tone="blue"
        />
      </div>

      {setupLeft.length > 0 && (
        <Card title="দোকান সাজানো বাকি" className="nv-dash-setup">
          <div className="nv-setup-steps">
            {SETUP_STEPS.map((s) => (
              <Link key={s.key} to={s.to} className={`nv-setup-step${f.setup[s.key] ? ' done' : ''}`}>
                <span aria-hidden="true">{f.setup[s.key] ? '✅' : '⬜'}</span> {s.label}
              </Link>
            ))}
          </div>
        </Card>
      )}

      <div className="nv-dash-grid">
        <Card title="ছয় মাসের বিক্রয় ও লাভ" className="nv-dash-chart">
          <MonthlyChart months={f.monthly_graph} />
        </Card>
        <Card title="সেরা বিক্রিত পণ্য" className="nv-dash-top">
          {f.top_selling_products.length === 0 ? (
            <EmptyState icon="🏷️" title="এখনও কোনো বিক্রয় নেই" />
          ) : (
            <ol className="nv-rank">
              {f.top_selling_products.map((p, i) => (
                <li key={`${p.product_id}-${i}`}>
                  <span className="nv-rank-no">{formatCount(i + 1)}</span>
                  <span className="nv-rank-name">{p.name}</span>
                  <span className="nv-rank-qty">{formatQuantity(p.qty_sold)}টি</span>
                  <span className="nv-rank-money">{formatMoney(p.revenue)}</span>
                </li>
              ))}
            </ol>
          )}
        </Card>
        <Card
          title="সাম্প্রতিক লেনদেন"
          action={
            <Link to="/dashboard/pos/invoices" className="nv-card-link">
              সব দেখুন →
            </Link>
          }
          className="nv-dash-recent"
        >
          {f.recent_transactions.length === 0 ? (
            <EmptyState icon="🧾" title="কোনো লেনদেন নেই" />
          ) : (
            <table className="nv-table">
              <thead>
                <tr>
                  <th>রসিদ</th>
                  <th>সময়</th>
                  <th>পেমেন্ট</th>
                  <th>অবস্থা</th>
                  <th className="num">টাকা</th>
                </tr>
              </thead>
              <tbody>
                {f.recent_transactions.map((t, i) => {
                  const st = STATUS_LABEL[t.status] ?? { text: t.status || '—', tone: 'grey' as const };
                  return (
                    <tr key={`${t.reference}-${i}`}>
                      <td>
                        {t.reference ? (
                          <Link to={`/dashboard/pos/invoices?scan=${encodeURIComponent(t.reference)}`}>{t.reference}</Link>
                        ) : (
                          '—'
                        )}
                      </td>
                      <td>{formatDateTime(t.created_at)}</td>
                      <td>{paymentMethodLabel(t.payment_method) || '—'}</td>
                      <td>
                        <Badge tone={st.tone}>{st.text}</Badge>
                      </td>
                      <td className="num">{formatMoney(t.amount)}</td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          )}
        </Card>
        <Card
          title="কম স্টকের পণ্য"
          action={
            <Link to="/dashboard/pos/inventory" className="nv-card-link">
              স্টক →
            </Link>
          }
          className="nv-dash-low"
        >
          {f.low_stock_products.length === 0 ? (
            <EmptyState icon="✅" title="সব পণ্যের স্টক ঠিক আছে" />
          ) : (
            <ul className="nv-low-list">
              {f.low_stock_products.map((p) => (
                <li key={p.id}>
                  <span className="nv-rank-name">{p.name}</span>
                  <Badge tone={p.stock <= 0 ? 'red' : 'amber'}>{p.stock <= 0 ? 'স্টক নেই' : `${formatQuantity(p.stock)} ${p.unit}`}</Badge>
                  <span className="nv-low-th">সীমা {formatQuantity(p.threshold)}</span>
                </li>
              ))}
            </ul>
          )}
        </Card>
      </div>
    </div>
  );
}

export default DashboardPage;
