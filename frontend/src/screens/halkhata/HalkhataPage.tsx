// The due book: customers who owe money, largest due first, with filters
// for those over their limit or silent too long, collection, each
// customer's ledger, and reminders by WhatsApp or SMS.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { formatCount, formatMoney, formatNumber } from '../../lib/format';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { fetchPosSettings, type CustomersPageOptions, type PageOf, type Rec } from '../../services/pos-data';
import { fetchPosCustomersPageFast, peekPosCustomers, peekPosHalkhataFirstPage } from '../../services/pos-data/customers';
import {
  Badge,
  Card,
  Chip,
  EmptyState,
  errorText,
  FeedbackLine,
  ModalFrame,
  Pager,
  Spinner,
  useDebounced,
  useFeedback,
  useWide,
} from '../../ui';
import { CollectForm, type CollectAnswer } from './CollectDialog';
import {
  creditPolicyOf,
  dueOf,
  dueRemindersEnabled,
  excessOf,
  idleDays,
  isOverLimit,
  isRisky,
  limitOf,
  shopOf,
  smsTemplateOf,
} from './credit';
import { LedgerDialog } from './LedgerDialog';
import { openWhatsappReminder } from './reminders';
import { SmsDialog } from './SmsDialog';
import { str, keyOf } from '../../lib/records';

export type DueFilter = 'all' | 'over_limit' | 'risk' | 'top5' | 'top10' | '1000plus';

const PER_PAGE = 15;
const EMPTY_META = { current_page: 1, last_page: 1, per_page: PER_PAGE, total: 0 };

/** What the list asks for under each filter. */
export function halkhataQuery(filter: DueFilter, page: number, search: string): CustomersPageOptions {
  const base: CustomersPageOptions = { page, perPage: PER_PAGE, search: search || null, sort: 'due_desc', dueFilter: 'has_due' };
  switch (filter) {
    case 'over_limit':
      return { ...base, dueFilter: 'over_limit' };
    case 'risk':
      return { ...base, dueFilter: 'risk' };
    case 'top5':
      return { ...base, page: 1, perPage: 5 };
    case 'top10':
      return { ...base, page: 1, perPage: 10 };
    case '1000plus':
      return { ...base, minDue: 1000 };
    default:
      return base;
  }
}

function firstPaint(): PageOf<Rec> | null {
  const page = peekPosHalkhataFirstPage();
  if (page) return page;
  const all = peekPosCustomers();
  if (!all) return null;
  const owing = all.filter((c) => dueOf(c) > 0).sort((a, b) => dueOf(b) - dueOf(a) || Number(b.id) - Number(a.id));
  return {
    data: owing.slice(0, PER_PAGE),
    meta: { current_page: 1, last_page: Math.max(1, Math.ceil(owing.length / PER_PAGE)), per_page: PER_PAGE, total: owing.length },
  };
}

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

  const badges = (c: Rec) => (
    <>
      {isOverLimit(c, policy) && <Badge tone="red">⚠️ সীমা পার (+৳{formatNumber(excessOf(c, policy))})</Badge>}
      {isRisky(c, policy) && <Badge tone="amber">🔴 {formatCount(idleDays(c))} দিন লেনদেনহীন</Badge>}
    </>
  );
  const actions = (c: Rec) => (
    <div className="bo-actions">
      <button type="button" className="nv-btn nv-btn-subtle" onClick={() => void whatsapp(c)}>
        WhatsApp
      </button>
      <button type="button" className="nv-btn nv-btn-subtle" disabled={!smsOn} onClick={() => setSmsFor([c])}>
        SMS
      </button>
      <button type="button" className="nv-btn nv-btn-primary" onClick={() => setCollecting(c)} disabled={dueOf(c) <= 0}>
        জমা
      </button>
      <button type="button" className="nv-btn nv-btn-subtle" onClick={() => setLedger(c)}>
        খাতা
      </button>
    </div>
  );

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
        ) : wide ? (
          <div className="bo-table-wrap">
            <table className="bo-table" data-testid="halkhata-table">
              <thead>
                <tr>
                  <th>
                    <input type="checkbox" aria-label="সব নির্বাচন" checked={allOnPage} onChange={toggleAll} />
                  </th>
                  <th>#</th>
                  <th>গ্রাহক</th>
                  <th>ফোন</th>
                  <th className="bo-num">বাকি</th>
                  <th>সীমা</th>
                  <th>কাজ</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((c, i) => (
                  <tr key={keyOf(c.id)} data-customer={c.id}>
                    <td>
                      <input
                        type="checkbox"
                        aria-label={`${c.name} নির্বাচন`}
                        checked={selected.has(Number(c.id))}
                        onChange={() => toggle(Number(c.id))}
                      />
                    </td>
                    <td>{formatCount(offset + i + 1)}</td>
                    <td>
                      <div className="bo-name">{str(c.name)}</div>
                      <div className="bo-tags">{badges(c)}</div>
                    </td>
                    <td>{str(c.phone) || '—'}</td>
                    <td className="bo-num bo-due" data-testid="row-due">
                      {formatMoney(dueOf(c))}
                    </td>
                    <td className="bo-muted">সীমা: {formatNumber(limitOf(c, policy))}৳</td>
                    <td>{actions(c)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <div className="bo-cards">
            {rows.map((c) => (
              <div className="bo-card" key={keyOf(c.id)} data-customer={c.id}>
                <div className="bo-card-row">
                  <label>
                    <input type="checkbox" checked={selected.has(Number(c.id))} onChange={() => toggle(Number(c.id))} />{' '}
                    <strong>{str(c.name)}</strong>
                  </label>
                  <span className="bo-due" data-testid="row-due">
                    {formatMoney(dueOf(c))}
                  </span>
                </div>
                <div className="bo-tags">{badges(c)}</div>
                <div className="bo-card-row bo-muted">
                  <span>{str(c.phone) || '—'}</span>
                  <span>সীমা: {formatNumber(limitOf(c, policy))}৳</span>
                </div>
                {actions(c)}
              </div>
            ))}
          </div>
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
