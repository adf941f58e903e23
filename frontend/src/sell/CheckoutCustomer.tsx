// The customer of a due sale in the checkout dialog: search by name or
// phone (Enter picks from the results of exactly what is typed), a new
// customer made on the spot, and the shop's credit limit against the bill.
// It stays mounted while hidden, so a half-typed search survives a change of
// payment method.

import { useEffect, useRef, useState } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';
import { digitsOnly, formatMoney, formatNumber, readWholeNumber, toBnDigits } from '../lib/format';
import { pickCustomerOnEnter, type CheckoutValues } from './checkout';
import * as data from './data';
import type { CreditPolicy, PosCustomer } from './types';

export function CheckoutCustomer(props: {
  /** A due sale that needs a customer (a chosen customer shows regardless). */
  shown: boolean;
  customer: PosCustomer | null;
  onCustomer: (c: PosCustomer | null) => void;
  values: CheckoutValues;
  policy: CreditPolicy | undefined;
  onMessage: (text: string) => void;
}) {
  const { customer, values: v, policy } = props;
  const setCustomer = props.onCustomer;
  const setMessage = props.onMessage;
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
  const mounted = useRef(true);

  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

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

  const searchDigits = digitsOnly(search);
  const digitsOnlyText = isDigitText(search);

  if (!props.shown && !customer) return null;
  return (
    <section className="sell-co-customer">
      <h3>গ্রাহক নির্বাচন (বাকি বিক্রির জন্য আবশ্যক)</h3>
      {customer ? (
        <div className="sell-co-chosen">
          <strong>{customer.name}</strong> · {customer.phone ? toBnDigits(customer.phone) : 'মোবাইল নম্বর নেই'}
          <div>পূর্বের বাকি: {formatMoney(customer.due_balance ?? 0)}</div>
          <div>এই বিল সহ মোট: {formatMoney(v.projectedDue)}</div>
          <div>
            অনুমোদিত সীমা: {formatMoney(v.limit)}{' '}
            {customer.credit_limit !== null && customer.credit_limit !== undefined ? '(ব্যক্তিগত)' : '(সাধারণ)'}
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
            <input
              value={form.name}
              onChange={(e) => setForm({ ...form, name: e.target.value })}
              onKeyDown={(e) => e.key === 'Enter' && form.name.trim() && (e.preventDefault(), void saveCustomer())}
            />
          </label>
          <label className="sell-field">
            মোবাইল নম্বর (বাকি আদায়ে WhatsApp মেসেজের জন্য)
            <input
              value={form.phone}
              placeholder="01XXXXXXXXX"
              inputMode="tel"
              onChange={(e) => setForm({ ...form, phone: e.target.value })}
              onKeyDown={(e) => e.key === 'Enter' && form.name.trim() && (e.preventDefault(), void saveCustomer())}
            />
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
            search.trim() &&
            (digitsOnlyText && searchDigits.length < 6 ? (
              <small>মোবাইল নম্বর সম্পূর্ণ লিখুন (যেমন: ০১৭১২...) অথবা নাম খুঁজুন</small>
            ) : search.trim().length >= 3 ? (
              <button type="button" className="sell-link" onClick={() => openForm(search)}>
                “{search.trim()}” দিয়ে নতুন গ্রাহক তৈরি করুন
              </button>
            ) : null)
          )}
        </>
      )}
      {v.overLimit && (
        <div className={v.blocked ? 'sell-co-block' : 'sell-co-amber'}>
          {v.blocked ? (
            <>
              <strong>বাকি সীমা অতিক্রান্ত (কঠোর নীতি সক্রিয়)</strong>
              <div>
                এই গ্রাহকের বাকি সীমা {formatMoney(v.limit)}; এই বিল সহ বাকি হবে {formatMoney(v.projectedDue)}। কঠোর নীতিতে এই বিক্রয় নিষিদ্ধ —
                সম্পূর্ণ টাকা নিন।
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
  );
}

/** The text is a number as typed: Bengali or ASCII digits only. */
function isDigitText(text: string): boolean {
  return /^[0-9০-৯]+$/.test(text.trim());
}
