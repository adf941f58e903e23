// The expense categories: the list with edit, on/off and delete, and the
// sheet that names a new or renamed category.
import { useState } from 'react';
import { Button, Card, errorText, Field, Sheet } from '../../ui';
import { formatCount } from '../../lib/format';
import type { Rec } from '../../services/pos-data';
import { createPosExpenseCategory, deletePosExpenseCategory, updatePosExpenseCategory } from '../../services/pos-data/expenses';
import { TEXT_CATEGORY_NAME_NEEDED, isDefaultCategory } from './logic';
import { optStr, str } from '../../lib/records';

export function CategoriesCard({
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
