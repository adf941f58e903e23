// The server's history of stock adjustments (online only): summary cards,
// filters, pages of 15, the spreadsheet export and one adjustment's detail.
import { useEffect, useRef, useState } from 'react';
import { Banner, Button, Card, EmptyState, errorText, Field, Pager, Sheet, StatCard, useFeedback } from '../../ui';
import { formatCount, formatDateTime, formatNumber } from '../../lib/format';
import { fetchPosBranches, type Rec } from '../../services/pos-data';
import {
  exportPosAdjustmentsExcel,
  fetchPosAdjustment,
  fetchPosAdjustmentSummary,
  fetchPosAdjustmentsPage,
  openPosAdjustmentPdf,
  type AdjustmentFilters,
} from '../../services/pos-data/inventory';
import { ADJUSTMENT_REASONS, categoryName, reasonLabel } from './logic';
import { str, optStr, rec } from '../../lib/records';

const signed = (n: unknown) => {
  const v = Number(n) || 0;
  return v > 0 ? `+${formatNumber(v)}` : formatNumber(v);
};

export function AdjustmentHistory({ categories, products }: { categories: Rec[]; products: Rec[] }) {
  const [filters, setFilters] = useState<AdjustmentFilters>({});
  const [typed, setTyped] = useState('');
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<Rec[]>([]);
  const [lastPage, setLastPage] = useState(1);
  const [summary, setSummary] = useState({ today_count: 0, total_increase: 0, total_decrease: 0 });
  const [branches, setBranches] = useState<Rec[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [feedback, showFeedback] = useFeedback();
  const [detail, setDetail] = useState<Rec | null>(null);
  const [busy, setBusy] = useState(false);
  const seq = useRef(0);

  // The text filter applies 300 ms after the last key.
  useEffect(() => {
    const t = setTimeout(() => {
      setFilters((f) => (f.search === typed ? f : { ...f, search: typed }));
      setPage(1);
    }, 300);
    return () => clearTimeout(t);
  }, [typed]);

  useEffect(() => {
    fetchPosBranches().then(setBranches, () => setBranches([]));
  }, []);

  useEffect(() => {
    const n = ++seq.current;
    setLoading(true);
    Promise.all([fetchPosAdjustmentsPage(filters, page), fetchPosAdjustmentSummary()])
      .then(([res, sum]) => {
        if (n !== seq.current) return;
        setRows(res.data);
        setLastPage(res.meta.last_page);
        setSummary(sum);
        setError('');
      })
      .catch((err) => n === seq.current && setError(errorText(err)))
      .finally(() => n === seq.current && setLoading(false));
  }, [filters, page]);

  const setFilter = (k: keyof AdjustmentFilters) => (v: string) => {
    setFilters((f) => ({ ...f, [k]: v }));
    setPage(1);
  };

  const exportExcel = async () => {
    setBusy(true);
    try {
      showFeedback(await exportPosAdjustmentsExcel(filters));
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };

  const openDetail = async (row: Rec) => {
    setDetail(row);
    try {
      const full = await fetchPosAdjustment(Number(row.id));
      if (full && full.id !== undefined) setDetail(full);
    } catch {
      // the row's own fields stay shown
    }
  };

  return (
    <>
      <div className="bk-cards">
        <StatCard label="আজকের সমন্বয়" value={formatCount(summary.today_count)} icon="🧮" />
        <StatCard label="বৃদ্ধি (আজ)" value={`+${formatNumber(summary.total_increase)}`} tone="green" icon="📈" />
        <StatCard label="হ্রাস (আজ)" value={`−${formatNumber(summary.total_decrease)}`} tone="red" icon="📉" />
      </div>
      {error && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      {feedback && <Banner tone="ok">{feedback.text}</Banner>}
      <Card
        title="সমন্বয় ইতিহাস"
        action={
          <Button variant="subtle" disabled={busy} onClick={() => void exportExcel()}>
            Excel এক্সপোর্ট
          </Button>
        }
      >
        <div className="bk-filters" data-testid="history-filters">
          <input
            className="bk-input"
            placeholder="নম্বর, পণ্য, বারকোড বা রেফারেন্স..."
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
          />
          <Field label="থেকে">
            <input
              className="bk-input"
              type="date"
              value={filters.dateFrom ?? ''}
              onChange={(e) => setFilter('dateFrom')(e.target.value)}
            />
          </Field>
          <Field label="পর্যন্ত">
            <input className="bk-input" type="date" value={filters.dateTo ?? ''} onChange={(e) => setFilter('dateTo')(e.target.value)} />
          </Field>
          <select className="bk-select" value={String(filters.productId ?? '')} onChange={(e) => setFilter('productId')(e.target.value)}>
            <option value="">সব পণ্য</option>
            {products.slice(0, 100).map((p) => (
              <option key={String(p.id)} value={String(p.id)}>
                {str(p.name)}
              </option>
            ))}
          </select>
          <select className="bk-select" value={String(filters.categoryId ?? '')} onChange={(e) => setFilter('categoryId')(e.target.value)}>
            <option value="">সব ক্যাটাগরি</option>
            {categories.map((c) => (
              <option key={String(c.id)} value={String(c.id)}>
                {categoryName(c)}
              </option>
            ))}
          </select>
          <select className="bk-select" value={String(filters.branchId ?? '')} onChange={(e) => setFilter('branchId')(e.target.value)}>
            <option value="">সব শাখা</option>
            {branches.map((b) => (
              <option key={String(b.id)} value={String(b.id)}>
                {str(b.name)}
              </option>
            ))}
          </select>
          <select className="bk-select" value={filters.reason ?? ''} onChange={(e) => setFilter('reason')(e.target.value)}>
            <option value="">সব কারণ</option>
            {ADJUSTMENT_REASONS.map((r) => (
              <option key={r.value} value={r.value}>
                {r.label}
              </option>
            ))}
          </select>
          <select className="bk-select" value={filters.differenceType ?? ''} onChange={(e) => setFilter('differenceType')(e.target.value)}>
            <option value="">সব</option>
            <option value="increase">বৃদ্ধি (+)</option>
            <option value="decrease">হ্রাস (−)</option>
          </select>
        </div>
        {!loading && rows.length === 0 ? (
          <EmptyState title="কোনো সমন্বয় রেকর্ড নেই" hint="স্টক সমন্বয় করলে এখানে দেখা যাবে" />
        ) : (
          <table className="bk-table" data-testid="history-list">
            <thead>
              <tr>
                <th>নম্বর</th>
                <th>তারিখ</th>
                <th>পণ্য</th>
                <th>শাখা</th>
                <th className="bk-num">আগে</th>
                <th className="bk-num">পরে</th>
                <th className="bk-num">পার্থক্য</th>
                <th>কারণ</th>
                <th>করেছেন</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((m) => (
                <tr key={String(m.id)} onClick={() => void openDetail(m)} style={{ cursor: 'pointer' }}>
                  <td>{optStr(m.number) ?? str(m.id)}</td>
                  <td>{formatDateTime(m.created_at)}</td>
                  <td>{optStr(m.product_name) ?? str(rec(m.product).name)}</td>
                  <td>{str(m.branch_name)}</td>
                  <td className="bk-num">{formatNumber(m.stock_before ?? m.previous_stock)}</td>
                  <td className="bk-num">{formatNumber(m.stock_after ?? m.new_stock)}</td>
                  <td className="bk-num">{signed(m.difference)}</td>
                  <td>{reasonLabel(m.reason)}</td>
                  <td>{str(m.adjusted_by)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
        <Pager page={page} lastPage={lastPage} onPage={setPage} />
      </Card>
      <Sheet open={detail !== null} title="সমন্বয় বিস্তারিত" onClose={() => setDetail(null)}>
        {detail && (
          <div className="bk-dialog-body">
            <dl className="bk-kv">
              <dt>তারিখ</dt>
              <dd>{formatDateTime(detail.created_at)}</dd>
              <dt>পণ্য</dt>
              <dd>{optStr(detail.product_name) ?? str(rec(detail.product).name)}</dd>
              <dt>শাখা</dt>
              <dd>{optStr(detail.branch_name) ?? '—'}</dd>
              <dt>কারণ</dt>
              <dd>{reasonLabel(detail.reason)}</dd>
              <dt>আগের স্টক</dt>
              <dd>{formatNumber(detail.stock_before ?? detail.previous_stock)}</dd>
              <dt>নতুন স্টক</dt>
              <dd>{formatNumber(detail.stock_after ?? detail.new_stock)}</dd>
              <dt>পার্থক্য</dt>
              <dd>{signed(detail.difference)}</dd>
              <dt>রেফারেন্স</dt>
              <dd>{optStr(detail.reference) ?? '—'}</dd>
              <dt>করেছেন</dt>
              <dd>{optStr(detail.adjusted_by) ?? '—'}</dd>
              <dt>ডিভাইস</dt>
              <dd>{optStr(detail.device) ?? 'ওয়েব'}</dd>
              <dt>অবস্থা</dt>
              <dd>সম্পন্ন</dd>
              <dt>নোট</dt>
              <dd>{optStr(detail.note) ?? '—'}</dd>
              <dt>সর্বশেষ হালনাগাদ</dt>
              <dd>{formatDateTime(detail.updated_at)}</dd>
            </dl>
            <div className="bk-actions">
              <Button
                variant="subtle"
                disabled={busy}
                onClick={() => {
                  setBusy(true);
                  openPosAdjustmentPdf(Number(detail.id), optStr(detail.number))
                    .then(() => showFeedback('PDF সংরক্ষিত হয়েছে।'))
                    .catch((err) => setError(errorText(err)))
                    .finally(() => setBusy(false));
                }}
              >
                PDF / প্রিন্ট
              </Button>
            </div>
          </div>
        )}
      </Sheet>
    </>
  );
}
