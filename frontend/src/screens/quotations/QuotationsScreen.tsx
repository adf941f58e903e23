// Quotations: the list by status, the detail with its actions, and the
// editor. Writes go to the server online and become queued changes offline;
// a conversion opens the sell screen with the hold bill it made.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { friendlyErrorText } from '../../lib/friendly-error';
import { digitsOnly, formatIsoDate, formatMoney, toBnDigits } from '../../lib/format';
import { isOfflineMode } from '../../services/desktop-data';
import {
  convertPosQuotation,
  createPosQuotation,
  deletePosQuotation,
  duplicatePosQuotation,
  fetchPosCustomers,
  fetchPosProductByBarcode,
  fetchPosProducts,
  fetchPosQuotation,
  fetchPosQuotationsPage,
  fetchPosSettings,
  peekPosProducts,
  sendPosQuotationEmail,
  sendPosQuotationSms,
  updatePosQuotation,
} from '../../services/pos-data';
import { downloadPosQuotationPdf, peekPosQuotationsFirstPage } from '../../services/pos-data/quotations';
import { Badge, Banner, Button, Card, EmptyState, Spinner } from '../../ui';
import {
  STATUS_LABELS,
  actionsFor,
  addProduct,
  conversionTarget,
  formFromQuotation,
  lineTotal,
  newForm,
  payloadOf,
  statusLabel,
  totals,
  type QuoteForm,
  type Rec,
} from './quotation';
import './quotations.css';

export const MESSAGE_MS = 3_000;
const PER_PAGE = 15;
const obj = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});

function useMessage(): [{ ok: boolean; text: string } | null, (ok: boolean, text: string) => void] {
  const [msg, setMsg] = useState<{ ok: boolean; text: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [
    msg,
    (ok, text) => {
      setMsg({ ok, text });
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setMsg(null), MESSAGE_MS);
    },
  ];
}

function NumField({ label, value, onChange }: { label: string; value: string; onChange: (v: string) => void }) {
  return (
    <label className="qt-num">
      <span>{label}</span>
      <input inputMode="numeric" value={toBnDigits(value)} onChange={(e) => onChange(digitsOnly(e.target.value))} />
    </label>
  );
}

/** The product area: a search over the local catalogue and a barcode field (a scanner types into it). */
function ProductPicker({ onAdd, onError }: { onAdd: (p: Rec) => void; onError: (t: string) => void }) {
  const [all, setAll] = useState<Rec[]>(() => peekPosProducts() ?? []);
  const [q, setQ] = useState('');
  const [code, setCode] = useState('');
  useEffect(() => {
    let live = true;
    fetchPosProducts().then((l) => live && setAll(l), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  const index = useMemo(() => all.map((p) => `${String(p.name ?? '')} ${String(p.sku ?? '')} ${String(p.barcode ?? '')}`.toLowerCase()), [all]);
  const shown = useMemo(() => {
    const t = q.trim().toLowerCase();
    const out: Rec[] = [];
    for (let i = 0; i < all.length && out.length < 60; i++) if (!t || index[i].includes(t)) out.push(all[i]);
    return out;
  }, [all, index, q]);
  const scan = async () => {
    const c = code.trim();
    if (!c) return;
    setCode('');
    try {
      const p = await fetchPosProductByBarcode(c);
      if (!p) onError('বারকোডে কোনো পণ্য নেই।');
      else onAdd(p);
    } catch (err) {
      onError(friendlyErrorText(err, 'api'));
    }
  };
  return (
    <div className="qt-picker">
      <div className="qt-picker-bar">
        <input placeholder="পণ্য খুঁজুন…" value={q} onChange={(e) => setQ(e.target.value)} aria-label="পণ্য খুঁজুন" />
        <input
          placeholder="বারকোড"
          aria-label="পণ্য স্ক্যান"
          title="কোটেশনে যোগ করতে বারকোড ধরুন"
          value={code}
          onChange={(e) => setCode(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void scan();
            }
          }}
        />
      </div>
      <ul className="qt-products">
        {shown.map((p) => (
          <li key={String(p.id)}>
            <button type="button" onClick={() => onAdd(p)}>
              <span className="qt-pname">{String(p.name ?? '')}</span>
              <span>{formatMoney(p.price ?? p.selling_price)}</span>
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function Editor({ editing, onDone, onCancel }: { editing: Rec | null; onDone: (message: string, isNew: boolean) => void; onCancel: () => void }) {
  const [form, setForm] = useState<QuoteForm>(() => (editing ? formFromQuotation(editing) : newForm()));
  const [customers, setCustomers] = useState<Rec[]>([]);
  const [saving, setSaving] = useState(false);
  const [msg, say] = useMessage();
  useEffect(() => {
    let live = true;
    fetchPosCustomers().then((c) => live && setCustomers(c), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  const set = (patch: Partial<QuoteForm>) => setForm((f) => ({ ...f, ...patch }));
  const setLine = (i: number, patch: Partial<QuoteForm['lines'][number]>) => setForm((f) => ({ ...f, lines: f.lines.map((l, j) => (j === i ? { ...l, ...patch } : l)) }));
  const t = totals(form);
  const save = async () => {
    let payload: Rec;
    try {
      payload = payloadOf(form);
    } catch (err) {
      say(false, (err as Error).message);
      return;
    }
    setSaving(true);
    try {
      const r = editing ? await updatePosQuotation(Number(editing.id), payload) : await createPosQuotation(payload);
      onDone(String(obj(r).message ?? 'কোটেশন সংরক্ষিত হয়েছে।'), !editing);
    } catch (err) {
      say(false, friendlyErrorText(err, 'api'));
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="qt-editor">
      <ProductPicker
        onAdd={(p) => {
          set({ lines: addProduct(form.lines, { id: Number(p.id), name: p.name, price: p.price ?? p.selling_price }) });
          say(true, `${String(p.name ?? '')} যোগ হয়েছে`);
        }}
        onError={(text) => say(false, text)}
      />
      <Card title={`কোটেশন (${toBnDigits(form.lines.length)})`} className="qt-panel">
        {msg && <Banner tone={msg.ok ? 'ok' : 'error'}>{msg.text}</Banner>}
        <div className="qt-row">
          <label>
            <span>গ্রাহক</span>
            <select value={form.customerId ?? ''} onChange={(e) => set({ customerId: Number(e.target.value) || null })}>
              <option value="">ওয়াক-ইন</option>
              {customers.map((c) => (
                <option key={String(c.id)} value={String(c.id)}>
                  {String(c.name ?? '')} {c.phone ? `(${toBnDigits(String(c.phone))})` : ''}
                </option>
              ))}
            </select>
          </label>
          <label>
            <span>স্ট্যাটাস</span>
            <select value={form.status} onChange={(e) => set({ status: e.target.value === 'sent' ? 'sent' : 'draft' })}>
              <option value="draft">খসড়া</option>
              <option value="sent">পাঠানো</option>
            </select>
          </label>
          <label>
            <span>তারিখ</span>
            <input type="date" value={form.date} onChange={(e) => set({ date: e.target.value })} />
          </label>
          <label>
            <span>মেয়াদ শেষ</span>
            <input type="date" value={form.expiry} onChange={(e) => set({ expiry: e.target.value })} />
          </label>
        </div>
        <table className="qt-lines">
          <tbody>
            {form.lines.map((l, i) => (
              <tr key={l.productId}>
                <td className="qt-pname">{l.name}</td>
                <td>
                  <NumField label="পরিমাণ" value={l.quantity} onChange={(v) => setLine(i, { quantity: v })} />
                </td>
                <td>
                  <NumField label="দর" value={l.rate} onChange={(v) => setLine(i, { rate: v })} />
                </td>
                <td>
                  <NumField label="ছাড়" value={l.discount} onChange={(v) => setLine(i, { discount: v })} />
                </td>
                <td className="qt-money">লাইন: {formatMoney(lineTotal(l))}</td>
                <td>
                  <Button variant="subtle" onClick={() => set({ lines: form.lines.filter((_, j) => j !== i) })}>
                    সরান
                  </Button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <div className="qt-row">
          <NumField label="মোট ছাড়" value={form.discount} onChange={(v) => set({ discount: v })} />
          <NumField label="ভ্যাট %" value={form.taxRate} onChange={(v) => set({ taxRate: v })} />
          <NumField label="শিপিং" value={form.shipping} onChange={(v) => set({ shipping: v })} />
        </div>
        <label className="qt-wide">
          <span>নোট</span>
          <textarea rows={2} value={form.notes} onChange={(e) => set({ notes: e.target.value })} />
        </label>
        <label className="qt-wide">
          <span>শর্তাবলী</span>
          <textarea rows={2} value={form.terms} onChange={(e) => set({ terms: e.target.value })} />
        </label>
        <dl className="qt-totals">
          <div>
            <dt>সাবটোটাল</dt>
            <dd>{formatMoney(t.subtotal)}</dd>
          </div>
          <div>
            <dt>ভ্যাট</dt>
            <dd>{formatMoney(t.tax)}</dd>
          </div>
          <div className="qt-grand">
            <dt>সর্বমোট</dt>
            <dd>{formatMoney(t.grand)}</dd>
          </div>
        </dl>
        <div className="qt-actions">
          <Button variant="ghost" onClick={onCancel}>
            বাতিল
          </Button>
          <Button variant="subtle" onClick={() => set({ lines: [], discount: '0', taxRate: '0', shipping: '0' })}>
            ক্লিয়ার
          </Button>
          <Button disabled={saving} onClick={() => void save()}>
            {editing ? 'আপডেট' : 'কোটেশন সেভ'}
          </Button>
        </div>
      </Card>
    </div>
  );
}

function Detail({ q, settings, onClose, onChanged, onEdit, say }: { q: Rec; settings: Rec; onClose: () => void; onChanged: (q: Rec | null) => void; onEdit: () => void; say: (ok: boolean, t: string) => void }) {
  const navigate = useNavigate();
  const acts = actionsFor(q.status);
  const sms = obj(settings.sms);
  const smsOn = sms.quotation_enabled !== false;
  const emailOn = sms.email_enabled === true;
  const [to, setTo] = useState(String(q.customer_phone ?? ''));
  const [mail, setMail] = useState(String(q.customer_email ?? ''));
  const [busy, setBusy] = useState(false);
  const offline = isOfflineMode();
  const run = async (fn: () => Promise<void>) => {
    setBusy(true);
    try {
      await fn();
    } catch (err) {
      say(false, friendlyErrorText(err, 'api'));
    } finally {
      setBusy(false);
    }
  };
  const convert = () =>
    run(async () => {
      const r = await convertPosQuotation(Number(q.id));
      const target = conversionTarget(obj(r.data));
      if (!target) throw new Error('ইনভয়েস তৈরি হয়নি — আবার চেষ্টা করুন।');
      say(true, r.message ?? 'ইনভয়েস তৈরি হয়েছে।');
      onClose();
      if (target.hold) navigate(`/dashboard/pos/sell?hold=${target.hold}`, { state: target.invoice ? { holdInvoice: target.invoice } : null });
      else navigate('/dashboard/pos/sell', { state: { holdInvoice: target.invoice } });
    });
  const items = Array.isArray(q.items) ? (q.items as Rec[]) : [];
  return (
    <Card title={`কোটেশন ${String(q.quotation_number ?? '')}`} action={<Badge>{statusLabel(q.status)}</Badge>} className="qt-detail">
      <p>
        গ্রাহক: {String(q.customer_name || 'ওয়াক-ইন')} · তারিখ: {formatIsoDate(String(q.quotation_date ?? '').slice(0, 10))} · মেয়াদ: {formatIsoDate(String(q.expiry_date ?? '').slice(0, 10)) || '—'} ·{' '}
        {toBnDigits(items.length)}টি পণ্য · সর্বমোট {formatMoney(q.total)}
      </p>
      <ul className="qt-detail-lines">
        {items.map((it, i) => (
          <li key={i}>
            <span className="qt-pname">{String(it.product_name ?? '')}</span>
            <span>
              {toBnDigits(Number(it.quantity) || 0)} × {formatMoney(it.unit_price)}
            </span>
          </li>
        ))}
      </ul>
      {typeof q.notes === 'string' && q.notes && <p>নোট: {q.notes}</p>}
      <div className="qt-actions">
        {acts.convert && (
          <Button disabled={busy} onClick={() => void convert()}>
            ইনভয়েসে রূপান্তর
          </Button>
        )}
        {acts.edit && (
          <Button variant="ghost" disabled={busy} onClick={onEdit}>
            সম্পাদনা
          </Button>
        )}
        <Button variant="ghost" disabled={busy} onClick={() => void run(async () => say(true, `PDF সংরক্ষিত: ${await downloadPosQuotationPdf(q, settings)}`))}>
          PDF ডাউনলোড
        </Button>
        <Button
          variant="ghost"
          disabled={busy}
          onClick={() =>
            void run(async () => {
              const r = await duplicatePosQuotation(Number(q.id));
              say(true, String(obj(r).message ?? 'কপি তৈরি হয়েছে।'));
              onChanged(null);
            })
          }
        >
          ডুপ্লিকেট
        </Button>
        {acts.remove ? (
          <Button
            variant="danger"
            disabled={busy}
            onClick={() =>
              window.confirm('এই কোটেশন মুছে ফেলবেন?') &&
              void run(async () => {
                const r = await deletePosQuotation(Number(q.id));
                say(true, r.message);
                onChanged(null);
              })
            }
          >
            মুছুন
          </Button>
        ) : (
          <Button variant="subtle" onClick={onClose}>
            বন্ধ
          </Button>
        )}
      </div>
      {acts.send && (smsOn || emailOn) && (
        <section className="qt-send">
          <h3>গ্রাহককে পাঠান</h3>
          {offline && <p className="qt-muted">অফলাইন — SMS/ইমেইল পাঠাতে অনলাইনে যান।</p>}
          {smsOn && (
            <div className="qt-row">
              <label>
                <span>SMS নম্বর</span>
                <input value={to} inputMode="tel" onChange={(e) => setTo(e.target.value)} />
              </label>
              <Button
                variant="ghost"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    say(true, 'পাঠানো হচ্ছে…');
                    const r = obj(await sendPosQuotationSms(Number(q.id), to));
                    say(true, String(r.message ?? 'SMS পাঠানো হয়েছে।'));
                    if (r.data && typeof r.data === 'object') onChanged(obj(r.data));
                  })
                }
              >
                SMS পাঠান
              </Button>
            </div>
          )}
          {emailOn && (
            <div className="qt-row">
              <label>
                <span>ইমেইল</span>
                <input type="email" value={mail} onChange={(e) => setMail(e.target.value)} />
              </label>
              <Button
                variant="ghost"
                disabled={busy}
                onClick={() =>
                  void run(async () => {
                    const r = obj(await sendPosQuotationEmail(Number(q.id), mail));
                    say(true, String(r.message ?? 'ইমেইল পাঠানো হয়েছে।'));
                    if (r.data && typeof r.data === 'object') onChanged(obj(r.data));
                  })
                }
              >
                ইমেইল + PDF
              </Button>
            </div>
          )}
        </section>
      )}
    </Card>
  );
}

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
    fetchPosSettings().then((s) => setSettings(obj(s)), () => undefined);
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
                    <Badge tone={r.status === 'converted' ? 'green' : r.status === 'rejected' || r.status === 'expired' ? 'red' : 'blue'}>{statusLabel(r.status)}</Badge>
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
