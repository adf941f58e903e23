// Customer rows of the local store written from the front end: the answer of
// a customer write or a due collection made online lands here at once, so
// every list read locally (the due ledger, the customers screen, checkout)
// shows the new figure before the next pull, and a second collection cannot
// be made against the old due.
import { invoke, isDesktopShell } from '../lib/shell-bridge';
import { EV_CATALOG_UPDATED, emitWindowEvent, requestSync, type LocalCustomer } from './desktop-data';

// Server and store records are read leniently; each member is checked where it is read.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Rec = Record<string, any>;

const text = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** Amounts from the server may come as text or with a fraction; the store keeps whole taka. */
function wholeTaka(v: unknown): number {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? Math.round(n) : 0;
}

/** The local record of a server customer, or null without a usable id. */
export function localCustomerRecord(c: unknown): LocalCustomer | null {
  if (!c || typeof c !== 'object' || Array.isArray(c)) return null;
  const r = c as Rec;
  const id = typeof r.id === 'number' ? r.id : typeof r.id === 'string' && /^\d+$/.test(r.id.trim()) ? Number(r.id) : NaN;
  if (!Number.isSafeInteger(id) || id <= 0) return null;
  return {
    id,
    name: text(r.name) ?? '',
    phone: text(r.phone),
    email: text(r.email),
    due_balance: wholeTaka(r.due_balance),
    updated_at: text(r.updated_at) ?? new Date().toISOString(),
  };
}

function announce(changed: LocalCustomer[], removedIds: number[]): void {
  emitWindowEvent(EV_CATALOG_UPDATED, { reason: 'mutation', customers: { changed, removedIds } });
}

/** Writes server customers into the local store (upsert by id). Answers the records written. */
export async function upsertCustomers(customers: unknown[]): Promise<LocalCustomer[]> {
  const rows = customers.map(localCustomerRecord).filter((c): c is LocalCustomer => c !== null);
  if (!rows.length || !isDesktopShell()) return rows;
  await invoke('db_upsert_customers', { customers: rows });
  announce(rows, []);
  return rows;
}

/** Removes a customer from the local store. */
export async function deleteLocalCustomer(id: number): Promise<void> {
  if (!isDesktopShell() || !(id > 0)) return;
  await invoke('db_delete_customer', { id });
  announce([], [id]);
}

/**
 * After a customer write succeeded on the server: its answer's customer goes
 * into the local store and a sync is asked for. The server write stands even
 * when the local write fails (that is only logged; the next pull brings it).
 */
export async function landCustomerAnswer<T>(answer: T): Promise<T> {
  if (!isDesktopShell()) return answer;
  const data = answer && typeof answer === 'object' ? (answer as Rec).data : undefined;
  try {
    await upsertCustomers([data]);
  } catch (err) {
    console.error('local customer write failed:', err);
  }
  requestSync('catalog');
  return answer;
}

export async function landCustomerDeletion<T>(id: number, answer: T): Promise<T> {
  if (!isDesktopShell()) return answer;
  try {
    await deleteLocalCustomer(id);
  } catch (err) {
    console.error('local customer delete failed:', err);
  }
  requestSync('catalog');
  return answer;
}
