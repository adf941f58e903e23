// Stock of the selected branch with its states, stock movements (offline
// as waiting changes), damage decisions and the adjustment history.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Badge, Banner, Button, Card, EmptyState, errorText, Pager, Sheet, StatCard, Tabs, useFeedback } from '../../ui';
import { formatCount, formatDateTime, formatNumber } from '../../lib/format';
import { unitLabel } from '../../sell/cart';
import {
  fetchPosBranches,
  fetchPosCategories,
  fetchPosInventoryMovements,
  fetchPosInventoryStock,
  updatePosDamageDisposition,
  type Rec,
} from '../../services/pos-data';
import { peekPosInventoryStock } from '../../services/pos-data/inventory';
import { CameraSheet } from '../../sell/CameraSheet';
import '../../sell/sell.css';
import { AdjustmentHistory } from './AdjustmentHistory';
import { MovementFormCard, type MovementSaved } from './MovementForm';
import {
  STATE_LABELS,
  categoryName,
  chooseBranch,
  filterStock,
  movementType,
  sortedCategories,
  stockState,
  type MovementType,
  type StockFilter,
} from './logic';
import { str, optStr, rec } from '../../lib/records';

const BRANCH_KEY = 'pos-active-branch-id';
const PER_PAGE = 12;

type Tab = 'stock' | MovementType | 'history';

function readBranch(): number | null {
  try {
    const v = localStorage.getItem(BRANCH_KEY);
    const n = v === null ? NaN : Number(v);
    return Number.isFinite(n) ? n : null;
  } catch {
    return null;
  }
}

const STATE_TONES = { expired: 'red', expiring: 'amber', low: 'amber', ok: 'green' } as const;

export function InventoryPage() {
  const [tab, setTab] = useState<Tab>('stock');
  const [branchId, setBranchId] = useState<number | null>(readBranch);
  const [stock, setStock] = useState<Rec[]>(() => peekPosInventoryStock(readBranch()) ?? []);
  const [damaged, setDamaged] = useState<Rec[]>([]);
  const [categories, setCategories] = useState<Rec[]>([]);
  const [error, setError] = useState('');
  const [feedback, showFeedback] = useFeedback();
  const [filter, setFilter] = useState<StockFilter>('all');
  const [categoryId, setCategoryId] = useState('');
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [moving, setMoving] = useState<{ product: Rec; type: MovementType } | null>(null);
  const [listDialog, setListDialog] = useState<'all' | 'low' | 'expiring' | 'damage' | null>(null);
  const [scanning, setScanning] = useState(false);

  const load = useCallback(async () => {
    const [branches, cats] = await Promise.all([
      fetchPosBranches().catch(() => [] as Rec[]),
      fetchPosCategories().catch(() => [] as Rec[]),
    ]);
    setCategories(sortedCategories(cats));
    const chosen = chooseBranch(readBranch(), branches);
    setBranchId(chosen);
    const [list, pending] = await Promise.allSettled([
      fetchPosInventoryStock(chosen),
      fetchPosInventoryMovements({ type: 'damage', pendingOnly: true }),
    ]);
    if (list.status === 'fulfilled') {
      setStock(list.value);
      setError('');
    } else setError(errorText(list.reason));
    if (pending.status === 'fulfilled') setDamaged(pending.value.filter((m) => m.type === 'damage'));
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const view = useMemo(() => filterStock(stock, { filter, categoryId, search }), [stock, filter, categoryId, search]);
  const lastPage = Math.max(1, Math.ceil(view.rows.length / PER_PAGE));
  const shown = view.rows.slice((page - 1) * PER_PAGE, page * PER_PAGE);
  const damagedQty = damaged.reduce((s, m) => s + (Number(m.quantity) || 0), 0);
  const narrow = (fn: () => void) => {
    fn();
    setPage(1);
  };

  const onSaved = (r: MovementSaved) => {
    showFeedback(r.message);
    if (r.stockAfter !== null) setStock((list) => list.map((p) => (Number(p.id) === r.productId ? { ...p, stock: r.stockAfter } : p)));
    setMoving(null);
    void load();
  };

  return (
    <div className="bk-page" data-testid="inventory-screen">
      <Tabs<Tab>
        tabs={[
          { id: 'stock', label: 'স্টক তালিকা' },
          { id: 'in', label: 'স্টক ইন' },
          { id: 'out', label: 'স্টক আউট' },
          { id: 'adjustment', label: 'সমন্বয়' },
          { id: 'damage', label: 'নষ্ট / ড্যামেজ' },
          { id: 'history', label: 'সমন্বয় ইতিহাস' },
        ]}
        value={tab}
        onChange={setTab}
      />
      {error && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      {tab === 'stock' && (
        <>
          <div className="bk-cards">
            <button type="button" className="bk-card-btn" onClick={() => setListDialog('all')}>
              <StatCard label="মোট পণ্য" value={formatCount(view.counts.all)} icon="📦" />
            </button>
            <button type="button" className="bk-card-btn" onClick={() => setListDialog('low')}>
              <StatCard label="কম স্টক" value={<span data-testid="count-low">{formatCount(view.counts.low)}</span>} tone="amber" icon="⚠️" />
            </button>
            <button type="button" className="bk-card-btn" onClick={() => setListDialog('expiring')}>
              <StatCard label="মেয়াদ শেষ" value={formatCount(view.counts.expiring)} tone="red" icon="⏳" />
            </button>
            <button type="button" className="bk-card-btn" onClick={() => setListDialog('damage')}>
              <StatCard label="নষ্ট" value={formatNumber(damagedQty)} tone="violet" icon="🗑️" />
            </button>
          </div>
          <Card>
            <div className="bk-filters">
              {(
                [
                  ['all', 'সব', view.counts.all],
                  ['low', 'কম স্টক', view.counts.low],
                  ['expiring', 'মেয়াদ শেষ', view.counts.expiring],
                ] as const
              ).map(([id, label, n]) => (
                <button
                  key={id}
                  type="button"
                  className={`bk-chip${filter === id ? ' bk-chip-on' : ''}`}
                  onClick={() => narrow(() => setFilter(id))}
                >
                  {label} ({formatCount(n)})
                </button>
              ))}
              <select className="bk-select" value={categoryId} onChange={(e) => narrow(() => setCategoryId(e.target.value))}>
                <option value="">সব ক্যাটাগরি</option>
                {categories.map((c) => (
                  <option key={String(c.id)} value={String(c.id)}>
                    {categoryName(c)}
                  </option>
                ))}
              </select>
              <input
                className="bk-input"
                data-testid="stock-search"
                placeholder="নাম, SKU বা barcode খুঁজুন..."
                value={search}
                onChange={(e) => narrow(() => setSearch(e.target.value))}
              />
              <Button variant="subtle" title="পণ্য খুঁজতে বারকোড স্ক্যান করুন — স্ক্যানের পর তালিকায় ফিল্টার হবে" onClick={() => setScanning(true)}>
                📷 বারকোড স্ক্যান
              </Button>
            </div>
            {shown.length === 0 ? (
              <EmptyState title="কোনো পণ্য নেই" />
            ) : (
              <table className="bk-table" data-testid="stock-list">
                <tbody>
                  {shown.map((p) => {
                    const s = stockState(p);
                    return (
                      <tr key={String(p.id)} data-testid="stock-row" data-product-id={String(p.id)}>
                        <td>
                          <strong>{str(p.name)}</strong>
                          <div className="bk-muted">{[p.sku, p.barcode].filter(Boolean).join(' · ')}</div>
                        </td>
                        <td>
                          <Badge tone={STATE_TONES[s]}>
                            <span data-testid="stock-state" data-state={s}>
                              {STATE_LABELS[s]}
                            </span>
                          </Badge>
                        </td>
                        <td className="bk-num" data-testid="stock-qty">
                          {formatNumber(p.stock)} {unitLabel(optStr(p.unit))}
                        </td>
                        <td>
                          <div className="bk-row-actions">
                            <Button variant="subtle" data-testid="act-in" onClick={() => setMoving({ product: p, type: 'in' })}>
                              +ইন
                            </Button>
                            <Button variant="subtle" data-testid="act-out" onClick={() => setMoving({ product: p, type: 'out' })}>
                              −আউট
                            </Button>
                            <Button variant="subtle" data-testid="act-damage" onClick={() => setMoving({ product: p, type: 'damage' })}>
                              ⚠নষ্ট
                            </Button>
                          </div>
                        </td>
                      </tr>
                    );
                  })}
                </tbody>
              </table>
            )}
            <Pager page={page} lastPage={lastPage} onPage={setPage} />
          </Card>
        </>
      )}
      {(tab === 'in' || tab === 'out' || tab === 'adjustment' || tab === 'damage') && (
        <Card title={movementType(tab).label}>
          <MovementFormCard key={tab} type={tab} branchId={branchId} onSaved={onSaved} />
        </Card>
      )}
      {tab === 'history' && <AdjustmentHistory categories={categories} products={stock} />}
      {scanning && (
        <CameraSheet
          onCode={(code) => {
            setScanning(false);
            narrow(() => setSearch(code));
          }}
          onClose={() => setScanning(false)}
        />
      )}
      <Sheet open={moving !== null} title={moving ? movementType(moving.type).label : ''} onClose={() => setMoving(null)}>
        {moving && (
          <div className="bk-dialog-body">
            <strong>{str(moving.product.name)}</strong>
            <MovementFormCard type={moving.type} product={moving.product} branchId={branchId} onSaved={onSaved} />
          </div>
        )}
      </Sheet>
      <Sheet
        open={listDialog !== null && listDialog !== 'damage'}
        title={listDialog === 'low' ? 'কম স্টক' : listDialog === 'expiring' ? 'মেয়াদ শেষ' : 'মোট পণ্য'}
        onClose={() => setListDialog(null)}
      >
        {listDialog && listDialog !== 'damage' && (
          <ProductsDialog rows={filterStock(stock, { filter: listDialog, categoryId: '', search: '' }).rows} kind={listDialog} />
        )}
      </Sheet>
      <Sheet open={listDialog === 'damage'} title="নষ্ট" onClose={() => setListDialog(null)}>
        {listDialog === 'damage' && (
          <DamageDecisions
            records={damaged}
            onDecided={(id, message) => {
              setDamaged((l) => l.filter((m) => Number(m.id) !== id));
              showFeedback(message);
            }}
          />
        )}
      </Sheet>
    </div>
  );
}

function ProductsDialog({ rows, kind }: { rows: Rec[]; kind: 'all' | 'low' | 'expiring' }) {
  const [page, setPage] = useState(1);
  const last = Math.max(1, Math.ceil(rows.length / PER_PAGE));
  const empty = kind === 'low' ? 'কম স্টকে কোনো পণ্য নেই' : kind === 'expiring' ? 'মেয়াদ শেষ বা শীঘ্র শেষ হবে এমন পণ্য নেই' : 'কোনো পণ্য নেই';
  return (
    <div className="bk-dialog-body">
      {rows.length === 0 ? (
        <EmptyState title={empty} />
      ) : (
        <table className="bk-table">
          <tbody>
            {rows.slice((page - 1) * PER_PAGE, page * PER_PAGE).map((p) => (
              <tr key={String(p.id)}>
                <td>{str(p.name)}</td>
                <td>{STATE_LABELS[stockState(p)]}</td>
                <td className="bk-num">
                  {formatNumber(p.stock)} {unitLabel(optStr(p.unit))}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <Pager page={page} lastPage={last} onPage={setPage} />
    </div>
  );
}

function DamageDecisions({ records, onDecided }: { records: Rec[]; onDecided: (id: number, message: string) => void }) {
  const [busy, setBusy] = useState<number | null>(null);
  const [error, setError] = useState('');
  const decide = async (id: number, decision: 'disposed' | 'supplier_return') => {
    setBusy(id);
    setError('');
    try {
      const r = await updatePosDamageDisposition(id, decision);
      onDecided(id, (r as { message?: string })?.message ?? 'হালনাগাদ হয়েছে।');
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(null);
    }
  };
  return (
    <div className="bk-dialog-body" data-testid="damage-decisions">
      <p className="bk-muted">
        {records.length
          ? `${formatCount(records.length)}টি রেকর্ডে সিদ্ধান্ত বাকি — ফেলে দিন বা সাপ্লায়ারে ফেরত চিহ্নিত করুন।`
          : 'সিদ্ধান্ত বাকি কোনো নষ্ট রেকর্ড নেই। পুরনো লগ ডাটাবেসে সংরক্ষিত আছে।'}
      </p>
      {error && <div className="bk-error">{error}</div>}
      <div className="bk-list">
        {records.map((m) => (
          <div className="bk-item" key={String(m.id)}>
            <div className="bk-item-main">
              <strong>{optStr(m.product_name) ?? optStr(rec(m.product).name) ?? 'পণ্য'}</strong>
              <span className="bk-muted">{formatDateTime(m.created_at)}</span>
              <span>
                −{formatNumber(m.quantity)} {unitLabel(optStr(m.unit) ?? optStr(rec(m.product).unit))}
              </span>
              {str(m.note) && <span className="bk-muted">{str(m.note)}</span>}
            </div>
            <div className="bk-row-actions">
              <Button variant="subtle" disabled={busy !== null} onClick={() => void decide(Number(m.id), 'disposed')}>
                ফেলে দিয়েছি
              </Button>
              <Button variant="subtle" disabled={busy !== null} onClick={() => void decide(Number(m.id), 'supplier_return')}>
                সাপ্লায়ারে ফেরত
              </Button>
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}

export default InventoryPage;
