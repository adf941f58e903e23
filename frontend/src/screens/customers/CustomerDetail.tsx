// A customer's detail dialog: the credit gauge against the limit, the short
// ledger a page at a time, and the way to collect a due or send a reminder.

import { useEffect, useState } from 'react';
import { formatDate, formatMoney, formatNumber, toBnDigits } from '../../lib/format';
import type { Rec } from '../../services/pos-data';
import { fetchCustomerLedgerOrLocal } from '../../services/pos-data/ledger';
import { EmptyState, ModalFrame, Pager } from '../../ui';
import { creditGauge, dueOf, hasPhone, ledgerLabel, type CreditPolicy } from '../halkhata/credit';
import { str } from '../../lib/records';

// ---------------------------------------------------------------- detail

const LEDGER_PER_PAGE = 10;

export function CustomerDetail(props: {
  customer: Rec;
  policy: CreditPolicy;
  onClose: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onLedger: () => void;
  onCollect: () => void;
  onWhatsapp: () => void;
}) {
  const c = props.customer;
  const g = creditGauge(c, props.policy);
  const [entries, setEntries] = useState<Rec[]>([]);
  const [page, setPage] = useState(1);
  const due = dueOf(c);

  useEffect(() => {
    let live = true;
    fetchCustomerLedgerOrLocal(Number(c.id)).then(
      (list) => live && setEntries(Array.isArray(list) ? list : []),
      () => live && setEntries([]),
    );
    return () => {
      live = false;
    };
  }, [c.id, c.due_balance]);

  const lastPage = Math.max(1, Math.ceil(entries.length / LEDGER_PER_PAGE));
  const shown = entries.slice((page - 1) * LEDGER_PER_PAGE, page * LEDGER_PER_PAGE);

  return (
    <ModalFrame title={str(c.name)} onClose={props.onClose} wide>
      <div className="bo-form" data-testid="customer-detail">
        <div className="bo-stat-row">
          <span>মোট বাকি</span>
          <span className="bo-big bo-due" data-testid="detail-due">
            {formatMoney(due)}
          </span>
        </div>
        <div className="bo-muted">ফোন: {str(c.phone) || '—'}</div>
        {str(c.address) && <div className="bo-muted">{str(c.address)}</div>}
        <div data-testid="credit-gauge">
          <div className="bo-card-row">
            <span>{g.personal ? 'বাকি সীমা (ব্যক্তিগত)' : 'বাকি সীমা (সাধারণ)'}</span>
            <strong>{formatMoney(g.limit)}</strong>
          </div>
          <div className={`bo-gauge bo-gauge-${g.tone}`} data-tone={g.tone}>
            <span style={{ width: `${g.fill}%` }} />
          </div>
          <div className="bo-card-row bo-muted">
            <span>{g.over ? `⚠️ সীমা অতিক্রান্ত (৳${formatNumber(g.excess)} বেশি)` : `${toBnDigits(g.used)}% ব্যবহৃত`}</span>
            <span>অবশিষ্ট: {formatMoney(g.remaining)}</span>
          </div>
        </div>
        <div className="bo-tags">
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onEdit}>
            সম্পাদনা
          </button>
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onDelete}>
            মুছুন
          </button>
          <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onLedger}>
            হালখাতায় যান →
          </button>
        </div>
        <strong>সংক্ষিপ্ত হালখাতা</strong>
        {!entries.length ? (
          <EmptyState icon="📒" title="কোনো লেনদেন নেই" />
        ) : (
          <div className="bo-table-wrap">
            <table className="bo-table">
              <thead>
                <tr>
                  <th>তারিখ</th>
                  <th>বিবরণ</th>
                  <th className="bo-num">বাকি</th>
                  <th className="bo-num">জমা</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((e, i) => (
                  <tr key={`${e.id ?? i}`}>
                    <td>{formatDate(e.created_at)}</td>
                    <td className="bo-desc">{ledgerLabel(e)}</td>
                    <td className="bo-num">{Number(e.debit) ? `+${formatNumber(e.debit)}` : '—'}</td>
                    <td className="bo-num">{Number(e.credit) ? `−${formatNumber(e.credit)}` : '—'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <Pager page={page} lastPage={lastPage} total={entries.length} unit="টি লেনদেন" onPage={setPage} />
          </div>
        )}
        {due > 0 && (
          <div className="bo-form-actions">
            {hasPhone(c) && (
              <button type="button" className="nv-btn nv-btn-subtle" onClick={props.onWhatsapp}>
                WhatsApp তাগাদা
              </button>
            )}
            <button type="button" className="nv-btn nv-btn-primary" onClick={props.onCollect}>
              টাকা জমা
            </button>
          </div>
        )}
      </div>
    </ModalFrame>
  );
}
