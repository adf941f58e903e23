// The quotation editor: the customer, the lines with their own quantity, rate
// and discount, the bill's discount, VAT and shipping, and the product area
// (a search over the local catalogue and a barcode field).

import { useEffect, useMemo, useState } from 'react';
import { friendlyErrorText } from '../../lib/friendly-error';
import { digitsOnly, formatMoney, toBnDigits } from '../../lib/format';
import {
  createPosQuotation,
  fetchPosCustomers,
  fetchPosProductByBarcode,
  fetchPosProducts,
  peekPosProducts,
  updatePosQuotation,
} from '../../services/pos-data';
import { Banner, Button, Card } from '../../ui';
import { addProduct, formFromQuotation, lineTotal, newForm, payloadOf, totals, type QuoteForm, type Rec } from './quotation';
import { obj, useMessage } from './useMessage';
import './quotations.css';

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
    fetchPosProducts().then(
      (l) => live && setAll(l),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const index = useMemo(
    () => all.map((p) => `${String(p.name ?? '')} ${String(p.sku ?? '')} ${String(p.barcode ?? '')}`.toLowerCase()),
    [all],
  );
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

export function Editor({
  editing,
  onDone,
  onCancel,
}: {
  editing: Rec | null;
  onDone: (message: string, isNew: boolean) => void;
  onCancel: () => void;
}) {
  const [form, setForm] = useState<QuoteForm>(() => (editing ? formFromQuotation(editing) : newForm()));
  const [customers, setCustomers] = useState<Rec[]>([]);
  const [saving, setSaving] = useState(false);
  const [msg, say] = useMessage();
  useEffect(() => {
    let live = true;
    fetchPosCustomers().then(
      (c) => live && setCustomers(c),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  const set = (patch: Partial<QuoteForm>) => setForm((f) => ({ ...f, ...patch }));
  const setLine = (i: number, patch: Partial<QuoteForm['lines'][number]>) =>
    setForm((f) => ({ ...f, lines: f.lines.map((l, j) => (j === i ? { ...l, ...patch } : l)) }));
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
