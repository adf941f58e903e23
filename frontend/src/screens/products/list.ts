// Paging and searching the local product list in memory. The list is read
// once and indexed (lower-cased names and SKUs kept beside it), so a
// keystroke over 100,000 products costs one pass of substring tests and no
// trip through the bridge.
import type { PageOf, Rec } from '../../services/pos-data';

export type StockFilter = 'all' | 'low' | 'inactive';

export interface ProductIndex {
  list: Rec[];
  /** Lower-cased names and SKUs of all products in one text, each product's part starting at `textStarts[i]`. */
  text: string;
  textStarts: Int32Array;
  /** Barcodes as stored, likewise. */
  codes: string;
  codeStarts: Int32Array;
  low: Uint8Array;
  counts: { all: number; low: number; inactive: number };
}

const isLow = (p: Rec) => Number(p.stock ?? 0) <= Number(p.low_stock_threshold ?? 5);

// Fields are kept apart by a character no search can contain across them.
const SEP = '\u0000';

export function indexProducts(list: Rec[]): ProductIndex {
  const n = list.length;
  const textParts = new Array<string>(n);
  const codeParts = new Array<string>(n);
  const textStarts = new Int32Array(n + 1);
  const codeStarts = new Int32Array(n + 1);
  const low = new Uint8Array(n);
  let lowCount = 0;
  let inactive = 0;
  let t = 0;
  let c = 0;
  for (let i = 0; i < n; i++) {
    const p = list[i];
    const name = typeof p.name === 'string' ? p.name.toLowerCase() : '';
    const sku = typeof p.sku === 'string' ? p.sku.toLowerCase() : '';
    const code = typeof p.barcode === 'string' ? p.barcode : '';
    textParts[i] = name + SEP + sku + SEP;
    codeParts[i] = code + SEP;
    textStarts[i] = t;
    codeStarts[i] = c;
    t += textParts[i].length;
    c += codeParts[i].length;
    if (isLow(p)) {
      low[i] = 1;
      lowCount++;
    }
    if (p.is_active === false) inactive++;
  }
  textStarts[n] = t;
  codeStarts[n] = c;
  return {
    list,
    text: textParts.join(''),
    textStarts,
    codes: codeParts.join(''),
    codeStarts,
    low,
    counts: { all: n, low: lowCount, inactive },
  };
}

// The product whose part of the joined text holds position `pos`.
function owner(starts: Int32Array, n: number, pos: number): number {
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= pos) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// Marks every product whose part of `hay` contains `needle`.
function markHits(hay: string, starts: Int32Array, n: number, needle: string, hits: Uint8Array): void {
  let at = hay.indexOf(needle);
  while (at >= 0) {
    const i = owner(starts, n, at);
    hits[i] = 1;
    at = i + 1 <= n ? hay.indexOf(needle, starts[i + 1]) : -1;
  }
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
  const { list, low } = ix;
  const n = list.length;
  let hits: Uint8Array | null = null;
  if (sl) {
    hits = new Uint8Array(n);
    markHits(ix.text, ix.textStarts, n, sl, hits);
    markHits(ix.codes, ix.codeStarts, n, s, hits);
  }
  for (let i = 0; i < n; i++) {
    if (hits && !hits[i]) continue;
    if (q.stockFilter === 'low' && !low[i]) continue;
    if (q.stockFilter === 'inactive' && list[i].is_active !== false) continue;
    if (cat !== null && String(list[i].pos_category_id) !== cat) continue;
    if (total >= from && data.length < per) data.push(list[i]);
    total++;
  }
  return {
    data,
    meta: { current_page: wanted, last_page: Math.max(1, Math.ceil(total / per)), per_page: per, total },
    counts: { ...ix.counts },
  };
}
