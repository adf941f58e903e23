// The counter: product grid, cart and the ways in (grid, scanner, camera,
// typed code), holding and recalling bills, and checkout. The arithmetic and
// the rules live in the pure modules beside this file; this component wires
// them to the page.

import { useCallback, useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useSearchParams } from 'react-router-dom';
import { friendlyErrorText } from '../lib/friendly-error';
import { formatCount, formatMoney, toBnDigits } from '../lib/format';
import { getAfterSaleHooks } from './after-sale';
import { normaliseBarcode } from './barcode';
import {
  addProduct, cartTotals, clearCart, emptyCart, loadFromInvoice, removeLine, setDiscountInput, setDiscountMode, setQuantity,
  setTier, syncProductData, syncStocks, toggleLineTier, toPayloadItems, unitLabel,
} from './cart';
import { CameraSheet } from './CameraSheet';
import { CartPanel } from './CartPanel';
import { brandOptions, categoryOptions, categoryTabs, filterCatalog, type BrandOption, type CategoryOption } from './catalog';
import { afterSalePlan, holdCustomer, saleFeedback, smsText, type SmsStatus } from './checkout';
import { CheckoutDialog, type Confirmation } from './CheckoutDialog';
import * as data from './data';
import { HeldBillsDialog } from './HeldBillsDialog';
import { buildCompleteHoldBody, buildHoldPayload, buildSalePayload } from './payload';
import { ProductGrid } from './ProductGrid';
import { ShortcutHelp } from './ShortcutHelp';
import { playScanBeep } from './sounds';
import type { CartLine, CartState, PosCustomer, PosInvoice, PosProduct, ShopSettings } from './types';
import { num } from './types';
import { useCatalog } from './useCatalog';
import { useCounterKeys } from './useCounterKeys';
import './sell.css';

const BRANCH_KEY = 'pos-active-branch-id';
const FEEDBACK_MS = 3000;
const TEXT_NO_BARCODE = 'বারকোডে কোনো পণ্য নেই — Products-এ barcode/SKU সেট করুন।';
const TEXT_HOLD_LOCKED = 'এই হোল্ড বিলের পণ্য বদলানো যাবে না — নতুন বিলের জন্য কার্ট ক্লিয়ার করুন।';
const TEXT_HOLD_KEPT = 'হোল্ড বিল আগের মতোই রাখা আছে';

interface RecalledHold {
  id: number;
  localId: string | null;
  invoiceNumber: string;
  /** The bill's customer, kept for its payment (a converted quotation's customer). */
  customer: PosCustomer | null;
}

function readBranch(): number | null {
  try {
    const v = localStorage.getItem(BRANCH_KEY);
    const n = v === null ? NaN : Number(v);
    return Number.isFinite(n) ? n : null;
  } catch {
    return null;
  }
}
function storeBranch(id: number | null) {
  try {
    if (id === null) localStorage.removeItem(BRANCH_KEY);
    else localStorage.setItem(BRANCH_KEY, String(id));
  } catch {
    /* storage unavailable: the choice lasts for this visit */
  }
}

export function SellScreen() {
  const [params, setParams] = useSearchParams();
  const location = useLocation();
  const navigate = useNavigate();

  const [categories, setCategories] = useState<CategoryOption[]>(() => categoryOptions(data.peekCategories() ?? []));
  const [brands, setBrands] = useState<BrandOption[]>(() => brandOptions(data.peekBrands() ?? []));
  const [branches, setBranches] = useState<{ id: number; name?: string; is_default?: boolean }[]>([]);
  const [branchId, setBranchId] = useState<number | null>(readBranch);
  const [search, setSearch] = useState(() => params.get('q') ?? '');
  const deferredSearch = useDeferredValue(search);
  const [category, setCategory] = useState<number | null>(null);
  const [brand, setBrand] = useState<number | null>(null);

  const [cart, setCartState] = useState<CartState>(() => emptyCart());
  const cartRef = useRef(cart);
  const setCart = useCallback((next: CartState) => {
    cartRef.current = next;
    setCartState(next);
  }, []);

  const [hold, setHoldState] = useState<RecalledHold | null>(null);
  const holdRef = useRef(hold);
  const setHold = (h: RecalledHold | null) => {
    holdRef.current = h;
    setHoldState(h);
  };
  // A server hold completes without lines, so its lines cannot change here.
  const locked = hold !== null && hold.id > 0;

  const [feedback, setFeedbackState] = useState('');
  const [error, setError] = useState('');
  const showError = useCallback((e: unknown) => setError(friendlyErrorText(e, 'api')), []);
  const { products, productsRef, catalog, loading, reload: loadProducts, afterSale: catalogAfterSale, barcodeIndex } = useCatalog(branchId, showError);
  const [highlight, setHighlight] = useState<number | null>(null);
  const [busy, setBusy] = useState(false);
  const [settings, setSettings] = useState<ShopSettings | null>(null);

  const [checkoutOpen, setCheckoutOpen] = useState(false);
  const [heldOpen, setHeldOpen] = useState(false);
  const [returnOpen, setReturnOpen] = useState<{ invoice: PosInvoice | null } | null>(null);
  const [receipt, setReceipt] = useState<PosInvoice | null>(null);
  const [cameraOpen, setCameraOpen] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [sheetOpen, setSheetOpen] = useState(false);

  const searchRef = useRef<HTMLInputElement>(null);
  const discountRef = useRef<HTMLInputElement>(null);
  const feedbackTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const highlightTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const setFeedback = useCallback((text: string) => {
    clearTimeout(feedbackTimer.current);
    setFeedbackState(text);
    if (text) feedbackTimer.current = setTimeout(() => setFeedbackState(''), FEEDBACK_MS);
  }, []);

  const focusSearch = useCallback(() => {
    requestAnimationFrame(() => searchRef.current?.focus());
  }, []);

  // ------------------------------------------------------------ the catalogue

  const filtered = useMemo(
    () => filterCatalog(catalog, { search: deferredSearch, category, brand }),
    [catalog, deferredSearch, category, brand],
  );
  const tabs = useMemo(() => categoryTabs(products, categories), [products, categories]);

  // Keep the cart in step with every newly loaded list.
  useEffect(() => {
    const c = cartRef.current;
    if (!c.lines.length) return;
    let next = syncStocks(c, new Map(products.map((p) => [p.id, num(p.stock)])));
    if (next.lines.length) next = syncProductData(next, catalog.byId);
    if (next !== c) setCart(next);
  }, [products, catalog, setCart]);

  const branchRef = useRef(branchId);
  branchRef.current = branchId;

  const loadSide = useCallback(async () => {
    const side = Promise.all([
      data.fetchCategories().then((c) => setCategories(categoryOptions(c ?? []))),
      data.fetchBrands().then((b) => setBrands(brandOptions(b ?? []))),
      data.fetchBranches().then((list) => {
        setBranches(list ?? []);
        if (list?.length && !list.some((b) => b.id === branchRef.current)) {
          const pick = (list.find((b) => b.is_default) ?? list[0]).id;
          branchRef.current = pick;
          setBranchId(pick);
          storeBranch(pick);
        }
      }),
    ]).catch((e) => setError(friendlyErrorText(e, 'api')));
    await side;
    focusSearch();
  }, [focusSearch]);

  useEffect(() => {
    void loadSide();
    void data.fetchSettings().then(setSettings);
  }, [loadSide]);

  useEffect(() => {
    const onRefresh = async () => {
      await data.bustCaches();
      await loadProducts();
      setFeedback('✅ ডাটা রিফ্রেশ সম্পন্ন হয়েছে');
    };
    window.addEventListener('nuvark:desktop-refresh', onRefresh);
    return () => window.removeEventListener('nuvark:desktop-refresh', onRefresh);
  }, [loadProducts, setFeedback]);

  function changeBranch(id: number | null) {
    setBranchId(id);
    branchRef.current = id;
    storeBranch(id);
    void loadProducts(id);
  }

  // ------------------------------------------------------------ adding

  const addToCart = useCallback(
    (p: PosProduct, fromScan: boolean): boolean => {
      if (holdRef.current && holdRef.current.id > 0) {
        setError(TEXT_HOLD_LOCKED);
        return false;
      }
      // A scan for the next customer closes the last sale's receipt.
      if (fromScan) setReceipt(null);
      const { state, result } = addProduct(cartRef.current, p);
      if (result === 'out_of_stock') {
        setError(`${p.name} — স্টক নেই`);
      } else if (result === 'max_reached') {
        setError(`${p.name} — সর্বোচ্চ ${toBnDigits(num(p.stock))} ${unitLabel(p.unit)}`);
      } else {
        setError('');
        setHighlight(p.id);
        clearTimeout(highlightTimer.current);
        highlightTimer.current = setTimeout(() => setHighlight(null), 180);
      }
      setCart(state);
      if (fromScan && result === 'added') {
        playScanBeep();
        setFeedback(`${p.name} যোগ হয়েছে`);
      }
      focusSearch();
      return result === 'added';
    },
    [setCart, setFeedback, focusSearch],
  );

  const addByBarcode = useCallback(
    async (raw: string) => {
      const code = normaliseBarcode(raw, window.location.origin);
      if (!code) return;
      const hit = barcodeIndex().match(code);
      if (hit.kind === 'found') {
        addToCart(hit.product, true);
        setSearch('');
        return;
      }
      try {
        const p = await data.fetchProductByBarcode(code, branchRef.current);
        if (!p) throw new Error('');
        addToCart(p, true);
        setSearch('');
      } catch (e) {
        const msg = e instanceof Error ? e.message : typeof e === 'string' ? e : '';
        setError(msg ? friendlyErrorText(e, 'api') : TEXT_NO_BARCODE);
        focusSearch();
      }
    },
    [addToCart, barcodeIndex, focusSearch],
  );

  // ------------------------------------------------------------ hold bills

  async function holdCart() {
    const c = cartRef.current;
    if (!c.lines.length) {
      setError('কার্ট খালি — হোল্ড করার কিছু নেই');
      return;
    }
    const h = holdRef.current;
    if (h && h.id > 0) {
      // A server hold cannot change here: it stays held as it is, never twice.
      setCart(clearCart(c));
      setHold(null);
      setFeedback(`${TEXT_HOLD_KEPT}${h.invoiceNumber ? ` (${h.invoiceNumber})` : ''}`);
      focusSearch();
      return;
    }
    const t = cartTotals(c);
    setBusy(true);
    try {
      // Holding a recalled local hold again replaces it in the queue.
      const r = await data.createInvoice(
        buildHoldPayload({ items: toPayloadItems(c), discount: t.discount, branchId: branchRef.current, tier: c.tier, wholesaleSavings: t.wholesaleSavings }),
        { replacesLocalId: h?.localId ?? null },
      );
      setFeedback(r.message ?? 'Sale hold করা হয়েছে।');
      setCart(clearCart(cartRef.current));
      setHold(null);
      void data.bustCaches();
      focusSearch();
    } catch (e) {
      setError(friendlyErrorText(e, 'api'));
    } finally {
      setBusy(false);
    }
  }

  const recall = useCallback(
    async (inv: PosInvoice) => {
      let list = productsRef.current;
      const invBranch = inv.pos_branch_id ?? null;
      if (invBranch !== null && invBranch !== branchRef.current) {
        setBranchId(invBranch);
        branchRef.current = invBranch;
        storeBranch(invBranch);
        list = (await loadProducts(invBranch)) ?? list;
      }
      const stocks = new Map(list.map((p) => [p.id, num(p.stock)]));
      const units = new Map(list.map((p) => [p.id, p.unit]));
      setCart(loadFromInvoice(cartRef.current, inv.items ?? [], stocks, num(inv.discount), units));
      const number = inv.invoice_number ?? '';
      setHold({ id: num(inv.id), localId: inv.local_id ?? null, invoiceNumber: number, customer: holdCustomer(inv) });
      setFeedback(`হোল্ড বিল লোড: ${number}`);
      focusSearch();
    },
    [setCart, setFeedback, focusSearch, loadProducts, productsRef],
  );

  // Opening with a hold bill: `hold={id}` for a server hold, or a hold that
  // exists only in the local queue passed as navigation state (a quotation
  // converted offline). Either is recalled and checked out at once.
  const openedWith = useRef(false);
  useEffect(() => {
    if (openedWith.current) return;
    const holdParam = Number(params.get('hold') ?? '');
    const stateInv = (location.state as { holdInvoice?: PosInvoice } | null)?.holdInvoice ?? null;
    const localOnly = stateInv && !(num(stateInv.id) > 0) && stateInv.local_id ? stateInv : null;
    if (!(holdParam > 0) && !localOnly) return;
    openedWith.current = true;
    if (holdParam > 0) {
      const next = new URLSearchParams(params);
      next.delete('hold');
      setParams(next, { replace: true, state: null });
    } else {
      navigate(location.pathname + location.search, { replace: true, state: null });
    }
    (async () => {
      try {
        let inv: PosInvoice;
        if (localOnly) inv = localOnly.items ? localOnly : await data.fetchInvoice(0, { localId: localOnly.local_id ?? null });
        else inv = stateInv && num(stateInv.id) === holdParam && stateInv.items ? stateInv : await data.fetchInvoice(holdParam);
        if (inv.status !== 'hold' && inv.status !== 'suspended') {
          setError(`এই বিল (${inv.invoice_number ?? ''}) ইতিমধ্যে সম্পন্ন — নতুন বিক্রয় শুরু করুন।`);
          return;
        }
        await recall(inv);
        setCheckoutOpen(true);
      } catch (e) {
        setError(friendlyErrorText(e, 'api'));
      }
    })();
  }, [params, location, navigate, setParams, recall]);

  // ------------------------------------------------------------ checkout

  function openCheckout() {
    if (!cartRef.current.lines.length) {
      setError('কার্ট খালি — পণ্য যোগ করুন');
      return;
    }
    setSheetOpen(false);
    setCheckoutOpen(true);
  }

  async function submit(c: Confirmation): Promise<void> {
    const cartNow = cartRef.current;
    const t = cartTotals(cartNow);
    const h = holdRef.current;
    const listBefore = productsRef.current;
    setBusy(true);
    let invoice: PosInvoice;
    try {
      if (h && h.id > 0) {
        const r = await data.completeHold(
          h.id,
          buildCompleteHoldBody({
            paidAmount: c.paidAmount, paymentMethod: c.method, paymentRef: c.paymentRef, customerId: c.customerId,
            branchId: branchRef.current, tier: cartNow.tier, wholesaleSavings: t.wholesaleSavings,
          }),
        );
        invoice = r.data;
      } else {
        const payload = buildSalePayload({
          items: toPayloadItems(cartNow), discount: t.discount, paymentMethod: c.method, paymentRef: c.paymentRef,
          onlinePaymentId: c.onlinePaymentId, paidAmount: c.paidAmount, customerId: c.customerId, branchId: branchRef.current,
        });
        const r = await data.createInvoice(payload, { replacesLocalId: h?.localId ?? null });
        invoice = r.data;
      }
    } catch (e) {
      setError(friendlyErrorText(e, 'api'));
      throw e;
    } finally {
      setBusy(false);
    }

    // The sale is stored: the counter is ready for the next customer now;
    // the push, the list's refresh and the receipt's server id come after.
    setCart(clearCart(cartRef.current));
    setHold(null);
    setSheetOpen(false);
    setCheckoutOpen(false);
    catalogAfterSale(toPayloadItems(cartNow), listBefore);
    void afterSale(invoice);
  }

  async function afterSale(invoice: PosInvoice) {
    const s = settings ?? (await data.fetchSettings());
    if (s && !settings) setSettings(s);
    const plan = afterSalePlan(s, invoice);
    const hooks = getAfterSaleHooks();
    const number = invoice.invoice_number ?? '';
    if (plan.autoPrint) {
      hooks.printReceipt(invoice, s).catch((e) => {
        const msg = e instanceof Error ? e.message : String(e ?? '');
        setError(`⚠️ প্রিন্ট সতর্কবার্তা: ${msg || 'প্রিন্টার চেক করুন'}`);
      });
    }
    const dialog = plan.showReceiptDialog && hooks.ReceiptDialog !== null;
    let sms: SmsStatus = plan.sendSms ? 'sending' : 'none';
    const show = () => (dialog ? (sms === 'none' ? '' : `✅ বিক্রয় সম্পন্ন (${number}) · ${smsText(sms)}`) : saleFeedback(number, plan, sms));
    if (dialog) setReceipt(invoice);
    const first = show();
    if (first) setFeedback(first);
    if (plan.sendSms && plan.smsTo) {
      try {
        await data.sendReceiptSms(invoice, plan.smsTo);
        sms = 'sent';
      } catch {
        sms = 'failed';
      }
      setFeedback(show());
    }
    focusSearch();
  }

  function clearAll(withMessage: boolean) {
    const had = cartRef.current.lines.length > 0;
    setCart(clearCart(cartRef.current));
    setHold(null);
    if (withMessage && had) setFeedback('কার্ট খালি করা হয়েছে');
    focusSearch();
  }

  function toggleTier() {
    if (locked) {
      setError(TEXT_HOLD_LOCKED);
      return;
    }
    const tier = cartRef.current.tier === 'wholesale' ? 'retail' : 'wholesale';
    setCart(setTier(cartRef.current, tier));
    setFeedback(tier === 'wholesale' ? '📦 পাইকারি রেট নির্বাচন করা হয়েছে' : '🛍️ খুচরা রেট নির্বাচন করা হয়েছে');
  }

  function changeQuantity(line: CartLine, q: number) {
    const p = catalog.byId.get(line.productId);
    const limit = p ? num(p.stock) : 0;
    if (q > limit) setError(`${line.name} — সর্বোচ্চ ${toBnDigits(limit)} ${unitLabel(line.unit)}`);
    setCart(setQuantity(cartRef.current, line.productId, Math.min(q, limit), limit));
  }

  function openReturn() {
    if (!getAfterSaleHooks().SaleReturnDialog) {
      setError('সেল রিটার্ন এখনো চালু হয়নি');
      return;
    }
    setReturnOpen({ invoice: null });
  }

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

  const totals = cartTotals(cart);
  const hooks = getAfterSaleHooks();
  const ReceiptDialog = hooks.ReceiptDialog;
  const SaleReturnDialog = hooks.SaleReturnDialog;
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
      onRemove={(l) => setCart(removeLine(cartRef.current, l.productId))}
      onToggleTier={(l) => setCart(toggleLineTier(cartRef.current, l.productId))}
      onDiscountMode={(m) => setCart(setDiscountMode(cartRef.current, m))}
      onDiscountInput={(t) => setCart(setDiscountInput(cartRef.current, t))}
      onHold={() => void holdCart()}
      onPay={openCheckout}
      onClear={() => clearAll(false)}
    />
  );

  return (
    <div className="sell-screen" data-testid="sell-screen">
      <section className="sell-main">
        <div className="sell-toolbar">
          <input
            ref={searchRef}
            className="sell-search-input"
            data-testid="sell-search"
            placeholder="পণ্যের নাম, বারকোড বা SKU… (F2)"
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            onKeyDown={(e) => {
              if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
              e.preventDefault();
              const code = search.trim();
              setSearch('');
              if (code) void addByBarcode(code);
            }}
            autoComplete="off"
          />
          <button type="button" className="sell-btn" onClick={() => setCameraOpen(true)} title="ক্যামেরা">
            📷
          </button>
          <button type="button" className={`sell-btn${cart.tier === 'wholesale' ? ' is-on' : ''}`} onClick={toggleTier}>
            {cart.tier === 'wholesale' ? 'পাইকারি' : 'খুচরা'} <kbd>F3</kbd>
          </button>
          <button type="button" className="sell-btn" onClick={() => setHeldOpen(true)}>
            হোল্ড বিল <kbd>F8</kbd>
          </button>
          <button type="button" className="sell-btn" onClick={openReturn}>
            রিটার্ন
          </button>
          <button type="button" className="sell-btn" onClick={() => setHelpOpen(true)} title="কিবোর্ড শর্টকাট (F1)">
            ?
          </button>
        </div>
        <div className="sell-filters">
          {branches.length > 1 && (
            <select value={branchId ?? ''} onChange={(e) => changeBranch(e.target.value === '' ? null : Number(e.target.value))}>
              {branches.map((b) => (
                <option key={b.id} value={b.id}>
                  {b.name ?? `শাখা ${b.id}`}
                </option>
              ))}
            </select>
          )}
          <div className="sell-tabs">
            <button type="button" className={category === null ? 'is-on' : ''} onClick={() => setCategory(null)}>
              সব ({formatCount(products.length)})
            </button>
            {tabs.map((t) => (
              <button key={t.id} type="button" className={category === t.id ? 'is-on' : ''} onClick={() => setCategory(t.id)}>
                {t.emoji} {t.label} ({formatCount(t.count)})
              </button>
            ))}
          </div>
          <select value={brand ?? ''} onChange={(e) => setBrand(e.target.value === '' ? null : Number(e.target.value))}>
            <option value="">সব ব্র্যান্ড</option>
            <option value="-1">ব্র্যান্ড নেই</option>
            {brands.map((b) => (
              <option key={b.id} value={b.id}>
                {b.name}
              </option>
            ))}
          </select>
        </div>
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
          products={filtered}
          tier={cart.tier}
          highlightId={highlight}
          loading={loading && !products.length}
          categorySelected={category !== null}
          onPick={(p) => addToCart(p, false)}
        />
      </section>

      <div className="sell-side">{cartPanel}</div>

      {cart.lines.length > 0 && (
        <div className="sell-bar">
          <span>{formatCount(totals.itemCount)} টি</span>
          <button type="button" className="sell-btn" onClick={() => setSheetOpen(true)}>
            কার্ট দেখুন {formatMoney(totals.total)}
          </button>
          <button type="button" className="sell-btn sell-btn-primary" onClick={openCheckout}>
            বিল করুন
          </button>
        </div>
      )}
      {sheetOpen && (
        <div className="sell-sheet" role="dialog">
          <button type="button" className="sell-link" onClick={() => setSheetOpen(false)}>
            বন্ধ
          </button>
          {cartPanel}
        </div>
      )}

      {checkoutOpen && (
        <CheckoutDialog total={totals.total} lines={cart.lines} settings={settings} busy={busy} initialCustomer={hold?.customer ?? null} onSubmit={submit} onClose={closeDialog(() => setCheckoutOpen(false))} />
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
      {receipt && ReceiptDialog && (
        <ReceiptDialog
          invoice={receipt}
          onClose={closeDialog(() => setReceipt(null))}
          onReturn={(inv) => {
            setReceipt(null);
            setReturnOpen({ invoice: inv });
          }}
          onMessage={(text, kind) => (kind === 'ok' ? setFeedback(text) : setError(text))}
        />
      )}
      {returnOpen && SaleReturnDialog && (
        <SaleReturnDialog
          invoice={returnOpen.invoice}
          onClose={closeDialog(() => setReturnOpen(null))}
          onDone={(msg) => {
            setReturnOpen(null);
            setFeedback(msg);
            void data.bustCaches().then(() => loadProducts());
            focusSearch();
          }}
        />
      )}
    </div>
  );
}
