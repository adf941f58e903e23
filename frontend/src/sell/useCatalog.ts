// The sell screen's product list. It is loaded once and then kept current by
// the catalogue changes the data services announce, merged in by id, so a
// background sync never makes a 100,000-product counter reload its list. The
// list outlives the screen (a return to the counter paints at once), and the
// search texts and the barcode index are built in idle slices after each
// change, never in one block that freezes the page.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { isDesktopShell } from '../lib/shell-bridge';
import { BarcodeIndex } from './barcode';
import { applyProductDelta, applySoldQuantities, prepareCatalog, readCatalogDelta, runWhenIdle, warmSearchTexts } from './catalog';
import * as data from './data';
import type { PosProduct } from './types';

export const EV_CATALOG = 'nuvark:desktop-catalog-updated';

interface Held {
  list: PosProduct[];
  branch: number | null;
  /** False once a change could not be merged: the next screen reloads. */
  current: boolean;
}

let held: Held | null = null;
const subscribers = new Set<(h: Held | null, reload: boolean) => void>();

function publish(next: Held | null, reload = false) {
  held = next;
  for (const s of subscribers) s(next, reload);
}

let listening = false;
function listen() {
  if (listening || typeof window === 'undefined') return;
  listening = true;
  window.addEventListener(EV_CATALOG, (e) => {
    if (!held) return;
    const next = applyProductDelta(held.list, readCatalogDelta((e as CustomEvent).detail));
    if (next === 'reload') publish({ ...held, current: false }, true);
    else if (next !== held.list) publish({ ...held, list: next });
  });
}

/** Forgets the held list; for tests. */
export function resetHeldCatalogForTests(): void {
  held = null;
}

export function useCatalog(
  branchId: number | null,
  onError: (e: unknown) => void,
  opts?: {
    /** Asked before each read of the whole list; false: the list is not read (it lives elsewhere). */
    shouldLoad?: () => Promise<boolean>;
  },
) {
  listen();
  // The list held at mount, if it is this branch's: the first list is chosen once.
  const [start] = useState(() => (held && held.branch === branchId ? held : null));
  const [products, setProductsState] = useState<PosProduct[]>(() => start?.list ?? data.peekProductsQuick(branchId) ?? []);
  const [loading, setLoading] = useState(!start);
  const productsRef = useRef(products);
  productsRef.current = products;
  const branchRef = useRef(branchId);
  branchRef.current = branchId;
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;
  const seq = useRef(0);
  const shouldLoad = useRef(opts?.shouldLoad);
  shouldLoad.current = opts?.shouldLoad;

  const setProducts = useCallback((list: PosProduct[], branch: number | null = branchRef.current) => {
    productsRef.current = list;
    setProductsState(list);
    publish({ list, branch, current: true });
  }, []);

  /** Reads the whole list; only the latest of overlapping reads is kept. */
  const reload = useCallback(
    async (branch: number | null = branchRef.current): Promise<PosProduct[] | null> => {
      const mine = ++seq.current;
      try {
        if (shouldLoad.current && !(await shouldLoad.current())) return null;
        const list = await data.fetchProductsQuick(branch, true);
        if (mine !== seq.current) return null;
        const l = Array.isArray(list) ? list : [];
        setProducts(l, branch);
        return l;
      } catch (e) {
        if (mine === seq.current) onErrorRef.current(e);
        return null;
      } finally {
        if (mine === seq.current) setLoading(false);
      }
    },
    [setProducts],
  );

  useEffect(() => {
    const onHeld = (h: Held | null, again: boolean) => {
      if (again) void reload();
      else if (h && h.list !== productsRef.current && h.branch === branchRef.current) {
        productsRef.current = h.list;
        setProductsState(h.list);
      }
    };
    subscribers.add(onHeld);
    if (!start || !start.current) void reload();
    return () => {
      subscribers.delete(onHeld);
    };
  }, [reload, start]);

  /**
   * After a sale: the stock it leaves shows at once. Inside the desktop shell
   * the store announces its own change (which replaces these records);
   * elsewhere the list is read again in the background.
   */
  const afterSale = useCallback(
    (sold: { pos_product_id: number; quantity: number }[], before: PosProduct[]) => {
      const now = productsRef.current;
      // Records a change already replaced since the sale began carry the truth.
      const untouched = new Set(before);
      const mine = sold.filter((s) => {
        const p = now.find((x) => x.id === s.pos_product_id);
        return p !== undefined && untouched.has(p);
      });
      const next = applySoldQuantities(now, mine);
      if (next !== now) setProducts(next);
      if (!isDesktopShell()) void data.bustCaches().then(() => reload());
    },
    [reload, setProducts],
  );

  /** Lets the held list go (the store holds the catalogue now). */
  const release = useCallback(() => {
    seq.current++;
    held = null;
    productsRef.current = [];
    setProductsState([]);
    setLoading(false);
  }, []);

  const catalog = useMemo(() => prepareCatalog(products), [products]);

  // The search texts and the barcode index, built while the page is idle.
  const barcode = useRef<{ list: PosProduct[]; index: BarcodeIndex } | null>(null);
  useEffect(() => {
    const stopTexts = warmSearchTexts(products);
    const index = new BarcodeIndex(products, { deferred: true });
    barcode.current = { list: products, index };
    const stopIndex = runWhenIdle(() => index.step(1000));
    return () => {
      stopTexts();
      stopIndex();
    };
  }, [products]);

  const barcodeIndex = useCallback((): BarcodeIndex => {
    const list = productsRef.current;
    if (barcode.current?.list !== list) barcode.current = { list, index: new BarcodeIndex(list, { deferred: true }) };
    return barcode.current.index;
  }, []);

  return { products, productsRef, catalog, loading, reload, setProducts, afterSale, barcodeIndex, release };
}
