// The local store: pos.sqlite in the data folder.
//
// Schema (all tables CREATE … IF NOT EXISTS; no foreign keys, no triggers):
//   products(server_id INTEGER PRIMARY KEY, name TEXT NOT NULL, sku, barcode, unit TEXT,
//            price, purchase_price, stock, low_stock_threshold INTEGER NOT NULL DEFAULT 0,
//            pos_category_id INTEGER, is_active INTEGER NOT NULL DEFAULT 1, updated_at TEXT,
//            -- added by the column step: wholesale_price INTEGER, pos_brand_id INTEGER)
//   customers(server_id INTEGER PRIMARY KEY, name TEXT NOT NULL, phone, email TEXT,
//             due_balance INTEGER NOT NULL DEFAULT 0, updated_at TEXT)
//   sales_queue(local_id TEXT PRIMARY KEY, payload_json TEXT NOT NULL,
//               status TEXT NOT NULL DEFAULT 'pending', client_updated_at TEXT,
//               invoice_id INTEGER, invoice_number TEXT, error_reason TEXT,
//               created_at TEXT NOT NULL,
//               -- added by the column step, in this order:
//               sale_status, total, paid_amount, payment_method, pos_customer_id,
//               customer_name, customer_phone, lines)
//   mutations_queue(local_id TEXT PRIMARY KEY, mutation_type TEXT NOT NULL,
//                   payload_json TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'pending',
//                   client_updated_at TEXT, error_reason TEXT, created_at TEXT NOT NULL)
//   sync_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL)
//   catalog_blobs(blob_key TEXT PRIMARY KEY, payload_json TEXT NOT NULL, updated_at TEXT NOT NULL)
//   invoice_map(key TEXT PRIMARY KEY, invoice_id INTEGER NOT NULL)
//             -- a synced sale's local id and invoice number -> server invoice id
// Times written by the core are UTC RFC 3339 with +00:00. Markers in sync_meta:
// "queue_summary_v1", "queue_prune_v1" and "queue_lines_v1" = "1" once db_init's
// one-time steps ran; "local_id_floor_<kind>" = the lowest local id ever handed
// out for that kind.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "common/result.h"

namespace nuvark::db {

// LOCALAPPDATA, else HOME, else "."; then Nuvark/POS.
std::filesystem::path resolve_data_dir();

// Opens (creating when absent) the store at `file` and brings its schema up to
// date. Errors carry "sqlite open: …" or "schema: …". The caller owns the handle.
Result<sqlite3*> open_store(const std::filesystem::path& file);

// db_init: the summary backfill, the prune of old synced rows and the lines
// backfill (each once),
// then the trim of the synced-invoice archive. Throws Failure on SQLite errors.
void db_init(sqlite3* db);

}  // namespace nuvark::db
