// The offline sales queue: totals and summaries of a sale payload, local
// invoice records, and the synced-invoice archive (catalogue blob
// "synced_invoices": newest first, at most 500 entries, none older than 360 days).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

#include "common/json.h"
#include "db/sql.h"

namespace nuvark::db {

inline constexpr size_t kArchiveCap = 500;
inline constexpr int64_t kArchiveMaxAgeSeconds = 360LL * 24 * 60 * 60;

struct SaleItem {
  int64_t pos_product_id = 0;
  int64_t quantity = 1;
  int64_t unit_price = 0;
  int64_t discount = 0;
  int64_t line_total = 0;
};

struct SaleTotals {
  std::vector<SaleItem> items;
  int64_t subtotal = 0;
  int64_t discount = 0;
  int64_t tax_amount = 0;
  int64_t total = 0;
  int64_t paid_amount = 0;
};

struct SaleSummary {
  std::string sale_status = "completed";
  int64_t total = 0;
  int64_t paid_amount = 0;
  std::string payment_method = "cash";
  std::optional<int64_t> pos_customer_id;
  std::optional<std::string> customer_name;
  std::optional<std::string> customer_phone;
};

// Lenient readers of the sale payload's integers.
int64_t sale_int_or_zero(const Json& obj, const char* key);   // non-integers give 0
int64_t sale_quantity(const Json& item);                        // non-integers give 1

// Totals; item prices missing from the payload come from the local products.
SaleTotals compute_sale_totals(sqlite3* db, const Json& payload);
SaleSummary compute_sale_summary(sqlite3* db, const Json& payload);

// "LOCAL-" + the first eight characters of the local id in upper case.
std::string local_invoice_number(const std::string& local_id);

// The local invoice record of one queue row.
struct QueueRow {
  std::string local_id;
  std::string payload_json;
  std::string status;
  std::optional<int64_t> invoice_id;
  std::optional<std::string> invoice_number;
  std::string created_at;
};
Json build_local_invoice(sqlite3* db, const QueueRow& row);

// The invoice list entry of a queue row read with the list's columns:
// local_id, status, invoice_id, invoice_number, created_at, sale_status, total,
// paid_amount, payment_method, pos_customer_id, customer_name, customer_phone,
// payload_json (in this order, starting at column `first`).

Json build_list_entry(sqlite3* db, const Stmt& s, int first = 0);

// The archive, as a JSON array (missing or unreadable content gives []).
Json load_synced_invoices(sqlite3* db);
// Drops entries older than 360 days, keeps the first 500, writes the blob.
void write_synced_invoices(sqlite3* db, Json list);

// Moves a queued sale into the archive under the server's id and number and
// removes it from the queue (a missing row only deletes nothing).
void mark_sale_synced(sqlite3* db, const std::string& local_id, int64_t invoice_id,
                      const std::string& invoice_number);

}  // namespace nuvark::db
