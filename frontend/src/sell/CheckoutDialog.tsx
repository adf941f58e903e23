// The checkout dialog: tendered amount, change or due, the payment method
// (cash, or bKash / Nagad by TrxID or the gateway's QR), the customer of a
// due sale and the shop's credit policy. Enter in the amount field confirms,
// so an exact cash sale is one key press.

import QRCode from 'qrcode';
import { useEffect, useMemo, useRef, useState } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';
import { digitsOnly, formatMoney, formatNumber, readWholeNumber, toBnDigits } from '../lib/format';
import {
  checkoutValues, confirmError, TEXT_CUSTOMER_REQUIRED, isQrMode, isWalletMethod, paidAmount, pickCustomerOnEnter, quickCash, stockWarnings,
} from './checkout';
import { wholesaleSavings } from './cart';
import * as data from './data';
import { Dialog } from './Dialog';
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
  const [search, setSearch] = useState('');
  // Results carry the text they answer, so Enter never picks from an older search.
  const [found, setFound] = useState<{ query: string; list: PosCustomer[] }>({ query: '', list: [] });
  const searches = useRef(new Map<string, Promise<PosCustomer[]>>());
  const typed = useRef('');
  typed.current = search.trim();
  const results = found.query === search.trim() ? found.list : [];
  const searching = !customer && search.trim().length >= 2 && found.query !== search.trim();
  const [form, setForm] = useState<{ name: string; phone: string; limit: string } | null>(null);
  const [saving, setSaving] = useState(false);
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

  /** The customers matching `q`; one request per text, its answer shown only while that text is typed. */
  function searchFor(q: string): Promise<PosCustomer[]> {
    let p = searches.current.get(q);
    if (!p) {
      p = data.fetchCustomersPage(q).catch(() => [] as PosCustomer[]);
      searches.current.set(q, p);
      // A failed search may be tried again by the next keystroke or Enter.
      void p.then((list) => {
        if (!list.length) searches.current.delete(q);
        if (mounted.current && typed.current === q) setFound({ query: q, list });
      });
    }
    return p;
  }

  // Customer search, 280 ms after the last keystroke.
  useEffect(() => {
    const q = search.trim();
    if (customer || q.length < 2) return;
    const t = setTimeout(() => void searchFor(q), 280);
    return () => clearTimeout(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search, customer]);

  /** Enter in the search: decided on the results of exactly what is typed, waiting for them if need be. */
  async function pickOnEnter() {
    const q = search.trim();
    const list = q.length < 2 ? [] : found.query === q ? found.list : await searchFor(q);
    if (!mounted.current || typed.current !== q) return;
    const r = pickCustomerOnEnter(q, list);
    if ('pick' in r) setCustomer(r.pick);
    else if ('openForm' in r) openForm(q);
    else setMessage(r.message);
  }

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
      await submit({ paidAmount: T, customerId: customer?.id ?? null, method: (p.provider as PaymentMethod) ?? method, paymentRef: p.trx_id ?? null, onlinePaymentId: p.id });
    } catch {
      completing.current = false;
    }
  }

  // Poll a pending gateway payment every 2 s; a paid one completes the sale.
  useEffect(() => {
    if (!payment || payment.status !== 'pending') return;
    const t = setInterval(() => {
      data
        .getOnlinePayment(payment.id)
        .then((p) => {
          if (!mounted.current) return;
          setPayment(p);
          if (p.status === 'paid') void completeWithPayment(p);
        })
        .catch(() => undefined);
    }, 2000);
    return () => clearInterval(t);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [payment?.id, payment?.status]);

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

  function openForm(text: string) {
    const digits = digitsOnly(text);
    setForm(isDigitText(text) && digits.length >= 5 ? { name: '', phone: digits, limit: '' } : { name: text.trim(), phone: '', limit: '' });
  }

  async function saveCustomer() {
    if (!form) return;
    if (!form.name.trim()) {
      setMessage('গ্রাহকের নাম লিখুন।');
      return;
    }
    setSaving(true);
    try {
      const body: { name: string; phone?: string; credit_limit: number | null } = {
        name: form.name.trim(),
        credit_limit: form.limit.trim() ? Math.max(0, readWholeNumber(form.limit)) : null,
      };
      if (form.phone.trim()) body.phone = digitsOnly(form.phone) || form.phone.trim();
      const c = await data.createCustomer(body);
      setCustomer(c);
      setForm(null);
      setSearch('');
      setMessage('');
    } catch (e) {
      setMessage(friendlyErrorText(e, 'api'));
    } finally {
      setSaving(false);
    }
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
  const searchDigits = digitsOnly(search);
  const digitsOnlyText = isDigitText(search);

  return (
    <Dialog title="পেমেন্ট" onClose={props.onClose} closeDisabled={props.busy} wide>
      <div className="sell-co-head">
        <span>মোট বিল</span>
        <strong data-testid="checkout-total">{formatMoney(T)}</strong>
        {savings > 0 && <span className="sell-badge">পাইকারি সাশ্রয় ৳{formatNumber(savings)}</span>}
        {isWalletMethod(method) && !qr && (
          v.amountGiven ? (
            <span>{v.change > 0 ? `ফেরত ${formatMoney(v.change)}` : v.due > 0 ? `বাকি ${formatMoney(v.due)}` : 'সম্পূর্ণ পরিশোধ'}</span>
          ) : (
            <button type="button" className="sell-btn" onClick={() => setAmount(String(Math.ceil(T)))}>
              সম্পূর্ণ পরিশোধ — {formatMoney(T)}
            </button>
          )
        )}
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
              <input value={trx} onChange={(e) => setTrx(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && (e.preventDefault(), void confirm())} />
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

      {(showCustomer || customer) && (
        <section className="sell-co-customer">
          <h3>গ্রাহক নির্বাচন (বাকি বিক্রির জন্য আবশ্যক)</h3>
          {customer ? (
            <div className="sell-co-chosen">
              <strong>{customer.name}</strong> · {customer.phone ? toBnDigits(customer.phone) : 'মোবাইল নম্বর নেই'}
              <div>পূর্বের বাকি: {formatMoney(customer.due_balance ?? 0)}</div>
              <div>এই বিল সহ মোট: {formatMoney(v.projectedDue)}</div>
              <div>
                অনুমোদিত সীমা: {formatMoney(v.limit)} {customer.credit_limit !== null && customer.credit_limit !== undefined ? '(ব্যক্তিগত)' : '(সাধারণ)'}
              </div>
              <button type="button" className="sell-link" onClick={() => setCustomer(null)}>
                পরিবর্তন
              </button>
            </div>
          ) : form ? (
            <div className="sell-co-form">
              <h4>নতুন গ্রাহক যোগ করুন</h4>
              <label className="sell-field">
                গ্রাহকের নাম *
                <input value={form.name} onChange={(e) => setForm({ ...form, name: e.target.value })} onKeyDown={(e) => e.key === 'Enter' && form.name.trim() && (e.preventDefault(), void saveCustomer())} />
              </label>
              <label className="sell-field">
                মোবাইল নম্বর (বাকি আদায়ে WhatsApp মেসেজের জন্য)
                <input value={form.phone} placeholder="01XXXXXXXXX" inputMode="tel" onChange={(e) => setForm({ ...form, phone: e.target.value })} onKeyDown={(e) => e.key === 'Enter' && form.name.trim() && (e.preventDefault(), void saveCustomer())} />
              </label>
              <label className="sell-field">
                ব্যক্তিগত বাকি সীমা (৳) — ঐচ্ছিক
                <input
                  value={toBnDigits(form.limit)}
                  inputMode="numeric"
                  placeholder={`ডিফল্ট: ৳${formatNumber(policy?.default_limit ?? 5000)}`}
                  onChange={(e) => setForm({ ...form, limit: digitsOnly(e.target.value) })}
                />
              </label>
              <button type="button" className="sell-btn sell-btn-primary" onClick={() => void saveCustomer()} disabled={saving}>
                {saving ? 'সেভ হচ্ছে…' : '✓ গ্রাহক সেভ ও নির্বাচন করুন'}
              </button>
              <button type="button" className="sell-link" onClick={() => setForm(null)}>
                বাতিল
              </button>
            </div>
          ) : (
            <>
              <div className="sell-amount">
                <input
                  value={search}
                  placeholder="নাম বা মোবাইল নম্বর"
                  onChange={(e) => {
                    setSearch(e.target.value);
                    setCustomer(null);
                  }}
                  onKeyDown={(e) => {
                    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
                    e.preventDefault();
                    void pickOnEnter();
                  }}
                />
                <button type="button" className="sell-link" onClick={() => openForm(search)}>
                  + নতুন গ্রাহক
                </button>
              </div>
              {searching && <small>খুঁজছি…</small>}
              {results.length > 0 ? (
                <>
                  <small>মিল পাওয়া গ্রাহক ({toBnDigits(results.length)} জন)</small>
                  <ul className="sell-list">
                    {results.map((c) => (
                      <li key={c.id}>
                        <button type="button" onClick={() => setCustomer(c)}>
                          <strong>{c.name}</strong> · {c.phone ? toBnDigits(c.phone) : 'মোবাইল নেই'} ·{' '}
                          {(c.due_balance ?? 0) > 0 ? `বাকি: ${formatMoney(c.due_balance)}` : 'বাকি নেই'}
                        </button>
                      </li>
                    ))}
                  </ul>
                </>
              ) : (
                !searching &&
                search.trim() && (
                  digitsOnlyText && searchDigits.length < 6 ? (
                    <small>মোবাইল নম্বর সম্পূর্ণ লিখুন (যেমন: ০১৭১২...) অথবা নাম খুঁজুন</small>
                  ) : search.trim().length >= 3 ? (
                    <button type="button" className="sell-link" onClick={() => openForm(search)}>
                      “{search.trim()}” দিয়ে নতুন গ্রাহক তৈরি করুন
                    </button>
                  ) : null
                )
              )}
            </>
          )}
          {v.overLimit && (
            <div className={v.blocked ? 'sell-co-block' : 'sell-co-amber'}>
              {v.blocked ? (
                <>
                  <strong>বাকি সীমা অতিক্রান্ত (কঠোর নীতি সক্রিয়)</strong>
                  <div>
                    এই গ্রাহকের বাকি সীমা {formatMoney(v.limit)}; এই বিল সহ বাকি হবে {formatMoney(v.projectedDue)}। কঠোর নীতিতে এই বিক্রয় নিষিদ্ধ — সম্পূর্ণ টাকা নিন।
                  </div>
                </>
              ) : (
                <>
                  <strong>বাকি সীমা সতর্কবার্তা</strong>
                  <div>
                    সীমা {formatMoney(v.limit)} · এই বিল সহ বাকি {formatMoney(v.projectedDue)} · অতিরিক্ত {formatMoney(v.excess)}
                  </div>
                </>
              )}
            </div>
          )}
        </section>
      )}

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
        <button type="button" className="sell-btn sell-btn-primary" onClick={() => void confirm()} disabled={confirmDisabled} data-testid="confirm">
          {confirmLabel}
        </button>
      </footer>
    </Dialog>
  );
}

/** The text is a number as typed: Bengali or ASCII digits only. */
function isDigitText(text: string): boolean {
  return /^[0-9০-৯]+$/.test(text.trim());
}

function QrPanel(props: { method: PaymentMethod; payment: data.GatewayPayment | null; onSimulate: () => void; onManual: () => void }) {
  const [img, setImg] = useState('');
  const url = props.payment?.payment_url ?? '';
  useEffect(() => {
    if (!url) {
      setImg('');
      return;
    }
    QRCode.toDataURL(url, { width: 180, errorCorrectionLevel: 'M' })
      .then(setImg)
      .catch(() => setImg(''));
  }, [url]);
  const name = props.method === 'bkash' ? 'bKash' : 'Nagad';
  return (
    <div className="sell-qr">
      <h3>QR স্ক্যান পেমেন্ট</h3>
      <p>গ্রাহক ফোন দিয়ে স্ক্যান করে {name}-এ পেমেন্ট করবে — টাকা আপনার মার্চেন্ট অ্যাকাউন্টে যাবে।</p>
      {img ? <img src={img} width={180} height={180} alt="QR" /> : <p>নিচে «QR তৈরি করুন» চাপুন</p>}
      {props.payment?.status === 'pending' && <p>পেমেন্টের অপেক্ষা…</p>}
      {props.payment?.status === 'paid' && <p className="sell-ok">পেমেন্ট সফল</p>}
      {props.payment?.mock && props.payment.status === 'pending' && (
        <button type="button" className="sell-btn" onClick={props.onSimulate}>
          টেস্ট পেমেন্ট সম্পন্ন
        </button>
      )}
      <button type="button" className="sell-link" onClick={props.onManual}>
        ম্যানুয়াল TrxID দিয়ে চালিয়ে যান
      </button>
    </div>
  );
}
