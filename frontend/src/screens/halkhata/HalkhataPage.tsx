// The due book: customers who owe money, largest due first, with filters
// for those over their limit or silent too long, collection, each
// customer's ledger, and reminders by WhatsApp or SMS.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { formatCount, formatMoney, formatNumber } from '../../lib/format';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { fetchPosSettings, type PageOf, type Rec } from '../../services/pos-data';
import { fetchPosCustomersPageFast } from '../../services/pos-data/customers';
import { Card, Chip, EmptyState, errorText, FeedbackLine, ModalFrame, Pager, Spinner, useDebounced, useFeedback, useWide } from '../../ui';
import { CollectForm, type CollectAnswer } from './CollectDialog';
import { creditPolicyOf, dueRemindersEnabled, shopOf, smsTemplateOf } from './credit';
import { DueList } from './DueList';
import { LedgerDialog } from './LedgerDialog';
import { EMPTY_META, firstPaint, halkhataQuery, type DueFilter } from './query';
import { openWhatsappReminder } from './reminders';
import { SmsDialog } from './SmsDialog';

export function HalkhataPage() {
  const location = useLocation();
  const navigate = useNavigate();
  const wide = useWide();
  const first = useRef(firstPaint()).current;
  const [rows, setRows] = useState<Rec[]>(first?.data ?? []);
  const [meta, setMeta] = useState<PageOf<Rec>['meta']>(first?.meta ?? EMPTY_META);
  const [counts, setCounts] = useState<Rec>(first?.counts ?? {});
  const [loading, setLoading] = useState(!first);
  const [error, setError] = useState('');
  const [filter, setFilter] = useState<DueFilter>('all');
  const [page, setPage] = useState(1);
  const [typed, setTyped] = useState('');
  const search = useDebounced(typed.trim());
  const [reload, setReload] = useState(0);
  const [settings, setSettings] = useState<Rec | null>(null);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [collecting, setCollecting] = useState<Rec | null>(null);
  const [collectBusy, setCollectBusy] = useState(false);
  const [ledger, setLedger] = useState<Rec | null>(null);
  const [smsFor, setSmsFor] = useState<Rec[] | null>(null);
  const [fb, showFeedback] = useFeedback();
  const wantedId = useRef<number | null>(null);

  const policy = useMemo(() => creditPolicyOf(settings), [settings]);
  const shop = useMemo(() => shopOf(settings), [settings]);
  const smsOn = dueRemindersEnabled(settings);

  useEffect(() => {
    let live = true;
    fetchPosSettings().then(
      (s) => live && setSettings(s ?? {}),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  // Search and filter changes go back to page 1.
  const filterKey = `${filter}|${search}`;
  const lastFilter = useRef(filterKey);
  if (lastFilter.current !== filterKey) {
    lastFilter.current = filterKey;
    if (page !== 1) setPage(1);
  }

  // The first read goes to the store: a remembered list may predate a pull.
  const force = useRef(true);
  useEffect(() => {
    let live = true;
    setError('');
    const q = halkhataQuery(filter, page, search);
    fetchPosCustomersPageFast({ ...q, force: force.current })
      .then((res) => {
        if (!live) return;
        setRows(res.data);
        setMeta(res.meta);
        if (res.counts) setCounts(res.counts);
        // Selections of customers no longer shown are dropped.
        setSelected((sel) => {
          const ids = new Set(res.data.map((c) => Number(c.id)));
          const next = new Set([...sel].filter((id) => ids.has(id)));
          return next.size === sel.size ? sel : next;
        });
      })
      .catch((err) => live && setError(errorText(err, 'সমস্যা হয়েছে')))
      .finally(() => {
        force.current = false;
        if (live) setLoading(false);
      });
    return () => {
      live = false;
    };
  }, [filter, page, search, reload]);

  // A pull or another window's write changed customers: read again.
  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent).detail as Rec | undefined;
      if (d && typeof d === 'object' && !d.customers && d.products) return;
      force.current = true;
      setReload((n) => n + 1);
    };
    window.addEventListener(EV_CATALOG_UPDATED, on);
    return () => window.removeEventListener(EV_CATALOG_UPDATED, on);
  }, []);

  // `?id=` opens that customer's ledger once the customer is among the rows.
  useEffect(() => {
    const params = new URLSearchParams(location.search);
    const id = Number(params.get('id'));
    if (!(id > 0)) return;
    wantedId.current = id;
  }, [location.search]);
  useEffect(() => {
    const id = wantedId.current;
    if (!id) return;
    const hit = rows.find((c) => Number(c.id) === id);
    if (!hit) return;
    wantedId.current = null;
    setLedger(hit);
    const params = new URLSearchParams(location.search);
    params.delete('id');
    const rest = params.toString();
    navigate({ pathname: location.pathname, search: rest ? `?${rest}` : '' }, { replace: true });
  }, [rows, location.search, location.pathname, navigate]);

  const replaceCustomer = useCallback((c: Rec) => {
    const id = Number(c.id);
    setRows((list) => list.map((r) => (Number(r.id) === id ? { ...r, ...c } : r)));
    setLedger((l) => (l && Number(l.id) === id ? { ...l, ...c } : l));
    setCollecting((x) => (x && Number(x.id) === id ? { ...x, ...c } : x));
  }, []);

  function collected(a: CollectAnswer) {
    showFeedback(a.message, 'ok');
    replaceCustomer(a.customer);
    force.current = true;
    setReload((n) => n + 1);
  }

  async function whatsapp(c: Rec) {
    try {
      showFeedback(await openWhatsappReminder(c, shop), 'ok');
    } catch (err) {
      showFeedback(errorText(err, 'সমস্যা হয়েছে'), 'error');
    }
  }

  const chosen = rows.filter((c) => selected.has(Number(c.id)));
  const allOnPage = rows.length > 0 && rows.every((c) => selected.has(Number(c.id)));
  const toggle = (id: number) =>
    setSelected((sel) => {
      const next = new Set(sel);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  const toggleAll = () => setSelected(allOnPage ? new Set() : new Set(rows.map((c) => Number(c.id))));
  const offset = (meta.current_page - 1) * meta.per_page;

  const chips: [DueFilter, string][] = [
    ['all', `সব (${formatNumber(counts.has_due ?? 0)})`],
    ['over_limit', `⚠️ সীমা পার (${formatNumber(counts.over_limit ?? 0)})`],
    ['risk', `🔴 ঝুঁকিপূর্ণ (${formatNumber(counts.risk ?? 0)})`],
    ['top5', 'Top 5 বাকি'],
    ['top10', 'Top 10 বাকি'],
    ['1000plus', '৳ ১,০০০+'],
  ];

  return (
    <div className="bo-screen">
      <Card>
        <div className="bo-bar">
          <span>
            মোট বাকি:{' '}
            <strong className="bo-due" data-testid="total-due">
              {formatMoney(counts.total_due_amount ?? 0)}
            </strong>
          </span>
          <span>
            বাকি গ্রাহক: <strong>{formatNumber(counts.has_due ?? 0)}</strong> জন
          </span>
          <span className="bo-bar-grow" />
          {chosen.length > 0 ? (
            <button type="button" className="nv-btn nv-btn-primary" disabled={!smsOn} onClick={() => setSmsFor(chosen)}>
              নির্বাচিত {formatCount(chosen.length)} জনকে SMS
            </button>
          ) : (
            <button type="button" className="nv-btn nv-btn-subtle" disabled={!smsOn || !rows.length} onClick={() => setSmsFor(rows)}>
              সব due গ্রাহককে SMS
            </button>
          )}
        </div>
        {!smsOn && (
          <p className="bo-muted">
            বাকি SMS বন্ধ — <Link to="/dashboard/pos/settings?tab=sms">সেটিংস</Link> থেকে চালু করুন
          </p>
        )}
        <div className="bo-bar" style={{ marginTop: '0.6rem' }}>
          <input
            className="bo-search"
            type="search"
            value={typed}
            placeholder="নাম বা ফোন খুঁজুন..."
            aria-label="নাম বা ফোন খুঁজুন"
            onChange={(e) => setTyped(e.target.value)}
          />
        </div>
        <div className="bo-bar" style={{ marginTop: '0.6rem' }}>
          {chips.map(([key, label]) => (
            <Chip key={key} active={filter === key} onClick={() => setFilter(key)}>
              {label}
            </Chip>
          ))}
        </div>
      </Card>
      <FeedbackLine fb={fb} />
      {error && (
        <div className="bo-feedback bo-feedback-error" role="alert">
          {error}
        </div>
      )}
      <Card>
        {loading && !rows.length ? (
          <Spinner label="লোড হচ্ছে…" />
        ) : !rows.length ? (
          <EmptyState icon="🎉" title="কোনো বাকি নেই" hint="সব গ্রাহকের বাকি পরিশোধিত" />
        ) : (
          <DueList
            rows={rows}
            wide={wide}
            offset={offset}
            policy={policy}
            selected={selected}
            allOnPage={allOnPage}
            smsOn={smsOn}
            onToggle={toggle}
            onToggleAll={toggleAll}
            onWhatsapp={(c) => void whatsapp(c)}
            onSms={(c) => setSmsFor([c])}
            onCollect={setCollecting}
            onLedger={setLedger}
          />
        )}
        {filter === 'top5' || filter === 'top10' ? (
          <Pager page={1} lastPage={1} total={rows.length} unit="জন" onPage={setPage} />
        ) : (
          <Pager page={meta.current_page} lastPage={meta.last_page} total={meta.total} unit="জন" onPage={setPage} />
        )}
      </Card>

      {collecting && (
        <ModalFrame title="বাকি জমা" onClose={() => setCollecting(null)} busy={collectBusy}>
          <CollectForm
            customer={collecting}
            onBusy={setCollectBusy}
            onCancel={() => setCollecting(null)}
            onDone={(a) => {
              setCollecting(null);
              collected(a);
            }}
          />
        </ModalFrame>
      )}
      {ledger && (
        <LedgerDialog customer={ledger} onClose={() => setLedger(null)} onCollected={collected} onWhatsapp={(c) => void whatsapp(c)} />
      )}
      {smsFor && (
        <SmsDialog
          customers={smsFor}
          shop={shop}
          template={smsTemplateOf(settings)}
          onClose={() => setSmsFor(null)}
          onSent={(line) => {
            setSmsFor(null);
            setSelected(new Set());
            showFeedback(line, 'ok');
          }}
        />
      )}
    </div>
  );
}

export default HalkhataPage;
