// The invoice map: server invoice ids by local id or invoice number.
import { invoke, isDesktopShell } from '../../lib/shell-bridge';

// The store keeps the map (table invoice_map, one row per key, written by the
// command that marks a sale synced); this is the window's copy of what it has
// learned, so a receipt asks the store at most once per key.
const invoiceMap = new Map<string, number>();

/** Records a server invoice id under a local id or invoice number; empty keys and ids ≤ 0 are ignored. */
export function registerInvoiceId(key: unknown, id: unknown): void {
  const k = typeof key === 'string' ? key.trim() : typeof key === 'number' ? String(key) : '';
  const n = typeof id === 'number' ? id : typeof id === 'string' && /^\d+$/.test(id.trim()) ? Number(id) : NaN;
  if (!k || !Number.isInteger(n) || n <= 0) return;
  invoiceMap.set(k, n);
}

/** The server id known in this window, without asking the store. */
export function lookupInvoiceId(key: unknown): number | null {
  const k = typeof key === 'string' ? key.trim() : '';
  if (!k) return null;
  return invoiceMap.get(k) ?? null;
}

/** The server id of a local id or invoice number: this window's copy, else the store's map. */
export async function lookupStoredInvoiceId(key: unknown): Promise<number | null> {
  const known = lookupInvoiceId(key);
  if (known || !isDesktopShell()) return known;
  const k = typeof key === 'string' ? key.trim() : '';
  if (!k) return null;
  try {
    const id = await invoke<'db_lookup_invoice_id', number | null>('db_lookup_invoice_id', { key: k });
    if (typeof id === 'number' && Number.isInteger(id) && id > 0) {
      invoiceMap.set(k, id);
      return id;
    }
  } catch {
    // an older store without the map: the other look-ups still apply
  }
  return null;
}

/** Forgets the in-memory copy (tests and a new window). */
export function resetInvoiceMapMemory(): void {
  invoiceMap.clear();
}
