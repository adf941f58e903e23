// The supplier form: add or edit a supplier and the opening balance owed.

import { useEffect, useState } from 'react';
import { errorText, Field, FormFooter, Sheet } from '../../ui';
import { createPosSupplier, updatePosSupplier, type Rec } from '../../services/pos-data';
import { formFromSupplier, supplierPayload, type SupplierForm } from './logic';

/** The supplier being edited; null for a new one or none. */
const editedSupplier = (supplier: Rec | 'new' | null): Rec | null => (supplier === 'new' || supplier === null ? null : supplier);

export function SupplierFormDialog({
  supplier,
  onClose,
  onSaved,
}: {
  supplier: Rec | 'new' | null;
  onClose: () => void;
  onSaved: (m: string) => void;
}) {
  const current = editedSupplier(supplier);
  const [form, setForm] = useState<SupplierForm>(formFromSupplier(current));
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setForm(formFromSupplier(editedSupplier(supplier)));
    setError('');
  }, [supplier]);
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
      const r = (current ? await updatePosSupplier(Number(current.id), built.payload) : await createPosSupplier(built.payload)) as {
        message?: string;
      };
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
          <input
            className="bk-input"
            autoFocus
            data-testid="supplier-name"
            placeholder="যেমন: রহিম ট্রেডার্স"
            value={form.name}
            onChange={(e) => set('name')(e.target.value)}
          />
        </Field>
        <Field label="ফোন">
          <input
            className="bk-input"
            data-testid="supplier-phone"
            inputMode="tel"
            value={form.phone}
            onChange={(e) => set('phone')(e.target.value)}
          />
        </Field>
        <Field label="ইমেইল">
          <input className="bk-input" type="email" value={form.email} onChange={(e) => set('email')(e.target.value)} />
        </Field>
        <Field label="ঠিকানা">
          <input
            className="bk-input"
            placeholder="মার্কেট, এলাকা, শহর"
            value={form.address}
            onChange={(e) => set('address')(e.target.value)}
          />
        </Field>
        <FormFooter error={error} busy={busy} saveTestId="supplier-save" label="সেভ করুন" busyLabel="সেভ..." />
      </form>
    </Sheet>
  );
}
