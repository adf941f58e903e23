// The one way a due moves: the owner's balance changes and a ledger line
// records the move with the balance after it. Customers and suppliers keep
// their own tables; a book names them.
import type { DB } from './db.js';
import { stamp } from './util.js';

export interface DueBook {
  /** The table holding `due_balance`. */
  owners: string;
  ledger: string;
  /** The ledger column naming the owner. */
  ownerColumn: string;
  /** The ledger column naming the sale or purchase behind the move. */
  sourceColumn: string;
  /** Whether the ledger line carries its own `updated_at`. */
  stampsUpdate: boolean;
}

export const CUSTOMER_DUES: DueBook = {
  owners: 'customers',
  ledger: 'ledger_entries',
  ownerColumn: 'pos_customer_id',
  sourceColumn: 'pos_invoice_id',
  stampsUpdate: true,
};

export const SUPPLIER_DUES: DueBook = {
  owners: 'suppliers',
  ledger: 'supplier_ledger',
  ownerColumn: 'pos_supplier_id',
  sourceColumn: 'pos_purchase_id',
  stampsUpdate: false,
};

/** Moves an owner's due by `delta` (+ owed more) and writes the ledger line. */
export function moveDue(
  db: DB,
  book: DueBook,
  ownerId: number,
  delta: number,
  entryType: string,
  description: string,
  sourceId: number | null,
): void {
  const { due_balance } = db.prepare(`SELECT due_balance FROM ${book.owners} WHERE id = ?`).get(ownerId) as { due_balance: number };
  const balance = due_balance + delta;
  const now = stamp();
  db.prepare(`UPDATE ${book.owners} SET due_balance = ?, updated_at = ? WHERE id = ?`).run(balance, now, ownerId);
  const columns = [book.ownerColumn, 'entry_type', 'description', 'debit', 'credit', 'balance', book.sourceColumn, 'created_at'];
  const values: unknown[] = [ownerId, entryType, description, delta > 0 ? delta : 0, delta < 0 ? -delta : 0, balance, sourceId, now];
  if (book.stampsUpdate) {
    columns.push('updated_at');
    values.push(now);
  }
  db.prepare(`INSERT INTO ${book.ledger} (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(',')})`).run(...values);
}
