// Quotations: the list by status, the detail with its actions, and the
// editor. Writes go to the server online and become queued changes offline;
// a conversion opens the sell screen with the hold bill it made.
import { useCallback, useEffect, useRef, useState } from 'react';
import { friendlyErrorText } from '../../lib/friendly-error';
import { formatIsoDate, formatMoney, toBnDigits } from '../../lib/format';
import { fetchPosQuotation, fetchPosQuotationsPage, fetchPosSettings } from '../../services/pos-data';
import { peekPosQuotationsFirstPage } from '../../services/pos-data/quotations';
import { Badge, Banner, Button, EmptyState, Spinner } from '../../ui';
import { STATUS_LABELS, statusLabel, type Rec } from './quotation';
import { obj, useMessage } from './useMessage';
import { Detail } from './QuotationDetail';
import { Editor } from './QuotationEditor';
import './quotations.css';

const PER_PAGE = 15;

export function QuotationsScreen() {
  const first = peekPosQuotationsFirstPage();
  const [status, setStatus] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(1);
  const [list, setList] = useState<{ data: Rec[]; meta?: Rec } | null>(first ?? null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [selected, setSelected] = useState<Rec | null>(null);
  const [editing, setEditing] = useState<Rec | 'new' | null>(null);
  const [settings, setSettings] = useState<Rec>({});
  const [msg, say] = useMessage();
  const latest = useRef(0);

  useEffect(() => {
    const t = setTimeout(() => setQuery(search.trim()), 300);
    return () => clearTimeout(t);
  }, [search]);
  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    setLoadError(null);
    try {
      const r = await fetchPosQuotationsPage({ page, perPage: PER_PAGE, status, search: query || null });
      if (ticket === latest.current) setList(r);
    } catch (err) {
      if (ticket !== latest.current) return;
      setList({ data: [] });
      setLoadError(friendlyErrorText(err, 'api'));
    }
  }, [page, status, query]);
  useEffect(() => {
    void reload();
  }, [reload]);
  useEffect(() => {
    fetchPosSettings().then(
      (s) => setSettings(obj(s)),
      () => undefined,
    );
  }, []);

  const open = async (row: Rec) => {
    try {
      setSelected(await fetchPosQuotation(Number(row.id)));
    } catch (err) {
      say(false, friendlyErrorText(err, 'api'));
    }
  };

  if (editing) {
    return (
      <div className="qt-screen">
        <h1>{editing === 'new' ? 'নতুন কোটেশন' : 'সম্পাদনা'}</h1>
        <Editor
          editing={editing === 'new' ? null : editing}
          onCancel={() => setEditing(null)}
          onDone={(message, isNew) => {
            say(true, message);
            setEditing(null);
            setSelected(null);
            if (isNew) setPage(1);
            void reload();
          }}
        />
      </div>
    );
  }

  const rows = list?.data ?? [];
  const total = Number(obj(list?.meta).total ?? rows.length);
  const lastPage = Math.max(1, Number(obj(list?.meta).last_page ?? 1));
  return (
    <div className="qt-screen">
      <header className="qt-head">
        <h1>কোটেশন</h1>
        <div className="qt-actions">
          <Button variant="ghost" onClick={() => void reload()}>
            রিফ্রেশ
          </Button>
          <Button onClick={() => setEditing('new')}>+ নতুন কোটেশন</Button>
        </div>
      </header>
      {msg && <Banner tone={msg.ok ? 'ok' : 'error'}>{msg.text}</Banner>}
      <div className="qt-filters">
        {[null, ...Object.keys(STATUS_LABELS)].map((s) => (
          <button
            key={s ?? 'all'}
            type="button"
            className={status === s ? 'on' : ''}
            aria-pressed={status === s}
            onClick={() => {
              setStatus(s);
              setPage(1);
            }}
          >
            {s ? STATUS_LABELS[s] : 'সব'}
          </button>
        ))}
        <input placeholder="কোটেশন নং, নাম বা ফোন..." value={search} onChange={(e) => setSearch(e.target.value)} aria-label="কোটেশন খুঁজুন" />
      </div>
      {selected && (
        <Detail
          q={selected}
          settings={settings}
          say={say}
          onClose={() => setSelected(null)}
          onEdit={() => setEditing(selected)}
          onChanged={(q) => {
            if (q) setSelected(q);
            else {
              setSelected(null);
              void reload();
            }
          }}
        />
      )}
      {list === null ? (
        <Spinner label="লোড হচ্ছে…" />
      ) : loadError ? (
        <Banner tone="error">
          {loadError}{' '}
          <Button variant="ghost" onClick={() => void reload()}>
            আবার চেষ্টা
          </Button>
        </Banner>
      ) : rows.length === 0 ? (
        <EmptyState title="কোনো কোটেশন নেই" hint="নতুন কোটেশন তৈরি করে গ্রাহককে পাঠান" />
      ) : (
        <>
          <p className="qt-muted">{toBnDigits(total)} টি কোটেশন</p>
          <table className="qt-table">
            <thead>
              <tr>
                <th>কোটেশন নং</th>
                <th>তারিখ</th>
                <th>গ্রাহক</th>
                <th>মোট</th>
                <th>মেয়াদ</th>
                <th>স্ট্যাটাস</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={String(r.id)} onClick={() => void open(r)} tabIndex={0} onKeyDown={(e) => e.key === 'Enter' && void open(r)}>
                  <td>{String(r.quotation_number ?? '')}</td>
                  <td>{formatIsoDate(String(r.quotation_date ?? '').slice(0, 10))}</td>
                  <td className="qt-pname">{String(r.customer_name || 'ওয়াক-ইন')}</td>
                  <td>{formatMoney(r.total)}</td>
                  <td>{formatIsoDate(String(r.expiry_date ?? '').slice(0, 10)) || '—'}</td>
                  <td>
                    <Badge tone={r.status === 'converted' ? 'green' : r.status === 'rejected' || r.status === 'expired' ? 'red' : 'blue'}>
                      {statusLabel(r.status)}
                    </Badge>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
          {lastPage > 1 && (
            <nav className="qt-pages" aria-label="পৃষ্ঠা">
              {Array.from({ length: lastPage }, (_, i) => i + 1).map((n) => (
                <button key={n} type="button" className={n === page ? 'on' : ''} onClick={() => setPage(n)}>
                  {toBnDigits(n)}
                </button>
              ))}
            </nav>
          )}
        </>
      )}
    </div>
  );
}

export default QuotationsScreen;
