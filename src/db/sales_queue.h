// The offline sales queue: totals and summaries of a sale payload, local
// invoice records, and the synced-invoice archive (catalogue blob
// "synced_invoices": newest first, at most 500 entries, none older than 360 days).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// One line of a sale payload as sent. Read leniently, as the payload always
// was: an id or discount that is not an integer reads 0, a quantity 1.
struct SaleLine {
  int64_t pos_product_id = 0;
  int64_t quantity = 1;
  std::optional<int64_t> unit_price;  // missing or not an integer: the product's price
  int64_t discount = 0;
};

// A sale payload read once, where a command takes it in. Totals, the stock
// check, the summaries and the local invoice record all work from this.
struct SaleRecord {
  std::string status = "completed";
  std::string payment_method = "cash";
  std::vector<SaleLine> lines;
  int64_t discount = 0;
  double tax_rate = 0;
  std::optional<int64_t> paid_amount;  // missing: the whole total was paid
  std::optional<int64_t> pos_customer_id;
  Json pos_branch_id;  // as sent; null when missing
  Json meta;           // an object as sent (a converted quotation's name); null otherwise
};

// Any JSON value reads: what is missing or of the wrong type takes its default.
SaleRecord read_sale(const Json& payload);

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

// Product columns looked up while one command runs, each id read once. Only
// for the length of one command: the cached values do not follow later writes.
class ProductCache {
 public:
  explicit ProductCache(sqlite3* db) : db_(db) {}
  std::optional<int64_t> price(int64_t id);     // nullopt: no such product
  std::optional<std::string> name(int64_t id);  // nullopt: no such product
  int64_t purchase_price(int64_t id);           // 0: no such product
  // Reads the prices of every product in one pass; worth it before pricing
  // thousands of lines.
  void preload_prices();
  // Preloading by the caller's own pass over the products: every product's
  // prices given, then finish_preload().
  void set_prices(int64_t id, int64_t price, int64_t purchase_price) {
    prices_.insert_or_assign(id, Prices{price, purchase_price});
  }
  void finish_preload() { preloaded_ = true; }
  // Records what the caller already read, so no second look-up follows.
  void remember(int64_t id, std::optional<int64_t> price, std::optional<std::string> name);
  sqlite3* db() const { return db_; }

 private:
  struct Prices {
    int64_t price = 0;
    int64_t purchase_price = 0;
  };
  const std::optional<Prices>& prices(int64_t id);
  sqlite3* db_;
  bool preloaded_ = false;
  std::unique_ptr<Stmt> price_q_, name_q_;
  std::unordered_map<int64_t, std::optional<Prices>> prices_;
  std::unordered_map<int64_t, std::optional<std::string>> names_;
};

// Totals; item prices missing from the sale come from the local products.
SaleTotals compute_sale_totals(ProductCache& products, const SaleRecord& sale);
SaleTotals compute_sale_totals(sqlite3* db, const SaleRecord& sale);
// Reads the payload and sums it up.
SaleSummary compute_sale_summary(sqlite3* db, const Json& payload);
// The summary of a sale whose totals are already known.
SaleSummary summarize_sale(sqlite3* db, const SaleRecord& sale, const SaleTotals& totals);

// The lines column: "product,quantity,unit price,line total" per item, joined
// by ';'. Decoding answers nullopt for text that is not such a list.
std::string encode_lines(const std::vector<SaleItem>& items);
std::optional<std::vector<SaleItem>> decode_lines(std::string_view text);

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
Json build_local_invoice(ProductCache& products, const QueueRow& row);
// The same record as JSON text, written straight from the parts (what
// to_text of the record above gives, byte for byte).
std::string local_invoice_text(ProductCache& products, const QueueRow& row, const SaleRecord& sale,
                               const SaleTotals& totals,
                               const std::optional<std::string>& customer_name,
                               const std::optional<std::string>& customer_phone);
// The same from the read sale and its totals.
Json build_local_invoice(ProductCache& products, const QueueRow& row, const SaleRecord& sale,
                         const SaleTotals& totals, const std::optional<std::string>& customer_name,
                         const std::optional<std::string>& customer_phone);

// A stored payload as JSON; text that does not parse counts as null.
Json parse_payload(const std::string& text);

// The invoice list entry of a queue row read with the list's columns:
// local_id, status, invoice_id, invoice_number, created_at, sale_status, total,
// paid_amount, payment_method, pos_customer_id, customer_name, customer_phone,
// payload_json (in this order, starting at column `first`).

Json build_list_entry(sqlite3* db, const Stmt& s, int first = 0);
// The twelve list keys copied from a local invoice record (missing ones null).
Json list_entry_of(const Json& record);

// The archive, as a JSON array (missing or unreadable content gives []).
Json load_synced_invoices(sqlite3* db);
// Drops entries older than 360 days, orders newest first (by created_at, then
// id), keeps the first 500, writes the blob.
void write_synced_invoices(sqlite3* db, Json list);

// The invoice map: a local id or invoice number -> the server's invoice id,
// one row per key (table invoice_map). Keys that are empty and ids <= 0 are
// not recorded.
void remember_invoice_id(sqlite3* db, const std::string& key, int64_t invoice_id);
std::optional<int64_t> lookup_invoice_id(sqlite3* db, const std::string& key);

struct SyncedSale {
  std::string local_id;
  int64_t invoice_id = 0;
  std::string invoice_number;
};
// Moves queued sales into the archive (one read and one write of it), records
// their ids in the invoice map and removes them from the queue.
void mark_sales_synced(sqlite3* db, const std::vector<SyncedSale>& sales);

// Records a push answer for sales in one go. `accepted`: the server's answers
// as sent ({local_id, invoice_id, invoice_number}); `rejected`: {local_id,
// reason}. An accepted answer whose invoice_id is not an integer above 0
// (missing, text, null, 0, negative) marks the row failed with a reason that
// quotes it. Answers {synced, failed: [{local_id, reason}]}.
Json mark_sales_batch(sqlite3* db, const Json& accepted, const Json& rejected);

// Moves a queued sale into the archive under the server's id and number and
// removes it from the queue (a missing row only deletes nothing).
void mark_sale_synced(sqlite3* db, const std::string& local_id, int64_t invoice_id,
                      const std::string& invoice_number);

// db_queue_sale: checks the stock of every line of a "completed" sale before
// deducting any, deducts, and queues the sale; answers its local invoice
// record (as raw JSON text; materialize() gives the tree). Throws Failure with the
// insufficient-stock message. `replaces_local_id` names a queued hold bill (not yet on the server)
// that the new sale takes the place of; it is deleted with the insert, and anything other than such
// a hold bill is refused.
Json queue_sale(sqlite3* db, const Json& payload,
                const std::optional<std::string>& replaces_local_id = std::nullopt);

struct InvoiceQuery {
  std::optional<int64_t> page;
  std::optional<int64_t> per_page;
  std::optional<std::string> status;
  std::optional<std::string> search;
};
// db_get_local_invoices: queued and archived sales, filtered, de-duplicated,
// newest first, one page: {data, meta{current_page, last_page, per_page, total}}.
Json local_invoices(sqlite3* db, const InvoiceQuery& q);

// db_get_local_sale: by local id, else by invoice number or local-id prefix.
Json local_sale(sqlite3* db, const std::optional<std::string>& local_id,
                const std::optional<std::string>& invoice_number);

// Escapes %, _ and \ for a LIKE pattern written with ESCAPE '\'.
std::string like_escape(std::string_view text);

}  // namespace nuvark::db
