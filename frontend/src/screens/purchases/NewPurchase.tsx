// A new purchase: the supplier, the lines picked from the whole catalogue
// with their cost, and what is paid now (the rest is owed to the supplier).

import { useState } from 'react';
import { Button, Card, errorText, Field, FormFooter } from '../../ui';
import { formatMoney } from '../../lib/format';
import { typedNumberText } from '../../lib/whole-number';
import { createPosPurchase, type Rec } from '../../services/pos-data';
import { ProductPicker } from '../inventory/ProductPicker';
import { lineTotal, newLine, purchasePayload, purchaseTotals, rateFor, type PurchaseLine } from './logic';
import { str } from '../../lib/records';

export function NewPurchase({
  suppliers,
  presetSupplier,
  onSaved,
}: {
  suppliers: Rec[];
  presetSupplier?: string | null;
  onSaved: (message: string) => void;
}) {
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
                {str(s.name)}
                {Number(s.due_balance) > 0 ? ` (পূর্বের বকেয়া ${formatMoney(s.due_balance)})` : ''}
              </option>
            ))}
          </select>
        </Field>
        {lines.map((l, i) => (
          <div className="bk-line" key={l.key} data-testid="purchase-line">
            <ProductPicker
              value={l.product}
              onPick={(p) => update(l.key, { product: p, rate: p ? rateFor(p) : '' })}
              testId={`line-product-${i}`}
            />
            <Field label="পরিমাণ">
              <input
                className="bk-input"
                inputMode="numeric"
                data-testid="line-qty"
                value={l.quantity}
                onChange={(e) => update(l.key, { quantity: typedNumberText(e.target.value) })}
              />
            </Field>
            <Field label="দর (৳)">
              <input
                className="bk-input"
                inputMode="numeric"
                data-testid="line-rate"
                value={l.rate}
                onChange={(e) => update(l.key, { rate: typedNumberText(e.target.value) })}
              />
            </Field>
            <span className="bk-muted">মোট: {formatMoney(lineTotal(l))}</span>
            <Button
              variant="subtle"
              aria-label="আইটেম মুছুন"
              title="আইটেম মুছুন"
              disabled={lines.length === 1}
              onClick={() => setLines((ls) => ls.filter((x) => x.key !== l.key))}
            >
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
            <input
              className="bk-input"
              inputMode="numeric"
              data-testid="purchase-paid"
              value={paid}
              onChange={(e) => setPaid(typedNumberText(e.target.value))}
            />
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
        <FormFooter error={error} busy={saving} saveTestId="purchase-save" label="ক্রয় চালান সংরক্ষণ করুন" busyLabel="সংরক্ষণ হচ্ছে…" />
      </form>
    </Card>
  );
}
