// Suppliers: who the shop buys from and what it owes each, their ledger
// (online), payments (offline as waiting changes) and a WhatsApp statement.
import { useCallback, useEffect, useState } from 'react';
import { Banner, Button, Card, EmptyState, errorText, Pager, StatCard, useFeedback } from '../../ui';
import { formatCount, formatMoney } from '../../lib/format';
import { fetchPosSuppliers, type Rec } from '../../services/pos-data';
import { peekCache } from '../../services/screen-cache';
import { dueOf, filterSuppliers, type SupplierFilter } from './logic';
import { SupplierFormDialog } from './SupplierForm';
import { SupplierDetail } from './SupplierDetail';
import { str } from '../../lib/records';

const PER_PAGE = 15;

export function SuppliersPage() {
  const [list, setList] = useState<Rec[]>(() => peekCache<Rec[]>('suppliers') ?? []);
  const [filter, setFilter] = useState<SupplierFilter>('all');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [error, setError] = useState('');
  const [feedback, showFeedback] = useFeedback();
  const [editing, setEditing] = useState<Rec | 'new' | null>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const [detailKey, setDetailKey] = useState(0);

  const load = useCallback((force = false) => {
    fetchPosSuppliers({ force }).then(
      (l) => {
        setList(l);
        setError('');
      },
      (err) => setError(errorText(err)),
    );
  }, []);
  useEffect(() => load(), [load]);

  const changed = (message: string) => {
    showFeedback(message);
    load(true);
    setDetailKey((k) => k + 1);
  };

  const view = filterSuppliers(list, filter, search);
  const lastPage = Math.max(1, Math.ceil(view.rows.length / PER_PAGE));
  const narrow = (fn: () => void) => {
    fn();
    setPage(1);
  };

  return (
    <div className="bk-page" data-testid="suppliers-screen">
      <div className="bk-head">
        <Button data-testid="supplier-new" onClick={() => setEditing('new')}>
          + নতুন সাপ্লায়ার
        </Button>
      </div>
      <div className="bk-cards">
        <StatCard label="মোট সরবরাহকারী / মহাজন" value={`${formatCount(view.counts.all)} জন`} icon="🏭" />
        <StatCard label="বকেয়া আছে এমন মহাজন" value={formatCount(view.counts.due)} tone="amber" icon="📌" />
        <StatCard label="মোট দেনা / প্রদেয় বাকি" value={formatMoney(view.totalDue)} tone="red" icon="💰" />
      </div>
      {error && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      <Card>
        <div className="bk-filters">
          {(
            [
              ['all', 'সব'],
              ['due', 'দেনা আছে'],
              ['paid', 'পরিশোধিত'],
            ] as const
          ).map(([id, label]) => (
            <button
              key={id}
              type="button"
              className={`bk-chip${filter === id ? ' bk-chip-on' : ''}`}
              onClick={() => narrow(() => setFilter(id))}
            >
              {label} ({formatCount(view.counts[id])})
            </button>
          ))}
          <input
            className="bk-input"
            style={{ flex: 1 }}
            placeholder="নাম, ফোন বা ঠিকানা খুঁজুন..."
            value={search}
            onChange={(e) => narrow(() => setSearch(e.target.value))}
          />
        </div>
        {view.rows.length === 0 ? (
          <EmptyState icon="🏭" title="কোনো সাপ্লায়ার নেই" hint="হোলসেলার বা আর্দ্রক যোগ করুন" />
        ) : (
          <table className="bk-table" data-testid="supplier-list">
            <thead>
              <tr>
                <th>নাম</th>
                <th>ফোন</th>
                <th>ঠিকানা</th>
                <th className="bk-num">বাকি</th>
                <th>কাজ</th>
              </tr>
            </thead>
            <tbody>
              {view.rows.slice((page - 1) * PER_PAGE, page * PER_PAGE).map((s) => (
                <tr key={String(s.id)} data-testid="supplier-row" data-supplier-id={String(s.id)}>
                  <td>
                    <strong>{str(s.name)}</strong>
                  </td>
                  <td>{str(s.phone) || 'ফোন নেই'}</td>
                  <td>{str(s.address)}</td>
                  <td className="bk-num" data-testid="supplier-due">
                    {formatMoney(dueOf(s))}
                  </td>
                  <td>
                    <Button variant="subtle" data-testid="supplier-view" onClick={() => setViewing(Number(s.id))}>
                      দেখুন
                    </Button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Pager page={page} lastPage={lastPage} onPage={setPage} />
      </Card>
      <SupplierFormDialog
        supplier={editing}
        onClose={() => setEditing(null)}
        onSaved={(m) => {
          setEditing(null);
          changed(m);
        }}
      />
      <SupplierDetail
        key={detailKey}
        id={viewing}
        onClose={() => setViewing(null)}
        onEdit={(s) => setEditing(s)}
        onChanged={changed}
        onDeleted={(m) => {
          setViewing(null);
          changed(m);
        }}
      />
    </div>
  );
}

export default SuppliersPage;
