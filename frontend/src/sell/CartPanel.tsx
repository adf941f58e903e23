// The cart: lines with their controls, the discount input and the totals;
// on a narrow window, the bar and the sheet that carry it.

import { memo, type ReactNode } from 'react';
import { formatCount, formatMoney, formatQuantity, toBnDigits } from '../lib/format';
import { lineTotal, unitLabel, type CartTotals } from './cart';
import type { CartLine, CartState, DiscountMode } from './types';

export const CartPanel = memo(function CartPanel(props: {
  cart: CartState;
  totals: CartTotals;
  holdNumber: string | null;
  locked: boolean;
  busy: boolean;
  discountRef: React.RefObject<HTMLInputElement | null>;
  onQuantity: (line: CartLine, q: number) => void;
  onRemove: (line: CartLine) => void;
  onToggleTier: (line: CartLine) => void;
  onDiscountMode: (m: DiscountMode) => void;
  onDiscountInput: (text: string) => void;
  onHold: () => void;
  onPay: () => void;
  onClear: () => void;
}) {
  const { cart, totals, locked } = props;
  const empty = cart.lines.length === 0;
  return (
    <aside className="sell-cart" data-testid="cart">
      <header className="sell-cart-head">
        <h2>
          {props.holdNumber ?? 'নতুন বিল'} · কার্ট ({formatCount(totals.itemCount)})
          {cart.tier === 'wholesale' && <span className="sell-badge">পাইকারি</span>}
        </h2>
        <button type="button" className="sell-link" onClick={props.onClear} disabled={empty && !props.holdNumber}>
          ক্লিয়ার
        </button>
      </header>
      {props.holdNumber && <div className="sell-banner">হোল্ড বিল সম্পাদনা চলছে</div>}
      {locked && <div className="sell-note">এই হোল্ড বিলের পণ্য সার্ভারে রাখা — পরিবর্তন করা যাবে না।</div>}
      <div className="sell-cart-lines">
        {empty ? (
          <div className="sell-cart-empty">
            <p className="sell-empty-title">কার্ট বর্তমানে খালি</p>
            <p>বিক্রয় শুরু করতে পণ্য যোগ করুন বা বারকোড স্ক্যান করুন</p>
          </div>
        ) : (
          cart.lines.map((l) => <Line key={l.productId} line={l} {...props} />)
        )}
      </div>
      <div className="sell-cart-foot">
        <div className="sell-discount">
          <label>
            ছাড়
            <input
              ref={props.discountRef}
              inputMode="numeric"
              value={toBnDigits(cart.discountInput)}
              onChange={(e) => props.onDiscountInput(e.target.value)}
              placeholder="০"
              disabled={locked}
              data-testid="discount-input"
            />
          </label>
          <div className="sell-seg">
            {(['flat', 'percent'] as const).map((m) => (
              <button
                key={m}
                type="button"
                className={cart.discountMode === m ? 'is-on' : ''}
                onClick={() => props.onDiscountMode(m)}
                disabled={locked}
              >
                {m === 'flat' ? '৳' : '%'}
              </button>
            ))}
          </div>
        </div>
        {totals.discountPercent !== null && (
          <div className="sell-hint">
            {toBnDigits(totals.discountPercent)}% = {formatMoney(totals.discount)}
          </div>
        )}
        <dl className="sell-totals">
          <dt>সাবটোটাল</dt>
          <dd>{formatMoney(totals.subtotal)}</dd>
          {totals.wholesaleSavings > 0 && (
            <>
              <dt>পাইকারি সাশ্রয়</dt>
              <dd>{formatMoney(totals.wholesaleSavings)}</dd>
            </>
          )}
          {totals.discount > 0 && (
            <>
              <dt>ছাড়{totals.discountPercent !== null ? ` (${toBnDigits(totals.discountPercent)}%)` : ''}</dt>
              <dd>-{formatMoney(totals.discount)}</dd>
            </>
          )}
          <dt className="sell-grand">মোট</dt>
          <dd className="sell-grand" data-testid="cart-total">
            {formatMoney(totals.total)}
          </dd>
        </dl>
        <div className="sell-cart-actions">
          <button type="button" className="sell-btn" onClick={props.onHold} disabled={empty || props.busy || locked}>
            হোল্ড <kbd>F7</kbd>
          </button>
          <button
            type="button"
            className="sell-btn sell-btn-primary"
            onClick={props.onPay}
            disabled={empty || props.busy}
            data-testid="pay"
          >
            পেমেন্ট <kbd>F4</kbd>
          </button>
        </div>
      </div>
    </aside>
  );
});

function Line(props: {
  line: CartLine;
  locked: boolean;
  onQuantity: (line: CartLine, q: number) => void;
  onRemove: (line: CartLine) => void;
  onToggleTier: (line: CartLine) => void;
}) {
  const { line: l, locked } = props;
  const left = l.stock - l.quantity;
  const hasWholesale = l.wholesalePrice !== null && l.wholesalePrice > 0;
  let badge: React.ReactNode;
  if (l.pricingTier === 'wholesale' && hasWholesale) {
    const save = l.retailPrice - l.unitPrice;
    badge = (
      <button type="button" className="sell-tier is-wholesale" onClick={() => props.onToggleTier(l)} disabled={locked}>
        পাইকারি{save > 0 ? ` · সাশ্রয় ${formatMoney(save)}` : ''}
      </button>
    );
  } else if (l.pricingTier === 'wholesale') {
    badge = <span className="sell-tier">খুচরা (পাইকারি রেট নেই)</span>;
  } else if (hasWholesale) {
    badge = (
      <button type="button" className="sell-tier" onClick={() => props.onToggleTier(l)} disabled={locked}>
        পাইকারি {formatMoney(l.wholesalePrice)}
      </button>
    );
  }
  return (
    <div className="sell-line" data-testid="cart-line" data-product-id={l.productId}>
      <div className="sell-line-main">
        <span className="sell-line-name">{l.name}</span>
        <span className="sell-line-price">
          {formatMoney(l.unitPrice)} × {formatQuantity(l.quantity)} {unitLabel(l.unit)}
        </span>
        {badge}
        {left <= 3 && <span className="sell-warn">{left <= 0 ? '● শেষ স্টক' : `● আর মাত্র ${toBnDigits(left)}টি বাকি`}</span>}
      </div>
      <div className="sell-qty">
        <button
          type="button"
          onClick={() => (l.quantity <= 1 ? props.onRemove(l) : props.onQuantity(l, l.quantity - 1))}
          disabled={locked}
          aria-label="কমান"
        >
          −
        </button>
        <span data-testid="line-qty">{formatQuantity(l.quantity)}</span>
        <button
          type="button"
          onClick={() => props.onQuantity(l, l.quantity + 1)}
          disabled={locked || l.quantity >= l.stock}
          aria-label="বাড়ান"
        >
          +
        </button>
      </div>
      <span className="sell-line-total">{formatMoney(lineTotal(l))}</span>
      <button type="button" className="sell-x" onClick={() => props.onRemove(l)} disabled={locked} aria-label="মুছুন" tabIndex={-1}>
        ×
      </button>
    </div>
  );
}

export interface CartBarProps {
  hasLines: boolean;
  itemCount: number;
  total: number;
  sheetOpen: boolean;
  onOpenSheet: () => void;
  onCloseSheet: () => void;
  onPay: () => void;
  /** The cart panel, shown again in the sheet on a narrow window. */
  panel: ReactNode;
}

/** On a narrow window: the bar under the grid while the cart has lines, and the cart as a sheet. */
export function CartBar(p: CartBarProps) {
  return (
    <>
      {p.hasLines && (
        <div className="sell-bar">
          <span>{formatCount(p.itemCount)} টি</span>
          <button type="button" className="sell-btn" onClick={p.onOpenSheet}>
            কার্ট দেখুন {formatMoney(p.total)}
          </button>
          <button type="button" className="sell-btn sell-btn-primary" onClick={p.onPay}>
            বিল করুন
          </button>
        </div>
      )}
      {p.sheetOpen && (
        <div className="sell-sheet" role="dialog">
          <button type="button" className="sell-link" onClick={p.onCloseSheet}>
            বন্ধ
          </button>
          {p.panel}
        </div>
      )}
    </>
  );
}
