// The customer book: a searchable list with each customer's due and limit,
// a detail dialog with the credit gauge and a short ledger, and the forms to
// add, edit and delete customers (online; the answer lands in the local
// store at once). Collection and the WhatsApp reminder are the due ledger's.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router-dom';
import { formatCount, formatDate, formatMoney, formatNumber, toBnDigits } from '../../lib/format';
import { wholeNumberOrNull } from '../../lib/whole-number';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { createPosCustomer, deletePosCustomer, fetchPosSettings, updatePosCustomer, type PageOf, type Rec } from '../../services/pos-data';
import { fetchCustomerLedgerOrLocal } from '../../services/pos-data/ledger';
import { fetchPosCustomersPageFast, peekPosCustomers, peekPosCustomersFirstPage } from '../../services/pos-data/customers';
import { Card, Chip, EmptyState, errorText, FeedbackLine, ModalFrame, Pager, useDebounced, useFeedback, useWide } from '../../ui';
import { CollectForm, type CollectAnswer } from '../halkhata/CollectDialog';
import { creditGauge, creditPolicyOf, dueOf, hasPersonalLimit, hasPhone, isOverLimit, ledgerLabel, shopOf, type CreditPolicy } from '../halkhata/credit';
import { openWhatsappReminder } from '../halkhata/reminders';

type DueFilter = 'all' | 'has_due' | 'no_due' | 'over_limit';
const PER_PAGE = 15;
const EMPTY_META = { current_page: 1, last_page: 1, per_page: PER_PAGE, total: 0 };
const FILTERS: [DueFilter, string][] = [
  ['all', 'সব'],
  ['has_due', 'বাকি আছে'],
  ['no_due', 'বাকি নেই'],
  ['over_limit', '⚠️ সীমা পার'],
];

export const TEXT_BAD_LIMIT = 'বাকি সীমা পূর্ণ টাকায় লিখুন (যেমন ৫০০০)।';

/** What the form sends, or the reason it cannot. */
export function customerPayload(form: { name: string; phone: string; address: string; limit: string }): { ok: true; payload: Rec } | { ok: false; error: string } {
  const name = form.name.trim();
  if (!name) return { ok: false, error: 'নাম লিখুন।' };
  const payload: Rec = { name };
  if (form.phone.trim()) payload.phone = form.phone.trim();
  if (form.address.trim()) payload.address = form.address.trim();
  if (!form.limit.trim()) payload.credit_limit = null;
  else {
    // A typed limit is a whole taka amount; a negative one means no credit.
    const n = wholeNumberOrNull(form.limit);
    if (n === null) return { ok: false, error: TEXT_BAD_LIMIT };
    payload.credit_limit = Math.max(0, n);
  }
  return { ok: true, payload };
}

function firstPaint(): PageOf<Rec> | null {
  const page = peekPosCustomersFirstPage();
  if (page) return page;
  const all = peekPosCustomers();
  if (!all) return null;
  return { data: all.slice(0, PER_PAGE), meta: { current_page: 1, last_page: Math.max(1, Math.ceil(all.length / PER_PAGE)), per_page: PER_PAGE, total: all.length } };
}

const initial = (name: unknown) => (typeof name === 'string' && name.trim() ? Array.from(name.trim())[0].toUpperCase() : '?');

export function CustomersPage() {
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
  const [form, setForm] = useState<{ customer: Rec | null } | null>(null);
  const [detail, setDetail] = useState<Rec | null>(null);
  const [collecting, setCollecting] = useState<Rec | null>(null);
  const [collectBusy, setCollectBusy] = useState(false);
  const [confirm, setConfirm] = useState<ConfirmSpec | null>(null);
  const [fb, showFeedback] = useFeedback();
  // The first read goes to the store: a remembered list may predate a pull.
  const force = useRef(true);

  const policy = useMemo(() => creditPolicyOf(settings), [settings]);
  const shop = useMemo(() => shopOf(settings), [settings]);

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

  const filterKey = `${filter}|${search}`;
  const lastFilter = useRef(filterKey);
  if (lastFilter.current !== filterKey) {
    lastFilter.current = filterKey;
    if (page !== 1) setPage(1);
  }

  useEffect(() => {
    let live = true;
    setError('');
    fetchPosCustomersPageFast({ page, perPage: PER_PAGE, search: search || null, dueFilter: filter, force: force.current })
      .then((res) => {
        if (!live) return;
        setRows(res.data);
        setMeta(res.meta);
        if (res.counts) setCounts(res.counts);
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

  const refresh = useCallback(() => {
    force.current = true;
    setReload((n) => n + 1);
  }, []);

  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent).detail as Rec | undefined;
      if (d && typeof d === 'object' && !d.customers && d.products) return;
      refresh();
    };
    window.addEventListener(EV_CATALOG_UPDATED, on);
    return () => window.removeEventListener(EV_CATALOG_UPDATED, on);
  }, [refresh]);

  const replaceCustomer = useCallback((c: Rec) => {
    const id = Number(c.id);
    setRows((list) => list.map((r) => (Number(r.id) === id ? { ...r, ...c } : r)));
    setDetail((d) => (d && Number(d.id) === id ? { ...d, ...c } : d));
  }, []);

  async function save(customer: Rec | null, payload: Rec) {
    try {
      const res = (customer ? await updatePosCustomer(Number(customer.id), payload) : await createPosCustomer(payload)) as { message?: string; data?: Rec };
      const data = res?.data && typeof res.data === 'object' ? res.data : null;
      if (data) {
        if (customer) replaceCustomer(data);
        else setRows((list) => [data, ...list.filter((r) => Number(r.id) !== Number(data.id))]);
      }
      showFeedback(res?.message || 'সংরক্ষিত হয়েছে।', 'ok');
    } catch (err) {
      setError(errorText(err, 'সমস্যা হয়েছে'));
    } finally {
      setForm(null);
      refresh();
    }
  }

  function askDelete(c: Rec) {
    const due = dueOf(c);
    if (due > 0) {
      setConfirm({
        title: 'গ্রাহক মুছে ফেলা সম্ভব নয়',
        message: `গ্রাহক "${c.name}"-এর নিকট বর্তমানে ${formatMoney(due)} বাকি রয়েছে।`,
        points: ['বাকি থাকা অবস্থায় কোনো গ্রাহককে মুছে ফেলা যাবে না।', 'প্রথমে হালখাতা থেকে বাকি আদায় বা সমন্বয় সম্পন্ন করুন।'],
        tone: 'warning',
        confirmText: 'বুঝেছি',
        cancelText: 'বন্ধ করুন',
        onAnswer: () => setConfirm(null),
      });
      return;
    }
    setConfirm({
      title: 'গ্রাহক মুছে ফেলবেন?',
      message: `আপনি কি নিশ্চিতভাবে "${c.name}" গ্রাহকের তথ্য ডিলিট করতে চান?`,
      tone: 'danger',
      confirmText: 'হ্যাঁ, ডিলিট করুন',
      onAnswer: async (yes) => {
        setConfirm(null);
        if (!yes) return;
        try {
          const res = (await deletePosCustomer(Number(c.id))) as { message?: string };
          setRows((list) => list.filter((r) => Number(r.id) !== Number(c.id)));
          setDetail((d) => (d && Number(d.id) === Number(c.id) ? null : d));
          showFeedback(res?.message || 'গ্রাহক মুছে ফেলা হয়েছে।', 'ok');
        } catch (err) {
          setError(errorText(err, 'সমস্যা হয়েছে'));
        } finally {
          refresh();
        }
      },
    });
  }

  function collected(a: CollectAnswer) {
    replaceCustomer(a.customer);
    showFeedback(a.message, 'ok');
    refresh();
  }

  async function whatsapp(c: Rec) {
    try {
      showFeedback(await openWhatsappReminder(c, shop), 'ok');
    } catch (err) {
      showFeedback(errorText(err, 'সমস্যা হয়েছে'), 'error');
    }
  }

  const offset = (meta.current_page - 1) * meta.per_page;
  const status = (c: Rec) => (isOverLimit(c, policy) ? '⚠️ সীমা পার' : dueOf(c) > 0 ? 'বাকি চলমান' : 'পরিশোধিত');

  return (
    <div className="bo-screen">
      <Card>
        <div className="bo-bar">
          <input className="bo-search" type="search" value={typed} placeholder="নাম বা ফোন খুঁজুন..." aria-label="নাম বা ফোন খুঁজুন" onChange={(e) => setTyped(e.target.value)} />
          {wide && (
            <button type="button" className="nv-btn nv-btn-primary" onClick={() => setForm({ customer: null })}>
              + নতুন গ্রাহক
            </button>
          )}
        </div>
        <div className="bo-bar" style={{ marginTop: '0.6rem' }}>
          {FILTERS.map(([key, label]) => (
            <Chip key={key} active={filter === key} onClick={() => setFilter(key)}>
              {label} ({formatNumber(counts[key] ?? 0)})
            </Chip>
          ))}
        </div>
      </Card>
      <FeedbackLine fb={fb} />
      {error && (
        <div className="nv-banner nv-banner-error" role="alert">
          <div className="nv-banner-body">{error}</div>
          <button type="button" className="nv-banner-close" aria-label="বন্ধ করুন" onClick={() => setError('')}>
            ×
          </button>
        </div>
      )}
      <Card>
        {loading && !rows.length ? (
          <table className="bo-table" aria-busy="true">
            <tbody>
              {[0, 1, 2, 3].map((i) => (
                <tr key={i} className="bo-skeleton">
                  <td colSpan={7} />
                </tr>
              ))}
            </tbody>
          </table>
        ) : !rows.length ? (
          <EmptyState icon="👥" title="কোনো গ্রাহক নেই" />
        ) : wide ? (
          <div className="bo-table-wrap">
            <table className="bo-table" data-testid="customers-table">
              <thead>
                <tr>
                  <th>#</th>
                  <th>গ্রাহকের নাম</th>
                  <th>মোবাইল নম্বর</th>
                  <th className="bo-num">বর্তমান বাকি</th>
                  <th className="bo-num">বাকি সীমা</th>
                  <th>স্ট্যাটাস</th>
                  <th>অ্যাকশন</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((c, i) => (
                  <tr key={c.id} className="bo-click" data-customer={c.id} onClick={() => setDetail(c)}>
                    <td>{formatCount(offset + i + 1)}</td>
                    <td>
                      <span style={{ display: 'inline-flex', alignItems: 'center' }}>
                        <span className="bo-avatar">{initial(c.name)}</span>
                        <span className="bo-name">{c.name}</span>
                      </span>
                    </td>
                    <td>{c.phone || '—'}</td>
                    <td className={`bo-num${dueOf(c) > 0 ? ' bo-due' : ''}`} data-testid="row-due">
                      {formatMoney(dueOf(c))}
                    </td>
                    <td className="bo-num">{hasPersonalLimit(c) ? `${formatNumber(c.credit_limit)} ৳` : '—'}</td>
                    <td>{status(c)}</td>
                    <td>
                      <button
                        type="button"
                        className="nv-btn nv-btn-subtle"
                        onClick={(e) => {
                          e.stopPropagation();
                          setDetail(c);
                        }}
                      >
                        খাতা দেখুন
                      </button>
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <div className="bo-cards">
            {rows.map((c) => (
              <button type="button" className="bo-card" key={c.id} data-customer={c.id} onClick={() => setDetail(c)} style={{ textAlign: 'left', font: 'inherit' }}>
                <div className="bo-card-row">
                  <span style={{ display: 'inline-flex', alignItems: 'center' }}>
                    <span className="bo-avatar">{initial(c.name)}</span>
                    <strong>{c.name}</strong>
                  </span>
                  <span className={dueOf(c) > 0 ? 'bo-due' : ''}>বাকি {formatMoney(dueOf(c))}</span>
                </div>
                <div className="bo-card-row bo-muted">
                  <span>{c.phone || '—'}</span>
                  {isOverLimit(c, policy) ? <span>⚠️ সীমা পার</span> : hasPersonalLimit(c) ? <span>সীমা: {formatNumber(c.credit_limit)}৳</span> : null}
                </div>
              </button>
            ))}
          </div>
        )}
        <Pager page={meta.current_page} lastPage={meta.last_page} total={meta.total} unit="জন" onPage={setPage} />
      </Card>
      {!wide && (
        <button type="button" className="nv-btn nv-btn-primary bo-fab" aria-label="+ নতুন গ্রাহক" onClick={() => setForm({ customer: null })}>
          +
        </button>
      )}

      {detail && (
        <CustomerDetail
          customer={detail}
          policy={policy}
          onClose={() => setDetail(null)}
          onEdit={() => setForm({ customer: detail })}
          onDelete={() => askDelete(detail)}
          onLedger={() => {
            const id = detail.id;
            setDetail(null);
            navigate(`/dashboard/pos/halkhata?id=${encodeURIComponent(String(id))}`);
          }}
          onCollect={() => setCollecting(detail)}
          onWhatsapp={() => void whatsapp(detail)}
        />
      )}
      {form && <CustomerForm customer={form.customer} onCancel={() => setForm(null)} onSave={(payload) => save(form.customer, payload)} />}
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
      {confirm && <ConfirmDialog spec={confirm} />}
    </div>
  );
}

// ---------------------------------------------------------------- detail

const LEDGER_PER_PAGE = 10;

function CustomerDetail(props: {
  customer: Rec;
  policy: CreditPolicy;
  onClose: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onLedger: () => void;
  onCollect: () => void;
  onWhatsapp: () => void;
}) {
  const c = props.customer;
  const g = creditGauge(c, props.policy);
  const [entries, setEntries] = useState<Rec[]>([]);
  const [page, setPage] = useState(1);
  const due = dueOf(c);

  useEffect(() => {
    let live = true;
    fetchCustomerLedgerOrLocal(Number(c.id)).then(
      (list) => live && setEntries(Array.isArray(list) ? list : []),
      () => live && setEntries([]),
    );
    return () => {
      live = false;
    };
  }, [c.id, c.due_balance]);

  const lastPage = Math.max(1, Math.ceil(entries.length / LEDGER_PER_PAGE));
  const shown = entries.slice((page - 1) * LEDGER_PER_PAGE, page * LEDGER_PER_PAGE);

  return (
    <ModalFrame title={c.name} onClose={props.onClose} wide>
      <div className="bo-form" data-testid="customer-detail">
        <div className="bo-stat-row">
          <span>মোট বাকি</span>
          <span className="bo-big bo-due" data-testid="detail-due">
            {formatMoney(due)}
          </span>
        </div>
        <div className="bo-muted">ফোন: {c.phone || '—'}</div>
        {c.address && <div className="bo-muted">{c.address}</div>}
        <div data-testid="credit-gauge">
          <div className="bo-card-row">
            <span>{g.personal ? 'বাকি সীমা (ব্যক্তিগত)' : 'বাকি সীমা (সাধারণ)'}</span>
            <strong>{formatMoney(g.limit)}</strong>
          </div>
          <div className={`bo-gauge bo-gauge-${g.tone}`} data-tone={g.tone}>
            <span style={{ width: `${g.fill}%` }} />
          </div>
          <div className="bo-card-row bo-muted">
            <span>{g.over ? `⚠️ সীমা অতিক্রান্ত (৳${formatNumber(g.excess)} বেশি)` : `${toBnDigits(g.used)}% ব্যবহৃত`}</span>
            <span>অবশিষ্ট: {formatMoney(g.remaining)}</span>
          </div>
        </div>
        <div className="bo-tags">
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onEdit}>
            সম্পাদনা
          </button>
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onDelete}>
            মুছুন
          </button>
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onLedger}>
            হালখাতায় যান →
          </button>
        </div>
        <strong>সংক্ষিপ্ত হালখাতা</strong>
        {!entries.length ? (
          <EmptyState icon="📒" title="কোনো লেনদেন নেই" />
        ) : (
          <div className="bo-table-wrap">
            <table className="bo-table">
              <thead>
                <tr>
                  <th>তারিখ</th>
                  <th>বিবরণ</th>
                  <th className="bo-num">বাকি</th>
                  <th className="bo-num">জমা</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((e, i) => (
                  <tr key={`${e.id ?? i}`}>
                    <td>{formatDate(e.created_at)}</td>
                    <td className="bo-desc">{ledgerLabel(e)}</td>
                    <td className="bo-num">{Number(e.debit) ? `+${formatNumber(e.debit)}` : '—'}</td>
                    <td className="bo-num">{Number(e.credit) ? `−${formatNumber(e.credit)}` : '—'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <Pager page={page} lastPage={lastPage} total={entries.length} unit="টি লেনদেন" onPage={setPage} />
          </div>
        )}
        {due > 0 && (
          <div className="bo-form-actions">
            {hasPhone(c) && (
              <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onWhatsapp}>
                WhatsApp তাগাদা
              </button>
            )}
            <button type="button" className="nv-btn nv-btn-primary" onClick={props.onCollect}>
              টাকা জমা
            </button>
          </div>
        )}
      </div>
    </ModalFrame>
  );
}

// ---------------------------------------------------------------- form

function CustomerForm(props: { customer: Rec | null; onCancel: () => void; onSave: (payload: Rec) => Promise<void> }) {
  const c = props.customer;
  const [name, setName] = useState(typeof c?.name === 'string' ? c.name : '');
  const [phone, setPhone] = useState(typeof c?.phone === 'string' ? c.phone : '');
  const [address, setAddress] = useState(typeof c?.address === 'string' ? c.address : '');
  const [limit, setLimit] = useState(c && hasPersonalLimit(c) ? toBnDigits(String(c.credit_limit)) : '');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  async function submit() {
    if (busy) return;
    const r = customerPayload({ name, phone, address, limit });
    if (!r.ok) {
      setError(r.error);
      return;
    }
    setBusy(true);
    await props.onSave(r.payload);
  }

  return (
    <ModalFrame title={c ? 'গ্রাহক সম্পাদনা' : 'নতুন গ্রাহক'} onClose={props.onCancel} busy={busy}>
      <form
        className="bo-form"
        data-testid="customer-form"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="bo-field">
          <span>নাম *</span>
          <input value={name} onChange={(e) => setName(e.target.value)} data-autofocus />
        </label>
        <label className="bo-field">
          <span>ফোন</span>
          <input inputMode="tel" value={phone} onChange={(e) => setPhone(e.target.value)} />
        </label>
        <label className="bo-field">
          <span>ঠিকানা</span>
          <input value={address} onChange={(e) => setAddress(e.target.value)} />
        </label>
        <label className="bo-field">
          <span>
            ব্যক্তিগত বাকি সীমা (৳) <small>ঐচ্ছিক</small>
          </span>
          <input inputMode="numeric" value={limit} placeholder="ডিফল্ট বাকি সীমা প্রযোজ্য হবে" onChange={(e) => setLimit(e.target.value)} />
          <small>খালি রাখলে সিস্টেমের সাধারণ ডিফল্ট সীমা প্রযোজ্য হবে।</small>
        </label>
        {error && (
          <p className="bo-error" role="alert">
            {error}
          </p>
        )}
        <div className="bo-form-actions">
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onCancel} disabled={busy}>
            বাতিল
          </button>
          <button type="submit" className="nv-btn nv-btn-primary" disabled={busy}>
            {busy ? 'সেভ...' : 'সেভ'}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}

// ---------------------------------------------------------------- confirm

interface ConfirmSpec {
  title: string;
  message: string;
  points?: string[];
  tone?: 'danger' | 'warning' | 'info';
  confirmText?: string;
  cancelText?: string;
  onAnswer: (yes: boolean) => void;
}

function ConfirmDialog({ spec }: { spec: ConfirmSpec }) {
  const icon: ReactNode = spec.tone === 'danger' ? '🗑️' : spec.tone === 'warning' ? '⚠️' : 'ℹ️';
  return (
    <ModalFrame title={spec.title} onClose={() => spec.onAnswer(false)}>
      <div className="bo-form" role="alertdialog" aria-label={spec.title}>
        <div style={{ fontSize: '1.6rem', textAlign: 'center' }} aria-hidden="true">
          {icon}
        </div>
        <p>{spec.message}</p>
        {spec.points?.length ? (
          <ul className="bo-error">
            {spec.points.map((p) => (
              <li key={p}>{p}</li>
            ))}
          </ul>
        ) : null}
        <div className="bo-form-actions">
          <button type="button" className="nv-btn nv-btn-subtle" data-autofocus onClick={() => spec.onAnswer(false)}>
            {spec.cancelText ?? 'বাতিল'}
          </button>
          <button type="button" className={`nv-btn ${spec.tone === 'danger' ? 'nv-btn-danger' : 'nv-btn-primary'}`} onClick={() => spec.onAnswer(true)}>
            {spec.confirmText ?? 'নিশ্চিত করুন'}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}

export default CustomersPage;
