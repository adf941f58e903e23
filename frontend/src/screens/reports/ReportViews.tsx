// The report bodies: the overview cards, the paged lists (daily sales, top
// products, customer dues, expenses) and the stock valuation.
import { useState } from 'react';
import { formatIsoDate, formatMoney, toBnDigits } from '../../lib/format';
import { StatCard } from '../../ui';

export type TabId = 'overview' | 'sales' | 'products' | 'due' | 'expenses' | 'stock';
type Rec = Record<string, unknown>;

const PER_PAGE = 15;
const num = (v: unknown) => (typeof v === 'number' ? v : Number(v) || 0);
export const obj = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});
const rows = (v: unknown): Rec[] => {
  const d = Array.isArray(v) ? v : obj(v).data;
  return Array.isArray(d) ? (d as Rec[]) : [];
};

export function Overview({ r }: { r: Rec }) {
  const sales = num(r.sales);
  const count = num(r.invoice_count);
  const gross = num(r.gross_profit);
  const net = num(r.net_profit);
  const expenses = num(r.expenses);
  return (
    <div className="rp-overview">
      <div className="rp-cards">
        <StatCard
          label="মোট বিক্রয় (Revenue)"
          value={formatMoney(sales)}
          hint={
            <>
              <span className="rp-badge">{toBnDigits(count)}টি বিল</span> নির্বাচিত সময়ে মোট বিক্রয় ও আদায়কৃত মূল্য
            </>
          }
        />
        <StatCard
          label="মোট লাভ (Gross Profit)"
          tone="violet"
          value={formatMoney(gross)}
          hint={sales > 0 ? <span className="rp-badge">{toBnDigits(Math.round((gross / sales) * 100))}% মার্জিন</span> : undefined}
        />
        <StatCard
          label="আসল নিট লাভ (Net Profit)"
          tone={net >= 0 ? 'green' : 'red'}
          value={formatMoney(net)}
          hint={<span className="rp-badge">{net >= 0 ? 'চূড়ান্ত মুনাফা' : 'ক্ষতি'}</span>}
        />
      </div>
      <h3>পরিচালন ও পণ্য ব্যয়</h3>
      <div className="rp-cards">
        <StatCard label="পণ্য ক্রয় খরচ (COGS)" tone="amber" value={formatMoney(num(r.purchases))} />
        <StatCard label="দোকানের মোট খরচ" tone="red" value={expenses > 0 ? `-${formatMoney(expenses)}` : formatMoney(0)} />
        <StatCard
          label="মোট ইনভয়েস সংখ্যা"
          value={`${toBnDigits(count)}টি`}
          hint={count > 0 ? `গড় ইনভয়েস মূল্য: ${formatMoney(Math.round(sales / count))}` : 'সম্পন্ন বিক্রয় রসিদ'}
        />
      </div>
      <h3>বকেয়া পাওনা, দেনা ও মজুদ স্টক</h3>
      <div className="rp-cards">
        <StatCard label="গ্রাহকদের কাছে বাকি" tone="amber" value={formatMoney(num(r.customer_due))} />
        <StatCard label="সরবরাহকারী বাকি (দেনা)" tone="red" value={formatMoney(num(r.supplier_due))} />
        <StatCard label="বর্তমান মোট স্টক মূল্য" tone="green" value={formatMoney(num(r.stock_value))} />
      </div>
    </div>
  );
}

export interface ListSpec {
  title: string;
  subtitle: string;
  item: string;
  empty: string;
  pick: (data: unknown) => Rec[];
  left: (r: Rec) => string;
  badge: (r: Rec) => string;
  right: (r: Rec) => string;
}

export const LISTS: Partial<Record<TabId, ListSpec>> = {
  sales: {
    title: 'দৈনিক বিক্রয় রিপোর্ট',
    subtitle: 'দিনভিত্তিক মোট বিক্রয় টাকা ও সম্পন্ন ইনভয়েসের তালিকা',
    item: 'টি দিন',
    empty: 'এই সময়সীমায় কোনো বিক্রয় রেকর্ড পাওয়া যায়নি।',
    pick: (d) =>
      rows(d)
        .filter((r) => num(r.sales) > 0 || num(r.invoices) > 0)
        .sort((a, b) => String(b.day).localeCompare(String(a.day))),
    left: (r) => formatIsoDate(String(r.day ?? '').slice(0, 10)),
    badge: (r) => `${toBnDigits(num(r.invoices))}টি রসিদ`,
    right: (r) => `${formatMoney(num(r.sales))} · ${toBnDigits(num(r.invoices))}টি ইনভয়েস`,
  },
  products: {
    title: 'সর্বাধিক বিক্রিত পণ্য',
    subtitle: 'যে পণ্যগুলো সবচেয়ে বেশি বিক্রি হয়েছে এবং সর্বোচ্চ আয় এনে দিয়েছে',
    item: 'টি পণ্য',
    empty: 'এই সময়সীমায় কোনো পণ্য বিক্রয় রেকর্ড নেই।',
    pick: rows,
    left: (r) => String(r.name ?? ''),
    badge: (r) => `${toBnDigits(num(r.qty_sold))}টি বিক্রি`,
    right: (r) => formatMoney(num(r.revenue)),
  },
  due: {
    title: 'গ্রাহকদের বকেয়া খতিয়ান',
    subtitle: 'যেসব কাস্টমারের কাছে বাকি টাকা পাওনা রয়েছে',
    item: 'জন গ্রাহক',
    empty: 'বর্তমানে কোনো গ্রাহকের কাছে বকেয়া বাকি নেই।',
    pick: rows,
    left: (r) => `${String(r.name ?? '')}${r.phone ? ` (${toBnDigits(String(r.phone))})` : ''}`,
    badge: () => 'বকেয়া পাওনা',
    right: (r) => formatMoney(num(r.due_balance)),
  },
  expenses: {
    title: 'দোকানের খরচ বিশ্লেষণ',
    subtitle: 'খাতভিত্তিক মোট ব্যয় ও খরচের ভাউচার সংখ্যা',
    item: 'টি খাত',
    empty: 'এই সময়সীমায় কোনো খরচ রেকর্ড পাওয়া যায়নি।',
    pick: (d) => {
      const o = obj(d);
      const list = Array.isArray(o.categories) ? (o.categories as Rec[]) : rows(d);
      return list.filter((r) => num(r.total) > 0);
    },
    left: (r) => String(r.label_bn ?? r.category ?? ''),
    badge: (r) => `${toBnDigits(num(r.count))}টি ভাউচার`,
    right: (r) => formatMoney(num(r.total)),
  },
};

export function ReportList({ spec, data }: { spec: ListSpec; data: unknown }) {
  const [page, setPage] = useState(1);
  const list = spec.pick(data);
  const pages = Math.max(1, Math.ceil(list.length / PER_PAGE));
  const p = Math.min(page, pages);
  const shown = list.slice((p - 1) * PER_PAGE, p * PER_PAGE);
  return (
    <section className="rp-list">
      <header>
        <h3>{spec.title}</h3>
        <p>{spec.subtitle}</p>
        <span className="rp-count">
          মোট {toBnDigits(list.length)} {spec.item}
        </span>
      </header>
      {list.length === 0 ? (
        <div className="rp-empty">
          <b>{spec.empty}</b>
          <span>অন্য কোনো তারিখ বা ফিল্টার নির্বাচন করে চেষ্টা করুন</span>
        </div>
      ) : (
        <ol className="rp-rows">
          {shown.map((r, i) => (
            <li key={`${p}-${i}`}>
              <span className="rp-no">{toBnDigits((p - 1) * PER_PAGE + i + 1)}</span>
              <span className="rp-left">{spec.left(r)}</span>
              <span className="rp-badge">{spec.badge(r)}</span>
              <span className="rp-right">{spec.right(r)}</span>
            </li>
          ))}
        </ol>
      )}
      {pages > 1 && (
        <nav className="rp-pages" aria-label="পৃষ্ঠা">
          {Array.from({ length: pages }, (_, i) => i + 1).map((n) => (
            <button
              key={n}
              type="button"
              className={n === p ? 'on' : ''}
              aria-current={n === p ? 'page' : undefined}
              onClick={() => setPage(n)}
            >
              {toBnDigits(n)}
            </button>
          ))}
        </nav>
      )}
    </section>
  );
}

export function Stock({ r }: { r: Rec }) {
  const buy = num(r.purchase_value);
  const sell = num(r.selling_value);
  return (
    <section>
      <h3>ইনভেন্টরি স্টক মূল্যায়ন সামারি</h3>
      <div className="rp-cards">
        <StatCard label="মোট স্টক আইটেম" value={`${toBnDigits(num(r.product_count))}টি`} />
        <StatCard label="মোট ক্রয়মূল্য ভ্যালু" tone="amber" value={formatMoney(buy)} />
        <StatCard label="সম্ভাব্য মোট বিক্রয়মূল্য" tone="green" value={formatMoney(sell)} />
        <StatCard label="বর্তমান স্টক থেকে সম্ভাব্য মোট গ্রস প্রফিট" tone="violet" value={formatMoney(sell - buy)} />
      </div>
    </section>
  );
}
