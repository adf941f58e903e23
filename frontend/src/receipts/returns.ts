// The arithmetic of a sale return: what each line may still give back, what
// a line refunds, and how the refund splits between the customer's due and
// cash in hand.

import { num } from './documents';

export interface ReturnItem {
  id?: unknown;
  product_name?: unknown;
  quantity?: unknown;
  returned_quantity?: unknown;
  line_total?: unknown;
  [k: string]: unknown;
}

export interface ReturnableInvoice {
  id?: unknown;
  status?: unknown;
  is_archived?: unknown;
  items?: unknown;
  total?: unknown;
  paid_amount?: unknown;
  customer_due_balance?: unknown;
  [k: string]: unknown;
}

export const TEXT_NOTHING_TO_RETURN = 'এই বিলে আর রিটার্ন করার মতো পণ্য নেই।';
export const TEXT_PICK_A_QUANTITY = 'কমপক্ষে একটি পণ্যের রিটার্ন পরিমাণ দিন।';

export function isReturnable(inv: ReturnableInvoice): boolean {
  return inv.is_archived !== true && (inv.status === 'completed' || inv.status === 'partial_return');
}

export function returnableQuantity(item: ReturnItem): number {
  return Math.max(0, num(item.quantity) - num(item.returned_quantity));
}

export function returnItems(inv: ReturnableInvoice): ReturnItem[] {
  return Array.isArray(inv.items) ? (inv.items.filter((i) => i && typeof i === 'object') as ReturnItem[]) : [];
}

/** Null when the invoice can be opened for return, else the reason. */
export function returnBlocker(inv: ReturnableInvoice): string | null {
  if (!isReturnable(inv)) return TEXT_NOTHING_TO_RETURN;
  const items = returnItems(inv);
  if (items.length > 0 && !items.some((i) => returnableQuantity(i) > 0)) return TEXT_NOTHING_TO_RETURN;
  return null;
}

/** A typed or stepped quantity held between 0 and what the line may still return. */
export function clampReturnQuantity(value: number, item: ReturnItem): number {
  const max = returnableQuantity(item);
  if (!Number.isFinite(value)) return 0;
  return Math.min(max, Math.max(0, Math.floor(value)));
}

export function lineRefund(item: ReturnItem, returnQty: number): number {
  const q = num(item.quantity);
  const total = num(item.line_total);
  if (q <= 0 || total <= 0 || returnQty <= 0) return 0;
  // Multiply before dividing: (total / q) * n falls a taka short for some totals.
  return Math.floor((total * returnQty) / q);
}

export interface RefundSplit {
  refund: number;
  dueCredit: number;
  cash: number;
  /** The sale was not fully paid and part of the refund settles the due. */
  dueNote: boolean;
}

export function refundSplit(inv: ReturnableInvoice, items: ReturnItem[], quantities: number[]): RefundSplit {
  const refund = items.reduce((sum, it, i) => sum + lineRefund(it, quantities[i] ?? 0), 0);
  const dueCredit = Math.min(refund, Math.max(0, num(inv.customer_due_balance)));
  const unpaid = num(inv.paid_amount) < num(inv.total);
  return { refund, dueCredit, cash: refund - dueCredit, dueNote: unpaid && dueCredit > 0 };
}

/** The request body's items: every line with a quantity above 0. */
export function returnRequestItems(items: ReturnItem[], quantities: number[]): Array<{ item_id: unknown; quantity: number }> {
  return items.flatMap((it, i) => ((quantities[i] ?? 0) > 0 ? [{ item_id: it.id, quantity: quantities[i] }] : []));
}

/** The first message of the named fields of a server failure, else its message. */
export function firstFieldError(err: unknown, fields: string[]): string {
  const e = err as { errors?: Record<string, unknown>; message?: unknown } | null;
  const errors = e && typeof e === 'object' && e.errors && typeof e.errors === 'object' ? e.errors : null;
  if (errors) {
    for (const f of fields) {
      const key = f in errors ? f : Object.keys(errors).find((k) => k.startsWith(`${f}.`));
      const v = key ? errors[key] : undefined;
      const first = Array.isArray(v) ? v.find((x) => typeof x === 'string' && x) : typeof v === 'string' ? v : null;
      if (first) return first as string;
    }
  }
  if (e && typeof e === 'object' && typeof e.message === 'string' && e.message) return e.message;
  return typeof err === 'string' && err ? err : 'সমস্যা হয়েছে';
}

interface CatalogPuller {
  pullAndMergeCatalog(): Promise<unknown>;
}

/**
 * After a return the server has put the items back on the shelf. Inside the
 * desktop shell the catalogue is pulled at once, so the local stock shows it
 * when the sell screen reloads (a scheduled pull may be a minute away, and a
 * request right after the sale's own sync is held back by the sync gap).
 * A failed pull is logged and left to the next sync.
 */
export async function pullStockAfterReturn(
  desktop: CatalogPuller | null,
  hooks: { catalogUpdated: () => void; requestSync: (reason: string) => void },
): Promise<void> {
  if (!desktop) return;
  try {
    await desktop.pullAndMergeCatalog();
    hooks.catalogUpdated();
  } catch (err) {
    console.error('catalogue pull after return failed', err);
    hooks.requestSync('catalog');
  }
}
