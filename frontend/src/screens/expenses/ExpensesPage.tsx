// Expenses: the day's and the month's costs, the list, the form (saved
// offline as a waiting change) and the categories (server only).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Banner, Button, Card, EmptyState, errorText, Field, Sheet, StatCard, Tabs, useFeedback } from '../../ui';
import { formatCount, formatIsoDate, formatMoney } from '../../lib/format';
import { typedNumberText } from '../../lib/whole-number';
import {
  createPosExpense,
  deletePosExpense,
  fetchPosExpenseCategories,
  fetchPosExpenseMeta,
  fetchPosExpenses,
  updatePosExpense,
  type Rec,
} from '../../services/pos-data';
import {
  createPosExpenseCategory,
  deletePosExpenseCategory,
  loadExpenseSummary,
  peekPosExpenseSummary,
  peekPosExpenses,
  updatePosExpenseCategory,
} from '../../services/pos-data/expenses';
import {
  DEFAULT_PAYERS,
  TEXT_CATEGORY_NAME_NEEDED,
  categoryLabel,
  emptyExpenseForm,
  expensePayload,
  formCategories,
  formFromExpense,
  isDefaultCategory,
  payerLabel,
  type ExpenseForm,
} from './logic';
import { str, optStr } from '../../lib/records';

type Tab = 'list' | 'form' | 'categories';

export function ExpensesPage() {
  const [tab, setTab] = useState<Tab>('list');
  const [expenses, setExpenses] = useState<Rec[]>(() => peekPosExpenses() ?? []);
  const [summary, setSummary] = useState<Rec>(() => peekPosExpenseSummary() ?? {});
  const [categories, setCategories] = useState<Rec[]>([]);
  const [payers, setPayers] = useState<Rec[]>(DEFAULT_PAYERS);
  const [error, setError] = useState('');
  const [feedback, showFeedback] = useFeedback();
  const [editing, setEditing] = useState<Rec | null>(null);

  const load = useCallback(async (force = false) => {
    setError('');
    const [list, sum, meta, cats] = await Promise.allSettled([
      fetchPosExpenses({ force }),
      loadExpenseSummary(),
      fetchPosExpenseMeta(),
      fetchPosExpenseCategories(),
    ]);
    if (list.status === 'fulfilled') setExpenses(list.value);
    else setError(errorText(list.reason));
    if (sum.status === 'fulfilled' && sum.value) setSummary(sum.value);
    if (meta.status === 'fulfilled' && Array.isArray(meta.value?.paid_by) && meta.value.paid_by.length) setPayers(meta.value.paid_by);
    if (cats.status === 'fulfilled') setCategories(cats.value);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const afterChange = (message: string) => {
    showFeedback(message);
    void load(true);
  };

  const remove = async (e: Rec) => {
    if (!window.confirm(`"${categoryLabel(e, categories)}" খরচ মুছবেন?`)) return;
    try {
      const r = await deletePosExpense(Number(e.id));
      afterChange(r?.message ?? 'খরচ মুছে ফেলা হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    }
  };

  const total = expenses.reduce((s, e) => s + (Number(e.amount) || 0), 0);
  // Newest day first, whatever order the local list keeps.
  const shown = useMemo(
    () =>
      [...expenses].sort(
        (a, b) => String(b.expense_date ?? '').localeCompare(String(a.expense_date ?? '')) || (Number(b.id) || 0) - (Number(a.id) || 0),
      ),
    [expenses],
  );

  return (
    <div className="bk-page" data-testid="expenses-screen">
      <div className="bk-head">
        <Button
          data-testid="expense-new"
          onClick={() => {
            setEditing(null);
            setTab('form');
          }}
        >
          + নতুন খরচ
        </Button>
      </div>
      <div className="bk-cards">
        <StatCard label="আজ" value={<span data-testid="expense-today">{formatMoney(summary.today ?? 0)}</span>} tone="red" icon="📅" />
        <StatCard
          label="এই মাস"
          value={<span data-testid="expense-month">{formatMoney(summary.month ?? 0)}</span>}
          tone="amber"
          icon="🗓️"
        />
        <StatCard
          label="এন্ট্রি"
          value={<span data-testid="expense-count">{formatCount(summary.count ?? expenses.length)}</span>}
          tone="blue"
          icon="🧾"
        />
      </div>
      <Tabs<Tab>
        tabs={[
          { id: 'list', label: 'তালিকা' },
          { id: 'form', label: editing ? 'সম্পাদনা' : 'নতুন খরচ' },
          { id: 'categories', label: 'ক্যাটাগরি তালিকা' },
        ]}
        value={tab}
        onChange={(t) => {
          if (t === 'form' && tab !== 'form') setEditing(null);
          setTab(t);
        }}
      />
      {error && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      {tab === 'list' && (
        <Card>
          {expenses.length === 0 ? (
            <EmptyState icon="💸" title="এখনো কোনো খরচ নেই" hint="দোকানের দৈনন্দিন খরচ এখানে ট্র্যাক করুন" />
          ) : (
            <div className="bk-list" data-testid="expense-list">
              {shown.map((e) => (
                <div className="bk-item" key={String(e.id)} data-testid="expense-row" data-expense-id={String(e.id)}>
                  <div className="bk-item-main">
                    <strong>{categoryLabel(e, categories)}</strong>
                    <span className="bk-muted">
                      {formatIsoDate(String(e.expense_date ?? '').slice(0, 10))} · {payerLabel(e.paid_by, payers)}
                    </span>
                    {str(e.description) && <span>{str(e.description)}</span>}
                  </div>
                  <div className="bk-item-side">
                    <strong data-testid="expense-amount">{formatMoney(e.amount)}</strong>
                    <div className="bk-row-actions">
                      <Button
                        variant="subtle"
                        onClick={() => {
                          setEditing(e);
                          setTab('form');
                        }}
                      >
                        সম্পাদনা
                      </Button>
                      <Button variant="danger" onClick={() => void remove(e)}>
                        মুছুন
                      </Button>
                    </div>
                  </div>
                </div>
              ))}
              <div className="bk-actions">
                <strong data-testid="expense-total">মোট: {formatMoney(total)}</strong>
              </div>
            </div>
          )}
        </Card>
      )}
      {tab === 'form' && (
        <ExpenseFormCard
          key={editing ? `e${editing.id}` : 'new'}
          expense={editing}
          categories={categories}
          payers={payers}
          onSaved={(message) => {
            setEditing(null);
            setTab('list');
            afterChange(message);
          }}
          onCancel={() => {
            setEditing(null);
            setTab('list');
          }}
        />
      )}
      {tab === 'categories' && <CategoriesCard categories={categories} onChanged={afterChange} onError={setError} />}
    </div>
  );
}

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

function CategoriesCard({
  categories,
  onChanged,
  onError,
}: {
  categories: Rec[];
  onChanged: (m: string) => void;
  onError: (m: string) => void;
}) {
  const [editing, setEditing] = useState<Rec | 'new' | null>(null);
  const [name, setName] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);

  const open = (c: Rec | 'new') => {
    setEditing(c);
    setName(c === 'new' ? '' : String(c.label_bn ?? ''));
    setError('');
  };
  const run = async (fn: () => Promise<{ message?: string } | undefined>) => {
    setBusy(true);
    try {
      const r = await fn();
      onChanged(r?.message ?? 'হালনাগাদ হয়েছে।');
      return true;
    } catch (err) {
      onError(errorText(err));
      return false;
    } finally {
      setBusy(false);
    }
  };
  const save = async () => {
    if (!name.trim()) {
      setError(TEXT_CATEGORY_NAME_NEEDED);
      return;
    }
    setBusy(true);
    try {
      const r =
        editing === 'new'
          ? await createPosExpenseCategory({ label_bn: name.trim() })
          : await updatePosExpenseCategory(Number((editing as Rec).row_id), { label_bn: name.trim() });
      setEditing(null);
      onChanged(r?.message ?? 'সংরক্ষিত হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  const changeable = (c: Rec) => c.row_id !== undefined && c.row_id !== null;

  return (
    <Card title="ক্যাটাগরি তালিকা" action={<Button onClick={() => open('new')}>+ নতুন ক্যাটাগরি</Button>}>
      <p className="bk-muted">সব ক্যাটাগরি সম্পাদনা, বন্ধ বা মুছতে পারবেন। খরচ থাকলে মুছা যাবে না।</p>
      <div className="bk-list" data-testid="expense-categories">
        {categories.map((c) => (
          <div className="bk-item" key={String(c.row_id ?? c.id)} data-testid="expense-category-row">
            <div className="bk-item-main">
              <strong>
                {optStr(c.label_bn) ?? str(c.id)} {isDefaultCategory(c) && <span className="nv-badge nv-badge-blue">ডিফল্ট</span>}{' '}
                {c.is_active === false && <span className="nv-badge nv-badge-grey">বন্ধ</span>}
              </strong>
              <span className="bk-muted">{Number(c.expense_count) > 0 ? `${formatCount(c.expense_count)}টি খরচ` : 'খরচ নেই'}</span>
            </div>
            {changeable(c) && (
              <div className="bk-row-actions">
                <Button variant="subtle" disabled={busy} onClick={() => open(c)}>
                  সম্পাদনা
                </Button>
                <Button
                  variant="subtle"
                  disabled={busy}
                  onClick={() => void run(() => updatePosExpenseCategory(Number(c.row_id), { is_active: c.is_active === false }))}
                >
                  {c.is_active === false ? 'চালু' : 'বন্ধ'}
                </Button>
                <Button
                  variant="danger"
                  disabled={busy}
                  onClick={() => {
                    if (window.confirm(`"${c.label_bn ?? c.id}" ক্যাটাগরি মুছবেন?`))
                      void run(() => deletePosExpenseCategory(Number(c.row_id)));
                  }}
                >
                  মুছুন
                </Button>
              </div>
            )}
          </div>
        ))}
      </div>
      <Sheet open={editing !== null} title={editing === 'new' ? 'নতুন ক্যাটাগরি' : 'ক্যাটাগরি সম্পাদনা'} onClose={() => setEditing(null)}>
        <form
          className="bk-dialog-body"
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <Field label="নাম *">
            <input className="bk-input" autoFocus placeholder="যেমন: স্টেশনারি" value={name} onChange={(e) => setName(e.target.value)} />
          </Field>
          {error && <div className="bk-error">{error}</div>}
          <div className="bk-actions">
            <Button type="submit" disabled={busy}>
              {busy ? 'সেভ...' : 'সেভ'}
            </Button>
          </div>
        </form>
      </Sheet>
    </Card>
  );
}

export default ExpensesPage;
