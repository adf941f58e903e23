// The customer book: a searchable list with each customer's due and limit,
// a detail dialog with the credit gauge and a short ledger, and the forms to
// add, edit and delete customers (online; the answer lands in the local
// store at once). Collection and the WhatsApp reminder are the due ledger's.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { formatCount, formatMoney, formatNumber } from '../../lib/format';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { createPosCustomer, deletePosCustomer, fetchPosSettings, updatePosCustomer, type PageOf, type Rec } from '../../services/pos-data';
import { fetchPosCustomersPageFast, peekPosCustomers, peekPosCustomersFirstPage } from '../../services/pos-data/customers';
import { Card, Chip, EmptyState, errorText, FeedbackLine, ModalFrame, Pager, useDebounced, useFeedback, useWide } from '../../ui';
import { CollectForm, type CollectAnswer } from '../halkhata/CollectDialog';
import { creditPolicyOf, dueOf, hasPersonalLimit, isOverLimit, shopOf } from '../halkhata/credit';
import { openWhatsappReminder } from '../halkhata/reminders';
import { CustomerDetail } from './CustomerDetail';
import { ConfirmDialog, CustomerForm, type ConfirmSpec } from './CustomerForm';
import { str, keyOf } from '../../lib/records';

// The form's rules are read by the tests from here.
export { customerPayload, TEXT_BAD_LIMIT } from './CustomerForm';

type DueFilter = 'all' | 'has_due' | 'no_due' | 'over_limit';
const PER_PAGE = 15;
const EMPTY_META = { current_page: 1, last_page: 1, per_page: PER_PAGE, total: 0 };
const FILTERS: [DueFilter, string][] = [
  ['all', 'সব'],
  ['has_due', 'বাকি আছে'],
  ['no_due', 'বাকি নেই'],
  ['over_limit', '⚠️ সীমা পার'],
];

function firstPaint(): PageOf<Rec> | null {
  const page = peekPosCustomersFirstPage();
  if (page) return page;
  const all = peekPosCustomers();
  if (!all) return null;
  return {
    data: all.slice(0, PER_PAGE),
    meta: { current_page: 1, last_page: Math.max(1, Math.ceil(all.length / PER_PAGE)), per_page: PER_PAGE, total: all.length },
  };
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
      const res = (customer ? await updatePosCustomer(Number(customer.id), payload) : await createPosCustomer(payload)) as {
        message?: string;
        data?: Rec;
      };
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
          <input
            className="bo-search"
            type="search"
            value={typed}
            placeholder="নাম বা ফোন খুঁজুন..."
            aria-label="নাম বা ফোন খুঁজুন"
            onChange={(e) => setTyped(e.target.value)}
          />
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
                  <tr key={keyOf(c.id)} className="bo-click" data-customer={c.id} onClick={() => setDetail(c)}>
                    <td>{formatCount(offset + i + 1)}</td>
                    <td>
                      <span style={{ display: 'inline-flex', alignItems: 'center' }}>
                        <span className="bo-avatar">{initial(c.name)}</span>
                        <span className="bo-name">{str(c.name)}</span>
                      </span>
                    </td>
                    <td>{str(c.phone) || '—'}</td>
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
              <button
                type="button"
                className="bo-card"
                key={keyOf(c.id)}
                data-customer={c.id}
                onClick={() => setDetail(c)}
                style={{ textAlign: 'left', font: 'inherit' }}
              >
                <div className="bo-card-row">
                  <span style={{ display: 'inline-flex', alignItems: 'center' }}>
                    <span className="bo-avatar">{initial(c.name)}</span>
                    <strong>{str(c.name)}</strong>
                  </span>
                  <span className={dueOf(c) > 0 ? 'bo-due' : ''}>বাকি {formatMoney(dueOf(c))}</span>
                </div>
                <div className="bo-card-row bo-muted">
                  <span>{str(c.phone) || '—'}</span>
                  {isOverLimit(c, policy) ? (
                    <span>⚠️ সীমা পার</span>
                  ) : hasPersonalLimit(c) ? (
                    <span>সীমা: {formatNumber(c.credit_limit)}৳</span>
                  ) : null}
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

export default CustomersPage;
