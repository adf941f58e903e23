// The product list: search, category and stock filters, 12 a page, the
// form for a new or an existing product, delete (server only) and the
// workbook export. Inside the desktop shell the local list is read once and
// paged in memory; elsewhere each page is the server's.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isDesktopShell } from '../../lib/shell-bridge';
import { formatMoney, formatNumber, toBnDigits } from '../../lib/format';
import { friendlyErrorText } from '../../lib/friendly-error';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { deletePosProduct, fetchPosProducts, fetchPosProductsPage, type PageOf, type Rec } from '../../services/pos-data';
import { downloadPosProductsExport, peekPosProductsFirstPage } from '../../services/pos-data/products';
import { setCache } from '../../services/screen-cache';
import { Badge, Banner, Button, Card, EmptyState, Spinner } from '../../ui';
import { unitLabel } from '../../sell/cart';
import { ProductFormPanel } from './ProductForm';
import { indexProducts, pageOfIndex, type ProductIndex, type StockFilter } from './list';

interface Props {
  categories: Rec[];
  brands: Rec[];
  /** Shows a passing message (hidden after 3 s by the page). */
  onFeedback: (message: string) => void;
  onCatalogChanged: () => void;
}

const FILTERS: ReadonlyArray<{ key: StockFilter; label: string }> = [
  { key: 'all', label: 'সব' },
  { key: 'low', label: 'কম স্টক' },
  { key: 'inactive', label: 'নিষ্ক্রিয়' },
];

export function ProductsTab({ categories, brands, onFeedback, onCatalogChanged }: Props) {
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [categoryId, setCategoryId] = useState('');
  const [stockFilter, setStockFilter] = useState<StockFilter>('all');
  const [page, setPage] = useState(1);
  const [result, setResult] = useState<PageOf<Rec> | undefined>(() => peekPosProductsFirstPage());
  const [loading, setLoading] = useState(!result);
  const [error, setError] = useState('');
  const [editing, setEditing] = useState<Rec | null | 'new'>(null);
  const [index, setIndex] = useState<ProductIndex | null>(null);
  const [tick, setTick] = useState(0);
  const seq = useRef(0);
  const local = isDesktopShell();

  // The typed search applies 300 ms after the last key.
  useEffect(() => {
    const t = setTimeout(() => setQuery(search), 300);
    return () => clearTimeout(t);
  }, [search]);

  const loadIndex = useCallback(async (force: boolean) => {
    const my = ++seq.current;
    try {
      const list = await fetchPosProducts({ force });
      if (my === seq.current) setIndex(indexProducts(list));
      setError('');
    } catch (err) {
      if (my === seq.current) setError(friendlyErrorText(err, 'api'));
    } finally {
      if (my === seq.current) setLoading(false);
    }
  }, []);

  // Catalogue changes: a delta is merged into the list held here (by id, so a
  // repeated delta is harmless); a missing or full one reloads the list. Bursts
  // (an import queues one change per 50 rows) are gathered for 400 ms.
  const listRef = useRef<Rec[] | null>(null);
  useEffect(() => {
    if (index) listRef.current = index.list;
  }, [index]);
  useEffect(() => {
    if (!local) return;
    void loadIndex(false);
    let timer: ReturnType<typeof setTimeout> | undefined;
    let reload = false;
    const changed = new Map<string, Rec>();
    const removed = new Set<string>();
    const flush = () => {
      const list = listRef.current;
      if (!reload && !changed.size && !removed.size) return;
      if (reload || !list) {
        reload = false;
        changed.clear();
        removed.clear();
        void loadIndex(true);
        return;
      }
      const seen = new Set<string>();
      const next: Rec[] = [];
      for (const p of list) {
        const id = String(p.id);
        if (removed.has(id)) continue;
        const c = changed.get(id);
        next.push(c ?? p);
        seen.add(id);
      }
      for (const [id, c] of changed) if (!seen.has(id) && !removed.has(id)) next.push(c);
      changed.clear();
      removed.clear();
      setIndex(indexProducts(next));
    };
    const onUpdate = (ev: Event) => {
      const d = (ev as CustomEvent).detail as { products?: { changed?: Rec[]; removedIds?: unknown[]; full?: boolean } } | undefined;
      const pd = d?.products;
      if (!d)
        reload = true; // an emitter without a delta: treat as "reload everything"
      else if (pd) {
        if (pd.full || !Array.isArray(pd.changed)) reload = true;
        else {
          for (const c of pd.changed) if (c && c.id !== undefined) changed.set(String(c.id), c);
          for (const r of Array.isArray(pd.removedIds) ? pd.removedIds : []) removed.add(String(r));
        }
      }
      clearTimeout(timer);
      timer = setTimeout(flush, 400);
    };
    window.addEventListener(EV_CATALOG_UPDATED, onUpdate);
    return () => {
      clearTimeout(timer);
      window.removeEventListener(EV_CATALOG_UPDATED, onUpdate);
    };
  }, [local, loadIndex]);

  // Local: page the index. Server: read the page, showing only the latest answer.
  useEffect(() => {
    if (local) {
      if (!index) return;
      const res = pageOfIndex(index, { page, perPage: 12, search: query, categoryId, stockFilter });
      if (res.meta.current_page > res.meta.last_page && page > 1) {
        setPage(res.meta.last_page);
        return;
      }
      setResult(res);
      if (page === 1 && !query && !categoryId && stockFilter === 'all') setCache('products-page-1', res);
      return;
    }
    const my = ++seq.current;
    setLoading(true);
    fetchPosProductsPage({ page, perPage: 12, search: query || null, categoryId: categoryId || null, stockFilter })
      .then((res) => {
        if (my === seq.current) {
          setResult(res);
          setError('');
        }
      })
      .catch((err) => my === seq.current && setError(friendlyErrorText(err, 'api')))
      .finally(() => my === seq.current && setLoading(false));
  }, [local, index, page, query, categoryId, stockFilter, tick]);

  const reload = useCallback(() => {
    onCatalogChanged();
    if (local) void loadIndex(true);
    else setTick((t) => t + 1);
  }, [local, loadIndex, onCatalogChanged]);

  const categoryName = useMemo(() => {
    const m = new Map<string, string>();
    for (const c of categories) m.set(String(c.id), String(c.name_bn || c.name || ''));
    return m;
  }, [categories]);

  async function remove(p: Rec) {
    if (!window.confirm(`"${String(p.name ?? '')}" মুছে ফেলবেন?`)) return;
    try {
      const res = (await deletePosProduct(Number(p.id))) as { message?: string };
      onFeedback(res?.message || 'পণ্য মুছে ফেলা হয়েছে।');
      reload();
    } catch (err) {
      setError(friendlyErrorText(err, 'api'));
    }
  }

  async function exportAll() {
    try {
      await downloadPosProductsExport();
      onFeedback('পণ্য এক্সপোর্ট ডাউনলোড হয়েছে।');
    } catch (err) {
      setError(friendlyErrorText(err, 'network'));
    }
  }

  const counts = (result?.counts ?? {}) as Record<string, number>;
  const rows = result?.data ?? [];
  const meta = result?.meta;
  return (
    <div className="pd-tab">
      <div className="pd-toolbar">
        <input
          type="search"
          className="pd-search"
          aria-label="পণ্য খুঁজুন"
          placeholder="নাম, SKU বা বারকোড দিয়ে খুঁজুন..."
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setPage(1);
          }}
        />
        <select
          aria-label="ক্যাটাগরি"
          value={categoryId}
          onChange={(e) => {
            setCategoryId(e.target.value);
            setPage(1);
          }}
        >
          <option value="">সব ক্যাটাগরি</option>
          {categories.map((c) => (
            <option key={String(c.id)} value={String(c.id)}>
              {String(c.name_bn || c.name || '')}
            </option>
          ))}
        </select>
        <div className="pd-filters" role="group" aria-label="স্টক">
          {FILTERS.map((f) => (
            <button
              key={f.key}
              type="button"
              className={stockFilter === f.key ? 'on' : ''}
              data-filter={f.key}
              onClick={() => {
                setStockFilter(f.key);
                setPage(1);
              }}
            >
              {f.label} ({formatNumber(counts[f.key] ?? 0)})
            </button>
          ))}
        </div>
        <span className="pd-grow" />
        <Button variant="subtle" onClick={() => void exportAll()}>
          ⬇ এক্সপোর্ট
        </Button>
        <Button onClick={() => setEditing('new')} data-action="new-product">
          + নতুন পণ্য
        </Button>
      </div>
      {error && (
        <Banner tone="error" onClose={() => setError('')}>
          {error}
        </Banner>
      )}
      <Card>
        {loading && !rows.length ? (
          <Spinner label="লোড হচ্ছে…" />
        ) : !rows.length ? (
          <EmptyState
            icon="📦"
            title="কোনো পণ্য পাওয়া যায়নি"
            hint={query ? 'অন্য নামে খুঁজে দেখুন' : 'নতুন পণ্য যোগ করুন বা Excel থেকে ইমপোর্ট করুন'}
          />
        ) : (
          <table className="pd-table">
            <thead>
              <tr>
                <th>পণ্য</th>
                <th>বারকোড / SKU</th>
                <th>ক্যাটাগরি</th>
                <th className="num">দাম</th>
                <th className="num">স্টক</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {rows.map((p) => {
                const low = Number(p.stock ?? 0) <= Number(p.low_stock_threshold ?? 5);
                return (
                  <tr key={String(p.id)} data-product-id={String(p.id)}>
                    <td className="pd-name">
                      {String(p.name ?? '')}
                      {Number(p.id) < 0 && (
                        <Badge tone="amber" title="সিঙ্ক অপেক্ষায়">
                          লোকাল
                        </Badge>
                      )}
                    </td>
                    <td className="pd-code">{String(p.barcode || p.sku || '—')}</td>
                    <td>{categoryName.get(String(p.pos_category_id)) ?? '—'}</td>
                    <td className="num">{formatMoney(p.selling_price ?? p.price)}</td>
                    <td className="num">
                      {low ? <Badge tone="red">{toBnDigits(String(p.stock ?? 0))}</Badge> : toBnDigits(String(p.stock ?? 0))}{' '}
                      {unitLabel(typeof p.unit === 'string' ? p.unit : null)}
                    </td>
                    <td className="pd-row-actions">
                      <Button variant="subtle" onClick={() => setEditing(p)} aria-label={`${String(p.name ?? '')} এডিট`} data-action="edit">
                        ✎
                      </Button>
                      <Button
                        variant="subtle"
                        onClick={() => void remove(p)}
                        aria-label={`${String(p.name ?? '')} মুছুন`}
                        data-action="delete"
                      >
                        🗑
                      </Button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
        {meta && meta.last_page > 1 && (
          <nav className="pd-pager" aria-label="পাতা">
            <Button variant="subtle" disabled={page <= 1} onClick={() => setPage((p) => Math.max(1, p - 1))}>
              ‹ আগের
            </Button>
            <span>
              পাতা {toBnDigits(meta.current_page)} / {toBnDigits(meta.last_page)} · মোট {formatNumber(meta.total)}টি
            </span>
            <Button variant="subtle" disabled={page >= meta.last_page} onClick={() => setPage((p) => p + 1)}>
              পরের ›
            </Button>
          </nav>
        )}
      </Card>
      {editing && (
        <ProductFormPanel
          product={editing === 'new' ? null : editing}
          categories={categories}
          brands={brands}
          onClose={() => setEditing(null)}
          onSaved={(message) => {
            setEditing(null);
            onFeedback(message);
            reload();
          }}
        />
      )}
    </div>
  );
}
