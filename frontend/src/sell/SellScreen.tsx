// The counter: product grid, cart and the ways in (grid, scanner, camera,
// typed code), holding and recalling bills, and checkout. The arithmetic and
// the rules live in the pure modules beside this file, the cart in its
// reducer (useCart), the flows in hooks (useCounterAdd, useBills, …); this
// component wires them to the page.

import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { useSearchParams } from 'react-router-dom';
import { toBnDigits } from '../lib/format';
import { useStableCallback } from '../ui/hooks';
import { getAfterSaleHooks } from './after-sale';
import { cartTotals, unitLabel } from './cart';
import { AfterSaleDialogs } from './AfterSaleDialogs';
import { CameraSheet } from './CameraSheet';
import { CartBar, CartPanel } from './CartPanel';
import { brandOptions, categoryOptions, type BrandOption, type CategoryOption } from './catalog';
import { CheckoutDialog, type Confirmation } from './CheckoutDialog';
import * as data from './data';
import { HeldBillsDialog } from './HeldBillsDialog';
import { ProductGrid } from './ProductGrid';
import { ShortcutHelp } from './ShortcutHelp';
import { warmAudioSoon } from './sounds';
import { SellFilters, SellToolbar } from './SellToolbar';
import type { CartLine, DiscountMode, PosInvoice, PosProduct } from './types';
import { num } from './types';
import { useBills } from './useBills';
import { useBranch } from './useBranch';
import { useAfterSale } from './useAfterSale';
import { useCart } from './useCart';
import { TEXT_HOLD_LOCKED, useCounterAdd } from './useCounterAdd';
import { useCounterCatalog } from './useCounterCatalog';
import { useCounterKeys } from './useCounterKeys';
import { useCounterMessages } from './useCounterMessages';
import { useOpenWithHold } from './useOpenWithHold';
import './sell.css';

export function SellScreen() {
  const [params] = useSearchParams();

  const [categories, setCategories] = useState<CategoryOption[]>(() => categoryOptions(data.peekCategories() ?? []));
  const [brands, setBrands] = useState<BrandOption[]>(() => brandOptions(data.peekBrands() ?? []));
  const { branches, branchId, branchRef, choose: chooseBranch, takeList: takeBranches } = useBranch();
  const [search, setSearch] = useState(() => params.get('q') ?? '');
  const deferredSearch = useDeferredValue(search);
  const [category, setCategory] = useState<number | null>(null);
  const [brand, setBrand] = useState<number | null>(null);

  const { cart, hold, locked, current, dispatch } = useCart();

  const { feedback, error, setFeedback, setError, showError } = useCounterMessages();
  // The catalogue: the whole list in the page, or (a large shop in the
  // desktop program) the store's, read a page at a time.
  const filter = useMemo(() => ({ search: deferredSearch, category, brand }), [deferredSearch, category, brand]);
  const {
    grid,
    askStore,
    tabs,
    productCount,
    loading,
    known,
    productsRef,
    reload: loadProducts,
    afterSale: catalogAfterSale,
    barcodeIndex,
    stockLimit,
    productsFor,
  } = useCounterCatalog(branchId, filter, categories, showError, search);

  const [checkoutOpen, setCheckoutOpen] = useState(false);
  const [heldOpen, setHeldOpen] = useState(false);
  const [returnOpen, setReturnOpen] = useState<{ invoice: PosInvoice | null } | null>(null);
  const [receipt, setReceipt] = useState<PosInvoice | null>(null);
  const [cameraOpen, setCameraOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);

  const searchRef = useRef<HTMLInputElement>(null);
  const discountRef = useRef<HTMLInputElement>(null);

  const focusSearch = useCallback(() => {
    requestAnimationFrame(() => searchRef.current?.focus());
  }, []);
  const { settings, afterSale } = useAfterSale({ setFeedback, setError, showReceipt: setReceipt, focusSearch });

  // ------------------------------------------------------------ the catalogue

  // Keep the cart in step with every newly loaded list. Only the cart's own
  // lines are looked up: a map of the whole list's stock, built again for
  // every change, cost tens of milliseconds (and as much garbage) at 100,000
  // products.
  useEffect(() => {
    const lines = current().cart.lines;
    if (!lines.length) return;
    const stocks = new Map<number, number>();
    for (const l of lines) {
      const p = known.byId.get(l.productId);
      if (p) stocks.set(l.productId, num(p.stock));
    }
    dispatch({ type: 'sync', stocks, byId: known.byId });
  }, [known, current, dispatch]);

  const loadSide = useCallback(async () => {
    const side = Promise.all([
      data.fetchCategories().then((c) => setCategories(categoryOptions(c ?? []))),
      data.fetchBrands().then((b) => setBrands(brandOptions(b ?? []))),
      data.fetchBranches().then(takeBranches),
    ]).catch(showError);
    await side;
    focusSearch();
  }, [focusSearch, takeBranches, showError]);

  useEffect(() => {
    void loadSide();
  }, [loadSide]);

  useEffect(() => warmAudioSoon(), []);

  useEffect(() => {
    const onRefresh = async () => {
      await data.bustCaches();
      await loadProducts();
      setFeedback('✅ ডাটা রিফ্রেশ সম্পন্ন হয়েছে');
    };
    window.addEventListener('nuvark:desktop-refresh', onRefresh);
    return () => window.removeEventListener('nuvark:desktop-refresh', onRefresh);
  }, [loadProducts, setFeedback]);

  const changeBranch = useStableCallback((id: number | null) => {
    chooseBranch(id);
    void loadProducts(id);
  });

  // ------------------------------------------------------------ adding

  const { highlight, addToCart, addByBarcode } = useCounterAdd({
    dispatch,
    barcodeIndex,
    branchRef,
    setSearch,
    setReceipt,
    setFeedback,
    setError,
    focusSearch,
  });

  // ------------------------------------------------------------ hold, recall, sale

  const { busy, holdCart, recall, completeSale } = useBills({
    cart: { current, dispatch },
    branchRef,
    chooseBranch,
    productsRef,
    loadProducts,
    productsFor,
    catalogAfterSale,
    setFeedback,
    setError,
    focusSearch,
  });

  useOpenWithHold(recall, setError, () => setCheckoutOpen(true));

  // ------------------------------------------------------------ checkout

  const openCheckout = useStableCallback(() => {
    if (!current().cart.lines.length) {
      setError('কার্ট খালি — পণ্য যোগ করুন');
      return;
    }
    setSheetOpen(false);
    setCheckoutOpen(true);
  });

  async function submit(c: Confirmation): Promise<void> {
    const invoice = await completeSale(c);
    setSheetOpen(false);
    setCheckoutOpen(false);
    void afterSale(invoice);
  }

  function clearAll(withMessage: boolean) {
    const had = current().cart.lines.length > 0;
    dispatch({ type: 'clear' });
    if (withMessage && had) setFeedback('কার্ট খালি করা হয়েছে');
    focusSearch();
  }

  const toggleTier = useStableCallback(() => {
    if (locked) {
      setError(TEXT_HOLD_LOCKED);
      return;
    }
    const tier = current().cart.tier === 'wholesale' ? 'retail' : 'wholesale';
    dispatch({ type: 'tier', tier });
    setFeedback(tier === 'wholesale' ? '📦 পাইকারি রেট নির্বাচন করা হয়েছে' : '🛍️ খুচরা রেট নির্বাচন করা হয়েছে');
  });

  const changeQuantity = useStableCallback((line: CartLine, q: number) => {
    const limit = stockLimit(line);
    if (q > limit) setError(`${line.name} — সর্বোচ্চ ${toBnDigits(limit)} ${unitLabel(line.unit)}`);
    dispatch({ type: 'quantity', productId: line.productId, quantity: Math.min(q, limit), limit });
  });

  const openReturn = useStableCallback(() => {
    if (!getAfterSaleHooks().SaleReturnDialog) {
      setError('সেল রিটার্ন এখনো চালু হয়নি');
      return;
    }
    setReturnOpen({ invoice: null });
  });

  // ------------------------------------------------------------ keyboard

  useCounterKeys({
    searchRef,
    scannerPaused: checkoutOpen || heldOpen || returnOpen !== null || cameraOpen,
    sheetOpen,
    actions: {
      scan: (code) => void addByBarcode(code),
      toggleHelp: () => setHelpOpen((o) => !o),
      focusSearch: () => searchRef.current?.focus(),
      toggleTier,
      openCheckout,
      holdCart: () => void holdCart(),
      openHeld: () => setHeldOpen(true),
      focusDiscount: () => {
        discountRef.current?.focus();
        discountRef.current?.select();
      },
      clearAll: () => clearAll(true),
      openReturn,
    },
  });

  // ------------------------------------------------------------ render

  // The cart, the toolbar, the filters and the grid are memoised with these
  // stable handlers, so a search keystroke draws the search box and the list
  // and nothing else.
  const totals = useMemo(() => cartTotals(cart), [cart]);
  const onRemoveLine = useStableCallback((l: CartLine) => dispatch({ type: 'remove', productId: l.productId }));
  const onLineTier = useStableCallback((l: CartLine) => dispatch({ type: 'lineTier', productId: l.productId }));
  const onDiscountMode = useStableCallback((mode: DiscountMode) => dispatch({ type: 'discountMode', mode }));
  const onDiscountInput = useStableCallback((text: string) => dispatch({ type: 'discountInput', text }));
  const onHold = useStableCallback(() => void holdCart());
  const onClearCart = useStableCallback(() => clearAll(false));
  const onSearch = useStableCallback((text: string) => {
    setSearch(text);
    askStore({ search: text, category, brand });
  });
  const onCode = useStableCallback((code: string) => void addByBarcode(code));
  const onCamera = useStableCallback(() => setCameraOpen(true));
  const onHeld = useStableCallback(() => setHeldOpen(true));
  const onHelp = useStableCallback(() => setHelpOpen(true));
  const onPick = useStableCallback((p: PosProduct) => addToCart(p, false));
  const closeDialog = (fn: () => void) => () => {
    fn();
    focusSearch();
  };

  const cartPanel = (
    <CartPanel
      cart={cart}
      totals={totals}
      holdNumber={hold?.invoiceNumber || null}
      locked={locked}
      busy={busy}
      discountRef={discountRef}
      onQuantity={changeQuantity}
      onRemove={onRemoveLine}
      onToggleTier={onLineTier}
      onDiscountMode={onDiscountMode}
      onDiscountInput={onDiscountInput}
      onHold={onHold}
      onPay={openCheckout}
      onClear={onClearCart}
    />
  );

  return (
    <div className="sell-screen" data-testid="sell-screen">
      <section className="sell-main">
        <SellToolbar
          searchRef={searchRef}
          search={search}
          onSearch={onSearch}
          onCode={onCode}
          tier={cart.tier}
          onCamera={onCamera}
          onToggleTier={toggleTier}
          onHeld={onHeld}
          onReturn={openReturn}
          onHelp={onHelp}
        />
        <SellFilters
          branches={branches}
          branchId={branchId}
          onBranch={changeBranch}
          productCount={productCount}
          tabs={tabs}
          category={category}
          onCategory={setCategory}
          brands={brands}
          brand={brand}
          onBrand={setBrand}
        />
        {error && (
          <div className="sell-error" role="alert" onClick={() => setError('')} data-testid="sell-error">
            {error}
          </div>
        )}
        {feedback && (
          <div className="sell-feedback" role="status" data-testid="sell-feedback">
            {feedback}
          </div>
        )}
        <ProductGrid
          products={grid.products}
          source={grid.source}
          tier={cart.tier}
          highlightId={highlight}
          loading={loading}
          categorySelected={category !== null}
          onPick={onPick}
        />
      </section>

      <div className="sell-side">{cartPanel}</div>

      <CartBar
        hasLines={cart.lines.length > 0}
        itemCount={totals.itemCount}
        total={totals.total}
        sheetOpen={sheetOpen}
        onOpenSheet={() => setSheetOpen(true)}
        onCloseSheet={() => setSheetOpen(false)}
        onPay={openCheckout}
        panel={cartPanel}
      />

      {checkoutOpen && (
        <CheckoutDialog
          total={totals.total}
          lines={cart.lines}
          settings={settings}
          busy={busy}
          initialCustomer={hold?.customer ?? null}
          onSubmit={submit}
          onClose={closeDialog(() => setCheckoutOpen(false))}
        />
      )}
      {heldOpen && (
        <HeldBillsDialog
          onClose={closeDialog(() => setHeldOpen(false))}
          onPick={(inv) => {
            setHeldOpen(false);
            void recall(inv);
          }}
        />
      )}
      {cameraOpen && <CameraSheet onCode={(c) => void addByBarcode(c)} onClose={closeDialog(() => setCameraOpen(false))} />}
      {helpOpen && <ShortcutHelp onClose={closeDialog(() => setHelpOpen(false))} />}
      <AfterSaleDialogs
        receipt={receipt}
        returning={returnOpen}
        onCloseReceipt={closeDialog(() => setReceipt(null))}
        onReturnFromReceipt={(inv) => {
          setReceipt(null);
          setReturnOpen({ invoice: inv });
        }}
        onCloseReturn={closeDialog(() => setReturnOpen(null))}
        onReturnDone={(msg) => {
          setReturnOpen(null);
          setFeedback(msg);
          void data.bustCaches().then(() => loadProducts());
          focusSearch();
        }}
        onMessage={(text, kind) => (kind === 'ok' ? setFeedback(text) : setError(text))}
      />
    </div>
  );
}
