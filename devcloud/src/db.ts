// The store: one SQLite file. Every table that the sync pull reports carries
// `updated_at` (an ISO 8601 UTC stamp from util.stamp); deletes are soft
// (`deleted_at`) so a deletion is also a change with a stamp.
import Database from 'better-sqlite3';
import fs from 'node:fs';
import path from 'node:path';

export type DB = Database.Database;

const SCHEMA = `
CREATE TABLE IF NOT EXISTS users (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  username TEXT UNIQUE,
  email TEXT UNIQUE,
  phone TEXT UNIQUE,
  password_hash TEXT NOT NULL,
  roles TEXT NOT NULL DEFAULT '[]',
  permissions TEXT NOT NULL DEFAULT '[]',
  tenant_role TEXT,
  is_company_owner INTEGER NOT NULL DEFAULT 0,
  email_verified_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tokens (
  token_hash TEXT PRIMARY KEY,
  user_id INTEGER NOT NULL REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS registrations (
  id TEXT PRIMARY KEY,
  payload TEXT NOT NULL,
  otp_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS branches (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, name_bn TEXT, is_active INTEGER NOT NULL DEFAULT 1,
  deleted_at TEXT, updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS brands (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, deleted_at TEXT, updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  sku TEXT,
  barcode TEXT,
  unit TEXT,
  price INTEGER NOT NULL DEFAULT 0,
  purchase_price INTEGER NOT NULL DEFAULT 0,
  wholesale_price INTEGER,
  stock INTEGER NOT NULL DEFAULT 0,
  low_stock_threshold INTEGER NOT NULL DEFAULT 5,
  pos_category_id INTEGER,
  pos_brand_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  is_online_visible INTEGER NOT NULL DEFAULT 0,
  expiry_date TEXT,
  image_url TEXT,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_products_updated ON products(updated_at);
CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);
CREATE INDEX IF NOT EXISTS idx_products_name ON products(name);
CREATE TABLE IF NOT EXISTS customers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT,
  email TEXT,
  address TEXT,
  due_balance INTEGER NOT NULL DEFAULT 0,
  credit_limit INTEGER,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_customers_updated ON customers(updated_at);
CREATE TABLE IF NOT EXISTS ledger_entries (
  id INTEGER PRIMARY KEY,
  pos_customer_id INTEGER NOT NULL,
  entry_type TEXT NOT NULL,
  description TEXT,
  debit INTEGER NOT NULL DEFAULT 0,
  credit INTEGER NOT NULL DEFAULT 0,
  balance INTEGER NOT NULL,
  pos_invoice_id INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS invoices (
  id INTEGER PRIMARY KEY,
  local_id TEXT UNIQUE,
  invoice_number TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  subtotal INTEGER NOT NULL,
  discount INTEGER NOT NULL,
  tax_rate REAL NOT NULL DEFAULT 0,
  tax_amount INTEGER NOT NULL,
  total INTEGER NOT NULL,
  paid_amount INTEGER NOT NULL,
  change_amount INTEGER NOT NULL DEFAULT 0,
  returned_amount INTEGER NOT NULL DEFAULT 0,
  payment_method TEXT NOT NULL,
  payment_ref TEXT,
  online_payment_id INTEGER,
  pos_customer_id INTEGER,
  pos_branch_id INTEGER,
  meta TEXT,
  is_archived INTEGER NOT NULL DEFAULT 0,
  source TEXT NOT NULL DEFAULT 'web',
  created_by INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_invoices_updated ON invoices(updated_at);
CREATE TABLE IF NOT EXISTS invoice_items (
  id INTEGER PRIMARY KEY,
  invoice_id INTEGER NOT NULL REFERENCES invoices(id),
  pos_product_id INTEGER NOT NULL,
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  returned_quantity INTEGER NOT NULL DEFAULT 0,
  unit_price INTEGER NOT NULL,
  purchase_price INTEGER NOT NULL DEFAULT 0,
  discount INTEGER NOT NULL DEFAULT 0,
  line_total INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_invoice_items_invoice ON invoice_items(invoice_id);
CREATE TABLE IF NOT EXISTS stock_movements (
  id INTEGER PRIMARY KEY,
  pos_product_id INTEGER NOT NULL,
  type TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  stock_before INTEGER NOT NULL,
  stock_after INTEGER NOT NULL,
  reason TEXT,
  reference TEXT,
  note TEXT,
  disposition TEXT,
  pos_branch_id INTEGER,
  user_id INTEGER,
  source TEXT NOT NULL DEFAULT 'web',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_movements_updated ON stock_movements(updated_at);
CREATE TABLE IF NOT EXISTS suppliers (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT, email TEXT, address TEXT,
  due_balance INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS supplier_ledger (
  id INTEGER PRIMARY KEY,
  pos_supplier_id INTEGER NOT NULL,
  entry_type TEXT NOT NULL,
  description TEXT,
  debit INTEGER NOT NULL DEFAULT 0,
  credit INTEGER NOT NULL DEFAULT 0,
  balance INTEGER NOT NULL,
  pos_purchase_id INTEGER,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS purchases (
  id INTEGER PRIMARY KEY,
  invoice_number TEXT NOT NULL UNIQUE,
  pos_supplier_id INTEGER,
  total INTEGER NOT NULL,
  paid_amount INTEGER NOT NULL,
  due_amount INTEGER NOT NULL,
  status TEXT NOT NULL,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS purchase_items (
  id INTEGER PRIMARY KEY,
  purchase_id INTEGER NOT NULL REFERENCES purchases(id),
  pos_product_id INTEGER NOT NULL,
  product_name TEXT NOT NULL,
  quantity INTEGER NOT NULL,
  returned_quantity INTEGER NOT NULL DEFAULT 0,
  unit_price INTEGER NOT NULL,
  line_total INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS expense_categories (
  row_id INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  label_bn TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1,
  is_default INTEGER NOT NULL DEFAULT 0,
  deleted_at TEXT,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS expenses (
  id INTEGER PRIMARY KEY,
  category TEXT NOT NULL,
  amount INTEGER NOT NULL,
  description TEXT,
  paid_by TEXT NOT NULL DEFAULT 'cash',
  expense_date TEXT NOT NULL,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS quotations (
  id INTEGER PRIMARY KEY,
  quotation_number TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  pos_customer_id INTEGER,
  pos_branch_id INTEGER,
  quotation_date TEXT NOT NULL,
  expiry_date TEXT,
  subtotal INTEGER NOT NULL,
  discount INTEGER NOT NULL,
  shipping INTEGER NOT NULL,
  tax_rate REAL NOT NULL DEFAULT 0,
  tax_amount INTEGER NOT NULL,
  total INTEGER NOT NULL,
  notes TEXT,
  terms TEXT,
  pos_invoice_id INTEGER,
  items TEXT NOT NULL,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS settings (
  key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at TEXT NOT NULL
);
-- One row per accepted pushed sale or mutation: a repeat of the same local_id
-- is answered from here and never applied again.
CREATE TABLE IF NOT EXISTS push_log (
  kind TEXT NOT NULL,
  local_id TEXT NOT NULL,
  answer TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (kind, local_id)
);
-- Negative ids that a desktop gave to objects it created offline, and the
-- server ids they became, so later rows that still name them can be applied.
CREATE TABLE IF NOT EXISTS local_ids (
  user_id INTEGER NOT NULL,
  entity TEXT NOT NULL,
  local_id INTEGER NOT NULL,
  server_id INTEGER NOT NULL,
  PRIMARY KEY (user_id, entity, local_id)
);
CREATE TABLE IF NOT EXISTS online_payments (
  id INTEGER PRIMARY KEY, amount INTEGER NOT NULL, provider TEXT NOT NULL, status TEXT NOT NULL,
  trx_id TEXT, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notifications (
  id INTEGER PRIMARY KEY, user_id INTEGER, title_bn TEXT NOT NULL, body_bn TEXT NOT NULL,
  action_url TEXT, read_at TEXT, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sms_log (
  id INTEGER PRIMARY KEY, recipient TEXT NOT NULL, message TEXT NOT NULL, created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS import_batches (
  token TEXT PRIMARY KEY, rows TEXT NOT NULL, errors TEXT NOT NULL, position INTEGER NOT NULL DEFAULT 0,
  imported INTEGER NOT NULL DEFAULT 0, skipped INTEGER NOT NULL DEFAULT 0, failed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
`;

export function openDb(file: string, fresh: boolean): DB {
  if (file !== ':memory:') {
    fs.mkdirSync(path.dirname(path.resolve(file)), { recursive: true });
    if (fresh) {
      for (const f of [file, file + '-wal', file + '-shm']) fs.rmSync(f, { force: true });
    }
  }
  const db = new Database(file);
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = NORMAL');
  db.pragma('foreign_keys = ON');
  db.exec(SCHEMA);
  cachePrepared(db);
  return db;
}

/**
 * Keeps each statement compiled once: the handlers prepare their SQL where
 * they use it, and a pushed batch of sales would otherwise compile the same
 * dozen statements for every row. Statements are run with run/get/all, never
 * left iterating, so sharing one is safe.
 */
function cachePrepared(db: DB): void {
  const compile = db.prepare.bind(db);
  const cache = new Map<string, ReturnType<DB['prepare']>>();
  (db as { prepare: DB['prepare'] }).prepare = ((sql: string) => {
    let st = cache.get(sql);
    if (!st) {
      st = compile(sql);
      cache.set(sql, st);
    }
    return st;
  }) as DB['prepare'];
}

/** Latest change stamp in the store, so new stamps after a restart sort later. */
export function latestStamp(db: DB): string | null {
  const tables = [
    'products',
    'customers',
    'invoices',
    'stock_movements',
    'suppliers',
    'purchases',
    'expenses',
    'quotations',
    'settings',
    'ledger_entries',
  ];
  const row = db
    .prepare(`SELECT MAX(u) AS m FROM (${tables.map((t) => `SELECT MAX(updated_at) AS u FROM ${t}`).join(' UNION ALL ')})`)
    .get() as { m: string | null };
  return row.m;
}

export function isEmpty(db: DB): boolean {
  return (db.prepare('SELECT COUNT(*) AS n FROM users').get() as { n: number }).n === 0;
}
