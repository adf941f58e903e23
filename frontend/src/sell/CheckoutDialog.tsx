// The checkout dialog: tendered amount, change or due, the payment method
// (cash, or bKash / Nagad by TrxID or the gateway's QR), the customer of a
// due sale and the shop's credit policy. Enter in the amount field confirms,
// so an exact cash sale is one key press.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';
import { digitsOnly, formatMoney, formatNumber, readWholeNumber, toBnDigits } from '../lib/format';
import {
  checkoutValues,
  confirmError,
  TEXT_CUSTOMER_REQUIRED,
  isQrMode,
  isWalletMethod,
  paidAmount,
  quickCash,
  stockWarnings,
} from './checkout';
import { wholesaleSavings } from './cart';
import * as data from './data';
import { CheckoutCustomer } from './CheckoutCustomer';
import { Dialog } from './Dialog';
import { QrPanel } from './QrPanel';
import { playSaleChime, unlockAudio } from './sounds';
import type { CartLine, PaymentMethod, PosCustomer, ShopSettings } from './types';

export interface Confirmation {
  paidAmount: number;
  customerId: number | null;
  method: PaymentMethod;
  paymentRef: string | null;
  onlinePaymentId: number | null;
}

const NOTES = [50, 100, 200, 500, 1000];

export function CheckoutDialog(props: {
  total: number;
  lines: CartLine[];
  settings: ShopSettings | null;
  busy: boolean;
  onSubmit: (c: Confirmation) => Promise<void>;
  onClose: () => void;
  /** The customer the bill already names (a recalled hold bill): chosen from the start. */
  initialCustomer?: PosCustomer | null;
}) {
  const T = props.total;
  const [amount, setAmount] = useState('');
  const [method, setMethod] = useState<PaymentMethod>('cash');
  const [trx, setTrx] = useState('');
  const [manualTrx, setManualTrx] = useState(false);
  const [gateways, setGateways] = useState({ bkash: false, nagad: false });
  const [customer, setCustomer] = useState<PosCustomer | null>(props.initialCustomer ?? null);
  const [payment, setPayment] = useState<data.GatewayPayment | null>(null);
  const [message, setMessage] = useState('');
  const completing = useRef(false);
  const mounted = useRef(true);

  useEffect(() => {
    unlockAudio();
    void data.fetchGateways().then((g) => mounted.current && setGateways(g));
    return () => {
      mounted.current = false;
    };
  }, []);

  const policy = props.settings?.credit_policy;
  const v = checkoutValues({ total: T, amountText: amount, method, customer, policy });
  const qr = isQrMode(method, gateways, manualTrx);
  const savings = wholesaleSavings(props.lines);
  const warnings = useMemo(() => stockWarnings(props.lines, props.settings), [props.lines, props.settings]);

  async function submit(c: Confirmation) {
    setMessage('');
    unlockAudio();
    try {
      await props.onSubmit(c);
      playSaleChime();
    } catch (e) {
      if (mounted.current) setMessage(friendlyErrorText(e, 'api'));
      throw e;
    }
  }

  async function completeWithPayment(p: data.GatewayPayment) {
    if (completing.current) return;
    completing.current = true;
    try {
      await submit({
        paidAmount: T,
        customerId: customer?.id ?? null,
        method: (p.provider as PaymentMethod) ?? method,
        paymentRef: p.trx_id ?? null,
        onlinePaymentId: p.id,
      });
    } catch {
      completing.current = false;
    }
  }

  // Poll a pending gateway payment every 2 s; a paid one completes the sale
  // through the latest completion (today's props and state), not the one of
  // the render that started the poll.
  const complete = useRef(completeWithPayment);
  useLayoutEffect(() => {
    complete.current = completeWithPayment;
  });
  const pendingId = payment && payment.status === 'pending' ? payment.id : null;
  useEffect(() => {
    if (pendingId === null) return;
    const t = setInterval(() => {
      data
        .getOnlinePayment(pendingId)
        .then((p) => {
          if (!mounted.current) return;
          setPayment(p);
          if (p.status === 'paid') void complete.current(p);
        })
        .catch(() => undefined);
    }, 2000);
    return () => clearInterval(t);
  }, [pendingId]);

  async function confirm() {
    if (props.busy) return;
    if (qr && !payment) {
      try {
        const p = await data.createOnlinePayment(T, method);
        setPayment(p);
        setAmount(String(Math.ceil(T)));
        if (p.status === 'paid') void completeWithPayment(p);
      } catch (e) {
        setMessage(friendlyErrorText(e, 'api'));
      }
      return;
    }
    if (qr && payment?.status === 'paid') return completeWithPayment(payment);
    if (qr) return;
    const input = { total: T, amountText: amount, method, customer, policy };
    const err = confirmError(input, v);
    if (err) {
      setMessage(err);
      return;
    }
    await submit({
      paidAmount: paidAmount(T, v),
      customerId: customer?.id ?? null,
      method,
      paymentRef: isWalletMethod(method) ? trx.trim() || null : null,
      onlinePaymentId: null,
    }).catch(() => undefined);
  }

  function chooseMethod(m: PaymentMethod) {
    setMethod(m);
    setPayment(null);
    setManualTrx(false);
    setMessage('');
  }

  const showCustomer = v.dueSale && !qr;
  const confirmLabel = props.busy
    ? 'প্রসেস...'
    : qr && !payment
      ? 'QR তৈরি করুন'
      : qr && payment?.status === 'pending'
        ? 'পেমেন্ট অপেক্ষা…'
        : v.blocked
          ? 'বাকি সীমা অতিক্রান্ত (নিষিদ্ধ)'
          : 'নিশ্চিত করুন';
  const confirmDisabled = props.busy || v.blocked || (qr && payment?.status === 'pending');
  return (
    <Dialog title="পেমেন্ট" onClose={props.onClose} closeDisabled={props.busy} wide>
      <div className="sell-co-head">
        <span>মোট বিল</span>
        <strong data-testid="checkout-total">{formatMoney(T)}</strong>
        {savings > 0 && <span className="sell-badge">পাইকারি সাশ্রয় ৳{formatNumber(savings)}</span>}
        {isWalletMethod(method) &&
          !qr &&
          (v.amountGiven ? (
            <span>{v.change > 0 ? `ফেরত ${formatMoney(v.change)}` : v.due > 0 ? `বাকি ${formatMoney(v.due)}` : 'সম্পূর্ণ পরিশোধ'}</span>
          ) : (
            <button type="button" className="sell-btn" onClick={() => setAmount(String(Math.ceil(T)))}>
              সম্পূর্ণ পরিশোধ — {formatMoney(T)}
            </button>
          ))}
      </div>

      {warnings.length > 0 && (
        <div className="sell-co-warn">
          <strong>স্টক সতর্কতা (Low Stock Alert)</strong>
          {warnings.map((w) => (
            <div key={w.productId}>
              {w.name} <span>{w.text}</span>
            </div>
          ))}
        </div>
      )}

      <div className="sell-seg sell-methods">
        {(['cash', 'bkash', 'nagad'] as const).map((m) => (
          <button key={m} type="button" className={method === m ? 'is-on' : ''} onClick={() => chooseMethod(m)} disabled={props.busy}>
            {m === 'cash' ? 'নগদ' : m === 'bkash' ? 'bKash' : 'Nagad'}
            {m !== 'cash' && gateways[m] && <small> API</small>}
          </button>
        ))}
      </div>

      {qr ? (
        <QrPanel
          method={method}
          payment={payment}
          onSimulate={async () => {
            if (!payment) return;
            try {
              const p = await data.simulateOnlinePayment(payment.id);
              setPayment(p);
              await completeWithPayment({ ...payment, ...p, status: 'paid' });
            } catch (e) {
              setMessage(friendlyErrorText(e, 'api'));
            }
          }}
          onManual={() => {
            setManualTrx(true);
            setPayment(null);
            setAmount(String(Math.ceil(T)));
          }}
        />
      ) : (
        <>
          <label className="sell-field">
            {method === 'cash' ? 'গৃহীত টাকা' : 'পরিশোধের পরিমাণ'}
            <span className="sell-amount">
              <input
                data-autofocus
                data-testid="amount"
                inputMode="numeric"
                value={toBnDigits(amount)}
                placeholder={formatNumber(T)}
                onChange={(e) => setAmount(digitsOnly(e.target.value))}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
                    e.preventDefault();
                    void confirm();
                  }
                }}
              />
              <button type="button" className="sell-link" onClick={() => setAmount('')}>
                মুছুন
              </button>
            </span>
          </label>
          {method === 'cash' && (
            <>
              <div className="sell-quick">
                {quickCash(T).map((n) => (
                  <button key={n} type="button" className="sell-chip" onClick={() => setAmount(String(n))}>
                    {n === Math.ceil(T) && T > 0 ? `এক্স্যাক্ট ৳${formatNumber(n)}` : `৳${formatNumber(n)}`}
                  </button>
                ))}
              </div>
              <div className="sell-quick">
                <span>নোট যোগ:</span>
                {NOTES.map((n) => (
                  <button key={n} type="button" className="sell-chip" onClick={() => setAmount(String(readWholeNumber(amount) + n))}>
                    +৳{formatNumber(n)}
                  </button>
                ))}
              </div>
              <div className="sell-co-summary" data-testid="cash-summary">
                {v.change > 0 ? (
                  <>
                    <span>ফেরত দিন</span> <strong>{formatMoney(v.change)}</strong>
                  </>
                ) : v.amountGiven && v.tendered === T ? (
                  <>
                    <span>✓ সম্পূর্ণ বিল পরিশোধিত</span> <small>(কোনো টাকা ফেরত নেই)</small>
                  </>
                ) : v.amountGiven && v.due > 0 ? (
                  <>
                    <span>বাকি টাকা</span> <strong>{formatMoney(v.due)}</strong>
                  </>
                ) : (
                  <span>নোট চাপুন অথবা চেকআউটে এক্স্যাক্ট ৳{formatNumber(T)} পরিশোধ হবে</span>
                )}
              </div>
            </>
          )}
          {isWalletMethod(method) && (
            <label className="sell-field">
              {method === 'bkash' ? 'bKash TrxID' : 'Nagad TrxID'}
              <input
                value={trx}
                onChange={(e) => setTrx(e.target.value)}
                onKeyDown={(e) => e.key === 'Enter' && (e.preventDefault(), void confirm())}
              />
              <small>
                {gateways[method as 'bkash' | 'nagad'] ? (
                  <>
                    API চালু আছে — QR ব্যবহার করতে পদ্ধতি আবার বেছে নিন।{' '}
                    <button type="button" className="sell-link" onClick={() => setManualTrx(false)}>
                      QR স্ক্যানে ফিরে যান
                    </button>
                  </>
                ) : (
                  'অটো যাচাই চালু থাকলে verify হবে — না থাকলে রসিদে রেফারেন্স থাকবে।'
                )}
              </small>
            </label>
          )}
        </>
      )}

      <CheckoutCustomer
        shown={showCustomer}
        customer={customer}
        onCustomer={setCustomer}
        values={v}
        policy={policy}
        onMessage={setMessage}
      />

      {/* Choosing a customer answers the "customer required" message. */}
      {message && !(customer && message === TEXT_CUSTOMER_REQUIRED) && (
        <div className="sell-error" role="alert" data-testid="checkout-message">
          {message}
        </div>
      )}
      <footer className="sell-dialog-foot">
        <button type="button" className="sell-btn" onClick={props.onClose} disabled={props.busy}>
          বাতিল
        </button>
        <button
          type="button"
          className="sell-btn sell-btn-primary"
          onClick={() => void confirm()}
          disabled={confirmDisabled}
          data-testid="confirm"
        >
          {confirmLabel}
        </button>
      </footer>
    </Dialog>
  );
}
