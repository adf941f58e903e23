// The customer form (add and edit, with the credit limit as whole taka) and
// the confirmation dialog of the customer book.

import { useState, type ReactNode } from 'react';
import { toBnDigits } from '../../lib/format';
import { wholeNumberOrNull } from '../../lib/whole-number';
import type { Rec } from '../../services/pos-data';
import { ModalFrame } from '../../ui';
import { hasPersonalLimit } from '../halkhata/credit';

export const TEXT_BAD_LIMIT = 'বাকি সীমা পূর্ণ টাকায় লিখুন (যেমন ৫০০০)।';

/** What the form sends, or the reason it cannot. */
export function customerPayload(form: {
  name: string;
  phone: string;
  address: string;
  limit: string;
}): { ok: true; payload: Rec } | { ok: false; error: string } {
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

// ---------------------------------------------------------------- form

export function CustomerForm(props: { customer: Rec | null; onCancel: () => void; onSave: (payload: Rec) => Promise<void> }) {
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

export interface ConfirmSpec {
  title: string;
  message: string;
  points?: string[];
  tone?: 'danger' | 'warning' | 'info';
  confirmText?: string;
  cancelText?: string;
  onAnswer: (yes: boolean) => void;
}

export function ConfirmDialog({ spec }: { spec: ConfirmSpec }) {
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
          <button
            type="button"
            className={`nv-btn ${spec.tone === 'danger' ? 'nv-btn-danger' : 'nv-btn-primary'}`}
            onClick={() => spec.onAnswer(true)}
          >
            {spec.confirmText ?? 'নিশ্চিত করুন'}
          </button>
        </div>
      </div>
    </ModalFrame>
  );
}
