// Suppliers: who the shop buys from and what it owes each, their ledger
// (online), payments (offline as waiting changes) and a WhatsApp statement.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Banner, Button, Card, EmptyState, errorText, Field, Pager, Sheet, StatCard, useFeedback } from '../../ui';
import { formatCount, formatDate, formatDateTime, formatMoney } from '../../lib/format';
import { typedNumberText } from '../../lib/whole-number';
import { whatsappUrl } from '../../lib/whatsapp';
import {
  createPosSupplier,
  deletePosSupplier,
  fetchPosSettings,
  fetchPosSupplier,
  fetchPosSupplierLedger,
  fetchPosSuppliers,
  payPosSupplierDue,
  updatePosSupplier,
  type Rec,
} from '../../services/pos-data';
import { peekCache } from '../../services/screen-cache';
import { STATUS_LABELS } from '../purchases/logic';
import { dueOf, filterSuppliers, formFromSupplier, halfOf, ledgerLabel, payCheck, statementText, supplierPayload, type SupplierFilter, type SupplierForm } from './logic';

const PER_PAGE = 15;
const DETAIL_PER_PAGE = 10;

export function SuppliersPage() {
  const [list, setList] = useState<Rec[]>(() => peekCache<Rec[]>('suppliers') ?? []);
  const [filter, setFilter] = useState<SupplierFilter>('all');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [error, setError] = useState('');
  const [feedback, showFeedback] = useFeedback();
  const [editing, setEditing] = useState<Rec | 'new' | null>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const [detailKey, setDetailKey] = useState(0);

  const load = useCallback((force = false) => {
    fetchPosSuppliers({ force }).then(
      (l) => {
        setList(l);
        setError('');
      },
      (err) => setError(errorText(err)),
    );
  }, []);
  useEffect(() => load(), [load]);

  const changed = (message: string) => {
    showFeedback(message);
    load(true);
    setDetailKey((k) => k + 1);
  };

  const view = filterSuppliers(list, filter, search);
  const lastPage = Math.max(1, Math.ceil(view.rows.length / PER_PAGE));
  const narrow = (fn: () => void) => {
    fn();
    setPage(1);
  };

  return (
    <div className="bk-page" data-testid="suppliers-screen">
      <div className="bk-head">
        <Button data-testid="supplier-new" onClick={() => setEditing('new')}>
          + নতুন সাপ্লায়ার
        </Button>
      </div>
      <div className="bk-cards">
        <StatCard label="মোট সরবরাহকারী / মহাজন" value={`${formatCount(view.counts.all)} জন`} icon="🏭" />
        <StatCard label="বকেয়া আছে এমন মহাজন" value={formatCount(view.counts.due)} tone="amber" icon="📌" />
        <StatCard label="মোট দেনা / প্রদেয় বাকি" value={formatMoney(view.totalDue)} tone="red" icon="💰" />
      </div>
      {error && <Banner tone="error" onClose={() => setError('')}>{error}</Banner>}
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      <Card>
        <div className="bk-filters">
          {(
            [
              ['all', 'সব'],
              ['due', 'দেনা আছে'],
              ['paid', 'পরিশোধিত'],
            ] as const
          ).map(([id, label]) => (
            <button key={id} type="button" className={`bk-chip${filter === id ? ' bk-chip-on' : ''}`} onClick={() => narrow(() => setFilter(id))}>
              {label} ({formatCount(view.counts[id])})
            </button>
          ))}
          <input className="bk-input" style={{ flex: 1 }} placeholder="নাম, ফোন বা ঠিকানা খুঁজুন..." value={search} onChange={(e) => narrow(() => setSearch(e.target.value))} />
        </div>
        {view.rows.length === 0 ? (
          <EmptyState icon="🏭" title="কোনো সাপ্লায়ার নেই" hint="হোলসেলার বা আর্দ্রক যোগ করুন" />
        ) : (
          <table className="bk-table" data-testid="supplier-list">
            <thead>
              <tr>
                <th>নাম</th>
                <th>ফোন</th>
                <th>ঠিকানা</th>
                <th className="bk-num">বাকি</th>
                <th>কাজ</th>
              </tr>
            </thead>
            <tbody>
              {view.rows.slice((page - 1) * PER_PAGE, page * PER_PAGE).map((s) => (
                <tr key={String(s.id)} data-testid="supplier-row" data-supplier-id={String(s.id)}>
                  <td>
                    <strong>{s.name}</strong>
                  </td>
                  <td>{s.phone || 'ফোন নেই'}</td>
                  <td>{s.address ?? ''}</td>
                  <td className="bk-num" data-testid="supplier-due">
                    {formatMoney(dueOf(s))}
                  </td>
                  <td>
                    <Button variant="subtle" data-testid="supplier-view" onClick={() => setViewing(Number(s.id))}>
                      দেখুন
                    </Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Pager page={page} lastPage={lastPage} onPage={setPage} />
      </Card>
      <SupplierFormDialog
        supplier={editing}
        onClose={() => setEditing(null)}
        onSaved={(m) => {
          setEditing(null);
          changed(m);
        }}
      />
      <SupplierDetail
        key={detailKey}
        id={viewing}
        onClose={() => setViewing(null)}
        onEdit={(s) => setEditing(s)}
        onChanged={changed}
        onDeleted={(m) => {
          setViewing(null);
          changed(m);
        }}
      />
    </div>
  );
}

function SupplierFormDialog({ supplier, onClose, onSaved }: { supplier: Rec | 'new' | null; onClose: () => void; onSaved: (m: string) => void }) {
  const current = supplier === 'new' || supplier === null ? null : supplier;
  const [form, setForm] = useState<SupplierForm>(formFromSupplier(current));
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setForm(formFromSupplier(current));
    setError('');
  }, [supplier]); // eslint-disable-line react-hooks/exhaustive-deps
  const set = (k: keyof SupplierForm) => (v: string) => setForm((f) => ({ ...f, [k]: v }));
  const save = async () => {
    const built = supplierPayload(form, current);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const r = (current ? await updatePosSupplier(Number(current.id), built.payload) : await createPosSupplier(built.payload)) as { message?: string };
      onSaved(r?.message ?? 'সংরক্ষিত হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Sheet open={supplier !== null} title={current ? 'সাপ্লায়ার সম্পাদনা' : 'নতুন সাপ্লায়ার'} onClose={onClose}>
      <form
        className="bk-dialog-body"
        data-testid="supplier-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <p className="bk-muted">হোলসেলার · আর্দ্রক · আমদানিকারক</p>
        <Field label="নাম *">
          <input className="bk-input" autoFocus data-testid="supplier-name" placeholder="যেমন: রহিম ট্রেডার্স" value={form.name} onChange={(e) => set('name')(e.target.value)} />
        </Field>
        <Field label="ফোন">
          <input className="bk-input" data-testid="supplier-phone" inputMode="tel" value={form.phone} onChange={(e) => set('phone')(e.target.value)} />
        </Field>
        <Field label="ইমেইল">
          <input className="bk-input" type="email" value={form.email} onChange={(e) => set('email')(e.target.value)} />
        </Field>
        <Field label="ঠিকানা">
          <input className="bk-input" placeholder="মার্কেট, এলাকা, শহর" value={form.address} onChange={(e) => set('address')(e.target.value)} />
        </Field>
        {error && (
          <div className="bk-error" role="alert" data-testid="form-error">
            {error}
          </div>
        )}
        <div className="bk-actions">
          <Button type="submit" data-testid="supplier-save" disabled={busy}>
            {busy ? 'সেভ...' : 'সেভ করুন'}
          </Button>
        </div>
      </form>
    </Sheet>
  );
}

function SupplierDetail({ id, onClose, onEdit, onChanged, onDeleted }: { id: number | null; onClose: () => void; onEdit: (s: Rec) => void; onChanged: (m: string) => void; onDeleted: (m: string) => void }) {
  const navigate = useNavigate();
  const [s, setS] = useState<Rec | null>(null);
  const [ledger, setLedger] = useState<Rec[]>([]);
  const [ledgerError, setLedgerError] = useState('');
  const [error, setError] = useState('');
  const [ledgerPage, setLedgerPage] = useState(1);
  const [buyPage, setBuyPage] = useState(1);
  const [paying, setPaying] = useState(false);
  const [shopName, setShopName] = useState('');

  useEffect(() => {
    setS(null);
    setLedger([]);
    setLedgerError('');
    setError('');
    if (id === null) return;
    let live = true;
    fetchPosSupplier(id).then(
      (v) => live && setS(v),
      (err) => live && setError(errorText(err)),
    );
    fetchPosSupplierLedger(id).then(
      (l) => live && setLedger(l),
      (err) => live && setLedgerError(errorText(err)),
    );
    fetchPosSettings().then(
      (v) => live && setShopName(typeof v?.shop_name === 'string' ? v.shop_name : ''),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [id]);

  const purchases: Rec[] = Array.isArray(s?.recent_purchases) ? s!.recent_purchases : [];
  const due = s ? dueOf(s) : 0;
  const wa = s?.phone ? whatsappUrl(String(s.phone), statementText(s, shopName)) : null;

  const remove = async () => {
    if (!s || !window.confirm(`"${s.name}" মুছবেন?`)) return;
    try {
      const r = await deletePosSupplier(Number(s.id));
      onDeleted((r as { message?: string })?.message ?? 'সাপ্লায়ার মুছে ফেলা হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    }
  };

  return (
    <>
    <Sheet open={id !== null} title={s?.name ?? 'সাপ্লায়ার'} onClose={onClose}>
      <div className="bk-dialog-body" data-testid="supplier-detail">
        {error && <div className="bk-error">{error}</div>}
        {s && (
          <>
            <Card>
              <div className="bk-muted">মহাজন দেনা / আমাদের বাকি</div>
              <div style={{ fontSize: '1.6rem', fontWeight: 800 }} data-testid="supplier-detail-due">
                {formatMoney(due)}
              </div>
              <div className="bk-muted">সাপ্লায়ার বা কোম্পানির পাওনা টাকা</div>
              <div>{[s.phone, s.email].filter(Boolean).join(' · ')}</div>
            </Card>
            <div className="bk-row-actions">
              <Button variant="subtle" onClick={() => onEdit(s)}>
                সম্পাদনা
              </Button>
              <Button variant="subtle" onClick={() => navigate(`/dashboard/pos/purchases?tab=new&supplier=${encodeURIComponent(String(s.id))}`)}>
                + নতুন ক্রয় চালান
              </Button>
              <Button variant="danger" onClick={() => void remove()}>
                মুছুন
              </Button>
            </div>
            <strong>📜 মহাজন বাকি খতিয়ান ({formatCount(ledger.length)})</strong>
            {ledgerError ? (
              <div className="bk-muted">{ledgerError}</div>
            ) : ledger.length === 0 ? (
              <EmptyState title="কোনো খতিয়ান রেকর্ড পাওয়া যায়নি" hint="বাকি ক্রয় বা পেমেন্ট সম্পন্ন হলে এখানে বিস্তারিত হিসাব জমা হবে।" />
            ) : (
              <>
                <table className="bk-table" data-testid="supplier-ledger">
                  <thead>
                    <tr>
                      <th>তারিখ</th>
                      <th>ধরণ</th>
                      <th>বিবরণ</th>
                      <th className="bk-num">দেনা বৃদ্ধি (+)</th>
                      <th className="bk-num">পরিশোধ/ফেরত (-)</th>
                      <th className="bk-num">জের (Balance)</th>
                    </tr>
                  </thead>
                  <tbody>
                    {ledger.slice((ledgerPage - 1) * DETAIL_PER_PAGE, ledgerPage * DETAIL_PER_PAGE).map((e, i) => (
                      <tr key={String(e.id ?? i)}>
                        <td>{formatDate(e.created_at)}</td>
                        <td>{ledgerLabel({ entry_type: e.entry_type })}</td>
                        <td>{ledgerLabel(e)}</td>
                        <td className="bk-num">{Number(e.debit) ? formatMoney(e.debit) : ''}</td>
                        <td className="bk-num">{Number(e.credit) ? formatMoney(e.credit) : ''}</td>
                        <td className="bk-num">{formatMoney(e.balance)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
                <div className="bk-muted">{formatCount(ledger.length)}টি এন্ট্রি</div>
                <Pager page={ledgerPage} lastPage={Math.max(1, Math.ceil(ledger.length / DETAIL_PER_PAGE))} onPage={setLedgerPage} />
              </>
            )}
            <strong>📦 ক্রয় ইনভয়েসসমূহ ({formatCount(purchases.length)})</strong>
            {purchases.length === 0 ? (
              <EmptyState title="এখনো ক্রয় নেই" />
            ) : (
              <>
                <table className="bk-table">
                  <tbody>
                    {purchases.slice((buyPage - 1) * DETAIL_PER_PAGE, buyPage * DETAIL_PER_PAGE).map((p) => (
                      <tr key={String(p.id)}>
                        <td>{p.invoice_number}</td>
                        <td>{formatDateTime(p.created_at)}</td>
                        <td className="bk-num">{formatMoney(p.total)}</td>
                        <td className="bk-num">{Number(p.due_amount) > 0 ? formatMoney(p.due_amount) : 'পরিশোধিত'}</td>
                        <td>{STATUS_LABELS[p.status] ?? p.status}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
                <div className="bk-muted">{formatCount(purchases.length)}টি ক্রয়</div>
                <Pager page={buyPage} lastPage={Math.max(1, Math.ceil(purchases.length / DETAIL_PER_PAGE))} onPage={setBuyPage} />
              </>
            )}
            <div className="bk-actions">
              {wa && (
                <Button variant="subtle" data-testid="supplier-whatsapp" onClick={() => window.open(wa, '_blank')}>
                  WhatsApp হিসাব
                </Button>
              )}
              {due > 0 && (
                <Button data-testid="supplier-pay" onClick={() => setPaying(true)}>
                  টাকা পরিশোধ
                </Button>
              )}
            </div>
          </>
        )}
      </div>
    </Sheet>
      {s && paying && (
        <PayDialog
          supplier={s}
          onClose={() => setPaying(false)}
          onPaid={(m) => {
            setPaying(false);
            onChanged(m);
          }}
        />
      )}
    </>
  );
}

export function PayDialog({ supplier, onClose, onPaid }: { supplier: Rec; onClose: () => void; onPaid: (m: string) => void }) {
  const due = dueOf(supplier);
  const [amount, setAmount] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const check = payCheck(amount, due);
  const pay = async () => {
    if (!check.ok) {
      setError(check.error);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const r = (await payPosSupplierDue(Number(supplier.id), check.amount)) as { message?: string };
      onPaid(r?.message ?? 'পরিশোধ হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Sheet open title="সাপ্লায়ারকে টাকা" onClose={onClose}>
      <form
        className="bk-dialog-body"
        data-testid="supplier-pay-form"
        onSubmit={(e) => {
          e.preventDefault();
          void pay();
        }}
      >
        <div>
          মোট বাকি: <strong>{formatMoney(due)}</strong>
        </div>
        <div className="bk-row-actions">
          <Button variant="subtle" onClick={() => setAmount(String(due))}>
            সব দিন
          </Button>
          <Button variant="subtle" onClick={() => setAmount(String(halfOf(due)))}>
            অর্ধেক
          </Button>
        </div>
        <Field label="পরিশোধ (৳)">
          <input className="bk-input" autoFocus inputMode="numeric" data-testid="supplier-pay-amount" value={amount} onChange={(e) => setAmount(typedNumberText(e.target.value))} />
        </Field>
        {check.ok && <div>বাকি থাকবে: {formatMoney(due - check.amount)}</div>}
        {error && (
          <div className="bk-error" role="alert" data-testid="form-error">
            {error}
          </div>
        )}
        <div className="bk-actions">
          <Button type="submit" data-testid="supplier-pay-save" disabled={busy}>
            {busy ? 'প্রসেস...' : 'টাকা দিন'}
          </Button>
        </div>
      </form>
    </Sheet>
  );
}

export default SuppliersPage;
