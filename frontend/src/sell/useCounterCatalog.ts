// The counter's catalogue whichever way it is held: the whole list in the page
// (a small shop, and always in the browser: useCatalog) or in the local store,
// read a page at a time (a large shop in the desktop program:
// useStoreCatalog). The sell screen reads the grid's rows, the tabs and the
// records it knows through this one hook.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { BarcodeIndex } from './barcode';
import { categoryTabs, filterCatalog, type CategoryOption, type GridFilter } from './catalog';
import { counterModeNow, decideCounterMode, modeFollowsStore, type CounterMode } from './counter-mode';
import * as data from './data';
import type { CartLine, PosProduct } from './types';
import { num } from './types';
import { EV_CATALOG, useCatalog } from './useCatalog';
import { useStoreCatalog, type GridSource } from './useStoreCatalog';

const NO_PRODUCTS: PosProduct[] = [];
const NO_CODES = new BarcodeIndex([]);

/**
 * `filter` is what the grid shows. The page's own list filters a deferred
 * search text, so typing stays quick over a long list; the store is asked
 * with the text as typed (`search`), as there the work is off the page.
 */
export function useCounterCatalog(
  branchId: number | null,
  filter: GridFilter,
  categories: CategoryOption[],
  onError: (e: unknown) => void,
  search: string = filter.search,
) {
  const [mode, setMode] = useState<CounterMode | null>(counterModeNow);
  const modeRef = useRef(mode);
  modeRef.current = mode;
  const follows = modeFollowsStore();

  // Inside the program the store's size decides, before the whole list is read.
  const releaseRef = useRef<() => void>(() => undefined);
  const shouldLoad = useCallback(async () => {
    const m = await decideCounterMode();
    if (m === 'store') releaseRef.current();
    setMode(m);
    return m === 'page';
  }, []);
  const page = useCatalog(branchId, onError, follows ? { shouldLoad } : undefined);
  releaseRef.current = page.release;

  useEffect(() => {
    if (mode === null) void decideCounterMode().then(setMode);
  }, [mode]);

  const inStore = mode === 'store';
  const pageReload = page.reload;
  const storeFilter = useMemo(() => ({ ...filter, search }), [filter, search]);
  const store = useStoreCatalog(inStore, storeFilter, categories, onError);

  // A large change (the first sync, an import) may carry the shop across the line.
  useEffect(() => {
    if (!inStore) return;
    const onChange = (e: Event) => {
      const d = (e as CustomEvent).detail as { products?: { full?: boolean } } | undefined;
      if (d && d.products && !d.products.full) return;
      void decideCounterMode().then((m) => {
        if (m === 'page' && modeRef.current === 'store') {
          setMode('page');
          void pageReload();
        }
      });
    };
    window.addEventListener(EV_CATALOG, onChange);
    return () => window.removeEventListener(EV_CATALOG, onChange);
  }, [inStore, pageReload]);

  const filtered = useMemo(() => (inStore ? NO_PRODUCTS : filterCatalog(page.catalog, filter)), [inStore, page.catalog, filter]);
  const pageTabs = useMemo(() => (inStore ? [] : categoryTabs(page.products, categories)), [inStore, page.products, categories]);
  const known = useMemo(
    () => (inStore ? { list: store.records, byId: store.byId } : { list: page.products, byId: page.catalog.byId }),
    [inStore, store.records, store.byId, page.products, page.catalog],
  );

  const storeRefresh = store.refresh;
  const reload = useCallback(
    async (branch?: number | null): Promise<PosProduct[] | null> => {
      if (modeRef.current === 'store') {
        await storeRefresh();
        return null;
      }
      return pageReload(branch);
    },
    [storeRefresh, pageReload],
  );

  const pageAfterSale = page.afterSale;
  const storeAfterSale = store.afterSale;
  const afterSale = useCallback(
    (sold: { pos_product_id: number; quantity: number }[], before: PosProduct[]) => {
      if (modeRef.current === 'store') storeAfterSale(sold);
      else pageAfterSale(sold, before);
    },
    [pageAfterSale, storeAfterSale],
  );

  const pageCodes = page.barcodeIndex;
  // In the store the scan goes to the store's own look-up (an empty index finds nothing).
  const barcodeIndex = useCallback((): BarcodeIndex => (modeRef.current === 'store' ? NO_CODES : pageCodes()), [pageCodes]);

  /** The most of a cart line's product the counter may sell. */
  const stockLimit = useCallback(
    (line: CartLine): number => {
      const p = known.byId.get(line.productId);
      if (p) return num(p.stock);
      return modeRef.current === 'store' ? line.stock : 0;
    },
    [known],
  );

  /** The records of `ids` (a recalled bill's products), read from the store in a large shop. */
  const productsFor = useMemo(() => (inStore ? (ids: number[]) => data.fetchProductsByIds(ids) : undefined), [inStore]);

  const grid: { products: PosProduct[]; source?: GridSource } = inStore
    ? { products: NO_PRODUCTS, source: store.source }
    : { products: filtered };

  return {
    mode,
    grid,
    /** A new filter on its way (a keystroke): the store's first page is asked for now. */
    askStore: store.ask,
    tabs: inStore ? store.tabs : pageTabs,
    productCount: inStore ? store.productCount : page.products.length,
    /** No list yet to show. */
    loading: mode === null || (inStore ? store.loading : page.loading && !page.products.length),
    known,
    productsRef: page.productsRef,
    reload,
    afterSale,
    barcodeIndex,
    stockLimit,
    productsFor,
  };
}
