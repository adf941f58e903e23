// The invoice list: this machine's sales and the server's, 15 a page, with
// status and archive filters and a search; an invoice is found by number,
// by a scanned receipt (keyboard-wedge scanner or camera) or by `?scan=` in
// the address, and opens in the receipt dialog, from where (or from the row)
// a return can be made.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { formatCount, formatDateTime, formatMoney } from '../../lib/format';
import { ReceiptDialog, SaleReturnDialog } from '../../receipts';
import type { SaleInvoice } from '../../receipts/types';
import { CameraSheet } from '../../sell/CameraSheet';
import { playScanBeep } from '../../sell/sounds';
import { WedgeDetector } from '../../sell/wedge';
import {
  fetchPosInvoice,
  fetchPosInvoiceByNumber,
  fetchPosInvoicesPage,
  refreshPosInvoiceForApi,
  type PageOf,
  type Rec,
} from '../../services/pos-data';
import { peekPosInvoicesFirstPage } from '../../services/pos-data/invoices';
import {
  Badge,
  Card,
  Chip,
  EmptyState,
  errorText,
  FeedbackLine,
  Pager,
  Spinner,
  useDebounced,
  useFeedback,
  useLatest,
  useWide,
} from '../../ui';
import { invoiceCodeOf, isReturnableRow, methodBadge, rowDue, SERVER_INVOICE_NUMBER, statusLabel } from './lookup';
import { str } from '../../lib/records';

const PER_PAGE = 15;
type Status = '' | 'completed' | 'hold' | 'returned';
const STATUS_CHIPS: [Status, string][] = [
  ['', 'সব'],
  ['completed', 'সম্পন্ন'],
  ['hold', 'হোল্ড'],
  ['returned', 'ফেরত'],
];

const EMPTY_META = { current_page: 1, last_page: 1, per_page: PER_PAGE, total: 0 };

function isTextTarget(t: EventTarget | null): boolean {
  if (!(t instanceof HTMLElement)) return false;
  if (t instanceof HTMLTextAreaElement || t.isContentEditable) return true;
  return t instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit'].includes(t.type);
}

/** Puts a field's value back as it was before a scanner typed into it. */
function restoreFieldValue(target: unknown, value: string): void {
  if (!(target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement)) return;
  const proto = target instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  Object.getOwnPropertyDescriptor(proto, 'value')?.set?.call(target, value);
  target.dispatchEvent(new Event('input', { bubbles: true }));
}

function statusTone(s: unknown): 'green' | 'amber' | 'red' | 'grey' | 'blue' {
  if (s === 'completed') return 'green';
  if (s === 'hold' || s === 'suspended') return 'amber';
  if (s === 'returned' || s === 'partial_return') return 'red';
  return 'grey';
}

export function InvoicesPage() {
  const location = useLocation();
  const navigate = useNavigate();
  const wide = useWide();
  const peek = useRef(peekPosInvoicesFirstPage()).current;
  const [rows, setRows] = useState<Rec[]>(peek?.data ?? []);
  const [meta, setMeta] = useState<PageOf<Rec>['meta']>(peek?.meta ?? EMPTY_META);
  const [loading, setLoading] = useState(!peek);
  const [error, setError] = useState('');
  const [page, setPage] = useState(1);
  const [status, setStatus] = useState<Status>('');
  const [archive, setArchive] = useState(false);
  const [typed, setTyped] = useState('');
  const search = useDebounced(typed.trim());
  const [reload, setReload] = useState(0);
  const [fb, showFeedback] = useFeedback();
  const [receipt, setReceipt] = useState<SaleInvoice | null>(null);
  const [returning, setReturning] = useState<{ id: number; [k: string]: unknown } | null>(null);
  const [camera, setCamera] = useState(false);
  const searchRef = useRef<HTMLInputElement>(null);

  // Filters other than the page go back to page 1.
  const filterKey = `${status}|${archive}|${search}`;
  const lastFilter = useRef(filterKey);
  if (lastFilter.current !== filterKey) {
    lastFilter.current = filterKey;
    if (page !== 1) setPage(1);
  }

  useEffect(() => {
    let live = true;
    setError('');
    // Shown only over an empty list (the rows in hand stay while the next page loads).
    setLoading(true);
    fetchPosInvoicesPage({
      page,
      perPage: PER_PAGE,
      status: archive || !status ? null : status,
      search: search || null,
      archive,
      force: true,
    })
      .then((res) => {
        if (!live) return;
        setRows(res.data);
        setMeta(res.meta);
      })
      .catch((err) => live && setError(errorText(err, 'সমস্যা হয়েছে')))
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, [page, status, archive, search, reload]);

  const lookUp = useCallback(
    async (raw: string, from: 'scan' | 'camera' | 'typed') => {
      const code = invoiceCodeOf(raw, typeof window !== 'undefined' ? window.location.origin : undefined);
      if (!code) return;
      try {
        const inv = await fetchPosInvoiceByNumber(code);
        if (from !== 'camera') playScanBeep();
        setReceipt(inv as SaleInvoice);
      } catch (err) {
        showFeedback(errorText(err, 'ইনভয়েস পাওয়া যায়নি।'), 'error');
      }
    },
    [showFeedback],
  );

  // `?scan=` in the address: taken out of the address first, then looked up.
  useEffect(() => {
    const params = new URLSearchParams(location.search);
    const code = params.get('scan');
    if (code === null) return;
    params.delete('scan');
    const rest = params.toString();
    navigate({ pathname: location.pathname, search: rest ? `?${rest}` : '' }, { replace: true });
    if (code.trim()) void lookUp(code, 'scan');
  }, [location.search, location.pathname, navigate, lookUp]);

  // The keyboard-wedge scanner, wherever the focus is, while no dialog is open.
  const live = useLatest({ blocked: camera || receipt !== null || returning !== null, lookUp });
  useEffect(() => {
    const det = new WedgeDetector();
    const onKey = (e: KeyboardEvent) => {
      if (live.current.blocked || e.isComposing) {
        det.reset();
        return;
      }
      const target = e.target;
      const inField = isTextTarget(target);
      const now = e.timeStamp || performance.now();
      const field = inField ? { target, value: (target as HTMLInputElement).value ?? '' } : undefined;
      const r = det.feed({
        key: e.key,
        time: now,
        inField,
        composing: e.isComposing,
        ctrl: e.ctrlKey,
        alt: e.altKey,
        meta: e.metaKey,
        field,
      });
      if (r.type === 'scan') {
        e.preventDefault();
        e.stopPropagation();
        // A scan never changes a field: it gets back what it held before the burst.
        if (r.restoreField && r.field) restoreFieldValue(r.field.target, r.field.value);
        void live.current.lookUp(r.code, 'scan');
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [live]);

  async function view(row: Rec) {
    try {
      const inv = await fetchPosInvoice(Number(row.id) || 0, { localId: typeof row.local_id === 'string' ? row.local_id : null });
      setReceipt(inv as SaleInvoice);
    } catch (err) {
      showFeedback(errorText(err, 'ইনভয়েস পাওয়া যায়নি।'), 'error');
    }
  }

  // A sale of this machine may not have its server id yet: returns are made
  // on the server, so find (or first push) it there.
  async function startReturn(row: Rec) {
    try {
      const inv = Number(row.id) > 0 ? row : await refreshPosInvoiceForApi(row);
      if (!(Number(inv.id) > 0)) throw new Error('রসিদ এখনো সার্ভারে নেই — ইন্টারনেট চালু রেখে এক মুহূর্ত পর আবার চেষ্টা করুন।');
      setReturning(inv as { id: number });
    } catch (err) {
      showFeedback(errorText(err, 'সমস্যা হয়েছে'), 'error');
    }
  }

  function onSearchKey(e: React.KeyboardEvent<HTMLInputElement>) {
    if (e.key !== 'Enter' || e.nativeEvent.isComposing) return;
    const code = invoiceCodeOf(typed);
    // A server number is looked up at once; anything else (a LOCAL- number
    // among them) waits for the search, which finds it in the local rows.
    if (SERVER_INVOICE_NUMBER.test(code)) {
      e.preventDefault();
      void lookUp(code, 'typed');
    }
  }

  const first = (meta.current_page - 1) * meta.per_page;

  return (
    <div className="bo-screen">
      <Card>
        <div className="bo-bar">
          <input
            ref={searchRef}
            className="bo-search"
            type="search"
            value={typed}
            placeholder="ইনভয়েস বা গ্রাহক খুঁজুন..."
            aria-label="ইনভয়েস বা গ্রাহক খুঁজুন"
            onChange={(e) => setTyped(e.target.value)}
            onKeyDown={onSearchKey}
          />
          <button type="button" className="nv-btn nv-btn-subtle" onClick={() => setCamera(true)}>
            স্ক্যান
          </button>
          <button type="button" className="nv-btn nv-btn-subtle" onClick={() => setReload((n) => n + 1)}>
            রিফ্রেশ
          </button>
        </div>
        <div className="bo-bar" style={{ marginTop: '0.6rem' }}>
          <Chip active={!archive} onClick={() => setArchive(false)}>
            সক্রিয়
          </Chip>
          <Chip active={archive} onClick={() => setArchive(true)}>
            আর্কাইভ
          </Chip>
          {!archive && <span className="bo-muted">|</span>}
          {!archive &&
            STATUS_CHIPS.map(([key, label]) => (
              <Chip key={key || 'all'} active={status === key} onClick={() => setStatus(key)}>
                {label}
              </Chip>
            ))}
        </div>
      </Card>
      <FeedbackLine fb={fb} />
      {error && (
        <div className="bo-feedback bo-feedback-error" role="alert">
          {error}
        </div>
      )}
      <Card>
        {loading && !rows.length ? (
          <Spinner label="লোড হচ্ছে…" />
        ) : !rows.length ? (
          <>
            <EmptyState icon="🧾" title="কোনো ইনভয়েস নেই" hint="বিক্রয় পেজ থেকে প্রথম বিক্রয় করুন" />
            <p className="bo-muted" style={{ textAlign: 'center' }}>
              ডেস্কটপ অ্যাপে বিক্রয় থাকলে সিঙ্ক হওয়ার পর এখানে দেখাবে।
            </p>
          </>
        ) : wide ? (
          <div className="bo-table-wrap">
            <table className="bo-table" data-testid="invoice-table">
              <thead>
                <tr>
                  <th>#</th>
                  <th>ইনভয়েস</th>
                  <th>গ্রাহক</th>
                  <th>তারিখ</th>
                  <th className="bo-num">মোট</th>
                  <th className="bo-num">বাকি</th>
                  <th>পেমেন্ট</th>
                  <th>স্ট্যাটাস</th>
                  <th>কাজ</th>
                </tr>
              </thead>
              <tbody>
                {rows.map((r, i) => (
                  <tr key={`${r.local_id ?? ''}|${r.id}|${r.invoice_number}`} data-invoice={r.invoice_number}>
                    <td>{formatCount(first + i + 1)}</td>
                    <td className="bo-name">{str(r.invoice_number)}</td>
                    <td className="bo-name">{str(r.customer_name) || '—'}</td>
                    <td>{formatDateTime(r.created_at)}</td>
                    <td className="bo-num">{formatMoney(r.total)}</td>
                    <td className="bo-num">{formatMoney(rowDue(r))}</td>
                    <td>
                      <Badge tone="grey">{methodBadge(r.payment_method)}</Badge>
                    </td>
                    <td>
                      <Badge tone={statusTone(r.status)}>{statusLabel(r.status)}</Badge>
                    </td>
                    <td>
                      <RowActions row={r} onView={view} onReturn={startReturn} />
                    </td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        ) : (
          <div className="bo-cards">
            {rows.map((r) => (
              <div className="bo-card" key={`${r.local_id ?? ''}|${r.id}|${r.invoice_number}`} data-invoice={r.invoice_number}>
                <div className="bo-card-row">
                  <strong>{str(r.invoice_number)}</strong>
                  <Badge tone={statusTone(r.status)}>{statusLabel(r.status)}</Badge>
                </div>
                <div className="bo-card-row bo-muted">
                  <span>{str(r.customer_name) || 'ওয়াক-ইন'}</span>
                  <span>{formatDateTime(r.created_at)}</span>
                </div>
                <div className="bo-card-row">
                  <span>মোট {formatMoney(r.total)}</span>
                  <span>বাকি {formatMoney(rowDue(r))}</span>
                  <span>পেমেন্ট {methodBadge(r.payment_method)}</span>
                </div>
                <RowActions row={r} onView={view} onReturn={startReturn} />
              </div>
            ))}
          </div>
        )}
        <Pager page={meta.current_page} lastPage={meta.last_page} total={meta.total} unit="টি ইনভয়েস" onPage={setPage} />
      </Card>

      {camera && (
        <CameraSheet
          onCode={(code) => {
            setCamera(false);
            void lookUp(code, 'camera');
          }}
          onClose={() => setCamera(false)}
        />
      )}
      {receipt && (
        <ReceiptDialog
          invoice={receipt}
          onClose={() => setReceipt(null)}
          onReturn={(inv) => void startReturn(inv as unknown as Rec)}
          onMessage={(text, kind) => showFeedback(text, kind)}
        />
      )}
      {returning && (
        <SaleReturnDialog
          invoice={returning}
          onClose={() => setReturning(null)}
          onDone={(message) => {
            setReturning(null);
            showFeedback(message, 'ok');
            setReload((n) => n + 1);
          }}
        />
      )}
    </div>
  );
}

function RowActions({ row, onView, onReturn }: { row: Rec; onView: (r: Rec) => void; onReturn: (r: Rec) => void }) {
  return (
    <div className="bo-actions">
      <button type="button" className="nv-btn nv-btn-subtle" onClick={() => onView(row)}>
        দেখুন
      </button>
      {isReturnableRow(row) && (
        <button type="button" className="nv-btn nv-btn-subtle" onClick={() => onReturn(row)}>
          ফেরত
        </button>
      )}
    </div>
  );
}

export default InvoicesPage;
