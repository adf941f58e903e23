// The expense form: category, amount, date, payer and description; a new
// expense or an edit of one, saved through the data service.
import { useMemo, useState } from 'react';
import { Button, Card, errorText, Field } from '../../ui';
import { typedNumberText } from '../../lib/whole-number';
import { createPosExpense, updatePosExpense, type Rec } from '../../services/pos-data';
import { emptyExpenseForm, expensePayload, formCategories, formFromExpense, type ExpenseForm } from './logic';
import { optStr, str } from '../../lib/records';

export function ExpenseFormCard({
  expense,
  categories,
  payers,
  onSaved,
  onCancel,
}: {
  expense: Rec | null;
  categories: Rec[];
  payers: Rec[];
  onSaved: (message: string) => void;
  onCancel: () => void;
}) {
  const [form, setForm] = useState<ExpenseForm>(() => (expense ? formFromExpense(expense) : emptyExpenseForm()));
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);
  const options = useMemo(() => formCategories(categories, expense ? form.category : undefined), [categories, expense, form.category]);
  const set = (k: keyof ExpenseForm) => (v: string) => setForm((f) => ({ ...f, [k]: v }));

  const save = async () => {
    const built = expensePayload(form, new Date(), expense);
    if (!built.ok) {
      setError(built.error);
      return;
    }
    setError('');
    setSaving(true);
    try {
      const r = expense ? await updatePosExpense(Number(expense.id), built.payload) : await createPosExpense(built.payload);
      onSaved((r as { message?: string })?.message ?? 'সংরক্ষিত হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setSaving(false);
    }
  };

  return (
    <Card title={expense ? 'সম্পাদনা' : 'নতুন খরচ'}>
      <form
        className="bk-form"
        data-testid="expense-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <div className="bk-grid2">
          <Field label="ক্যাটাগরি *">
            <select
              className="bk-select"
              data-testid="expense-category"
              value={form.category}
              onChange={(e) => set('category')(e.target.value)}
            >
              {!options.some((c) => String(c.id) === form.category) && (
                <option value={form.category}>{form.category === 'other' ? 'অন্যান্য' : form.category}</option>
              )}
              {options.map((c) => (
                <option key={String(c.id)} value={String(c.id)}>
                  {optStr(c.label_bn) ?? str(c.id)}
                </option>
              ))}
            </select>
          </Field>
          <Field label="টাকা *">
            <input
              className="bk-input"
              data-testid="expense-amount-input"
              inputMode="numeric"
              value={form.amount}
              onChange={(e) => set('amount')(typedNumberText(e.target.value))}
            />
          </Field>
          <Field label="তারিখ *">
            <input
              className="bk-input"
              type="date"
              data-testid="expense-date"
              value={form.expense_date}
              onChange={(e) => set('expense_date')(e.target.value)}
            />
          </Field>
          <Field label="পেমেন্ট *">
            <select className="bk-select" data-testid="expense-payer" value={form.paid_by} onChange={(e) => set('paid_by')(e.target.value)}>
              {!payers.some((p) => String(p.id) === form.paid_by) && <option value={form.paid_by}>{form.paid_by}</option>}
              {payers.map((p) => (
                <option key={String(p.id)} value={String(p.id)}>
                  {optStr(p.label_bn) ?? str(p.id)}
                </option>
              ))}
            </select>
          </Field>
        </div>
        <Field label="বিবরণ">
          <textarea
            className="bk-textarea"
            data-testid="expense-description"
            rows={2}
            value={form.description}
            onChange={(e) => set('description')(e.target.value)}
          />
        </Field>
        {error && (
          <div className="bk-error" role="alert" data-testid="form-error">
            {error}
          </div>
        )}
        <div className="bk-actions">
          <Button variant="subtle" onClick={onCancel}>
            বাতিল
          </Button>
          <Button type="submit" data-testid="expense-save" disabled={saving}>
            {saving ? 'সেভ...' : expense ? 'আপডেট' : 'সেভ'}
          </Button>
        </div>
      </form>
    </Card>
  );
}
