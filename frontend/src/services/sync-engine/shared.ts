// What the parts of the sync engine share: limits, texts, counts, the
// store's sync meta and the cycle context that stops work of an old session.
import { isObject, listOf } from '../../lib/records';
import * as native from '../desktop-data/native';
import { getSessionEpoch } from '../session';
import type { PulledCounts } from '../sync-types';

export const POS = '/api/v1/softwares/pos';
export const BATCH_SIZE = 50;
export const SEED_PAGE_SIZE = 50;
export const INTERVAL_MS = 60_000;
export const MIN_GAP_MS = 30_000;
export const DEBOUNCE_MS = 800;
export const EPOCH = '1970-01-01T00:00:00Z';
// Guards the seeding loop against a server that ignores the page number.
export const MAX_SEED_PAGES = 5_000;

export const TEXT_NO_ANSWER = 'সার্ভার এই সারির কোনো উত্তর দেয়নি — পরের সিঙ্কে আবার পাঠানো হবে।';
export const TEXT_BAD_PULL = 'সার্ভারের সিঙ্ক উত্তরে পণ্য বা গ্রাহকের তালিকা নেই।';
export const TEXT_BAD_PUSH = 'সার্ভারের সিঙ্ক উত্তর পড়া যায়নি।';
export const TEXT_BINDING_MISMATCH =
  'সিঙ্ক বন্ধ — এই কম্পিউটারের লোকাল ডেটা অন্য দোকানের অ্যাকাউন্টের। আগের অ্যাকাউন্টের কাজ ফাইলে রাখা যায়নি; ব্যাকআপ ফোল্ডার ঠিক করে আবার লগইন করুন।';
export const TEXT_BINDING_BACKUP_FAILED =
  'অন্য দোকানের অ্যাকাউন্টে লগইন: আগের অ্যাকাউন্টের সিঙ্ক না হওয়া কাজ ফাইলে রাখা যায়নি, তাই লোকাল ডেটা মোছা হয়নি।';
// Products are stored in chunks of this many (about 2.5 MB of JSON), so no
// single command or bridge message grows with the catalogue, and progress can
// be shown between them.
export const UPSERT_CHUNK = 5_000;
export const PULL_FIRST_TIMEOUT_MS = 180_000;

export const BLOB_CAPS: Record<string, number> = {
  stock_movements: 2_000,
  ledger_entries: 2_000,
  purchases: 1_500,
  expenses: 1_500,
  quotations: 500,
  store_orders: 200,
};
export const MERGED_BY_ID = [
  'categories',
  'brands',
  'suppliers',
  'stock_movements',
  'purchases',
  'expenses',
  'quotations',
  'synced_invoices',
  'ledger_entries',
  'store_orders',
];

export function zeroCounts(): PulledCounts {
  return {
    products: 0,
    customers: 0,
    categories: 0,
    brands: 0,
    suppliers: 0,
    stock_movements: 0,
    purchases: 0,
    expenses: 0,
    synced_invoices: 0,
    ledger_entries: 0,
    quotations: 0,
    settings: 0,
    store_orders: 0,
    store_order_stats: 0,
  };
}

export function addCounts(a: PulledCounts, b: PulledCounts): PulledCounts {
  const out = { ...a };
  for (const k of Object.keys(out) as (keyof PulledCounts)[]) out[k] = (a[k] ?? 0) + (b[k] ?? 0);
  return out;
}

export function parse(text: unknown): unknown {
  if (typeof text !== 'string') return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export async function getMeta(key: string): Promise<string | null> {
  const v = await native.getSyncMeta(key);
  return typeof v === 'string' ? v : null;
}

export async function getMetaOrNull(key: string): Promise<string | null> {
  try {
    return await getMeta(key);
  } catch {
    return null;
  }
}

export const setMeta = (key: string, value: string) => native.setSyncMeta(key, value);

export async function productCountOrZero(): Promise<number> {
  try {
    return Number(await native.getProductCount()) || 0;
  } catch {
    return 0;
  }
}

export function countsOf(d: Record<string, unknown>): PulledCounts {
  const c = zeroCounts();
  for (const k of Object.keys(c) as (keyof PulledCounts)[]) {
    if (k === 'settings' || k === 'store_order_stats') c[k] = isObject(d[k]) ? 1 : 0;
    else c[k] = listOf(d[k]).length;
  }
  return c;
}

/** Progress of the work of a cycle: what is known to be done of what there is. */
export interface SyncProgress {
  step: 'receive' | 'store';
  done: number;
  total: number;
}

/** Ends a cycle whose session is gone (a sign-in or sign-out happened meanwhile). */
export class SyncCancelled extends Error {
  constructor() {
    super('sync cancelled: the session changed');
    this.name = 'SyncCancelled';
  }
}

/** The session a cycle works for; its work stops once that session is gone. */
export interface CycleContext {
  epoch: number;
  signal: AbortSignal;
  onProgress?: (p: SyncProgress) => void;
}

export function assertCurrent(ctx?: CycleContext): void {
  if (ctx && (ctx.signal.aborted || getSessionEpoch() !== ctx.epoch)) throw new SyncCancelled();
}

export const validId = (v: unknown): v is number => typeof v === 'number' && Number.isSafeInteger(v) && v > 0;

/** Stores pulled products a chunk at a time, reporting progress between chunks. */

// ---------------------------------------------------------------- the shop a store belongs to

export interface BindingUser {
  id?: unknown;
  company_id?: unknown;
}

export const positiveInt = (v: unknown): number | null => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && /^\d+$/.test(v.trim()) ? Number(v.trim()) : NaN;
  return Number.isSafeInteger(n) && n > 0 ? n : null;
};

/** The shop a user belongs to ("company:7"), else the user itself ("user:12"). */
export function bindingOf(user: BindingUser): string | null {
  const company = positiveInt(user.company_id);
  if (company !== null) return `company:${company}`;
  const id = positiveInt(user.id);
  return id === null ? null : `user:${id}`;
}
