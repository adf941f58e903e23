// The stock movement form: in a dialog for one product, or on a tab with a
// product picker. Saved offline as a waiting change that the local store
// applies at once; the store's refusal (stock below zero) shows here.
import { useState } from 'react';
import { Button, errorText, Field } from '../../ui';
import { formatNumber } from '../../lib/format';
import { typedNumberText } from '../../lib/whole-number';
import { unitLabel } from '../../sell/cart';
import { createPosStockMovement, type Rec } from '../../services/pos-data';
import { ProductPicker } from './ProductPicker';
import {
  ADJUSTMENT_REASONS,
  DAMAGE_REASONS,
  emptyMovementForm,
  movementPayload,
  movementPreview,
  movementType,
  type MovementForm,
  type MovementType,
} from './logic';
import { optStr } from '../../lib/records';

export interface MovementSaved {
  message: string;
  productId: number;
  stockAfter: number | null;
}

export function MovementFormCard({
  type,
  product: fixed,
  branchId,
  onSaved,
}: {
  type: MovementType;
  product?: Rec | null;
  branchId: number | null;
  onSaved: (r: MovementSaved) => void;
}) {
  const [picked, setPicked] = useState<Rec | null>(null);
  const product = fixed ?? picked;
  const [form, setForm] = useState<MovementForm>(() => emptyMovementForm(type));
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const meta = movementType(type);
  const stock = Number(product?.stock) || 0;
  const preview = product ? movementPreview(stock, form) : null;
  const set = (k: keyof MovementForm) => (v: string) => setForm((f) => ({ ...f, [k]: v }));

  const save = async () => {
    const built = movementPayload(product, form, branchId);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    setError('');
    setSaving(true);
    try {
      const r = (await createPosStockMovement(built.payload)) as { message?: string; data?: Rec };
      const after = r?.data && r.data.stock_after !== undefined && r.data.stock_after !== null ? Number(r.data.stock_after) : null;
      setForm(emptyMovementForm(type));
      if (!fixed) setPicked(null);
      onSaved({
        message: r?.message ?? 'স্টক হালনাগাদ হয়েছে।',
        productId: Number(product!.id),
        stockAfter: Number.isFinite(after) ? after : null,
      });
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form
      className="bk-form"
      data-testid="movement-form"
      data-type={type}
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <p className="bk-muted">{meta.hint}</p>
      {!fixed && <ProductPicker value={picked} onPick={setPicked} testId="movement-product" />}
      {product && (
        <div className="bk-muted" data-testid="movement-current">
          বর্তমান স্টক:{' '}
          <strong>
            {formatNumber(stock)} {unitLabel(optStr(product.unit))}
          </strong>
        </div>
      )}
      <div className="bk-grid2">
        <Field label={meta.qtyLabel}>
          <input
            className="bk-input"
            data-testid="movement-quantity"
            inputMode="numeric"
            value={form.quantity}
            onChange={(e) => set('quantity')(typedNumberText(e.target.value))}
          />
        </Field>
        {type === 'adjustment' && (
          <Field label="কারণ *">
            <select className="bk-select" data-testid="movement-reason" value={form.reason} onChange={(e) => set('reason')(e.target.value)}>
              {ADJUSTMENT_REASONS.map((r) => (
                <option key={r.value} value={r.value}>
                  {r.label}
                </option>
              ))}
            </select>
          </Field>
        )}
        {type === 'damage' && (
          <Field label="কারণ">
            <select
              className="bk-select"
              data-testid="damage-reason"
              value={form.damageReason}
              onChange={(e) => set('damageReason')(e.target.value)}
            >
              {DAMAGE_REASONS.map((r) => (
                <option key={r} value={r}>
                  {r}
                </option>
              ))}
            </select>
          </Field>
        )}
      </div>
      {preview && (
        <div data-testid="movement-preview">
          {preview.label} <strong>{formatNumber(preview.value)}</strong>
        </div>
      )}
      {type === 'adjustment' && (
        <Field label="রেফারেন্স নম্বর (ঐচ্ছিক)">
          <input
            className="bk-input"
            placeholder="যেমন: SC-2026-01"
            value={form.reference}
            onChange={(e) => set('reference')(e.target.value)}
          />
        </Field>
      )}
      {type === 'damage' ? (
        <Field label="বিস্তারিত">
          <input
            className="bk-input"
            data-testid="damage-detail"
            value={form.damageDetail}
            onChange={(e) => set('damageDetail')(e.target.value)}
          />
        </Field>
      ) : (
        <Field label="নোট">
          <input className="bk-input" data-testid="movement-note" value={form.note} onChange={(e) => set('note')(e.target.value)} />
        </Field>
      )}
      {error && (
        <div className="bk-error" role="alert" data-testid="form-error">
          {error}
        </div>
      )}
      <div className="bk-actions">
        <Button type="submit" data-testid="movement-save" disabled={saving}>
          {saving ? 'সেভ...' : 'সেভ করুন'}
        </Button>
      </div>
    </form>
  );
}
