// Credit figures and reminder texts of the due ledger and the customers
// screen: the limit in force, the excess, days without activity, the
// collection's quick amounts, ledger labels, and the WhatsApp and SMS texts.
import { fillTemplate } from '../../lib/whatsapp';
import { formatMoney, formatNumber } from '../../lib/format';
import { rec } from '../../lib/records';

// Server and store records are read leniently; each member is checked where it is read.
type Rec = Record<string, unknown>;

export const DEFAULT_CREDIT_LIMIT = 5_000;
export const DEFAULT_RISK_DAYS = 30;
export const DEFAULT_SMS_TEMPLATE = '{{name}}, আপনার বাকি {{due}} আছে। অনুগ্রহ করে দ্রুত পরিশোধ করুন। - {{shop}}';
export const SMS_TEMPLATE_MAX = 500;
export const SMS_TAGS = ['{{name}}', '{{due}}', '{{phone}}', '{{shop}}'];

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};

export const dueOf = (c: Rec | null | undefined): number => num(c?.due_balance);

export interface CreditPolicy {
  defaultLimit: number;
  riskDays: number;
}

export function creditPolicyOf(settings: Rec | null | undefined): CreditPolicy {
  const p = settings && typeof settings.credit_policy === 'object' && settings.credit_policy ? (settings.credit_policy as Rec) : {};
  const limit = p.default_limit === undefined || p.default_limit === null || p.default_limit === '' ? NaN : Number(p.default_limit);
  const days =
    p.halkhata_risk_days === undefined || p.halkhata_risk_days === null || p.halkhata_risk_days === '' ? NaN : Number(p.halkhata_risk_days);
  return {
    defaultLimit: Number.isFinite(limit) ? limit : DEFAULT_CREDIT_LIMIT,
    riskDays: Number.isFinite(days) ? days : DEFAULT_RISK_DAYS,
  };
}

export const hasPersonalLimit = (c: Rec): boolean =>
  c.credit_limit !== undefined && c.credit_limit !== null && c.credit_limit !== '' && Number.isFinite(Number(c.credit_limit));

/** The personal limit, else the shop's default. */
export const limitOf = (c: Rec, policy: CreditPolicy): number => (hasPersonalLimit(c) ? Number(c.credit_limit) : policy.defaultLimit);

export const excessOf = (c: Rec, policy: CreditPolicy): number => Math.max(0, dueOf(c) - limitOf(c, policy));

export const isOverLimit = (c: Rec, policy: CreditPolicy): boolean => dueOf(c) > limitOf(c, policy);

/** Whole days since the last activity; 0 without a date. */
export function idleDays(c: Rec, now = Date.now()): number {
  const t = typeof c.updated_at === 'string' ? Date.parse(c.updated_at) : NaN;
  if (!Number.isFinite(t)) return 0;
  return Math.max(0, Math.floor((now - t) / 86_400_000));
}

export const isRisky = (c: Rec, policy: CreditPolicy, now = Date.now()): boolean => dueOf(c) > 0 && idleDays(c, now) >= policy.riskDays;

/** The "half" quick amount: the larger of 1 and half the due rounded down; null below a due of 2. */
export const halfOf = (due: number): number | null => (due >= 2 ? Math.max(1, Math.floor(due / 2)) : null);

/** A collection amount's problem, or null when it may be sent. */
export function collectionError(amount: number | null, due: number): string | null {
  if (amount === null || amount <= 0) return 'জমার পরিমাণ লিখুন।';
  if (amount > due) return `সর্বোচ্চ ${formatMoney(due)} জমা নেওয়া যাবে।`;
  return null;
}

export interface CreditGauge {
  limit: number;
  personal: boolean;
  used: number;
  /** bar width, 0…100 */
  fill: number;
  tone: 'red' | 'amber' | 'green';
  over: boolean;
  excess: number;
  remaining: number;
}

export function creditGauge(c: Rec, policy: CreditPolicy): CreditGauge {
  const limit = limitOf(c, policy);
  const due = dueOf(c);
  const used = limit === 0 ? 100 : Math.round((due / limit) * 100);
  const over = due > limit;
  return {
    limit,
    personal: hasPersonalLimit(c),
    used,
    fill: Math.min(100, Math.max(0, used)),
    tone: over ? 'red' : used >= 80 ? 'amber' : 'green',
    over,
    excess: Math.max(0, due - limit),
    remaining: Math.max(0, limit - due),
  };
}

const LEDGER_LABELS: Record<string, string> = {
  sale_baki: 'বিক্রয় বাকি',
  payment_received: 'টাকা জমা',
  opening_balance: 'প্রারম্ভিক বাকি',
  adjustment: 'সমন্বয়',
};

export function ledgerLabel(e: Rec): string {
  if (typeof e.description === 'string' && e.description.trim()) return e.description;
  const t = typeof e.entry_type === 'string' ? e.entry_type : '';
  return LEDGER_LABELS[t] ?? t;
}

/** "৳ ১,২০০" — money in a reminder, with an ordinary space. */
export const reminderMoney = (v: unknown): string => `৳ ${formatNumber(v)}`;

export interface Shop {
  name: string;
  phone: string;
}

export function shopOf(settings: Rec | null | undefined): Shop {
  const s = settings ?? {};
  return {
    name: typeof s.shop_name === 'string' ? s.shop_name.trim() : '',
    phone: typeof s.shop_phone === 'string' ? s.shop_phone.trim() : '',
  };
}

/** The WhatsApp due reminder, line by line. */
export function whatsappReminderText(c: Rec, shop: Shop): string {
  const lines = [
    `আসসালামু আলাইকুম ${c.name ?? ''} ভাই/ম্যাম,`,
    `${shop.name || 'আমাদের দোকান'}-এ আপনার পূর্বের বকেয়া হিসাব রয়েছে ${reminderMoney(dueOf(c))}।`,
    'সুবিধাজনক সময়ে বকেয়া পরিশোধ করে হিসাব হালনাগাদ করার জন্য অনুরোধ করা হচ্ছে।',
  ];
  if (shop.phone) lines.push(`যোগাযোগ: ${shop.phone}`);
  lines.push('ধন্যবাদ!');
  return lines.join('\n');
}

export function smsTemplateOf(settings: Rec | null | undefined): string {
  const t = rec(rec(settings?.sms).templates).due_reminder;
  return (typeof t === 'string' && t.trim() ? t : DEFAULT_SMS_TEMPLATE).slice(0, SMS_TEMPLATE_MAX);
}

export const dueRemindersEnabled = (settings: Rec | null | undefined): boolean => rec(settings?.sms).due_reminder_enabled !== false;

/** One customer's SMS: the template's tags filled once, trimmed. */
export function smsTextFor(template: string, c: Rec, shop: Shop): string {
  return fillTemplate(template, {
    name: typeof c.name === 'string' ? c.name : '',
    due: formatMoney(dueOf(c)),
    phone: typeof c.phone === 'string' ? c.phone : '',
    shop: shop.name,
  }).trim();
}

export const hasPhone = (c: Rec): boolean => typeof c.phone === 'string' && c.phone.trim() !== '';
