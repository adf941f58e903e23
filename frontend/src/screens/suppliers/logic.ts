// Supplier list filters, the supplier form, the payment rules, ledger labels
// and the WhatsApp statement, free of React so they test as tables.
import { formatNumber } from '../../lib/format';
import { parseWholeNumber, wholeNumberErrorText } from '../../lib/whole-number';
import type { Rec } from '../../services/pos-data';

export const TEXT_NAME_NEEDED = 'সাপ্লায়ারের নাম লিখুন।';
export const TEXT_PAY_AMOUNT = 'পরিশোধের পরিমাণ লিখুন।';
export const textPayAtMost = (due: number) => `সর্বোচ্চ ${formatNumber(due)} দেওয়া যাবে।`;

export type SupplierFilter = 'all' | 'due' | 'paid';
export const dueOf = (s: Rec) => (Number.isFinite(Number(s.due_balance)) ? Number(s.due_balance) : 0);

export function filterSuppliers(
  list: Rec[],
  filter: SupplierFilter,
  search: string,
): { rows: Rec[]; counts: Record<SupplierFilter, number>; totalDue: number } {
  const q = search.trim().toLowerCase();
  const counts = { all: list.length, due: 0, paid: 0 };
  let totalDue = 0;
  const rows: Rec[] = [];
  for (const s of list) {
    const d = dueOf(s);
    if (d > 0) {
      counts.due++;
      totalDue += d;
    } else counts.paid++;
    if (filter === 'due' && d <= 0) continue;
    if (filter === 'paid' && d > 0) continue;
    if (
      q &&
      !(
        String(s.name ?? '')
          .toLowerCase()
          .includes(q) ||
        String(s.address ?? '')
          .toLowerCase()
          .includes(q) ||
        String(s.phone ?? '').includes(search.trim())
      )
    )
      continue;
    rows.push(s);
  }
  return { rows, counts, totalDue };
}

export interface SupplierForm {
  name: string;
  phone: string;
  email: string;
  address: string;
}

export const formFromSupplier = (s: Rec | null): SupplierForm => ({
  name: String(s?.name ?? ''),
  phone: String(s?.phone ?? ''),
  email: String(s?.email ?? ''),
  address: String(s?.address ?? ''),
});

/**
 * The supplier payload. Blank fields are left out of a new supplier; on an
 * edit, a field that had a value and was cleared is sent as null so the
 * clearing really happens.
 */
export function supplierPayload(f: SupplierForm, current: Rec | null): { ok: true; payload: Rec } | { ok: false; error: string } {
  if (!f.name.trim()) return { ok: false, error: TEXT_NAME_NEEDED };
  const payload: Rec = { name: f.name.trim() };
  for (const k of ['phone', 'email', 'address'] as const) {
    const v = f[k].trim();
    if (v) payload[k] = v;
    else if (current && current[k] !== undefined && current[k] !== null && String(current[k]).trim() !== '') payload[k] = null;
  }
  return { ok: true, payload };
}

export function payCheck(text: string, due: number): { ok: true; amount: number } | { ok: false; error: string } {
  const r = parseWholeNumber(text, { kind: 'money' });
  if (!r.ok && (r.error === 'fraction' || r.error === 'too_large')) return { ok: false, error: wholeNumberErrorText(r.error, 'money') };
  if (!r.ok || r.value === 0) return { ok: false, error: TEXT_PAY_AMOUNT };
  if (r.value > due) return { ok: false, error: textPayAtMost(due) };
  return { ok: true, amount: r.value };
}

export const halfOf = (due: number) => Math.max(1, Math.floor(due / 2));

const LEDGER_LABELS: Record<string, string> = {
  purchase_baki: 'ক্রয় বাকি',
  payment_paid: 'মহাজনকে পরিশোধ',
  return_credit: 'ক্রয় ফেরত সমন্বয়',
  opening_balance: 'প্রারম্ভিক দেনা',
  adjustment: 'সমন্বয়',
};
export const ledgerTypeLabel = (type: unknown) => LEDGER_LABELS[String(type)] ?? String(type ?? '');
export const ledgerLabel = (e: Rec) =>
  typeof e.description === 'string' && e.description.trim() ? e.description : ledgerTypeLabel(e.entry_type);

/** The WhatsApp statement text; the due is grouped by thousands in ASCII digits. */
export function statementText(supplier: Rec, shopName?: string | null): string {
  const due = Math.round(dueOf(supplier)).toLocaleString('en-US');
  const from = shopName && shopName.trim() ? `${shopName.trim()}-এর পক্ষ থেকে ` : '';
  return `সম্মানিত ${supplier.name ?? ''}, ${from}আপনার সাপ্লায়ার খতিয়ান হিসাব:\nবর্তমান আমাদের মোট দেনা/বাকি: ৳${due}। ধন্যবাদ।`;
}
