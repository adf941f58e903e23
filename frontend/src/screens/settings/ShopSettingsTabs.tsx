// The tabs that edit the shop's settings record (shop, receipt, SMS, credit
// policy, payment). They share one shown record: edits change it, "সংরক্ষণ"
// writes the whole of it, and a failed save keeps the edits.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { friendlyErrorText } from '../../lib/friendly-error';
import { toBnDigits } from '../../lib/format';
import { isOfflineMode } from '../../services/desktop-data';
import { fetchPosSettings } from '../../services/pos-data';
import { peekCache } from '../../services/screen-cache';
import {
  TEXT_SETTINGS_SAVE_OFFLINE,
  deletePosShopLogo,
  fetchSmsBalance,
  lowStockThreshold,
  riskDays,
  updatePosSettings,
  uploadPosShopLogo,
  type SettingsRecord,
} from '../../services/pos-data/settings';
import { Banner, Button, Card, Spinner } from '../../ui';
import type { SettingsTab } from './tabs';

export const FEEDBACK_MS = 3_000;
export const TEXT_LOAD_FAILED = 'সেটিংস লোড হয়নি।';

type Rec = Record<string, unknown>;
const obj = (v: unknown): Rec => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Rec) : {});
const text = (v: unknown) => (typeof v === 'string' ? v : '');

/** A copy of `rec` with `path` (dot-separated) set to `value`. */
export function setPath(rec: Rec, path: string, value: unknown): Rec {
  const [head, ...rest] = path.split('.');
  if (rest.length === 0) return { ...rec, [head]: value };
  return { ...rec, [head]: setPath(obj(rec[head]), rest.join('.'), value) };
}

export function getPath(rec: Rec, path: string): unknown {
  return path.split('.').reduce<unknown>((v, k) => obj(v)[k], rec);
}

/** Auto print on also turns the receipt dialog off; off leaves the dialog choice. */
export function withAutoPrint(rec: Rec, on: boolean): Rec {
  const next = setPath(rec, 'receipt.auto_print_enabled', on);
  return on ? setPath(next, 'receipt.show_modal_after_sale', false) : next;
}

function Field({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  return (
    <label className="st-field">
      <span className="st-label">{label}</span>
      {children}
      {hint && <span className="st-hint">{hint}</span>}
    </label>
  );
}

function Toggle({ label, checked, onChange, hint }: { label: string; checked: boolean; onChange: (v: boolean) => void; hint?: string }) {
  return (
    <label className="st-toggle">
      <input type="checkbox" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>
        {label}
        {hint && <small className="st-hint">{hint}</small>}
      </span>
    </label>
  );
}

interface EditProps {
  rec: Rec;
  set: (path: string, value: unknown) => void;
  replace: (rec: Rec) => void;
}

function ShopTab({ rec, set, replace, say, fail }: EditProps & { say: (t: string) => void; fail: (t: string) => void }) {
  const fileRef = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const logo = text(rec.shop_logo_url);
  const upload = async (file: File | undefined) => {
    if (!file) return;
    setBusy(true);
    try {
      replace(await uploadPosShopLogo(file));
      say('দোকানের লোগো আপলোড হয়েছে');
    } catch (err) {
      fail(friendlyErrorText(err, 'api'));
    } finally {
      setBusy(false);
      if (fileRef.current) fileRef.current.value = '';
    }
  };
  const remove = async () => {
    if (!window.confirm('দোকানের লোগো সরাবেন?')) return;
    setBusy(true);
    try {
      replace(await deletePosShopLogo());
      say('লোগো সরানো হয়েছে');
    } catch (err) {
      fail(friendlyErrorText(err, 'api'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card title="দোকানের তথ্য">
      <div className="st-grid">
        <Field label="দোকানের নাম *">
          <input value={text(rec.shop_name)} required onChange={(e) => set('shop_name', e.target.value)} />
        </Field>
        <Field label="মালিকের নাম">
          <input value={text(rec.owner_name)} onChange={(e) => set('owner_name', e.target.value)} />
        </Field>
        <Field label="মোবাইল">
          <input value={text(rec.shop_phone)} inputMode="tel" onChange={(e) => set('shop_phone', e.target.value)} />
        </Field>
        <Field label="ঠিকানা">
          <input value={text(rec.shop_address)} onChange={(e) => set('shop_address', e.target.value)} />
        </Field>
      </div>
      <div className="st-logo">
        {logo && /^(https?:|data:image\/)/i.test(logo) ? (
          <img src={logo} alt="দোকানের লোগো" width={72} height={72} />
        ) : (
          <div className="st-logo-empty">লোগো নেই</div>
        )}
        <input
          ref={fileRef}
          type="file"
          accept="image/png,image/jpeg,image/webp,image/gif,image/svg+xml"
          hidden
          onChange={(e) => void upload(e.target.files?.[0])}
        />
        <Button variant="ghost" disabled={busy} onClick={() => fileRef.current?.click()}>
          {busy ? 'আপলোড…' : 'লোগো বেছে নিন'}
        </Button>
        {logo && (
          <Button variant="danger" disabled={busy} onClick={() => void remove()}>
            লোগো সরান
          </Button>
        )}
      </div>
    </Card>
  );
}

function ReceiptTab({ rec, set, replace }: EditProps) {
  const auto = getPath(rec, 'receipt.auto_print_enabled') === true;
  const modalRaw = getPath(rec, 'receipt.show_modal_after_sale');
  const modal = typeof modalRaw === 'boolean' ? modalRaw : !auto;
  return (
    <Card title="রসিদ">
      <Toggle label="প্রতিটি বিক্রয়ের পর রসিদ স্বয়ংক্রিয় প্রিন্ট" checked={auto} onChange={(v) => replace(withAutoPrint(rec, v))} />
      <Toggle label="বিক্রয়ের পর রসিদ ডায়ালগ দেখান" checked={modal} onChange={(v) => set('receipt.show_modal_after_sale', v)} />
      <div className="st-grid">
        <Field label="প্রিন্ট স্টাইল">
          <select
            value={getPath(rec, 'receipt.print_style') === 'bw' ? 'bw' : 'color'}
            onChange={(e) => set('receipt.print_style', e.target.value)}
          >
            <option value="color">রঙিন</option>
            <option value="bw">সাদা-কালো</option>
          </select>
        </Field>
        <Field label="রসিদের থিম">
          <select
            value={getPath(rec, 'receipt.theme') === 'lite' ? 'lite' : 'premium'}
            onChange={(e) => set('receipt.theme', e.target.value)}
          >
            <option value="premium">প্রিমিয়াম</option>
            <option value="lite">ইকোনমি</option>
          </select>
        </Field>
      </div>
    </Card>
  );
}

const TEMPLATE_LABELS: Array<[string, string]> = [
  ['due_reminder', 'বাকি রিমাইন্ডার'],
  ['receipt', 'রসিদ'],
  ['quotation', 'কোটেশন'],
  ['low_stock', 'স্টক কম'],
];

function SmsTab({ rec, set }: EditProps) {
  const [balance, setBalance] = useState<number | null | undefined>(undefined);
  useEffect(() => {
    let live = true;
    if (isOfflineMode()) return;
    fetchSmsBalance().then(
      (b) => live && setBalance(b),
      () => live && setBalance(null),
    );
    return () => {
      live = false;
    };
  }, []);
  const sms = obj(rec.sms);
  const on = (k: string, dflt: boolean) => (typeof sms[k] === 'boolean' ? (sms[k] as boolean) : dflt);
  return (
    <Card title="SMS" action={<span className="st-balance">অবশিষ্ট ব্যালেন্স: {balance == null ? '—' : toBnDigits(balance)}</span>}>
      <Toggle label="রসিদ SMS সেবা" checked={on('receipt_enabled', false)} onChange={(v) => set('sms.receipt_enabled', v)} />
      <Toggle
        label="বিক্রয়ের পর স্বয়ংক্রিয় রসিদ SMS"
        checked={on('auto_receipt_sms_enabled', false)}
        onChange={(v) => set('sms.auto_receipt_sms_enabled', v)}
      />
      <Field label="কখন পাঠাবে">
        <select
          value={['due_only', 'paid_only'].includes(text(sms.auto_receipt_condition)) ? text(sms.auto_receipt_condition) : 'all'}
          onChange={(e) => set('sms.auto_receipt_condition', e.target.value)}
        >
          <option value="all">সব বিক্রয়ে (All Sales)</option>
          <option value="due_only">শুধুমাত্র বাকিতে (Due Only)</option>
          <option value="paid_only">নগদ/পরিশোধে (Paid Only)</option>
        </select>
      </Field>
      <Toggle label="বাকি রিমাইন্ডার" checked={on('due_reminder_enabled', true)} onChange={(v) => set('sms.due_reminder_enabled', v)} />
      <Toggle label="কোটেশন SMS" checked={on('quotation_enabled', true)} onChange={(v) => set('sms.quotation_enabled', v)} />
      <Toggle label="রসিদ ও কোটেশন ইমেইল" checked={on('email_enabled', false)} onChange={(v) => set('sms.email_enabled', v)} />
      <Field label="মালিকের ইমেইল">
        <input type="email" value={text(sms.owner_email)} onChange={(e) => set('sms.owner_email', e.target.value)} />
      </Field>
      <Toggle label="স্টক কম হলে মালিককে SMS" checked={on('low_stock_enabled', false)} onChange={(v) => set('sms.low_stock_enabled', v)} />
      <div className="st-grid">
        <Field label="স্টক সীমা">
          <input
            inputMode="numeric"
            value={String(sms.low_stock_threshold ?? 5)}
            onChange={(e) => set('sms.low_stock_threshold', e.target.value.replace(/[^\d]/g, ''))}
            onBlur={(e) => set('sms.low_stock_threshold', lowStockThreshold(e.target.value))}
          />
        </Field>
        <Field label="মালিকের মোবাইল">
          <input inputMode="tel" value={text(sms.owner_phone)} onChange={(e) => set('sms.owner_phone', e.target.value)} />
        </Field>
      </div>
      {TEMPLATE_LABELS.map(([key, label]) => (
        <Field key={key} label={`টেমপ্লেট: ${label}`}>
          <textarea rows={2} value={text(obj(sms.templates)[key])} onChange={(e) => set(`sms.templates.${key}`, e.target.value)} />
        </Field>
      ))}
    </Card>
  );
}

function CreditTab({ rec, set }: EditProps) {
  const cp = obj(rec.credit_policy);
  const limit = Number(cp.default_limit ?? 5000);
  return (
    <Card title="বাকি নীতি">
      <Toggle label="চেকআউটে বাকির সীমা যাচাই" checked={cp.enabled !== false} onChange={(v) => set('credit_policy.enabled', v)} />
      <div className="st-grid">
        <Field label="ডিফল্ট বাকির সীমা (৳)">
          <input
            type="number"
            min={0}
            step={100}
            value={Number.isFinite(limit) ? limit : 5000}
            onChange={(e) => set('credit_policy.default_limit', Math.max(0, Math.round(Number(e.target.value || 0) / 100) * 100))}
          />
        </Field>
        <Field label="ঝুঁকির দিন" hint="এত দিন লেনদেন না থাকলে বাকি ঝুঁকিপূর্ণ (১–৩৬৫)">
          <input
            inputMode="numeric"
            value={String(cp.halkhata_risk_days ?? 30)}
            onChange={(e) => set('credit_policy.halkhata_risk_days', e.target.value.replace(/[^\d-]/g, ''))}
            onBlur={(e) => set('credit_policy.halkhata_risk_days', riskDays(e.target.value))}
          />
        </Field>
      </div>
      <Field label="সীমা ছাড়ালে">
        <select
          value={cp.enforcement === 'strict' ? 'strict' : 'warning'}
          onChange={(e) => set('credit_policy.enforcement', e.target.value)}
        >
          <option value="warning">⚠️ সতর্কবার্তা দেখাবে (সুপারিশকৃত)</option>
          <option value="strict">⛔ কঠোর ব্লক (Strict Block)</option>
        </select>
      </Field>
    </Card>
  );
}

function PaymentTab({ rec, set }: EditProps) {
  return (
    <Card title="পেমেন্ট">
      <Toggle
        label="bKash/Nagad TrxID স্বয়ংক্রিয় যাচাই"
        checked={getPath(rec, 'bd_gateway.auto_verify_enabled') === true}
        onChange={(v) => set('bd_gateway.auto_verify_enabled', v)}
      />
      <Toggle
        label="বিক্রয় স্ক্রিন সাইড বার ছাড়া (ফুল স্ক্রিন)"
        checked={rec.sell_fullscreen !== false}
        onChange={(v) => set('sell_fullscreen', v)}
      />
    </Card>
  );
}

/** The shop-record tabs with their shared state, save button and feedback line. */
export function ShopSettingsPanel({ tab }: { tab: SettingsTab }) {
  const [rec, setRec] = useState<Rec | null>(() => (peekCache<SettingsRecord>('pos-settings') as Rec | undefined) ?? null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [feedback, setFeedback] = useState<{ tone: 'ok' | 'error'; text: string } | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    let live = true;
    fetchPosSettings({ force: true }).then(
      (s) => live && setRec(obj(s)),
      (err) => live && setLoadError(friendlyErrorText(err, 'api')),
    );
    return () => {
      live = false;
      clearTimeout(timer.current);
    };
  }, []);

  const show = (tone: 'ok' | 'error', t: string) => {
    setFeedback({ tone, text: t });
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setFeedback(null), FEEDBACK_MS);
  };

  if (!rec) {
    if (loadError) return <Banner tone="error">{loadError || TEXT_LOAD_FAILED}</Banner>;
    return <Spinner label="সেটিংস লোড হচ্ছে…" />;
  }

  const props: EditProps = { rec, set: (p, v) => setRec((r) => setPath(r ?? {}, p, v)), replace: (r) => setRec(obj(r)) };
  const offline = isOfflineMode();
  const save = async () => {
    if (!text(rec.shop_name).trim()) {
      show('error', 'দোকানের নাম দিন।');
      return;
    }
    setSaving(true);
    try {
      const r = await updatePosSettings(rec);
      setRec(r.data);
      show('ok', r.message);
    } catch (err) {
      show('error', friendlyErrorText(err, 'api'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="st-panel">
      {offline && <Banner tone="warn">{TEXT_SETTINGS_SAVE_OFFLINE}</Banner>}
      {tab === 'shop' && <ShopTab {...props} say={(t) => show('ok', t)} fail={(t) => show('error', t)} />}
      {tab === 'receipt' && <ReceiptTab {...props} />}
      {tab === 'sms' && <SmsTab {...props} />}
      {tab === 'credit' && <CreditTab {...props} />}
      {tab === 'payment' && <PaymentTab {...props} />}
      <div className="st-actions">
        {feedback && (
          <span className={`st-feedback st-feedback-${feedback.tone}`} role={feedback.tone === 'error' ? 'alert' : 'status'}>
            {feedback.text}
          </span>
        )}
        <Button onClick={() => void save()} disabled={saving}>
          {saving ? 'সংরক্ষণ হচ্ছে...' : 'সংরক্ষণ'}
        </Button>
      </div>
    </div>
  );
}
