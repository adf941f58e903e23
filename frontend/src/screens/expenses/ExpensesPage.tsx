// Expenses: the day's and the month's costs, the list, the form (saved
// offline as a waiting change) and the categories (server only).
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Banner, Button, Card, EmptyState, errorText, StatCard, Tabs, useFeedback } from '../../ui';
import { formatCount, formatIsoDate, formatMoney } from '../../lib/format';
import { deletePosExpense, fetchPosExpenseCategories, fetchPosExpenseMeta, fetchPosExpenses, type Rec } from '../../services/pos-data';
import { loadExpenseSummary, peekPosExpenseSummary, peekPosExpenses } from '../../services/pos-data/expenses';
import { CategoriesCard } from './CategoriesCard';
import { ExpenseFormCard } from './ExpenseFormCard';
import { DEFAULT_PAYERS, categoryLabel, payerLabel } from './logic';
import { str } from '../../lib/records';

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

export default ExpensesPage;
