// The product grid: only the rows in view are in the page, so a catalogue of
// 100,000 products scrolls and filters as smoothly as one of fifty.

import { useVirtualizer } from '@tanstack/react-virtual';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { formatMoney, formatQuantity } from '../lib/format';
import { unitLabel } from './cart';
import type { PosProduct, PricingTier } from './types';
import type { GridSource } from './useStoreCatalog';
import { num, optNum } from './types';

const TILE_MIN_W = 150;
const TILE_H = 132;
const GAP = 10;

export const ProductGrid = memo(function ProductGrid(props: {
  products: PosProduct[];
  /** Rows read from the store a page at a time (a large shop); `products` is then unused. */
  source?: GridSource;
  tier: PricingTier;
  highlightId: number | null;
  loading: boolean;
  categorySelected: boolean;
  onPick: (p: PosProduct) => void;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const [cols, setCols] = useState(4);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const measure = () => setCols(Math.max(2, Math.floor((el.clientWidth + GAP) / (TILE_MIN_W + GAP))));
    measure();
    const ro = typeof ResizeObserver !== 'undefined' ? new ResizeObserver(measure) : null;
    ro?.observe(el);
    return () => ro?.disconnect();
  }, []);

  const src = props.source;
  const count = src ? src.count : props.products.length;
  const rows = Math.ceil(count / cols);
  const virt = useVirtualizer({
    count: rows,
    getScrollElement: () => scroller.current,
    estimateSize: () => TILE_H + GAP,
    overscan: 4,
  });

  // A new filtered list starts at the top.
  const length = src ? 0 : props.products.length;
  const first = src ? src.resetKey : props.products[0]?.id;
  const last = src ? 0 : props.products[props.products.length - 1]?.id;
  useEffect(() => {
    scroller.current?.scrollTo({ top: 0 });
  }, [length, first, last]);

  // The store is asked for the rows in view.
  const items = virt.getVirtualItems();
  const firstRow = items.length ? items[0].index : 0;
  const lastRow = items.length ? items[items.length - 1].index : 0;
  useEffect(() => {
    if (src && count) src.onRange(firstRow * cols, Math.min(count, (lastRow + 1) * cols) - 1);
  }, [src, count, firstRow, lastRow, cols]);

  if (!count) {
    return (
      <div className="sell-grid-empty" ref={scroller}>
        {props.loading ? (
          <p>লোড হচ্ছে…</p>
        ) : (
          <>
            <p className="sell-empty-title">কোনো পণ্য পাওয়া যায়নি</p>
            <p>
              {props.categorySelected ? 'এই ফিল্টারে পণ্য নেই — অন্য ক্যাটাগরি বা ব্র্যান্ড বেছে নিন।' : 'Products মডিউলে পণ্য ও ক্যাটাগরি যোগ করুন।'}
            </p>
          </>
        )}
      </div>
    );
  }

  return (
    <div className="sell-grid" ref={scroller} data-testid="product-grid" data-source={src ? 'store' : 'page'}>
      <div style={{ height: virt.getTotalSize(), position: 'relative' }}>
        {items.map((row) => (
          <div
            key={row.key}
            className="sell-grid-row"
            style={{ transform: `translateY(${row.start}px)`, gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))`, height: TILE_H }}
          >
            {src
              ? rowOf(src, row.index * cols, cols).map((p, i) =>
                  p ? (
                    <Tile key={p.id} p={p} tier={props.tier} highlight={props.highlightId === p.id} onPick={props.onPick} />
                  ) : (
                    <div key={`wait-${i}`} className="sell-tile is-waiting" aria-hidden="true" />
                  ),
                )
              : props.products
                  .slice(row.index * cols, row.index * cols + cols)
                  .map((p) => <Tile key={p.id} p={p} tier={props.tier} highlight={props.highlightId === p.id} onPick={props.onPick} />)}
          </div>
        ))}
      </div>
    </div>
  );
});

// A row's tiles from the store's pages; a row not read yet is undefined.
function rowOf(src: GridSource, from: number, cols: number): (PosProduct | undefined)[] {
  const out: (PosProduct | undefined)[] = [];
  for (let i = from; i < Math.min(src.count, from + cols); i++) out.push(src.at(i));
  return out;
}

const Tile = memo(function Tile({
  p,
  tier,
  highlight,
  onPick,
}: {
  p: PosProduct;
  tier: PricingTier;
  highlight: boolean;
  onPick: (p: PosProduct) => void;
}) {
  const stock = num(p.stock);
  const wholesale = optNum(p.wholesale_price);
  const showWholesale = tier === 'wholesale' && wholesale !== null && wholesale > 0;
  const out = stock <= 0;
  return (
    <button
      type="button"
      className={`sell-tile${highlight ? ' is-hit' : ''}${out ? ' is-out' : ''}`}
      disabled={out}
      onClick={() => onPick(p)}
      data-product-id={p.id}
      title={p.name}
    >
      <span className="sell-tile-name">{p.name}</span>
      <span className="sell-tile-price">
        {showWholesale ? (
          <>
            {formatMoney(wholesale)} <s>{formatMoney(p.price)}</s>
          </>
        ) : (
          formatMoney(p.price)
        )}
      </span>
      {tier === 'wholesale' && <span className="sell-tile-tag">{showWholesale ? 'পাইকারি' : 'খুচরা রেট'}</span>}
      <span className={`sell-tile-stock${stock <= 5 ? ' is-low' : ''}`}>
        {out ? 'স্টক নেই' : `${formatQuantity(stock)} ${unitLabel(p.unit)}`}
      </span>
    </button>
  );
});
