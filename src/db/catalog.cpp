/*
 * Keeps the local copy of the server's products and customers: upserts their JSON records into
 * SQLite, reads them back as records, and registers the commands for these reads and writes along
 * with blob and sync-meta getters and setters. Every product read selects kProductColumns in one
 * fixed order, so append_product (JSON text for whole lists) and product_record (a Json object for
 * single look-ups) both address columns by index. Upserts key on server_id and also store the
 * folded search text from product_search_text, so a written name, barcode or SKU is searchable
 * without a later fill.
 */
#include "db/catalog.h"

#include <charconv>

#include "common/json_read.h"
#include "common/text.h"
#include "db/commands.h"
#include "db/counter_catalog.h"
#include "db/sql.h"

namespace nuvark::db {

namespace jr = jsonread;

namespace {

// This order fixes the column indexes 0 to 13 that append_product and product_record read;
// changing it means changing both.
constexpr const char* kProductColumns =
    "server_id, name, sku, barcode, unit, price, purchase_price, stock, low_stock_threshold, "
    "pos_category_id, is_active, updated_at, wholesale_price, pos_brand_id";

// to_chars writes no terminator, so r.ptr marks where the digits end; 24 bytes hold the 20
// characters of INT64_MIN.
void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_opt_text(std::string& out, const Stmt& s, int col) {
  if (s.is_null(col))
    out += "null";
  else
    append_json_string(out, s.view(col));
}

void append_opt_int(std::string& out, const Stmt& s, int col) {
  if (s.is_null(col))
    out += "null";
  else
    append_int(out, s.i64(col));
}

// One product record as JSON text, keys in ascending byte order. Must agree
// with `product_record` below.
void append_product(std::string& out, const Stmt& s) {
  out += "{\"barcode\":";
  append_opt_text(out, s, 3);
  out += ",\"id\":";
  append_int(out, s.i64(0));
  // Only a stored 1 counts as active; any other value is written as false.
  out += s.i64(10) == 1 ? ",\"is_active\":true" : ",\"is_active\":false";
  out += ",\"low_stock_threshold\":";
  append_int(out, s.i64(8));
  out += ",\"name\":";
  append_json_string(out, s.view(1));
  out += ",\"pos_brand_id\":";
  append_opt_int(out, s, 13);
  out += ",\"pos_category_id\":";
  append_opt_int(out, s, 9);
  out += ",\"price\":";
  append_int(out, s.i64(5));
  out += ",\"purchase_price\":";
  append_int(out, s.i64(6));
  out += ",\"sku\":";
  append_json_string(out, s.view(2));  // NULL reads as ""
  out += ",\"stock\":";
  append_int(out, s.i64(7));
  out += ",\"unit\":";
  append_opt_text(out, s, 4);
  out += ",\"updated_at\":";
  append_opt_text(out, s, 11);
  out += ",\"wholesale_price\":";
  append_opt_int(out, s, 12);
  out += '}';
}

Json opt_text(const Stmt& s, int col) { return s.is_null(col) ? Json() : Json(s.text(col)); }
Json opt_int(const Stmt& s, int col) { return s.is_null(col) ? Json() : Json(s.i64(col)); }

// The same record as append_product, built as a Json object for callers that edit it, as
// product_by_barcode does with selling_price.
Json product_record(const Stmt& s) {
  return Json{{"id", s.i64(0)},
              {"name", s.text(1)},
              {"sku", s.text(2)},
              {"barcode", opt_text(s, 3)},
              {"unit", opt_text(s, 4)},
              {"price", s.i64(5)},
              {"purchase_price", s.i64(6)},
              {"stock", s.i64(7)},
              {"low_stock_threshold", s.i64(8)},
              {"pos_category_id", opt_int(s, 9)},
              {"is_active", s.i64(10) == 1},
              {"updated_at", opt_text(s, 11)},
              {"wholesale_price", opt_int(s, 12)},
              {"pos_brand_id", opt_int(s, 13)}};
}

}  // namespace

void upsert_products(sqlite3* db, const Json& products) {
  // On conflict every column but server_id is overwritten, search_text included, so a re-sent
  // product replaces its local row whole.
  Stmt up(db,
          "INSERT INTO products (server_id, name, sku, barcode, unit, price, purchase_price, "
          "stock, low_stock_threshold, pos_category_id, is_active, updated_at, wholesale_price, "
          "pos_brand_id, search_text) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) "
          "ON CONFLICT(server_id) DO UPDATE SET name = excluded.name, sku = excluded.sku, "
          "barcode = excluded.barcode, unit = excluded.unit, price = excluded.price, "
          "purchase_price = excluded.purchase_price, stock = excluded.stock, "
          "low_stock_threshold = excluded.low_stock_threshold, "
          "pos_category_id = excluded.pos_category_id, is_active = excluded.is_active, "
          "updated_at = excluded.updated_at, wholesale_price = excluded.wholesale_price, "
          "pos_brand_id = excluded.pos_brand_id, search_text = excluded.search_text",
          kCached);
  if (!products.is_array()) return;
  for (const auto& el : products) {
    auto id = jr::id(el, "id");
    if (!id) continue;  // not an object, or no usable id
    // Reset clears the previous element's step so the cached statement can be bound and run again.
    up.reset();
    // Name, sku and barcode are read once because each feeds both its own column and the search
    // text.
    const std::string name = jr::text(el, "name");
    const auto sku = jr::opt_text(el, "sku");
    const auto barcode = jr::opt_text(el, "barcode");
    up.bind(1, *id)
        .bind(2, name)
        .bind(3, sku)
        .bind(4, barcode)
        .bind(5, jr::opt_text(el, "unit"))
        .bind(6, jr::amount(el, "price"))
        .bind(7, jr::amount(el, "purchase_price"))
        .bind(8, jr::amount(el, "stock"))
        .bind(9, jr::amount(el, "low_stock_threshold"))
        .bind(10, jr::opt_int(el, "pos_category_id"))
        .bind(11, int64_t{jr::flag(el, "is_active") ? 1 : 0})
        .bind(12, jr::opt_text(el, "updated_at"))
        .bind(13, jr::opt_int(el, "wholesale_price"))
        .bind(14, jr::opt_int(el, "pos_brand_id"))
        .bind(15, product_search_text(name, barcode.value_or(""), sku.value_or("")));
    up.run();
  }
}

void upsert_customers(sqlite3* db, const Json& customers) {
  Stmt up(db,
          "INSERT INTO customers (server_id, name, phone, email, due_balance, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
          "ON CONFLICT(server_id) DO UPDATE SET name = excluded.name, phone = excluded.phone, "
          "email = excluded.email, due_balance = excluded.due_balance, "
          "updated_at = excluded.updated_at");
  if (!customers.is_array()) return;
  for (const auto& el : customers) {
    auto id = jr::id(el, "id");
    // Elements without a usable id are skipped without error, as products are.
    if (!id) continue;
    up.reset();
    up.bind(1, *id)
        .bind(2, jr::text(el, "name"))
        .bind(3, jr::opt_text(el, "phone"))
        .bind(4, jr::opt_text(el, "email"))
        .bind(5, jr::amount(el, "due_balance"))
        .bind(6, jr::opt_text(el, "updated_at"));
    up.run();
  }
}

std::string products_json(sqlite3* db) {
  static const std::string kSql =
      std::string("SELECT ") + kProductColumns + " FROM products WHERE is_active = 1 ORDER BY name";
  // Room for every record at once: growing a string of megabytes by doubling
  // copies it again and again. A record is some 300 bytes.
  int64_t rows = 0;
  {
    // The count runs in its own scope so its statement is finished before the list query starts.
    Stmt n(db, "SELECT COUNT(*) FROM products WHERE is_active = 1", kCached);
    if (n.step()) rows = n.i64(0);
  }
  Stmt s(db, kSql, kCached);
  std::string out;
  // For 10,000 active products this reserves 3,200,002 bytes; a record longer than 320 bytes only
  // makes the string grow as usual.
  out.reserve(static_cast<size_t>(rows) * 320 + 2);
  out += '[';
  bool first = true;
  while (s.step()) {
    // A comma goes before every record but the first, so an empty table gives "[]".
    if (!first) out += ',';
    first = false;
    append_product(out, s);
  }
  out += ']';
  return out;
}

Json get_customers(sqlite3* db) {
  Stmt s(db,
         "SELECT server_id, name, phone, email, due_balance, updated_at FROM customers "
         "ORDER BY name");
  Json out = Json::array();
  while (s.step()) {
    out.push_back(Json{{"id", s.i64(0)},
                       {"name", s.text(1)},
                       {"phone", opt_text(s, 2)},
                       {"email", opt_text(s, 3)},
                       {"due_balance", s.i64(4)},
                       {"updated_at", opt_text(s, 5)}});
  }
  return out;
}

Json product_by_barcode(sqlite3* db, std::string_view code) {
  const std::string cleaned = remove_whitespace(code);
  // Input of white space alone, e.g. " \t", answers null without a query.
  if (cleaned.empty()) return Json();
  // "+is_active" keeps the planner off the indexes that lead with is_active:
  // with them it walks every active product; the barcode and SKU indexes
  // find the row at once.
  static const std::string kSql =
      std::string("SELECT ") + kProductColumns +
      " FROM products WHERE +is_active = 1 AND (barcode = ?1 OR sku = ?1) LIMIT 1";
  // The one parameter is compared with both barcode and sku; with several matches, LIMIT 1 returns
  // one row and no ORDER BY decides which.
  Stmt s(db, kSql, kCached);
  s.bind(1, cleaned);
  if (!s.step()) return Json();
  Json rec = product_record(s);
  // selling_price is a copy of price and appears only in this look-up's record.
  rec["selling_price"] = rec["price"];
  return rec;
}

int64_t active_product_count(sqlite3* db) {
  Stmt s(db, "SELECT COUNT(*) FROM products WHERE is_active = 1", kCached);
  // COUNT(*) always yields one row, so the step result is not checked.
  s.step();
  return s.i64(0);
}

std::string products_by_ids_json(sqlite3* db, const std::vector<int64_t>& ids) {
  Stmt s(db,
         std::string("SELECT ") + kProductColumns +
             " FROM products WHERE server_id = ?1 AND is_active = 1",
         kCached);
  std::string out = "[";
  bool first = true;
  for (int64_t id : ids) {
    // Each id is a separate look-up on the cached statement; missing or inactive ids are skipped
    // and a repeated id gives its record again.
    s.reset();
    s.bind(1, id);
    if (!s.step()) continue;
    if (!first) out += ',';
    first = false;
    append_product(out, s);
  }
  out += ']';
  return out;
}

Json customers_by_ids(sqlite3* db, const std::vector<int64_t>& ids) {
  // Unlike products, customers have no active filter, so every stored customer among the ids is
  // returned.
  Stmt s(db,
         "SELECT server_id, name, phone, email, due_balance, updated_at FROM customers "
         "WHERE server_id = ?1");
  Json out = Json::array();
  for (int64_t id : ids) {
    s.reset();
    s.bind(1, id);
    if (!s.step()) continue;
    out.push_back(Json{{"id", s.i64(0)},
                       {"name", s.text(1)},
                       {"phone", opt_text(s, 2)},
                       {"email", opt_text(s, 3)},
                       {"due_balance", s.i64(4)},
                       {"updated_at", opt_text(s, 5)}});
  }
  return out;
}

void clear_catalog(sqlite3* db) {
  // One exec empties all seven tables, including the sales and mutation queues and the invoice
  // map, not only the catalogue.
  exec(db,
       "DELETE FROM products; DELETE FROM customers; DELETE FROM sales_queue; "
       "DELETE FROM mutations_queue; DELETE FROM sync_meta; DELETE FROM catalog_blobs; "
       "DELETE FROM invoice_map;");
}

namespace {
// A missing value answers JSON null rather than an empty string.
Json text_or_null(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }
}  // namespace

void register_catalog_commands(CommandTable& t) {
  t.add_db("db_get_products", {},
           [](sqlite3* db, const Args&) { return raw_json(products_json(db)); });
  t.add_db("db_get_customers", {}, [](sqlite3* db, const Args&) { return get_customers(db); });
  t.add_db("db_get_product_by_barcode", {{"code", ArgType::Text}},
           [](sqlite3* db, const Args& a) { return product_by_barcode(db, a.text("code")); });
  t.add_db("db_get_product_count", {},
           [](sqlite3* db, const Args&) { return Json(active_product_count(db)); });
  t.add_db("db_upsert_products", {{"products", ArgType::ObjectList}},
           [](sqlite3* db, const Args& a) {
             upsert_products(db, a.json("products"));
             return Json();
           });
  t.add_db("db_upsert_customers", {{"customers", ArgType::ObjectList}},
           [](sqlite3* db, const Args& a) {
             upsert_customers(db, a.json("customers"));
             return Json();
           });
  t.add_db("db_clear_catalog", {}, [](sqlite3* db, const Args&) {
    clear_catalog(db);
    return Json();
  });
  t.add_db("db_get_catalog_blob", {{"key", ArgType::Text}},
           [](sqlite3* db, const Args& a) { return text_or_null(get_blob(db, a.text("key"))); });
  t.add_db("db_set_catalog_blob", {{"key", ArgType::Text}, {"payloadJson", ArgType::Text}},
           [](sqlite3* db, const Args& a) {
             set_blob(db, a.text("key"), a.text("payloadJson"));
             return Json();
           });
  t.add_db("db_get_sync_meta", {{"key", ArgType::Text}},
           [](sqlite3* db, const Args& a) { return text_or_null(get_meta(db, a.text("key"))); });
  t.add_db("db_set_sync_meta", {{"key", ArgType::Text}, {"value", ArgType::Text}},
           [](sqlite3* db, const Args& a) {
             set_meta(db, a.text("key"), a.text("value"));
             return Json();
           });
}

}  // namespace nuvark::db
