// A purchase's dialogs: its detail, and the return of some of its lines to
// the supplier.

import { useEffect, useState } from 'react';
import { Button, EmptyState, errorText, Sheet } from '../../ui';
import { formatDateTime, formatMoney, formatNumber } from '../../lib/format';
import { parseWholeNumber, typedNumberText } from '../../lib/whole-number';
import { fetchPosPurchase, fetchPosSuppliers, processPosPurchaseReturn, type Rec } from '../../services/pos-data';
import { STATUS_LABELS, TEXT_NO_RETURN, isReturnable, returnPlan, returnable } from './logic';
import { str, optStr, rec } from '../../lib/records';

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

export function PurchaseDetail({ id, onClose, onReturn }: { id: number | null; onClose: () => void; onReturn: (id: number) => void }) {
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
              <dd>{optStr(rec(p.supplier).name) ?? 'ক্যাশ সাপ্লায়ার'}</dd>
              <dt>অবস্থা</dt>
              <dd>{STATUS_LABELS[str(p.status)] ?? str(p.status)}</dd>
              <dt>ইনভয়েস</dt>
              <dd>{str(p.invoice_number)}</dd>
            </dl>
            {str(p.note) && <div>নোট: {str(p.note)}</div>}
            <strong>কেনা পণ্য</strong>
            <div className="bk-list">
              {(Array.isArray(p.items) ? p.items : []).map((l: Rec) => (
                <div className="bk-item" key={String(l.id)}>
                  <div className="bk-item-main">
                    <strong>{str(l.product_name)}</strong>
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

export function PurchaseReturn({ id, onClose, onDone }: { id: number | null; onClose: () => void; onDone: (message: string) => void }) {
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
    const sid = p?.pos_supplier_id ?? rec(p?.supplier).id;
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
  const plan = returnPlan(items, typed, supplierDue !== undefined ? supplierDue : rec(p?.supplier).due_balance);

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
                <strong>{str(l.product_name)}</strong>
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
