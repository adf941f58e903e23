// Paging and searching the local product list in memory. The list is read
// once and indexed (lower-cased names and SKUs kept beside it), so a
// keystroke over 100,000 products costs one pass of substring tests and no
// trip through the bridge.
import type { PageOf, Rec } from '../../services/pos-data';

export type StockFilter = 'all' | 'low' | 'inactive';

export interface ProductIndex {
  list: Rec[];
  names: string[];
  skus: string[];
  barcodes: string[];
  low: Uint8Array;
  counts: { all: number; low: number; inactive: number };
}

const isLow = (p: Rec) => Number(p.stock ?? 0) <= Number(p.low_stock_threshold ?? 5);

export function indexProducts(list: Rec[]): ProductIndex {
  const n = list.length;
  const names = new Array<string>(n);
  const skus = new Array<string>(n);
  const barcodes = new Array<string>(n);
  const low = new Uint8Array(n);
  let lowCount = 0;
  let inactive = 0;
  for (let i = 0; i < n; i++) {
    const p = list[i];
    names[i] = typeof p.name === 'string' ? p.name.toLowerCase() : '';
    skus[i] = typeof p.sku === 'string' ? p.sku.toLowerCase() : '';
    barcodes[i] = typeof p.barcode === 'string' ? p.barcode : '';
    if (isLow(p)) {
      low[i] = 1;
      lowCount++;
    }
    if (p.is_active === false) inactive++;
  }
  return { list, names, skus, barcodes, low, counts: { all: n, low: lowCount, inactive } };
}

export interface PageQuery {
  page?: number;
  perPage?: number;
  search?: string;
  categoryId?: string | number | null;
  stockFilter?: StockFilter;
}

/** One page of the indexed list with the products screen's filters and counts. */
export function pageOfIndex(ix: ProductIndex, q: PageQuery): PageOf<Rec> {
  const per = q.perPage && q.perPage > 0 ? q.perPage : 12;
  const wanted = q.page && q.page > 0 ? q.page : 1;
  const s = (q.search ?? '').trim();
  const sl = s.toLowerCase();
  const cat = q.categoryId === null || q.categoryId === undefined || q.categoryId === '' ? null : String(q.categoryId);
  const from = (wanted - 1) * per;
  const data: Rec[] = [];
  let total = 0;
  const { list, names, skus, barcodes, low } = ix;
  for (let i = 0; i < list.length; i++) {
    if (q.stockFilter === 'low' && !low[i]) continue;
    if (q.stockFilter === 'inactive' && list[i].is_active !== false) continue;
    if (cat !== null && String(list[i].pos_category_id) !== cat) continue;
    if (sl && !names[i].includes(sl) && !skus[i].includes(sl) && !barcodes[i].includes(s)) continue;
    if (total >= from && data.length < per) data.push(list[i]);
    total++;
  }
  return {
    data,
    meta: { current_page: wanted, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total },
    counts: { ...ix.counts },
  };
}
