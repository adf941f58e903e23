// The due customers of one page: a table on a wide window, cards on a
// narrow one, each with its limit badges and its actions.
import { formatCount, formatMoney, formatNumber } from '../../lib/format';
import type { Rec } from '../../services/pos-data';
import { Badge } from '../../ui';
import { dueOf, excessOf, idleDays, isOverLimit, isRisky, limitOf, type CreditPolicy } from './credit';
import { keyOf, str } from '../../lib/records';

export function DueList({
  rows,
  wide,
  offset,
  policy,
  selected,
  allOnPage,
  smsOn,
  onToggle: toggle,
  onToggleAll,
  onWhatsapp,
  onSms,
  onCollect,
  onLedger,
}: {
  rows: Rec[];
  wide: boolean;
  offset: number;
  policy: CreditPolicy;
  selected: Set<number>;
  allOnPage: boolean;
  smsOn: boolean;
  onToggle: (id: number) => void;
  onToggleAll: () => void;
  onWhatsapp: (c: Rec) => void;
  onSms: (c: Rec) => void;
  onCollect: (c: Rec) => void;
  onLedger: (c: Rec) => void;
}) {
  const badges = (c: Rec) => (
    <>
      {isOverLimit(c, policy) && <Badge tone="red">⚠️ সীমা পার (+৳{formatNumber(excessOf(c, policy))})</Badge>}
      {isRisky(c, policy) && <Badge tone="amber">🔴 {formatCount(idleDays(c))} দিন লেনদেনহীন</Badge>}
    </>
  );
  const actions = (c: Rec) => (
    <div className="bo-actions">
      <button type="button" className="nv-btn nv-btn-subtle" onClick={() => onWhatsapp(c)}>
        WhatsApp
      </button>
      <button type="button" className="nv-btn nv-btn-subtle" disabled={!smsOn} onClick={() => onSms(c)}>
        SMS
      </button>
      <button type="button" className="nv-btn nv-btn-primary" onClick={() => onCollect(c)} disabled={dueOf(c) <= 0}>
        জমা
      </button>
      <button type="button" className="nv-btn nv-btn-subtle" onClick={() => onLedger(c)}>
        খাতা
      </button>
    </div>
  );

  return wide ? (
    <div className="bo-table-wrap">
      <table className="bo-table" data-testid="halkhata-table">
        <thead>
          <tr>
            <th>
              <input type="checkbox" aria-label="সব নির্বাচন" checked={allOnPage} onChange={onToggleAll} />
            </th>
            <th>#</th>
            <th>গ্রাহক</th>
            <th>ফোন</th>
            <th className="bo-num">বাকি</th>
            <th>সীমা</th>
            <th>কাজ</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((c, i) => (
            <tr key={keyOf(c.id)} data-customer={c.id}>
              <td>
                <input
                  type="checkbox"
                  aria-label={`${c.name} নির্বাচন`}
                  checked={selected.has(Number(c.id))}
                  onChange={() => toggle(Number(c.id))}
                />
              </td>
              <td>{formatCount(offset + i + 1)}</td>
              <td>
                <div className="bo-name">{str(c.name)}</div>
                <div className="bo-tags">{badges(c)}</div>
              </td>
              <td>{str(c.phone) || '—'}</td>
              <td className="bo-num bo-due" data-testid="row-due">
                {formatMoney(dueOf(c))}
              </td>
              <td className="bo-muted">সীমা: {formatNumber(limitOf(c, policy))}৳</td>
              <td>{actions(c)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  ) : (
    <div className="bo-cards">
      {rows.map((c) => (
        <div className="bo-card" key={keyOf(c.id)} data-customer={c.id}>
          <div className="bo-card-row">
            <label>
              <input type="checkbox" checked={selected.has(Number(c.id))} onChange={() => toggle(Number(c.id))} />{' '}
              <strong>{str(c.name)}</strong>
            </label>
            <span className="bo-due" data-testid="row-due">
              {formatMoney(dueOf(c))}
            </span>
          </div>
          <div className="bo-tags">{badges(c)}</div>
          <div className="bo-card-row bo-muted">
            <span>{str(c.phone) || '—'}</span>
            <span>সীমা: {formatNumber(limitOf(c, policy))}৳</span>
          </div>
          {actions(c)}
        </div>
      ))}
    </div>
  );
}
