// Taking a payment against a customer's due. Online only: the answer's
// customer replaces the one shown and lands in the local store (so the list
// and a second collection see the new due at once).
import { useState } from 'react';
import { AmountInput, errorText } from '../../ui';
import { formatMoney } from '../../lib/format';
import { wholeNumberOrNull } from '../../lib/whole-number';
import { payPosCustomerDue, type Rec } from '../../services/pos-data';
import { collectionError, dueOf, halfOf } from './credit';
import { str } from '../../lib/records';

export interface CollectAnswer {
  message: string;
  customer: Rec;
}

/** The form itself, for a dialog of its own or inside the ledger. */
export function CollectForm(props: {
  customer: Rec;
  onDone: (a: CollectAnswer) => void;
  onCancel: () => void;
  onBusy?: (busy: boolean) => void;
}) {
  const { customer } = props;
  const due = dueOf(customer);
  const half = halfOf(due);
  const [amount, setAmount] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  const value = amount ? wholeNumberOrNull(amount) : 0;

  async function submit() {
    if (busy) return;
    const problem = collectionError(value, due);
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    props.onBusy?.(true);
    setError('');
    try {
      const res = (await payPosCustomerDue(Number(customer.id), value!)) as { message?: string; data?: Rec };
      const updated = res?.data && typeof res.data === 'object' ? { ...customer, ...res.data } : { ...customer, due_balance: due - value! };
      props.onDone({ message: res?.message || 'বাকি জমা হয়েছে।', customer: updated });
    } catch (err) {
      setError(errorText(err, 'সমস্যা হয়েছে'));
    } finally {
      setBusy(false);
      props.onBusy?.(false);
    }
  }

  return (
    <div className="bo-form" data-testid="collect-form">
      <div className="bo-stat-row">
        <strong>{str(customer.name)}</strong>
        <span>
          মোট বাকি <span className="bo-due">{formatMoney(due)}</span>
        </span>
      </div>
      <div className="bo-tags">
        <button type="button" className="nv-btn nv-btn-subtle" onClick={() => setAmount(String(due))} disabled={due <= 0}>
          সব জমা
        </button>
        {half !== null && (
          <button type="button" className="nv-btn nv-btn-subtle" onClick={() => setAmount(String(half))}>
            অর্ধেক
          </button>
        )}
      </div>
      <AmountInput label="জমার পরিমাণ" value={amount} onChange={setAmount} autoFocus onEnter={() => void submit()} />
      {value !== null && value >= 1 && value <= due && <span className="bo-muted">{`বাকি থাকবে ${formatMoney(due - value)}`}</span>}
      {error && (
        <p className="bo-error" role="alert">
          {error}
        </p>
      )}
      <div className="bo-form-actions">
        <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onCancel} disabled={busy}>
          বাতিল
        </button>
        <button type="button" className="nv-btn nv-btn-primary" onClick={() => void submit()} disabled={busy}>
          {busy ? 'জমা হচ্ছে...' : 'জমা নিন'}
        </button>
      </div>
    </div>
  );
}
