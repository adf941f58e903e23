// Taking items of a completed sale back: a list of returnable invoices (or
// one invoice given by the caller), then the items with their return
// quantities, the refund estimate and its split between due and cash.
// Returns are made by the server only.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { digitsOnly, formatCount, formatDateTime, formatMoney, formatQuantity, toBnDigits } from '../lib/format';
import { emitCatalogUpdated, getDesktopData, requestSync } from '../services/desktop-data';
import { fetchPosInvoice, fetchPosInvoicesPage, processPosReturn } from '../services/pos-data';
import { num } from './documents';
import { text } from './escape';
import { ModalFrame } from '../ui/ModalFrame';
import {
  clampReturnQuantity,
  firstFieldError,
  pullStockAfterReturn,
  isReturnable,
  lineRefund,
  refundSplit,
  returnableQuantity,
  returnBlocker,
  returnItems,
  returnRequestItems,
  TEXT_PICK_A_QUANTITY,
  type ReturnableInvoice,
  type ReturnItem,
} from './returns';
import './receipts.css';

export interface SaleReturnDialogProps {
  invoice: { id: number; [k: string]: unknown } | null;
  onClose: () => void;
  onDone: (message: string) => void;
}

type Row = ReturnableInvoice & {
  id: number;
  invoice_number?: string;
  created_at?: string;
  customer_name?: string | null;
  items_count?: number;
};

const PER_PAGE = 8;
const errText = (err: unknown) =>
  err instanceof Error && err.message ? err.message : typeof err === 'string' && err ? err : 'সমস্যা হয়েছে';

function itemCount(r: Row): number {
  if (Array.isArray(r.items)) return r.items.length;
  return num(r.items_count ?? r.item_count);
}

export function SaleReturnDialog({ invoice, onClose, onDone }: SaleReturnDialogProps) {
  const direct = invoice && Number(invoice.id) > 0 ? Number(invoice.id) : null;
  const [step, setStep] = useState<'list' | 'items'>(direct ? 'items' : 'list');
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<Row[]>([]);
  const [total, setTotal] = useState(0);
  const [lastPage, setLastPage] = useState(1);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [chosen, setChosen] = useState<Row | null>(null);
  const [qty, setQty] = useState<number[]>([]);
  const [busy, setBusy] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);

  // Typing settles for 300 ms before the search runs, and goes back to page 1.
  useEffect(() => {
    const t = setTimeout(() => {
      setQuery(search.trim());
      setPage(1);
    }, 300);
    return () => clearTimeout(t);
  }, [search]);

  useEffect(() => {
    if (step !== 'list') return;
    let current = true;
    setLoading(true);
    fetchPosInvoicesPage({ page, perPage: PER_PAGE, search: query || null }).then(
      (res) => {
        if (!current) return;
        const data = (Array.isArray(res?.data) ? res.data : []) as Row[];
        setRows(data.filter((r) => r && isReturnable(r)));
        setTotal(num(res?.meta?.total));
        setLastPage(Math.max(1, num(res?.meta?.last_page)));
        setLoading(false);
      },
      (err) => {
        if (!current) return;
        setRows([]);
        setError(errText(err));
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [step, page, query]);

  const open = useCallback(async (id: number) => {
    setError('');
    setLoading(true);
    try {
      const inv = (await fetchPosInvoice(id)) as Row;
      if (!live.current) return;
      const blocker = returnBlocker(inv);
      if (blocker) {
        setError(blocker);
        setStep('list');
        return;
      }
      setChosen(inv);
      setQty(returnItems(inv).map(() => 0));
      setStep('items');
    } catch (err) {
      if (!live.current) return;
      setError(errText(err));
      setStep('list');
    } finally {
      if (live.current) setLoading(false);
    }
  }, []);

  useEffect(() => {
    if (direct) void open(direct);
  }, [direct, open]);

  const items = useMemo(() => (chosen ? returnItems(chosen) : []), [chosen]);
  const split = chosen ? refundSplit(chosen, items, qty) : null;
  const totalQty = qty.reduce((a, b) => a + b, 0);

  const setLine = (i: number, value: number) => setQty((q) => q.map((v, j) => (j === i ? clampReturnQuantity(value, items[i]) : v)));

  async function confirm() {
    if (!chosen || busy) return;
    const body = returnRequestItems(items, qty);
    if (!body.length) {
      setError(TEXT_PICK_A_QUANTITY);
      return;
    }
    setBusy(true);
    setError('');
    try {
      const res = await processPosReturn(chosen.id, body);
      await pullStockAfterReturn(getDesktopData(), { catalogUpdated: emitCatalogUpdated, requestSync });
      onClose();
      onDone(res?.message ?? '');
    } catch (err) {
      if (live.current) setError(firstFieldError(err, ['items']));
    } finally {
      if (live.current) setBusy(false);
    }
  }

  const title = step === 'items' && chosen ? `রিটার্ন — ${text(chosen.invoice_number)}` : 'রিটার্ন ও ফেরত';

  return (
    <ModalFrame title={title} onClose={onClose} wide busy={busy}>
      {step === 'list' ? (
        <div className="rc-return-list">
          <p className="rc-sub">সম্পন্ন বিক্রয় থেকে পণ্য ফেরত নিন</p>
          <p className="rc-note">স্টক আপডেট হবে, বাকি থাকলে হালখাতায় ক্রেডিট যাবে।</p>
          <input
            className="rc-search"
            data-autofocus
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder="রসিদ নং বা গ্রাহক খুঁজুন..."
          />
          {error && (
            <p className="rc-error" role="alert">
              {error}
            </p>
          )}
          {loading && !rows.length ? (
            <p className="rc-note">লোড হচ্ছে…</p>
          ) : rows.length === 0 ? (
            <p className="rc-empty">
              রিটার্নযোগ্য বিল নেই। আগে <b>বিক্রয় সম্পন্ন</b> করুন — তারপর এখানে বিল দেখাবে।
            </p>
          ) : (
            <ul className="rc-inv-list">
              {rows.map((r) => (
                <li key={r.id}>
                  <button type="button" className="rc-inv-row" disabled={loading} onClick={() => void open(r.id)}>
                    <span className="rc-inv-no">{text(r.invoice_number)}</span>
                    <span>{formatDateTime(r.created_at)}</span>
                    <span>{text(r.customer_name)}</span>
                    <span className={`rc-status rc-status-${r.status === 'partial_return' ? 'partial' : 'done'}`}>
                      {r.status === 'partial_return' ? 'আংশিক ফেরত' : 'সম্পন্ন'}
                    </span>
                    <span className="rc-inv-total">
                      {formatMoney(r.total)} · {formatCount(itemCount(r))}টি পণ্য
                    </span>
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="rc-pager">
            <button type="button" className="rc-btn" disabled={page <= 1 || loading} onClick={() => setPage((p) => p - 1)}>
              ‹
            </button>
            <span>
              {toBnDigits(page)}/{toBnDigits(lastPage)} · {formatCount(total)}টি বিল
            </span>
            <button type="button" className="rc-btn" disabled={page >= lastPage || loading} onClick={() => setPage((p) => p + 1)}>
              ›
            </button>
          </div>
        </div>
      ) : !chosen ? (
        <p className="rc-note">{error || 'লোড হচ্ছে…'}</p>
      ) : (
        <div className="rc-return-items">
          <ul className="rc-lines">
            {items.map((it: ReturnItem, i) => {
              const left = returnableQuantity(it);
              const returned = num(it.returned_quantity);
              return (
                <li key={String(it.id ?? i)} className="rc-line">
                  <div className="rc-line-name">{text(it.product_name)}</div>
                  {left <= 0 ? (
                    <div className="rc-note">সম্পূর্ণ রিটার্ন হয়েছে</div>
                  ) : (
                    <>
                      <div className="rc-line-figs">
                        বিক্রি {formatQuantity(it.quantity)}
                        {returned > 0 && ` · ফেরত ${formatQuantity(returned)}`} · বাকি {formatQuantity(left)}
                      </div>
                      <div className="rc-stepper">
                        <button type="button" className="rc-btn" onClick={() => setLine(i, left)}>
                          সব
                        </button>
                        <button type="button" className="rc-btn" aria-label="কমান" onClick={() => setLine(i, qty[i] - 1)}>
                          −
                        </button>
                        <input
                          inputMode="numeric"
                          aria-label="রিটার্ন পরিমাণ"
                          value={toBnDigits(qty[i])}
                          onChange={(e) => setLine(i, Number(digitsOnly(e.target.value) || 0))}
                        />
                        <button type="button" className="rc-btn" aria-label="বাড়ান" onClick={() => setLine(i, qty[i] + 1)}>
                          +
                        </button>
                        <span className="rc-line-refund">{formatMoney(lineRefund(it, qty[i]))}</span>
                      </div>
                    </>
                  )}
                </li>
              );
            })}
          </ul>
          {split && (
            <div className="rc-refund">
              <div className="rp-row">
                <span>আনুমানিক ফেরত</span>
                <b>{formatMoney(split.refund)}</b>
              </div>
              {split.dueCredit > 0 && (
                <div className="rp-row">
                  <span>হালখাতা ক্রেডিট</span>
                  <span>{formatMoney(split.dueCredit)}</span>
                </div>
              )}
              <div className="rp-row">
                <span>নগদ ফেরত (গ্রাহককে দিন)</span>
                <b>{formatMoney(split.cash)}</b>
              </div>
              {split.dueNote && <p className="rc-note">বাকি বিল — ফেরতের অংশ প্রথমে হালখাতার বাকিতে কাটা হবে, বাকি নগদ ফেরত।</p>}
            </div>
          )}
          {error && (
            <p className="rc-error" role="alert">
              {error}
            </p>
          )}
          <div className="rc-actions">
            <button
              type="button"
              className="rc-btn"
              disabled={busy}
              onClick={() => {
                setError('');
                setChosen(null);
                setStep('list');
              }}
            >
              পিছনে
            </button>
            <button
              type="button"
              className="rc-btn rc-primary"
              data-autofocus
              disabled={totalQty === 0 || busy}
              onClick={() => void confirm()}
            >
              {busy ? 'প্রসেস হচ্ছে...' : 'রিটার্ন নিশ্চিত'}
            </button>
          </div>
        </div>
      )}
    </ModalFrame>
  );
}
