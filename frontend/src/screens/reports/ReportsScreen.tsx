// The reports screen: six business reports over a date range, from the
// server online and computed from this machine's data offline, with the
// server's PDF and Excel files and the report e-mail.
import { useCallback, useEffect, useRef, useState } from 'react';
import { friendlyErrorText } from '../../lib/friendly-error';
import { formatIsoDate, formatMoney, parseDateInput, toBnDigits } from '../../lib/format';
import { getDesktopData, insideDesktopShell, isOfflineMode, isOnline } from '../../services/desktop-data';
import {
  downloadPosReportExcel,
  downloadPosReportPdf,
  fetchPosReport,
  fetchPosSettings,
  sendPosReportEmail,
  type ReportName,
} from '../../services/pos-data';
import { Banner, Button, Spinner, StatCard } from '../../ui';
import { PRESETS, presetRange, rangeError, type DateRange, type PresetId } from './presets';
import './reports.css';
import { browserDownload } from '../../lib/browser-download';

export type TabId = 'overview' | 'sales' | 'products' | 'due' | 'expenses' | 'stock';
type Rec = Record<string, unknown>;

export const TABS: ReadonlyArray<{ id: TabId; label: string; report: ReportName; ranged: boolean }> = [
  { id: 'overview', label: 'সার্বিক সারাংশ', report: 'overview', ranged: true },
  { id: 'sales', label: 'দৈনিক বিক্রয়', report: 'sales-daily', ranged: true },
  { id: 'products', label: 'টপ বিক্রিত পণ্য', report: 'top-products', ranged: true },
  { id: 'due', label: 'গ্রাহক বকেয়া', report: 'customer-due', ranged: false },
  { id: 'expenses', label: 'দোকানের খরচ', report: 'expenses', ranged: true },
  { id: 'stock', label: 'স্টক মূল্যায়ন', report: 'stock-value', ranged: false },
];

export const NOTICE_MS = 3_500;
const PER_PAGE = 15;
const num = (v: unknown) => (typeof v === 'number' ? v : Number(v) || 0);
const obj = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});
const rows = (v: unknown): Rec[] => {
  const d = Array.isArray(v) ? v : obj(v).data;
  return Array.isArray(d) ? (d as Rec[]) : [];
};

/** The shared date field: DD-MM-YYYY shown, several typed forms read, an unreadable text falls back on leaving. */
export function DateField({ label, value, onChange }: { label: string; value: string; onChange: (ymd: string) => void }) {
  const [text, setText] = useState(formatIsoDate(value));
  useEffect(() => {
    setText(formatIsoDate(value));
  }, [value]);
  return (
    <label className="rp-date">
      <span>{label}</span>
      <input
        value={text}
        placeholder="dd-mm-yyyy"
        inputMode="numeric"
        onChange={(e) => {
          setText(e.target.value);
          const ymd = parseDateInput(e.target.value);
          if (ymd) onChange(ymd);
        }}
        onBlur={() => {
          if (!parseDateInput(text)) setText(formatIsoDate(value));
        }}
      />
    </label>
  );
}

function Overview({ r }: { r: Rec }) {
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

interface ListSpec {
  title: string;
  subtitle: string;
  item: string;
  empty: string;
  pick: (data: unknown) => Rec[];
  left: (r: Rec) => string;
  badge: (r: Rec) => string;
  right: (r: Rec) => string;
}

const LISTS: Partial<Record<TabId, ListSpec>> = {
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

function ReportList({ spec, data }: { spec: ListSpec; data: unknown }) {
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

function Stock({ r }: { r: Rec }) {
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

type Download = 'pdf' | 'excel' | 'email';

export function ReportsScreen() {
  const [tab, setTab] = useState<TabId>('overview');
  const [preset, setPreset] = useState<PresetId>('30days');
  const [range, setRange] = useState<DateRange>(() => presetRange('30days'));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [results, setResults] = useState<Partial<Record<TabId, unknown>>>({});
  const [running, setRunning] = useState<Download | null>(null);
  const [notice, setNotice] = useState<{ ok: boolean; text: string } | null>(null);
  const [emailOn, setEmailOn] = useState(false);
  const loaded = useRef(new Set<TabId>());
  const noticeTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const badRange = rangeError(range);

  const load = useCallback(
    async (id: TabId, force = false) => {
      const spec = TABS.find((t) => t.id === id)!;
      setError(null);
      if (!loaded.current.has(id)) setLoading(true);
      try {
        const data = await fetchPosReport(spec.report, spec.ranged ? range : {}, force);
        setResults((r) => ({ ...r, [id]: data }));
      } catch (err) {
        setError(friendlyErrorText(err, 'api'));
      } finally {
        loaded.current.add(id);
        setLoading(false);
      }
    },
    [range],
  );

  useEffect(() => {
    loaded.current = new Set();
  }, [range]);
  useEffect(() => {
    if (!badRange) void load(tab);
  }, [tab, load, badRange]);
  useEffect(() => {
    let live = true;
    fetchPosSettings().then(
      (s) => live && setEmailOn(obj(obj(s).sms).email_enabled === true),
      () => live && setEmailOn(false),
    );
    return () => {
      live = false;
      clearTimeout(noticeTimer.current);
    };
  }, []);

  const say = (ok: boolean, text: string) => {
    setNotice({ ok, text });
    clearTimeout(noticeTimer.current);
    noticeTimer.current = setTimeout(() => setNotice(null), NOTICE_MS);
  };

  const download = async (kind: 'pdf' | 'excel') => {
    setRunning(kind);
    const isPdf = kind === 'pdf';
    try {
      const file = await (isPdf ? downloadPosReportPdf(range) : downloadPosReportExcel(range));
      const name = `report-${range.from}-${range.to}.${isPdf ? 'pdf' : 'xlsx'}`;
      const d = getDesktopData();
      if (d) {
        const ok = await (isPdf ? d.savePdfBlob(file.blob, name) : d.saveExcelBlob(file.blob, name));
        if (!ok) {
          say(false, isPdf ? 'ফাইল সংরক্ষণ হয়নি — PDF ফোল্ডার চেক করুন।' : 'ফাইল সংরক্ষণ হয়নি — Excel ফোল্ডার চেক করুন।');
          return;
        }
        say(true, isPdf ? 'PDF সংরক্ষিত — ফোল্ডারে ফাইল নির্বাচিত।' : 'Excel সংরক্ষিত — ফোল্ডারে ফাইল নির্বাচিত।');
      } else {
        browserDownload(file.blob, name);
        say(true, isPdf ? 'রিপোর্ট PDF ডাউনলোড সম্পন্ন হয়েছে।' : 'রিপোর্ট Excel শিট ডাউনলোড হয়েছে।');
      }
    } catch (err) {
      say(false, friendlyErrorText(err, 'api'));
    } finally {
      setRunning(null);
    }
  };

  const email = async () => {
    setRunning('email');
    try {
      const r = obj(await sendPosReportEmail(range));
      say(true, typeof r.message === 'string' ? r.message : 'রিপোর্ট ইমেইল পাঠানো হয়েছে।');
    } catch (err) {
      say(false, friendlyErrorText(err, 'api'));
    } finally {
      setRunning(null);
    }
  };

  const choosePreset = (id: Exclude<PresetId, 'custom'>) => {
    setPreset(id);
    setRange(presetRange(id));
  };
  const type = (end: keyof DateRange, ymd: string) => {
    setPreset('custom');
    setRange((r) => ({ ...r, [end]: ymd }));
  };
  const networkDown = insideDesktopShell() && !isOnline();
  const buttonsOff = running !== null || networkDown || !!badRange;
  const data = results[tab];
  const list = LISTS[tab];

  return (
    <div className="rp-screen">
      <header className="rp-head">
        <h1>ব্যবসায়িক রিপোর্ট ও বিশ্লেষণ</h1>
        <div className="rp-actions">
          <Button variant="ghost" title="রিপোর্ট রিলোড করুন" onClick={() => void load(tab)}>
            রিফ্রেশ
          </Button>
          <Button variant="ghost" disabled={buttonsOff} onClick={() => void download('pdf')}>
            {running === 'pdf' ? 'ডাউনলোড হচ্ছে…' : 'PDF রিপোর্ট'}
          </Button>
          <Button variant="ghost" disabled={buttonsOff} onClick={() => void download('excel')}>
            {running === 'excel' ? 'তৈরি হচ্ছে…' : 'Excel শিট'}
          </Button>
          {emailOn && (
            <Button variant="ghost" disabled={buttonsOff} onClick={() => void email()}>
              {running === 'email' ? 'পাঠানো হচ্ছে…' : 'ইমেইল'}
            </Button>
          )}
        </div>
      </header>
      <div className="rp-range">
        {PRESETS.map((p) => (
          <button
            key={p.id}
            type="button"
            className={preset === p.id ? 'on' : ''}
            aria-pressed={preset === p.id}
            onClick={() => choosePreset(p.id)}
          >
            {p.label}
          </button>
        ))}
        <DateField label="হতে:" value={range.from} onChange={(v) => type('from', v)} />
        <DateField label="পর্যন্ত:" value={range.to} onChange={(v) => type('to', v)} />
      </div>
      {badRange && <Banner tone="warn">{badRange}</Banner>}
      {notice && (
        <Banner tone={notice.ok ? 'ok' : 'error'} onClose={() => setNotice(null)}>
          {notice.ok ? '✓ ' : '⚠️ '}
          {notice.text}
        </Banner>
      )}
      {error && (
        <Banner tone="error" onClose={() => setError(null)}>
          {error}
        </Banner>
      )}
      {isOfflineMode() && <p className="rp-offline">অফলাইন — এই কম্পিউটারের ডেটা থেকে হিসাব।</p>}
      <nav className="rp-tabs" role="tablist" aria-label="রিপোর্ট">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={tab === t.id ? 'on' : ''}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </nav>
      <div role="tabpanel" className="rp-body">
        {loading ? (
          <Spinner label="রিপোর্ট তথ্য প্রস্তুত হচ্ছে…" />
        ) : data === undefined ? null : tab === 'overview' ? (
          <Overview r={obj(obj(data).data ?? data)} />
        ) : tab === 'stock' ? (
          <Stock r={obj(obj(data).data ?? data)} />
        ) : list ? (
          <ReportList key={`${tab}-${range.from}-${range.to}`} spec={list} data={data} />
        ) : null}
      </div>
    </div>
  );
}

export default ReportsScreen;
