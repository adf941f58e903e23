// Purchases: the list of purchase invoices, a new purchase (stock in, the
// unpaid rest to the supplier's due), the detail and partial returns. Every
// write works offline as a waiting change.
import { useCallback, useEffect, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { Badge, Banner, Button, Card, EmptyState, errorText, Field, Pager, Sheet, StatCard, Tabs, useFeedback } from '../../ui';
import { formatCount, formatDateTime, formatMoney, formatNumber } from '../../lib/format';
import { parseWholeNumber, typedNumberText } from '../../lib/whole-number';
import {
  createPosPurchase,
  fetchPosPurchase,
  fetchPosPurchasesPage,
  fetchPosSuppliers,
  processPosPurchaseReturn,
  type Rec,
} from '../../services/pos-data';
import { peekCache } from '../../services/screen-cache';
import { ProductPicker } from '../inventory/ProductPicker';
import { STATUS_LABELS, TEXT_NO_RETURN, isReturnable, lineTotal, newLine, purchaseCards, purchasePayload, purchaseTotals, rateFor, returnPlan, returnable, type PurchaseLine } from './logic';

type Tab = 'list' | 'new';
const PER_PAGE = 15;

export function PurchasesPage() {
  const [params, setParams] = useSearchParams();
  const tab: Tab = params.get('tab') === 'new' ? 'new' : 'list';
  const presetSupplier = params.get('supplier');
  const setTab = (t: Tab) => setParams(t === 'new' ? { tab: 'new' } : {}, { replace: true });
  const [feedback, showFeedback] = useFeedback();
  const [suppliers, setSuppliers] = useState<Rec[]>(() => peekCache<Rec[]>('suppliers') ?? []);
  const [reloadList, setReloadList] = useState(0);

  const loadSuppliers = useCallback((force = false) => {
    fetchPosSuppliers({ force }).then(setSuppliers, () => undefined);
  }, []);
  useEffect(() => loadSuppliers(), [loadSuppliers]);

  return (
    <div className="bk-page" data-testid="purchases-screen">
      <div className="bk-head">
        {tab === 'list' && (
          <Button data-testid="purchase-new" onClick={() => setTab('new')}>
            + নতুন ক্রয়
          </Button>
        )}
      </div>
      <Tabs<Tab>
        tabs={[
          { id: 'list', label: 'চালান তালিকা' },
          { id: 'new', label: 'নতুন ক্রয় চালান এন্ট্রি' },
        ]}
        value={tab}
        onChange={setTab}
      />
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      {tab === 'list' ? (
        <PurchaseList key={reloadList} onNew={() => setTab('new')} onChanged={(m) => (showFeedback(m), loadSuppliers(true), setReloadList((n) => n + 1))} />
      ) : (
        <NewPurchase
          suppliers={suppliers}
          presetSupplier={presetSupplier}
          onSaved={(message) => {
            showFeedback(message);
            loadSuppliers(true);
            setReloadList((n) => n + 1);
            setTab('list');
          }}
        />
      )}
    </div>
  );
}

function PurchaseList({ onNew, onChanged }: { onNew: () => void; onChanged: (message: string) => void }) {
  const [page, setPage] = useState(1);
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const cached = peekCache<{ data: Rec[]; meta: { last_page: number } }>('purchases-page-1');
  const [rows, setRows] = useState<Rec[]>(() => cached?.data ?? []);
  const [lastPage, setLastPage] = useState(() => cached?.meta?.last_page ?? 1);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [viewing, setViewing] = useState<number | null>(null);
  const [returning, setReturning] = useState<number | null>(null);

  useEffect(() => {
    const t = setTimeout(() => {
      setSearch(typed);
      setPage(1);
    }, 300);
    return () => clearTimeout(t);
  }, [typed]);

  useEffect(() => {
    let live = true;
    setLoading(true);
    fetchPosPurchasesPage({ page, perPage: PER_PAGE, search })
      .then((r) => {
        if (!live) return;
        setRows(r.data);
        setLastPage(r.meta.last_page);
        setError('');
      })
      .catch((err) => live && setError(errorText(err)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [page, search]);

  const cards = purchaseCards(rows);
  return (
    <>
      <div className="bk-cards">
        <StatCard label="মোট ক্রয় চালান" value={formatCount(cards.count)} icon="🧾" />
        <StatCard label="মোট ক্রয় ব্যয়" value={formatMoney(cards.total)} tone="blue" icon="💰" />
        <StatCard label="মোট বকেয়া" value={formatMoney(cards.due)} tone="red" icon="📌" />
        <StatCard label="সাপ্লায়ার সংখ্যা" value={formatCount(cards.suppliers)} tone="violet" icon="🏭" />
      </div>
      {error && <Banner tone="error" onClose={() => setError('')}>{error}</Banner>}
      <Card>
        <div className="bk-filters">
          <input className="bk-input" style={{ flex: 1 }} placeholder="ইনভয়েস নম্বর (PUR-xxx) বা সাপ্লায়ারের নাম খুঁজুন..." value={typed} onChange={(e) => setTyped(e.target.value)} />
        </div>
        {!loading && rows.length === 0 ? (
          <div>
            <EmptyState title="কোনো ক্রয় রেকর্ড পাওয়া যায়নি" />
            <div className="bk-actions" style={{ justifyContent: 'center' }}>
              <Button onClick={onNew}>+ প্রথম ক্রয় এন্ট্রি করুন</Button>
            </div>
          </div>
        ) : (
          <table className="bk-table" data-testid="purchase-list">
            <tbody>
              {rows.map((p) => (
                <tr key={String(p.id)} data-testid="purchase-row" data-purchase-id={String(p.id)}>
                  <td>
                    <strong>{p.invoice_number}</strong>
                    <div className="bk-muted">{p.supplier?.name ?? 'ক্যাশ সাপ্লায়ার'}</div>
                  </td>
                  <td>{formatDateTime(p.created_at)}</td>
                  <td className="bk-num">{formatMoney(p.total)}</td>
                  <td className="bk-num" data-testid="purchase-due">
                    {Number(p.due_amount) > 0 ? formatMoney(p.due_amount) : 'পরিশোধিত'}
                  </td>
                  <td>
                    <Badge tone={p.status === 'completed' ? 'green' : 'amber'}>{STATUS_LABELS[p.status] ?? p.status}</Badge>
                  </td>
                  <td>
                    <div className="bk-row-actions">
                      <Button variant="subtle" onClick={() => setViewing(Number(p.id))}>
                        দেখুন
                      </Button>
                      {isReturnable(p) && (
                        <Button variant="subtle" data-testid="purchase-return" title="পণ্য ফেরত দিন" onClick={() => setReturning(Number(p.id))}>
                          ফেরত
                        </Button>
                      )}
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Pager page={page} lastPage={lastPage} onPage={setPage} />
      </Card>
      <PurchaseDetail
        id={viewing}
        onClose={() => setViewing(null)}
        onReturn={(id) => {
          setViewing(null);
          setReturning(id);
        }}
      />
      <PurchaseReturn
        id={returning}
        onClose={() => setReturning(null)}
        onDone={(m) => {
          setReturning(null);
          onChanged(m);
        }}
      />
    </>
  );
}

function usePurchase(id: number | null): { purchase: Rec | null; error: string } {
  const [purchase, setPurchase] = useState<Rec | null>(null);
  const [error, setError] = useState('');
  useEffect(() => {
    setPurchase(null);
    setError('');
    if (id === null) return;
    let live = true;
    fetchPosPurchase(id).then(
      (p) => live && setPurchase(p),
      () => live && setError('রেকর্ড পাওয়া যায়নি'),
    );
    return () => {
      live = false;
    };
  }, [id]);
  return { purchase, error };
}

function PurchaseDetail({ id, onClose, onReturn }: { id: number | null; onClose: () => void; onReturn: (id: number) => void }) {
  const { purchase: p, error } = usePurchase(id);
  return (
    <Sheet open={id !== null} title={`ক্রয় বিস্তারিত — ${p?.invoice_number ?? ''}`} onClose={onClose}>
      <div className="bk-dialog-body" data-testid="purchase-detail">
        {error && <EmptyState title={error} />}
        {p && (
          <>
            <dl className="bk-kv">
              <dt>তারিখ</dt>
              <dd>{formatDateTime(p.created_at)}</dd>
              <dt>সাপ্লায়ার</dt>
              <dd>{p.supplier?.name ?? 'ক্যাশ সাপ্লায়ার'}</dd>
              <dt>অবস্থা</dt>
              <dd>{STATUS_LABELS[p.status] ?? p.status}</dd>
              <dt>ইনভয়েস</dt>
              <dd>{p.invoice_number}</dd>
            </dl>
            {p.note && <div>নোট: {p.note}</div>}
            <strong>কেনা পণ্য</strong>
            <div className="bk-list">
              {(Array.isArray(p.items) ? p.items : []).map((l: Rec) => (
                <div className="bk-item" key={String(l.id)}>
                  <div className="bk-item-main">
                    <strong>{l.product_name}</strong>
                    <span className="bk-muted">
                      পরিমাণ {formatNumber(l.quantity)}
                      {Number(l.returned_quantity) > 0 && ` · ফেরত ${formatNumber(l.returned_quantity)}`}
                      {returnable(l) > 0 && Number(l.returned_quantity) > 0 && ` · বাকি ফেরতযোগ্য ${formatNumber(returnable(l))}`}
                    </span>
                  </div>
                  <strong>{formatMoney(l.line_total)}</strong>
                </div>
              ))}
            </div>
            <dl className="bk-summary">
              <dt>মোট</dt>
              <dd>{formatMoney(p.total)}</dd>
              <dt>পেইড</dt>
              <dd>{formatMoney(p.paid_amount)}</dd>
              <dt>বকেয়া</dt>
              <dd>{formatMoney(p.due_amount)}</dd>
            </dl>
            {isReturnable(p) && (
              <div className="bk-actions">
                <Button onClick={() => onReturn(Number(p.id))}>ফেরত দিন</Button>
              </div>
            )}
          </>
        )}
      </div>
    </Sheet>
  );
}

function PurchaseReturn({ id, onClose, onDone }: { id: number | null; onClose: () => void; onDone: (message: string) => void }) {
  const { purchase: p, error: loadError } = usePurchase(id);
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setTyped({});
    setError('');
  }, [id]);
  // What the shop owes the supplier now: a purchase's own copy of the due is
  // as of that purchase, and payments since lower it.
  const [supplierDue, setSupplierDue] = useState<unknown>(undefined);
  useEffect(() => {
    setSupplierDue(undefined);
    const sid = p?.pos_supplier_id ?? p?.supplier?.id;
    if (sid === undefined || sid === null) return;
    let live = true;
    fetchPosSuppliers().then(
      (list) => {
        const s = list.find((x) => Number(x.id) === Number(sid));
        if (live && s) setSupplierDue(s.due_balance);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [p]);
  const items: Rec[] = Array.isArray(p?.items) ? p!.items : [];
  const plan = returnPlan(items, typed, supplierDue !== undefined ? supplierDue : p?.supplier?.due_balance);

  const confirm = async () => {
    if (!p) return;
    if (plan.error) {
      setError(plan.error);
      return;
    }
    if (plan.lines.length === 0) {
      setError(TEXT_NO_RETURN);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const r = (await processPosPurchaseReturn(Number(p.id), plan.lines)) as { message?: string };
      onDone(r?.message ?? 'ক্রয় ফেরত সম্পন্ন।');
    } catch (err) {
      const fields = (err as { errors?: Record<string, string[]> })?.errors;
      setError(fields?.items?.[0] ?? errorText(err));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Sheet open={id !== null} title={`ক্রয় ফেরত — ${p?.invoice_number ?? ''}`} onClose={onClose}>
      <div className="bk-dialog-body" data-testid="purchase-return-dialog">
        {loadError && <EmptyState title={loadError} />}
        {items.map((l) => {
          const max = returnable(l);
          return (
            <div className="bk-item" key={String(l.id)} data-testid="return-line">
              <div className="bk-item-main">
                <strong>{l.product_name}</strong>
                <span className="bk-muted">{max === 0 ? 'সম্পূর্ণ ফেরত হয়েছে' : `ফেরতযোগ্য ${formatNumber(max)}`}</span>
              </div>
              {max > 0 && (
                <div className="bk-row-actions">
                  <input
                    className="bk-input"
                    style={{ width: '5rem' }}
                    inputMode="numeric"
                    data-testid="return-qty"
                    value={typed[String(l.id)] ?? '0'}
                    onChange={(e) => {
                      // A whole number above what can go back is held at that; a fraction stays visible and is refused.
                      const text = typedNumberText(e.target.value);
                      const r = parseWholeNumber(text, { kind: 'quantity' });
                      setTyped((t) => ({ ...t, [String(l.id)]: r.ok && r.value > max ? String(max) : text }));
                    }}
                  />
                  <Button variant="subtle" onClick={() => setTyped((t) => ({ ...t, [String(l.id)]: String(max) }))}>
                    সব
                  </Button>
                </div>
              )}
            </div>
          );
        })}
        {p && (
          <dl className="bk-summary">
            <dt>ফেরত মূল্য</dt>
            <dd data-testid="return-refund">{formatMoney(plan.refund)}</dd>
            <dt>সাপ্লায়ার বাকি কমবে</dt>
            <dd data-testid="return-credit">{formatMoney(plan.credit)}</dd>
            {plan.cash > 0 && (
              <>
                <dt>নগদ ফেরত (সাপ্লায়ার থেকে)</dt>
                <dd data-testid="return-cash">{formatMoney(plan.cash)}</dd>
              </>
            )}
          </dl>
        )}
        {error && (
          <div className="bk-error" role="alert" data-testid="form-error">
            {error}
          </div>
        )}
        <div className="bk-actions">
          <Button data-testid="return-confirm" disabled={busy || !p} onClick={() => void confirm()}>
            {busy ? 'প্রসেস...' : 'ফেরত নিশ্চিত'}
          </Button>
        </div>
      </div>
    </Sheet>
  );
}

export function NewPurchase({ suppliers, presetSupplier, onSaved }: { suppliers: Rec[]; presetSupplier?: string | null; onSaved: (message: string) => void }) {
  const [supplierId, setSupplierId] = useState<string>(presetSupplier ?? '');
  const [lines, setLines] = useState<PurchaseLine[]>(() => [newLine()]);
  const [paid, setPaid] = useState('');
  const [note, setNote] = useState('');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const totals = purchaseTotals(lines, paid);
  const update = (key: number, patch: Partial<PurchaseLine>) => setLines((ls) => ls.map((l) => (l.key === key ? { ...l, ...patch } : l)));

  const save = async () => {
    const built = purchasePayload(lines, { supplierId: supplierId === '' ? null : Number(supplierId), paid, note });
    if (!built.ok) {
      setError(built.error);
      return;
    }
    setError('');
    setSaving(true);
    try {
      const r = (await createPosPurchase(built.payload)) as { message?: string };
      setLines([newLine()]);
      setPaid('');
      setNote('');
      setSupplierId('');
      onSaved(r?.message ?? 'ক্রয় সংরক্ষিত হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Card title="নতুন ক্রয় চালান এন্ট্রি">
      <form
        className="bk-form"
        data-testid="purchase-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <p className="bk-muted">সংরক্ষণ করলে পণ্যের স্টক বাড়বে; বাকি অংশ নির্বাচিত সাপ্লায়ারের খতিয়ানে বকেয়া হিসেবে যোগ হবে।</p>
        <Field label="সাপ্লায়ার">
          <select className="bk-select" data-testid="purchase-supplier" value={supplierId} onChange={(e) => setSupplierId(e.target.value)}>
            <option value="">— ক্যাশ / নগদ ক্রয় (সাপ্লায়ার ছাড়া) —</option>
            {suppliers.map((s) => (
              <option key={String(s.id)} value={String(s.id)}>
                {s.name}
                {Number(s.due_balance) > 0 ? ` (পূর্বের বকেয়া ${formatMoney(s.due_balance)})` : ''}
              </option>
            ))}
          </select>
        </Field>
        {lines.map((l, i) => (
          <div className="bk-line" key={l.key} data-testid="purchase-line">
            <ProductPicker value={l.product} onPick={(p) => update(l.key, { product: p, rate: p ? rateFor(p) : '' })} testId={`line-product-${i}`} />
            <Field label="পরিমাণ">
              <input className="bk-input" inputMode="numeric" data-testid="line-qty" value={l.quantity} onChange={(e) => update(l.key, { quantity: typedNumberText(e.target.value) })} />
            </Field>
            <Field label="দর (৳)">
              <input className="bk-input" inputMode="numeric" data-testid="line-rate" value={l.rate} onChange={(e) => update(l.key, { rate: typedNumberText(e.target.value) })} />
            </Field>
            <span className="bk-muted">মোট: {formatMoney(lineTotal(l))}</span>
            <Button variant="subtle" aria-label="আইটেম মুছুন" title="আইটেম মুছুন" disabled={lines.length === 1} onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))}>
              ✕
            </Button>
          </div>
        ))}
        <div>
          <Button variant="subtle" data-testid="line-add" onClick={() => setLines((ls) => [...ls, newLine()])}>
            + আরো পণ্য লাইন যোগ করুন
          </Button>
        </div>
        <div className="bk-grid2">
          <Field label="প্রদত্ত পরিমাণ (পেইড)">
            <input className="bk-input" inputMode="numeric" data-testid="purchase-paid" value={paid} onChange={(e) => setPaid(typedNumberText(e.target.value))} />
          </Field>
          <Field label="নোট">
            <input className="bk-input" value={note} onChange={(e) => setNote(e.target.value)} />
          </Field>
        </div>
        <dl className="bk-summary">
          <dt>মোট ক্রয় মূল্য</dt>
          <dd data-testid="purchase-total">{formatMoney(totals.total)}</dd>
          <dt>প্রদত্ত পরিমাণ (পেইড)</dt>
          <dd>{formatMoney(totals.paid)}</dd>
          <dt>অবশিষ্ট বকেয়া (ডিউ)</dt>
          <dd data-testid="purchase-due-preview">{formatMoney(totals.due)}</dd>
        </dl>
        {error && (
          <div className="bk-error" role="alert" data-testid="form-error">
            {error}
          </div>
        )}
        <div className="bk-actions">
          <Button type="submit" data-testid="purchase-save" disabled={saving}>
            {saving ? 'সংরক্ষণ হচ্ছে…' : 'ক্রয় চালান সংরক্ষণ করুন'}
          </Button>
        </div>
      </form>
    </Card>
  );
}

export default PurchasesPage;
