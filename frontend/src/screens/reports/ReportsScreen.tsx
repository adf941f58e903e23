// The reports screen: six business reports over a date range, from the
// server online and computed from this machine's data offline, with the
// server's PDF and Excel files and the report e-mail.
import { useCallback, useEffect, useRef, useState } from 'react';
import { friendlyErrorText } from '../../lib/friendly-error';
import { formatIsoDate, parseDateInput } from '../../lib/format';
import { getDesktopData, insideDesktopShell, isOfflineMode, isOnline } from '../../services/desktop-data';
import {
  downloadPosReportExcel,
  downloadPosReportPdf,
  fetchPosReport,
  fetchPosSettings,
  sendPosReportEmail,
  type ReportName,
} from '../../services/pos-data';
import { Banner, Button, Spinner } from '../../ui';
import { PRESETS, presetRange, rangeError, type DateRange, type PresetId } from './presets';
import { LISTS, obj, Overview, ReportList, Stock, type TabId } from './ReportViews';
import './reports.css';
import { browserDownload } from '../../lib/browser-download';

export type { TabId };

export const TABS: ReadonlyArray<{ id: TabId; label: string; report: ReportName; ranged: boolean }> = [
  { id: 'overview', label: 'সার্বিক সারাংশ', report: 'overview', ranged: true },
  { id: 'sales', label: 'দৈনিক বিক্রয়', report: 'sales-daily', ranged: true },
  { id: 'products', label: 'টপ বিক্রিত পণ্য', report: 'top-products', ranged: true },
  { id: 'due', label: 'গ্রাহক বকেয়া', report: 'customer-due', ranged: false },
  { id: 'expenses', label: 'দোকানের খরচ', report: 'expenses', ranged: true },
  { id: 'stock', label: 'স্টক মূল্যায়ন', report: 'stock-value', ranged: false },
];

export const NOTICE_MS = 3_500;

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
