#include "db/store.h"

#include <cstdlib>
#include <vector>

#include "common/json.h"
#include "db/counter_catalog.h"
#include "db/sales_queue.h"
#include "db/sql.h"

namespace nuvark::db {

std::filesystem::path resolve_data_dir() {
  std::filesystem::path base;
  if (const char* v = std::getenv("LOCALAPPDATA"); v && *v)
    base = v;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = h;
  else
    base = ".";
  return base / "Nuvark" / "POS";
}

namespace {

constexpr const char* kSchema = R"SQL(
PRAGMA journal_mode=WAL;
CREATE TABLE IF NOT EXISTS products (
  server_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  sku TEXT,
  barcode TEXT,
  unit TEXT,
  price INTEGER NOT NULL DEFAULT 0,
  purchase_price INTEGER NOT NULL DEFAULT 0,
  stock INTEGER NOT NULL DEFAULT 0,
  low_stock_threshold INTEGER NOT NULL DEFAULT 0,
  pos_category_id INTEGER,
  is_active INTEGER NOT NULL DEFAULT 1,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS customers (
  server_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT,
  email TEXT,
  due_balance INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT
);
CREATE TABLE IF NOT EXISTS sales_queue (
  local_id TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  client_updated_at TEXT,
  invoice_id INTEGER,
  invoice_number TEXT,
  error_reason TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sync_meta (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS catalog_blobs (
  blob_key TEXT PRIMARY KEY,
  payload_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)SQL";

struct AddedColumn {
  const char* name;
  const char* definition;
};
constexpr AddedColumn kSalesColumns[] = {
    {"sale_status", "TEXT NOT NULL DEFAULT 'completed'"},
    {"total", "INTEGER NOT NULL DEFAULT 0"},
    {"paid_amount", "INTEGER NOT NULL DEFAULT 0"},
    {"payment_method", "TEXT DEFAULT 'cash'"},
    {"pos_customer_id", "INTEGER"},
    {"customer_name", "TEXT"},
    {"customer_phone", "TEXT"},
    // The sale's lines as "product,quantity,unit price,line total" joined by
    // ';', written with the sale so the dashboard need not parse payloads.
    {"lines", "TEXT"},
};
constexpr AddedColumn kProductColumns[] = {
    {"wholesale_price", "INTEGER"},
    {"pos_brand_id", "INTEGER"},
};

bool has_column(sqlite3* db, const char* table, const char* column) {
  try {
    Stmt s(db, std::string("PRAGMA table_info(") + table + ")");
    while (s.step())
      if (s.text(1) == column) return true;
  } catch (const Failure&) {
    // An unreadable pragma counts as no match: the ALTER is tried.
  }
  return false;
}

void try_exec(sqlite3* db, const std::string& sql) {
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

}  // namespace

Result<sqlite3*> open_store(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);  // failure shows at open
  sqlite3* db = nullptr;
  // The connection is only ever used under DbState's lock, so SQLite's own
  // per-call mutex is pure cost (a lock and unlock around every column read).
  int rc = sqlite3_open_v2(
      file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return Result<sqlite3*>::fail("sqlite open: " + msg);
  }
  sqlite3_busy_timeout(db, 5000);
  char* err = nullptr;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    sqlite3_close_v2(db);
    return Result<sqlite3*>::fail("schema: " + msg);
  }
  // An acknowledged sale must survive a power cut.
  try_exec(db, "PRAGMA synchronous=FULL");
  // No memory mapping of the file: every page a read touched stayed mapped in
  // the program (40 MB more at 100,000 products after a few counter
  // searches). Through the system's file cache the counter's reads cost the
  // same; a whole-list read takes about a fifth longer.
  try_exec(db, "PRAGMA mmap_size=0");
  for (const auto& c : kSalesColumns) {
    if (!has_column(db, "sales_queue", c.name))
      try_exec(db,
               std::string("ALTER TABLE sales_queue ADD COLUMN ") + c.name + " " + c.definition);
  }
  for (const auto& c : kProductColumns) {
    if (!has_column(db, "products", c.name))
      try_exec(db, std::string("ALTER TABLE products ADD COLUMN ") + c.name + " " + c.definition);
  }
  try {
    install_counter_search(db);
  } catch (const Failure& e) {
    sqlite3_close_v2(db);
    return Result<sqlite3*>::fail(std::string("schema: ") + e.what());
  }
  // The counter looks products up by scanned code, as barcode or sku.
  try_exec(db,
           "CREATE INDEX IF NOT EXISTS idx_products_barcode ON products(barcode);"
           "CREATE INDEX IF NOT EXISTS idx_products_sku ON products(sku);"
           // The product list is read whole, in name order.
           "CREATE INDEX IF NOT EXISTS idx_products_active_name ON products(is_active, name);"
           // The count of the shop's products and the counter's category tabs
           // (counts by category) read this narrow index, in order; the wide
           // ones cost 50-100 ms a read at 100,000 products.
           "CREATE INDEX IF NOT EXISTS idx_products_active_category ON "
           "products(is_active, coalesce(pos_category_id, 0));"
           // The dashboard's low-stock list: only the few low rows are indexed.
           "CREATE INDEX IF NOT EXISTS idx_products_low ON products(stock, name) "
           "WHERE stock <= low_stock_threshold;");
  try_exec(db,
           "CREATE INDEX IF NOT EXISTS idx_sales_queue_created_at ON sales_queue(created_at DESC);"
           "CREATE INDEX IF NOT EXISTS idx_sales_queue_sale_status ON "
           "sales_queue(sale_status, created_at DESC);");
  try_exec(db,
           "CREATE TABLE IF NOT EXISTS mutations_queue ("
           " local_id TEXT PRIMARY KEY,"
           " mutation_type TEXT NOT NULL,"
           " payload_json TEXT NOT NULL,"
           " status TEXT NOT NULL DEFAULT 'pending',"
           " client_updated_at TEXT,"
           " error_reason TEXT,"
           " created_at TEXT NOT NULL);"
           "CREATE INDEX IF NOT EXISTS idx_mutations_queue_status ON "
           "mutations_queue(status, created_at);");
  // Server invoice ids of synced sales by local id and by invoice number: grows
  // by a row per key, so recording one sale never rewrites the others.
  try_exec(db,
           "CREATE TABLE IF NOT EXISTS invoice_map ("
           " key TEXT PRIMARY KEY,"
           " invoice_id INTEGER NOT NULL);");
  return db;
}

namespace {

bool marker_set(sqlite3* db, const char* key) {
  try {
    auto v = get_meta(db, key);
    return v && *v == "1";
  } catch (const Failure&) {
    return false;  // a read error counts as not done
  }
}

void backfill_summaries(sqlite3* db) {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    Stmt s(db, "SELECT local_id, payload_json FROM sales_queue");
    while (s.step()) rows.emplace_back(s.text(0), s.text(1));
  }
  Stmt up(db,
          "UPDATE sales_queue SET sale_status = ?2, total = ?3, paid_amount = ?4, "
          "payment_method = ?5, pos_customer_id = ?6, customer_name = ?7, customer_phone = ?8 "
          "WHERE local_id = ?1");
  for (const auto& [local_id, text] : rows) {
    SaleSummary s = compute_sale_summary(db, parse_payload(text));
    up.reset();
    up.bind(1, local_id)
        .bind(2, s.sale_status)
        .bind(3, s.total)
        .bind(4, s.paid_amount)
        .bind(5, s.payment_method)
        .bind(6, s.pos_customer_id)
        .bind(7, s.customer_name)
        .bind(8, s.customer_phone);
    up.run();
  }
  set_meta(db, "queue_summary_v1", "1");
}

// Rows queued before the lines column (or written without it) get their lines.
void backfill_lines(sqlite3* db) {
  std::vector<std::pair<std::string, std::string>> rows;
  {
    Stmt s(db, "SELECT local_id, payload_json FROM sales_queue WHERE lines IS NULL");
    while (s.step()) rows.emplace_back(s.text(0), s.text(1));
  }
  ProductCache products(db);
  Stmt up(db, "UPDATE sales_queue SET lines = ?2 WHERE local_id = ?1");
  for (const auto& [local_id, text] : rows) {
    up.reset();
    up.bind(1, local_id)
        .bind(2, encode_lines(compute_sale_totals(products, read_sale(parse_payload(text))).items));
    up.run();
  }
  set_meta(db, "queue_lines_v1", "1");
}

void prune_synced_rows(sqlite3* db) {
  struct Row {
    std::string local_id;
    int64_t invoice_id;
    std::string invoice_number;
  };
  std::vector<Row> rows;
  {
    Stmt s(db,
           "SELECT local_id, invoice_id, invoice_number FROM sales_queue WHERE status = 'synced'");
    while (s.step()) {
      Row r{s.text(0), s.opt_i64(1).value_or(0), {}};
      auto num = s.opt_text(2);
      r.invoice_number = num ? *num : "LOCAL-" + r.local_id.substr(0, 8);
      rows.push_back(std::move(r));
    }
  }
  for (const auto& r : rows) {
    if (r.invoice_id < 1) {
      Stmt del(db, "DELETE FROM sales_queue WHERE local_id = ?1");
      del.bind(1, r.local_id).run();
    } else {
      mark_sale_synced(db, r.local_id, r.invoice_id, r.invoice_number);
    }
  }
  set_meta(db, "queue_prune_v1", "1");
}

}  // namespace

void db_init(sqlite3* db) {
  if (!marker_set(db, "queue_summary_v1")) backfill_summaries(db);
  if (!marker_set(db, "queue_prune_v1")) prune_synced_rows(db);
  if (!marker_set(db, "queue_lines_v1")) backfill_lines(db);
  write_synced_invoices(db, load_synced_invoices(db));
}

}  // namespace nuvark::db
