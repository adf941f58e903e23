// A customer's due book: the current due, the entries (20 a page), a payment
// taken inside the dialog, and the WhatsApp reminder.
import { useEffect, useState } from 'react';
import { formatDate, formatMoney, formatNumber } from '../../lib/format';
import type { Rec } from '../../services/pos-data';
import { fetchCustomerLedgerOrLocal } from '../../services/pos-data/ledger';
import { EmptyState, ModalFrame, Pager, Spinner } from '../../ui';
import { CollectForm, type CollectAnswer } from './CollectDialog';
import { dueOf, hasPhone, ledgerLabel } from './credit';

const PER_PAGE = 20;
const amountOrDash = (v: unknown, sign: string) => (Number(v) ? `${sign}${formatNumber(v)}` : '—');

export function LedgerDialog(props: {
  customer: Rec;
  onClose: () => void;
  onCollected: (a: CollectAnswer) => void;
  onWhatsapp: (c: Rec) => void;
}) {
  const { customer } = props;
  const due = dueOf(customer);
  const [entries, setEntries] = useState<Rec[] | null>(null);
  const [page, setPage] = useState(1);
  const [collecting, setCollecting] = useState(false);
  const [busy, setBusy] = useState(false);
  const [reload, setReload] = useState(0);

  useEffect(() => {
    let live = true;
    fetchCustomerLedgerOrLocal(Number(customer.id)).then(
      (list) => live && setEntries(Array.isArray(list) ? list : []),
      () => live && setEntries([]),
    );
    return () => {
      live = false;
    };
  }, [customer.id, reload]);

  const list = entries ?? [];
  const lastPage = Math.max(1, Math.ceil(list.length / PER_PAGE));
  const shown = list.slice((page - 1) * PER_PAGE, page * PER_PAGE);

  return (
    <ModalFrame title={`হালখাতা — ${customer.name ?? ''}`} onClose={props.onClose} wide busy={busy}>
      <div className="bo-form" data-testid="ledger-dialog">
        <div className="bo-stat-row">
          <span>বর্তমান বাকি</span>
          <span className="bo-big bo-due" data-testid="ledger-due">
            {formatMoney(due)}
          </span>
        </div>
        {collecting && due > 0 ? (
          <CollectForm
            customer={customer}
            onBusy={setBusy}
            onCancel={() => setCollecting(false)}
            onDone={(a) => {
              props.onCollected(a);
              if (dueOf(a.customer) <= 0) setCollecting(false);
              setReload((n) => n + 1);
            }}
          />
        ) : entries === null ? (
          <Spinner label="লোড হচ্ছে…" />
        ) : !list.length ? (
          <EmptyState icon="📒" title="কোনো লেনদেন নেই" />
        ) : (
          <div className="bo-table-wrap">
            <table className="bo-table">
              <thead>
                <tr>
                  <th>তারিখ</th>
                  <th>বিবরণ</th>
                  <th className="bo-num">বাকি হয়েছে</th>
                  <th className="bo-num">জমা</th>
                  <th className="bo-num">অবশিষ্ট</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((e, i) => (
                  <tr key={`${e.id ?? i}`}>
                    <td>{formatDate(e.created_at)}</td>
                    <td className="bo-desc">{ledgerLabel(e)}</td>
                    <td className="bo-num">{amountOrDash(e.debit, '+')}</td>
                    <td className="bo-num">{amountOrDash(e.credit, '−')}</td>
                    <td className="bo-num">{formatNumber(e.balance)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            <Pager page={page} lastPage={lastPage} total={list.length} unit="টি লেনদেন" onPage={setPage} />
          </div>
        )}
        {!collecting && due > 0 && (
          <div className="bo-form-actions">
            {hasPhone(customer) && (
              <button type="button" className="nv-btn nv-btn-subtle" onClick={() => props.onWhatsapp(customer)}>
                WhatsApp তাগাদা
              </button>
            )}
            <button type="button" className="nv-btn nv-btn-primary" onClick={() => setCollecting(true)}>
              টাকা জমা
            </button>
          </div>
        )}
      </div>
    </ModalFrame>
  );
}
