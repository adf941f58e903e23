// The records that cross between the data service, the sync engine and the
// screens: what a sync cycle did, and what changed in the catalogue. Types
// only, so every module may import them.

export type SyncReason = 'sale' | 'manual' | 'boot' | 'catalog' | 'online' | 'focus' | 'interval';

export type SyncPhase = 'idle' | 'pull' | 'seed' | 'meta' | 'push' | 'done';

export interface PushCounts {
  accepted: number;
  rejected: number;
}

export type PulledCounts = Record<
  | 'products'
  | 'customers'
  | 'categories'
  | 'brands'
  | 'suppliers'
  | 'stock_movements'
  | 'purchases'
  | 'expenses'
  | 'synced_invoices'
  | 'ledger_entries'
  | 'quotations'
  | 'settings'
  | 'store_orders'
  | 'store_order_stats',
  number
>;

export interface SyncResult {
  ok: boolean;
  reason: string;
  at: string;
  pushed: PushCounts;
  pulled: PulledCounts;
  error_bn?: string;
}

/** The detail of the status event the engine sends as a cycle moves on. */
export interface SyncStatusDetail {
  active?: boolean;
  phase?: string;
  isFirstSync?: boolean;
  /** Share of the first sync done (0 to 1), measured from the work itself. */
  progress?: number;
}

/** What changed in one list: full local records by id, ids gone, or "reload it all". */
export interface ListDelta {
  changed: Record<string, unknown>[];
  removedIds: number[];
  full?: boolean;
}

/** The detail of the catalogue-updated event: sent only when something changed. */
export interface CatalogDelta {
  reason: string; // 'pull' | 'sale' | 'return' | 'mutation' | 'sync' | 'blob' | ...
  products?: ListDelta;
  customers?: ListDelta;
}

/** The detail of the warning sent when another shop's sign-in set unsynced work aside. */
export interface BindingWarning {
  count: number;
  file: string;
  text: string;
}
