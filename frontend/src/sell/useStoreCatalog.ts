// The counter's list for a large shop inside the desktop program: the store
// holds the products and the page only the rows the grid shows, read a page
// at a time. A new search or filter asks for its first page and shows it when
// it arrives, the newest question winning; the grid asks for the pages of the
// rows in view and a few are kept. A catalogue change reads the kept pages
// again, and the category counts unless only stock moved (a sale, a return).

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { applySoldQuantities, categoryTabsFromCounts, readCatalogDelta, type CategoryOption, type GridFilter } from './catalog';
import * as data from './data';
import type { PosProduct } from './types';
import { EV_CATALOG } from './useCatalog';

/** Rows per page read from the store. */
export const STORE_PAGE_ROWS = 120;
/** Pages kept beyond those in view. */
const SPARE_PAGES = 1;

/** What the grid reads: the count of rows and the ones loaded so far. */
export interface GridSource {
  count: number;
  at(index: number): PosProduct | undefined;
  /** Changes when a new list replaces the old one (the grid goes back to the top). */
  resetKey: string;
  /** The grid's rows in view, first and last index. */
  onRange(first: number, last: number): void;
}

interface View {
  gen: number;
  query: data.CounterQuery;
  /** −1 until the first answer. */
  total: number;
  pages: Map<number, PosProduct[]>;
  /** The latest request per page; an older answer is dropped. */
  asked: Map<number, number>;
  range: [number, number];
}

const queryOf = (f: GridFilter): Omit<data.CounterQuery, 'offset' | 'limit'> => ({
  search: f.search.trim().toLowerCase(),
  category: f.category,
  brand: f.brand,
});

type FirstPage = { total: number; products: PosProduct[] };
type Counts = { id: number; count: number }[];

// The sell screen's first view (the first rows of the whole list and the
// category counts), read ahead while the start page opens, so a click on the
// counter shows its tiles in the screen's first frame. Taken once; a change
// of the products drops it, and so does time.
const OPENING_QUERY = queryOf({ search: '', category: null, brand: null });
const OPENING_KEY = JSON.stringify(OPENING_QUERY);
/** A read ahead older than this is not shown: the screen reads the store itself. */
export const OPENING_VIEW_KEPT_MS = 60_000;
/**
 * The store reads its search list (every product's text, some 60 ms at
 * 100,000 products) this long after the counter opens, on its own thread:
 * otherwise the first key typed pays for it. Later, so the opening reads go
 * first.
 */
export const SEARCH_READY_AFTER_MS = 1_000;
interface Ahead {
  at: number;
  page: Promise<FirstPage>;
  pageNow?: FirstPage;
  tabs: Promise<Counts>;
  tabsNow?: Counts;
}
let ahead: Ahead | null = null;
let dropsOnChange = false;

/** Reads the opening rows and counts of a large shop's counter ahead of the screen. */
export function readOpeningViewAhead(): void {
  if (!dropsOnChange && typeof window !== 'undefined') {
    window.addEventListener(EV_CATALOG, (e) => {
      if (readCatalogDelta((e as CustomEvent).detail).products) ahead = null;
    });
    dropsOnChange = true;
  }
  const mine: Ahead = {
    at: Date.now(),
    page: data.fetchCounterPage({ ...OPENING_QUERY, offset: 0, limit: STORE_PAGE_ROWS }),
    tabs: data.fetchCounterTabs(),
  };
  const forget = () => {
    if (ahead === mine) ahead = null;
  };
  mine.page.then((r) => void (mine.pageNow = r), forget);
  mine.tabs.then((r) => void (mine.tabsNow = r), forget);
  ahead = mine;
}

function takeAhead(): Ahead | null {
  const a = ahead;
  ahead = null;
  // A change that came without its event would otherwise be shown for as long as the start page stays.
  return a && Date.now() - a.at < OPENING_VIEW_KEPT_MS ? a : null;
}

export function useStoreCatalog(active: boolean, filter: GridFilter, categories: CategoryOption[], onError: (e: unknown) => void) {
  const [tick, setTick] = useState(0);
  const bump = useCallback(() => setTick((t) => t + 1), []);
  const current = useRef<View | null>(null);
  const pending = useRef<View | null>(null);
  const gen = useRef(0);
  const ask = useRef(0);
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;
  const [counts, setCounts] = useState<Counts>([]);
  const countsAsk = useRef(0);
  const countsReadAhead = useRef(false);
  // The opening view read ahead is taken by the first question only, as it
  // commits (a render may be thrown away, and what it took with it).
  const openingTried = useRef(false);

  const live = (v: View) => v === current.current || v === pending.current;

  const load = useCallback(
    (v: View, page: number, settled?: () => void, asked?: Promise<FirstPage>) => {
      const mine = ++ask.current;
      v.asked.set(page, mine);
      (asked ?? data.fetchCounterPage({ ...v.query, offset: page * STORE_PAGE_ROWS, limit: STORE_PAGE_ROWS })).then(
        (r) => {
          settled?.();
          if (v.asked.get(page) !== mine) return;
          v.asked.delete(page);
          if (!live(v)) return;
          v.pages.set(page, r.products);
          v.total = r.total;
          if (v === pending.current) {
            current.current = v;
            pending.current = null;
          }
          trim(v);
          bump();
        },
        (e) => {
          settled?.();
          if (v.asked.get(page) === mine) v.asked.delete(page);
          if (live(v)) onErrorRef.current(e);
        },
      );
    },
    [bump],
  );

  const loadCounts = useCallback(() => {
    const mine = ++countsAsk.current;
    data.fetchCounterTabs().then(
      (c) => {
        if (mine === countsAsk.current) setCounts(c);
      },
      (e) => onErrorRef.current(e),
    );
  }, []);

  // One new question's first page is read at a time, and only the newest one
  // waits behind it: a scanner or fast typing in the search box would
  // otherwise queue a read per key on the store's one command thread, and the
  // scan's own look-up behind them all.
  const firstInFlight = useRef(false);
  const nextFirst = useRef<View | null>(null);
  const askFirst = useRef((v: View, asked?: Promise<FirstPage>) => {
    firstInFlight.current = true;
    load(
      v,
      0,
      () => {
        firstInFlight.current = false;
        const next = nextFirst.current;
        nextFirst.current = null;
        if (next && (next === current.current || next === pending.current)) askFirst.current(next);
      },
      asked,
    );
  });

  // A new question (or the first): its first page, shown when it comes. Asked
  // as the new filter commits, not after the next paint, or earlier still
  // through `ask` (a keystroke in the search box, before the screen renders).
  const askedKey = useRef<string | null>(null);
  const begin = useCallback(
    (k: string) => {
      if (k === askedKey.current) return;
      askedKey.current = k;
      const v: View = {
        gen: ++gen.current,
        query: { ...(JSON.parse(k) as ReturnType<typeof queryOf>), offset: 0, limit: STORE_PAGE_ROWS },
        total: -1,
        pages: new Map(),
        asked: new Map(),
        range: [0, 0],
      };
      if (current.current) pending.current = v;
      else current.current = v;
      // The opening view read ahead: shown now if it has come, else awaited rather than asked again.
      const taken = openingTried.current ? null : takeAhead();
      openingTried.current = true;
      const opening = k === OPENING_KEY ? taken : null;
      if (opening?.tabsNow) {
        countsReadAhead.current = true;
        setCounts(opening.tabsNow);
      }
      if (opening?.pageNow && v === current.current) {
        v.pages.set(0, opening.pageNow.products);
        v.total = opening.pageNow.total;
        bump();
      } else if (firstInFlight.current) nextFirst.current = v;
      else askFirst.current(v, opening?.page);
    },
    [bump],
  );
  const key = JSON.stringify(queryOf(filter));
  const activeRef = useRef(active);
  activeRef.current = active;
  useLayoutEffect(() => {
    if (!active) {
      current.current = null;
      pending.current = null;
      askedKey.current = null;
      return;
    }
    begin(key);
  }, [active, key, begin]);
  /** Asks for the first page of `f` now; the render that brings `f` then asks nothing more. */
  const askFor = useCallback(
    (f: GridFilter) => {
      if (activeRef.current) begin(JSON.stringify(queryOf(f)));
    },
    [begin],
  );

  /**
   * Reads the kept pages (the first when none is kept) again, and the category
   * counts unless only stock moved (a sale or a return changes no category).
   */
  const refresh = useCallback(
    async (opts: { counts?: boolean } = {}) => {
      const v = pending.current ?? current.current;
      if (!v) return;
      const pages = v.pages.size ? [...v.pages.keys()] : [0];
      for (const p of pages) load(v, p);
      if (opts.counts !== false) loadCounts();
    },
    [load, loadCounts],
  );

  useEffect(() => {
    if (!active) return;
    const t = setTimeout(() => data.prepareCounterSearch(), SEARCH_READY_AFTER_MS);
    return () => clearTimeout(t);
  }, [active]);

  useEffect(() => {
    if (!active) return;
    // Counts read ahead for the opening view are not asked again as the screen opens.
    if (countsReadAhead.current) countsReadAhead.current = false;
    else loadCounts();
  }, [active, loadCounts]);

  // Records a change brought, for the cart; the kept pages are read again.
  const [changed, setChanged] = useState<PosProduct[]>([]);
  useEffect(() => {
    if (!active) return;
    const onChange = (e: Event) => {
      const delta = readCatalogDelta((e as CustomEvent).detail);
      const d = delta.products;
      if (!d) return;
      const fresh = d.changed.filter((r) => Number.isFinite(Number(r.id))) as unknown as PosProduct[];
      const v = current.current;
      if (v && fresh.length) {
        const byId = new Map(fresh.map((r) => [Number(r.id), r]));
        for (const [p, rows] of v.pages)
          v.pages.set(
            p,
            rows.map((r) => byId.get(r.id) ?? r),
          );
        bump();
      }
      if (fresh.length) setChanged(fresh);
      const onlyStock = (delta.reason === 'sale' || delta.reason === 'return') && !d.full && d.removedIds.length === 0;
      void refresh({ counts: !onlyStock });
      // Behind the pages on the store's one command thread: the next search finds its list read.
      if (!onlyStock) data.prepareCounterSearch();
    };
    window.addEventListener(EV_CATALOG, onChange);
    return () => window.removeEventListener(EV_CATALOG, onChange);
  }, [active, bump, refresh]);

  /**
   * After a sale: the stock it leaves shows at once. The store's own figures
   * come with the sale's catalogue change, which reads the kept pages again
   * (reading them here as well read every page twice a sale).
   */
  const afterSale = useCallback(
    (sold: { pos_product_id: number; quantity: number }[]) => {
      const v = current.current;
      if (!v) return;
      for (const [p, rows] of v.pages) v.pages.set(p, applySoldQuantities(rows, sold));
      bump();
    },
    [bump],
  );

  const onRange = useCallback(
    (first: number, last: number) => {
      const v = current.current;
      if (!v || v.total < 0 || pending.current) return;
      const from = Math.max(0, Math.floor(first / STORE_PAGE_ROWS));
      const to = Math.max(from, Math.floor(last / STORE_PAGE_ROWS));
      v.range = [from, to];
      for (let p = from; p <= to && p * STORE_PAGE_ROWS < v.total; p++) if (!v.pages.has(p) && !v.asked.has(p)) load(v, p);
      trim(v);
    },
    [load],
  );

  const v = current.current;
  // Every change of the kept pages bumps `tick`.
  const records = useMemo(() => {
    const held = tick >= 0 && current.current ? [...current.current.pages.values()].flat() : [];
    return changed.length ? [...changed, ...held] : held;
  }, [tick, changed]);
  const total = v && v.total > 0 ? v.total : 0;
  const shown = v?.gen ?? 0;
  const source = useMemo<GridSource>(() => {
    const pages = tick >= 0 ? current.current?.pages : undefined;
    return {
      count: total,
      at: (i) => pages?.get(Math.floor(i / STORE_PAGE_ROWS))?.[i % STORE_PAGE_ROWS],
      resetKey: String(shown),
      onRange,
    };
  }, [tick, total, shown, onRange]);
  const tabs = useMemo(() => categoryTabsFromCounts(counts, categories), [counts, categories]);
  const productCount = useMemo(() => counts.reduce((s, c) => s + c.count, 0), [counts]);
  const byId = useMemo(() => new Map(records.map((r) => [r.id, r])), [records]);

  return {
    source,
    ask: askFor,
    tabs,
    productCount,
    loading: active && (!v || v.total < 0),
    refresh,
    afterSale,
    /** Records the page holds now (the last change's, then the kept pages'), for the cart. */
    records,
    /** The same by id, the kept pages' record winning. */
    byId,
  };
}

// Pages far from the rows in view are let go.
function trim(v: View) {
  const [from, to] = v.range;
  for (const p of [...v.pages.keys()]) if (p < from - SPARE_PAGES || p > to + SPARE_PAGES) v.pages.delete(p);
}
