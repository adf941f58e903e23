// Stock states and the stock movement form's rules, free of React so they
// test as tables. Expiry is judged by the shop's calendar (Dhaka): a product
// that expires today is still sellable today.
import { formatNumber, todayDhaka } from '../../lib/format';
import { parseWholeNumber, wholeNumberErrorText } from '../../lib/whole-number';
import type { Rec } from '../../services/pos-data';

export type StockState = 'expired' | 'expiring' | 'low' | 'ok';
export const STATE_LABELS: Record<StockState, string> = { expired: 'মেয়াদ উত্তীর্ণ', expiring: 'মেয়াদ শেষ', low: 'কম স্টক', ok: 'ঠিক আছে' };
export const EXPIRY_WINDOW_DAYS = 30;

/** The expiry date of a product as a Dhaka calendar day (YYYY-MM-DD), or null when absent or unreadable. */
export function expiryDay(value: unknown): string | null {
  if (typeof value !== 'string' || !value.trim()) return null;
  const t = value.trim();
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  if (m) {
    const d = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
    return d.getUTCFullYear() === Number(m[1]) && d.getUTCMonth() === Number(m[2]) - 1 && d.getUTCDate() === Number(m[3]) ? t : null;
  }
  const d = new Date(t);
  return Number.isNaN(d.getTime()) ? null : todayDhaka(d);
}

function addDays(ymd: string, days: number): string {
  const [y, m, d] = ymd.split('-').map(Number);
  return new Date(Date.UTC(y, m - 1, d + days)).toISOString().slice(0, 10);
}

export function lowThreshold(p: Rec): number {
  const t = p.low_stock_threshold;
  return t === undefined || t === null || t === '' || !Number.isFinite(Number(t)) ? 5 : Number(t);
}

export function stockState(p: Rec, now: Date = new Date()): StockState {
  const exp = expiryDay(p.expiry_date);
  if (exp) {
    const today = todayDhaka(now);
    if (exp < today) return 'expired';
    if (exp <= addDays(today, EXPIRY_WINDOW_DAYS)) return 'expiring';
  }
  return (Number(p.stock) || 0) <= lowThreshold(p) ? 'low' : 'ok';
}

export type MovementType = 'in' | 'out' | 'adjustment' | 'damage';

export const MOVEMENT_TYPES: { id: MovementType; label: string; hint: string; qtyLabel: string }[] = [
  { id: 'in', label: 'স্টক ইন', hint: 'গুদামে নতুন স্টক যোগ করুন', qtyLabel: 'যোগ করার পরিমাণ' },
  { id: 'out', label: 'স্টক আউট', hint: 'স্টক বের করুন (ফেরত/অন্যান্য)', qtyLabel: 'বের করার পরিমাণ' },
  { id: 'adjustment', label: 'সমন্বয়', hint: 'হাতে গণনা করে সঠিক স্টক সেট করুন', qtyLabel: 'নতুন স্টক পরিমাণ' },
  { id: 'damage', label: 'নষ্ট / ড্যামেজ', hint: 'নষ্ট বা ড্যামেজ পণ্য আলাদা লগ হবে — স্টক কমবে', qtyLabel: 'নষ্ট পরিমাণ' },
];
export const movementType = (t: MovementType) => MOVEMENT_TYPES.find((m) => m.id === t)!;

export const ADJUSTMENT_REASONS: { value: string; label: string }[] = [
  { value: 'Damaged', label: 'নষ্ট' },
  { value: 'Lost', label: 'হারানো' },
  { value: 'Expired', label: 'মেয়াদোত্তীর্ণ' },
  { value: 'Found Extra', label: 'অতিরিক্ত পাওয়া' },
  { value: 'Manual Correction', label: 'হাতে সংশোধন' },
  { value: 'Opening Balance', label: 'ওপেনিং ব্যালেন্স' },
  { value: 'Stock Count', label: 'স্টক গণনা' },
  { value: 'System Correction', label: 'সিস্টেম সংশোধন' },
  { value: 'Other', label: 'অন্যান্য' },
];
export const reasonLabel = (v: unknown) => ADJUSTMENT_REASONS.find((r) => r.value === v)?.label ?? (typeof v === 'string' ? v : '');

export const DAMAGE_REASONS = ['ভাঙা / নষ্ট', 'মেয়াদোত্তীর্ণ', 'চুরি / হারানো', 'অন্যান্য'];

export interface MovementForm {
  type: MovementType;
  quantity: string;
  reason: string;
  reference: string;
  note: string;
  damageReason: string;
  damageDetail: string;
}

export const emptyMovementForm = (type: MovementType): MovementForm => ({
  type,
  quantity: '',
  reason: 'Damaged',
  reference: '',
  note: '',
  damageReason: DAMAGE_REASONS[0],
  damageDetail: '',
});

export const TEXT_PICK_PRODUCT = 'পণ্য নির্বাচন করুন।';
export const TEXT_BAD_COUNT = 'সঠিক স্টক পরিমাণ লিখুন (০ বা বেশি)।';
export const TEXT_PICK_REASON = 'সমন্বয়ের কারণ নির্বাচন করুন।';
export const TEXT_ENTER_QUANTITY = 'পরিমাণ লিখুন।';
export const textAtMost = (stock: number) => `সর্বোচ্চ ${formatNumber(stock)} বের করা যাবে।`;

export function damageNote(reason: string, detail: string): string {
  const d = detail.trim();
  return d ? `${reason} — ${d}` : reason;
}

/**
 * The movement payload for a product, or the message that keeps the form
 * open. Quantities are read as whole numbers: "10.5" or 10^20 are refused,
 * never sent as something the store would keep as 0 or a rounded figure.
 */
export function movementPayload(
  product: Rec | null,
  f: MovementForm,
  branchId: number | null,
): { ok: true; payload: Rec } | { ok: false; error: string } {
  if (!product || product.id === undefined || product.id === null) return { ok: false, error: TEXT_PICK_PRODUCT };
  const q = parseWholeNumber(f.quantity, { kind: 'quantity' });
  const refused = (fallback: string) => ({
    ok: false as const,
    error: !q.ok && (q.error === 'fraction' || q.error === 'too_large') ? wholeNumberErrorText(q.error) : fallback,
  });
  const stock = Number(product.stock) || 0;
  if (f.type === 'adjustment') {
    if (!q.ok) return refused(TEXT_BAD_COUNT);
    if (!f.reason) return { ok: false, error: TEXT_PICK_REASON };
  } else {
    if (!q.ok || q.value === 0) return refused(TEXT_ENTER_QUANTITY);
    if ((f.type === 'out' || f.type === 'damage') && q.value > stock) return { ok: false, error: textAtMost(stock) };
  }
  const quantity = (q as { value: number }).value;
  const payload: Rec = { pos_product_id: Number(product.id), type: f.type, quantity };
  if (f.type === 'adjustment') {
    payload.reason = f.reason;
    if (f.reference.trim()) payload.reference = f.reference.trim();
    if (f.note.trim()) payload.note = f.note.trim();
  } else if (f.type === 'damage') {
    payload.note = damageNote(f.damageReason, f.damageDetail);
  } else if (f.note.trim()) {
    payload.note = f.note.trim();
  }
  if (branchId !== null && branchId !== undefined) payload.pos_branch_id = branchId;
  return { ok: true, payload };
}

/** What the form previews beside the amount: label and figure, or null while it cannot be told. */
export function movementPreview(stock: number, f: MovementForm): { label: string; value: number } | null {
  const q = parseWholeNumber(f.quantity, { kind: 'quantity' });
  if (!q.ok) return null;
  switch (f.type) {
    case 'adjustment':
      return { label: 'পার্থক্য:', value: q.value - stock };
    case 'in':
      return { label: 'হবে মোট', value: stock + q.value };
    case 'out':
      return q.value <= stock ? { label: 'বাকি থাকবে', value: stock - q.value } : null;
    case 'damage':
      return q.value <= stock ? { label: 'বিক্রয়যোগ্য স্টক বাকি', value: stock - q.value } : null;
  }
}

export type StockFilter = 'all' | 'low' | 'expiring';

export interface StockView {
  rows: Rec[];
  counts: { all: number; low: number; expiring: number };
}

/** Filters the stock list; the expiring filter and count take expired products too. */
export function filterStock(
  list: Rec[],
  o: { filter: StockFilter; categoryId: string; search: string },
  now: Date = new Date(),
): StockView {
  const q = o.search.trim().toLowerCase();
  const counts = { all: list.length, low: 0, expiring: 0 };
  const rows: Rec[] = [];
  for (const p of list) {
    const s = stockState(p, now);
    if (s === 'low') counts.low++;
    if (s === 'expiring' || s === 'expired') counts.expiring++;
    if (o.filter === 'low' && s !== 'low') continue;
    if (o.filter === 'expiring' && s !== 'expiring' && s !== 'expired') continue;
    if (o.categoryId && String(p.pos_category_id ?? '') !== o.categoryId) continue;
    if (
      q &&
      !(
        String(p.name ?? '')
          .toLowerCase()
          .includes(q) ||
        String(p.sku ?? '')
          .toLowerCase()
          .includes(q) ||
        String(p.barcode ?? '').includes(o.search.trim())
      )
    )
      continue;
    rows.push(p);
  }
  return { rows, counts };
}

export function categoryName(c: Rec): string {
  return typeof c.name_bn === 'string' && c.name_bn.trim() ? c.name_bn : String(c.name ?? '');
}

export function sortedCategories(list: Rec[]): Rec[] {
  const coll = new Intl.Collator('bn');
  return [...list].sort((a, b) => coll.compare(categoryName(a), categoryName(b)));
}

/** The branch to use: the stored one when it is among the branches, else the default one, else the first. */
export function chooseBranch(stored: number | null, branches: Rec[]): number | null {
  if (!branches.length) return stored;
  if (stored !== null && branches.some((b) => Number(b.id) === stored)) return stored;
  const def = branches.find((b) => b.is_default === true || b.is_default === 1);
  return Number((def ?? branches[0]).id);
}
