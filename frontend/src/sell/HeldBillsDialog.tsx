// The list of held bills: search by invoice number, name or phone, 15 a
// page; choosing one reads it whole and hands it to the cart.

import { useEffect, useState } from 'react';
import { friendlyErrorText } from '../lib/friendly-error';
import { formatMoney, toBnDigits } from '../lib/format';
import * as data from './data';
import { Dialog } from './Dialog';
import type { PosInvoice } from './types';

export function HeldBillsDialog(props: { onPick: (inv: PosInvoice) => void; onClose: () => void }) {
  const [search, setSearch] = useState('');
  const [page, setPage] = useState(1);
  const [rows, setRows] = useState<PosInvoice[]>([]);
  const [lastPage, setLastPage] = useState(1);
  const [total, setTotal] = useState(0);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');

  useEffect(() => {
    let live = true;
    const run = () => {
      setLoading(true);
      data
        .fetchInvoicesPage({ page, perPage: 15, status: 'hold', search: search.trim(), force: true })
        .then((r) => {
          if (!live) return;
          setRows(r.data ?? []);
          setLastPage(Math.max(1, r.meta?.last_page ?? 1));
          setTotal(r.meta?.total ?? r.data?.length ?? 0);
          setError('');
        })
        .catch((e) => live && setError(friendlyErrorText(e, 'api')))
        .finally(() => live && setLoading(false));
    };
    const t = search.trim() ? setTimeout(run, 280) : (run(), undefined);
    return () => {
      live = false;
      if (t) clearTimeout(t);
    };
  }, [search, page]);

  async function pick(row: PosInvoice) {
    try {
      const inv = await data.fetchInvoice(row.id, { localId: row.local_id ?? null });
      props.onPick(inv);
    } catch (e) {
      setError(friendlyErrorText(e, 'api'));
    }
  }

  const searching = search.trim() !== '';
  return (
    <Dialog title="হোল্ড বিল" onClose={props.onClose}>
      <input
        data-autofocus
        className="sell-search-input"
        placeholder="ইনভয়েস, নাম বা মোবাইল খুঁজুন..."
        value={search}
        onChange={(e) => {
          setSearch(e.target.value);
          setPage(1);
        }}
      />
      {error && <div className="sell-error">{error}</div>}
      {!loading && rows.length === 0 ? (
        <p className="sell-muted">{searching ? 'এই নম্বর/নামে কোনো হোল্ড বিল নেই' : 'কোনো হোল্ড বিল নেই'}</p>
      ) : (
        <>
          {searching && <small>{toBnDigits(total)}টি ফলাফল</small>}
          <ul className="sell-list">
            {rows.map((r) => (
              <li key={`${r.id}-${r.local_id ?? ''}`}>
                <button type="button" onClick={() => void pick(r)}>
                  <strong>{r.invoice_number}</strong> · {r.customer_name || 'ওয়াক-ইন'}
                  {r.customer_phone ? ` · ${r.customer_phone}` : ''} · {formatMoney(r.total)}
                </button>
              </li>
            ))}
          </ul>
          <small className="sell-muted">ট্যাপ করলে কার্টে লোড হবে</small>
          <div className="sell-pager">
            <button type="button" className="sell-btn" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              ‹
            </button>
            <span>
              {toBnDigits(page)} / {toBnDigits(lastPage)} · {toBnDigits(total)}টি হোল্ড
            </span>
            <button type="button" className="sell-btn" disabled={page >= lastPage} onClick={() => setPage(page + 1)}>
              ›
            </button>
          </div>
        </>
      )}
    </Dialog>
  );
}
