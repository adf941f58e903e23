import type { DB } from './db.js';
import { invalid, type Body } from './http.js';
import { stamp } from './util.js';

export function defaultSettings() {
  return {
    shop_name: 'নুভার্ক ডেমো স্টোর',
    shop_address: 'বাড়ি ১২, রোড ৫, মিরপুর, ঢাকা',
    owner_name: 'রাকিব হাসান',
    shop_phone: '01700000000',
    shop_logo_url: null as string | null,
    receipt: { auto_print_enabled: false, show_modal_after_sale: true, print_style: 'thermal_80', theme: 'classic' },
    sms: {
      receipt_enabled: false,
      auto_receipt_sms_enabled: false,
      auto_receipt_condition: 'all',
      due_reminder_enabled: true,
      quotation_enabled: true,
      email_enabled: false,
      owner_email: null as string | null,
      low_stock_enabled: false,
      low_stock_threshold: 5,
      owner_phone: '01700000000',
      templates: {
        due_reminder: 'প্রিয় {name}, {shop} এ আপনার বাকি ৳{due}। অনুগ্রহ করে পরিশোধ করুন।',
        receipt: '{shop}: আপনার বিল {invoice} — মোট ৳{total}, পরিশোধ ৳{paid}। ধন্যবাদ।',
        quotation: '{shop}: আপনার কোটেশন {quotation} — মোট ৳{total}।',
        low_stock: '{shop}: {product} এর স্টক কম ({stock})।',
      },
    },
    credit_policy: { enabled: true, default_limit: 5000, enforcement: 'warning', halkhata_risk_days: 30 },
    bd_gateway: { auto_verify_enabled: false },
    import: { auto_create_category: true, auto_create_brand: true },
    sell_fullscreen: false,
  };
}

export type Settings = ReturnType<typeof defaultSettings>;

export function readSettings(db: DB): Settings & { updated_at: string | null } {
  const row = db.prepare("SELECT value, updated_at FROM settings WHERE key = 'shop'").get() as
    { value: string; updated_at: string } | undefined;
  const base = defaultSettings();
  if (!row) return { ...base, updated_at: null };
  return { ...merge(base, JSON.parse(row.value)), updated_at: row.updated_at };
}

function merge<T>(base: T, over: unknown): T {
  if (!over || typeof over !== 'object' || Array.isArray(over)) return base;
  const out: Record<string, unknown> = { ...(base as Record<string, unknown>) };
  for (const [k, v] of Object.entries(over as Record<string, unknown>)) {
    const b = out[k];
    out[k] = b && typeof b === 'object' && !Array.isArray(b) && v && typeof v === 'object' && !Array.isArray(v) ? merge(b, v) : v;
  }
  return out as T;
}

/** Keeps only known keys, so a client cannot grow the record without bound. */
function pickKnown(base: unknown, over: unknown): unknown {
  if (!base || typeof base !== 'object' || Array.isArray(base)) return over;
  if (!over || typeof over !== 'object' || Array.isArray(over)) return undefined;
  const out: Record<string, unknown> = {};
  for (const k of Object.keys(base as object)) {
    if (k in (over as object)) {
      const v = pickKnown((base as Record<string, unknown>)[k], (over as Record<string, unknown>)[k]);
      if (v !== undefined) out[k] = v;
    }
  }
  return out;
}

export function writeSettings(db: DB, body: Body) {
  const cur = readSettings(db);
  const { updated_at: _u, ...curRecord } = cur;
  const next = merge(curRecord, pickKnown(defaultSettings(), body)) as Settings;
  if (typeof next.shop_name !== 'string' || !next.shop_name.trim()) throw invalid('shop_name', 'দোকানের নাম দিন।');
  const days = Number(next.credit_policy.halkhata_risk_days);
  if (!Number.isInteger(days) || days < 1 || days > 365)
    throw invalid('credit_policy.halkhata_risk_days', 'ঝুঁকির দিন ১ থেকে ৩৬৫ এর মধ্যে হতে হবে।');
  if (!['warning', 'strict'].includes(next.credit_policy.enforcement))
    throw invalid('credit_policy.enforcement', 'নীতি warning বা strict হতে হবে।');
  const now = stamp();
  db.prepare(
    "INSERT INTO settings (key, value, updated_at) VALUES ('shop', ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
  ).run(JSON.stringify(next), now);
  return readSettings(db);
}

export function setLogo(db: DB, url: string | null) {
  const cur = readSettings(db);
  const { updated_at: _u, ...rec } = cur;
  rec.shop_logo_url = url;
  db.prepare(
    "INSERT INTO settings (key, value, updated_at) VALUES ('shop', ?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at",
  ).run(JSON.stringify(rec), stamp());
  return readSettings(db);
}
