// A supplier's detail: what is owed, the ledger and the purchases a page at a
// time, and paying the supplier.

import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button, Card, EmptyState, errorText, Field, Pager, Sheet } from '../../ui';
import { formatCount, formatDate, formatDateTime, formatMoney } from '../../lib/format';
import { typedNumberText } from '../../lib/whole-number';
import { whatsappUrl } from '../../lib/whatsapp';
import {
  deletePosSupplier,
  fetchPosSettings,
  fetchPosSupplier,
  fetchPosSupplierLedger,
  payPosSupplierDue,
  type Rec,
} from '../../services/pos-data';
import { STATUS_LABELS } from '../purchases/logic';
import { dueOf, halfOf, ledgerLabel, payCheck, statementText } from './logic';
import { str, optStr } from '../../lib/records';

const DETAIL_PER_PAGE = 10;

export function SupplierDetail({
  id,
  onClose,
  onEdit,
  onChanged,
  onDeleted,
}: {
  id: number | null;
  onClose: () => void;
  onEdit: (s: Rec) => void;
  onChanged: (m: string) => void;
  onDeleted: (m: string) => void;
}) {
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
      <Sheet open={id !== null} title={optStr(s?.name) ?? 'সাপ্লায়ার'} onClose={onClose}>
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
                <Button
                  variant="subtle"
                  onClick={() => navigate(`/dashboard/pos/purchases?tab=new&supplier=${encodeURIComponent(String(s.id))}`)}
                >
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
                          <td>{str(p.invoice_number)}</td>
                          <td>{formatDateTime(p.created_at)}</td>
                          <td className="bk-num">{formatMoney(p.total)}</td>
                          <td className="bk-num">{Number(p.due_amount) > 0 ? formatMoney(p.due_amount) : 'পরিশোধিত'}</td>
                          <td>{STATUS_LABELS[str(p.status)] ?? str(p.status)}</td>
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
          <input
            className="bk-input"
            autoFocus
            inputMode="numeric"
            data-testid="supplier-pay-amount"
            value={amount}
            onChange={(e) => setAmount(typedNumberText(e.target.value))}
          />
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
