// The product picker of the stock and purchase screens: it searches the whole
// local catalogue, not only the page in view.
import { useEffect, useRef, useState } from 'react';
import { formatCount, formatNumber } from '../../lib/format';
import { unitLabel } from '../../sell/cart';
import { fetchPosProducts, fetchPosProductsQuickResult, type Rec } from '../../services/pos-data';
import { readFreshList } from '../../services/screen-cache';
import { EV_CATALOG_UPDATED } from '../../services/desktop-data';
import { isDesktopShell } from '../../lib/shell-bridge';
import { str, optStr } from '../../lib/records';
import '../../ui/widgets';

export const PICKER_LIMIT = 100;

const lower = (v: unknown) => (typeof v === 'string' ? v.toLowerCase() : '');

// A product made or changed elsewhere (a sync, another screen) must show in
// the picker at once, not when the remembered list ages out.
let catalogueChanged = false;
if (typeof window !== 'undefined') window.addEventListener(EV_CATALOG_UPDATED, () => (catalogueChanged = true));

/** Up to `limit` products matching the search, from the list already in memory when there is one. */
export async function searchProducts(search: string, limit = PICKER_LIMIT): Promise<{ rows: Rec[]; total: number }> {
  const q = search.trim().toLowerCase();
  if (!isDesktopShell()) {
    const r = await fetchPosProductsQuickResult({ search: q || null, limit });
    return { rows: r.data, total: r.meta?.total ?? r.data.length };
  }
  const force = catalogueChanged;
  catalogueChanged = false;
  const all = (!force && readFreshList<Rec>('products-full')) || (await fetchPosProducts({ force }));
  const rows: Rec[] = [];
  for (const p of all) {
    if (!q || lower(p.name).includes(q) || lower(p.sku).includes(q) || lower(p.barcode).includes(q)) {
      rows.push(p);
      if (rows.length >= limit) break;
    }
  }
  return { rows, total: all.length };
}

export const productOptionText = (p: Rec) => `${str(p.name)} — স্টক ${formatNumber(p.stock)} ${unitLabel(optStr(p.unit))}`;

/**
 * A search box with a list of at most 100 matching products; typing narrows
 * the whole catalogue, so every product can be found.
 */
export function ProductPicker({
  value,
  onPick,
  label = 'পণ্য *',
  testId = 'product-picker',
  autoFocus,
}: {
  value: Rec | null;
  onPick: (p: Rec | null) => void;
  label?: string;
  testId?: string;
  autoFocus?: boolean;
}) {
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const [rows, setRows] = useState<Rec[]>([]);
  const [total, setTotal] = useState(0);
  const seq = useRef(0);
  useEffect(() => {
    if (!open) return;
    const n = ++seq.current;
    const t = setTimeout(() => {
      searchProducts(query)
        .then((r) => {
          if (n !== seq.current) return;
          setRows(r.rows);
          setTotal(r.total);
        })
        .catch(() => n === seq.current && setRows([]));
    }, 150);
    return () => clearTimeout(t);
  }, [query, open]);
  return (
    <div className="bk-picker" data-testid={testId}>
      <span className="bk-field-label">{label}</span>
      {value && !open ? (
        <button type="button" className="bk-picker-chosen" data-testid={`${testId}-chosen`} onClick={() => setOpen(true)}>
          {productOptionText(value)}
        </button>
      ) : (
        <input
          className="bk-input"
          data-testid={`${testId}-search`}
          value={query}
          autoFocus={autoFocus}
          placeholder="পণ্যের নাম, SKU বা barcode লিখুন…"
          onFocus={() => setOpen(true)}
          onChange={(e) => {
            setQuery(e.target.value);
            setOpen(true);
          }}
          onKeyDown={(e) => {
            if (e.key === 'Escape') setOpen(false);
            if (e.key === 'Enter' && rows.length > 0) {
              e.preventDefault();
              onPick(rows[0]);
              setOpen(false);
            }
          }}
        />
      )}
      {open && (
        <ul className="bk-picker-list" role="listbox">
          {rows.map((p) => (
            <li key={String(p.id)}>
              <button
                type="button"
                role="option"
                aria-selected={value?.id === p.id}
                data-testid="picker-option"
                data-product-id={String(p.id)}
                onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  onPick(p);
                  setOpen(false);
                  setQuery('');
                }}
              >
                {productOptionText(p)}
              </button>
            </li>
          ))}
          {rows.length === 0 && <li className="bk-muted">কোনো পণ্য নেই</li>}
          {rows.length >= PICKER_LIMIT && total > rows.length && (
            <li className="bk-muted">প্রথম {formatCount(PICKER_LIMIT)}টি দেখানো হচ্ছে — খুঁজে নির্দিষ্ট করুন</li>
          )}
        </ul>
      )}
    </div>
  );
}
