// Purchases: the list of purchase invoices, a new purchase (stock in, the
// unpaid rest to the supplier's due), the detail and partial returns. Every
// write works offline as a waiting change.
import { useCallback, useEffect, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { Badge, Banner, Button, Card, EmptyState, errorText, Pager, StatCard, Tabs, useFeedback } from '../../ui';
import { formatCount, formatDateTime, formatMoney } from '../../lib/format';
import { fetchPosPurchasesPage, fetchPosSuppliers, type Rec } from '../../services/pos-data';
import { peekCache } from '../../services/screen-cache';
import { STATUS_LABELS, isReturnable, purchaseCards } from './logic';
import { PurchaseDetail, PurchaseReturn } from './PurchaseDialogs';
import { NewPurchase } from './NewPurchase';
import { str, optStr, rec } from '../../lib/records';

type Tab = 'list' | 'new';
const PER_PAGE = 15;

export function PurchasesPage() {
  const [params, setParams] = useSearchParams();
  const tab: Tab = params.get('tab') === 'new' ? 'new' : 'list';
  const presetSupplier = params.get('supplier');
  const setTab = (t: Tab) => setParams(t === 'new' ? { tab: 'new' } : {}, { replace: true });
  const [feedback, showFeedback] = useFeedback();
  const [suppliers, setSuppliers] = useState<Rec[]>(() => peekCache<Rec[]>('suppliers') ?? []);
  const [reloadList, setReloadList] = useState(0);

  const loadSuppliers = useCallback((force = false) => {
    fetchPosSuppliers({ force }).then(setSuppliers, () => undefined);
  }, []);
  useEffect(() => loadSuppliers(), [loadSuppliers]);

  return (
    <div className="bk-page" data-testid="purchases-screen">
      <div className="bk-head">
        {tab === 'list' && (
          <Button data-testid="purchase-new" onClick={() => setTab('new')}>
            + নতুন ক্রয়
          </Button>
        )}
      </div>
      <Tabs<Tab>
        tabs={[
          { id: 'list', label: 'চালান তালিকা' },
          { id: 'new', label: 'নতুন ক্রয় চালান এন্ট্রি' },
        ]}
        value={tab}
        onChange={setTab}
      />
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      {tab === 'list' ? (
        <PurchaseList
          key={reloadList}
          onNew={() => setTab('new')}
          onChanged={(m) => (showFeedback(m), loadSuppliers(true), setReloadList((n) => n + 1))}
        />
      ) : (
        <NewPurchase
          suppliers={suppliers}
          presetSupplier={presetSupplier}
          onSaved={(message) => {
            showFeedback(message);
            loadSuppliers(true);
            setReloadList((n) => n + 1);
            setTab('list');
          }}
        />
      )}
    </div>
  );
}

function PurchaseList({ onNew, onChanged }: { onNew: () => void; onChanged: (message: string) => void }) {
  const [page, setPage] = useState(1);
  const [typed, setTyped] = useState('');
  const [search, setSearch] = useState('');
  const cached = peekCache<{ data: Rec[]; meta: { last_page: number } }>('purchases-page-1');
  const [rows, setRows] = useState<Rec[]>(() => cached?.data ?? []);
  const [lastPage, setLastPage] = useState(() => cached?.meta?.last_page ?? 1);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [viewing, setViewing] = useState<number | null>(null);
  const [returning, setReturning] = useState<number | null>(null);

  useEffect(() => {
    const t = setTimeout(() => {
      setSearch(typed);
      setPage(1);
    }, 300);
    return () => clearTimeout(t);
  }, [typed]);

  useEffect(() => {
    let live = true;
    setLoading(true);
    fetchPosPurchasesPage({ page, perPage: PER_PAGE, search })
      .then((r) => {
        if (!live) return;
        setRows(r.data);
        setLastPage(r.meta.last_page);
        setError('');
      })
      .catch((err) => live && setError(errorText(err)))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [page, search]);

  const cards = purchaseCards(rows);
  return (
    <>
      <div className="bk-cards">
        <StatCard label="মোট ক্রয় চালান" value={formatCount(cards.count)} icon="🧾" />
        <StatCard label="মোট ক্রয় ব্যয়" value={formatMoney(cards.total)} tone="blue" icon="💰" />
        <StatCard label="মোট বকেয়া" value={formatMoney(cards.due)} tone="red" icon="📌" />
        <StatCard label="সাপ্লায়ার সংখ্যা" value={formatCount(cards.suppliers)} tone="violet" icon="🏭" />
      </div>
      {error && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      <Card>
        <div className="bk-filters">
          <input
            className="bk-input"
            style={{ flex: 1 }}
            placeholder="ইনভয়েস নম্বর (PUR-xxx) বা সাপ্লায়ারের নাম খুঁজুন..."
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
          />
        </div>
        {!loading && rows.length === 0 ? (
          <div>
            <EmptyState title="কোনো ক্রয় রেকর্ড পাওয়া যায়নি" />
            <div className="bk-actions" style={{ justifyContent: 'center' }}>
              <Button onClick={onNew}>+ প্রথম ক্রয় এন্ট্রি করুন</Button>
            </div>
          </div>
        ) : (
          <table className="bk-table" data-testid="purchase-list">
            <tbody>
              {rows.map((p) => (
                <tr key={String(p.id)} data-testid="purchase-row" data-purchase-id={String(p.id)}>
                  <td>
                    <strong>{str(p.invoice_number)}</strong>
                    <div className="bk-muted">{optStr(rec(p.supplier).name) ?? 'ক্যাশ সাপ্লায়ার'}</div>
                  </td>
                  <td>{formatDateTime(p.created_at)}</td>
                  <td className="bk-num">{formatMoney(p.total)}</td>
                  <td className="bk-num" data-testid="purchase-due">
                    {Number(p.due_amount) > 0 ? formatMoney(p.due_amount) : 'পরিশোধিত'}
                  </td>
                  <td>
                    <Badge tone={p.status === 'completed' ? 'green' : 'amber'}>{STATUS_LABELS[str(p.status)] ?? str(p.status)}</Badge>
                  </td>
                  <td>
                    <div className="bk-row-actions">
                      <Button variant="subtle" onClick={() => setViewing(Number(p.id))}>
                        দেখুন
                      </Button>
                      {isReturnable(p) && (
                        <Button
                          variant="subtle"
                          data-testid="purchase-return"
                          title="পণ্য ফেরত দিন"
                          onClick={() => setReturning(Number(p.id))}
                        >
                          ফেরত
                        </Button>
                      )}
                    </div>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Pager page={page} lastPage={lastPage} onPage={setPage} />
      </Card>
      <PurchaseDetail
        id={viewing}
        onClose={() => setViewing(null)}
        onReturn={(id) => {
          setViewing(null);
          setReturning(id);
        }}
      />
      <PurchaseReturn
        id={returning}
        onClose={() => setReturning(null)}
        onDone={(m) => {
          setReturning(null);
          onChanged(m);
        }}
      />
    </>
  );
}

export default PurchasesPage;
