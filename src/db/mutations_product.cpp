// Product and stock mutations: product_create, product_update,
// product_import_rows, stock_movement, and the stock change that purchases and
// purchase returns share.
#include <string>

#include "common/json_read.h"
#include "common/saturate.h"
#include "db/entity_list.h"
#include "db/mutations.h"
#include "db/sql.h"

namespace nuvark::db::mut {

// Reads `key` as an integer through jsonread::opt_int. int_or, update_product and the import all
// read their numbers through it, so it decides what counts as an integer here.
std::optional<int64_t> int_of(const Json& obj, std::string_view key) {
  return jsonread::opt_int(obj, key);
}
int64_t int_or(const Json& obj, std::string_view key, int64_t fallback) {
  return int_of(obj, key).value_or(fallback);
}
// Returns a copy of the member, or a null Json when jsonread::member finds none, so callers can
// store the result without checking.
Json copy_or_null(const Json& obj, std::string_view key) {
  const Json* m = jsonread::member(obj, key);
  return m ? *m : Json();
}
// Tests presence only. update_product uses it to tell a sent key from a missing one, whatever the
// value's type.
bool has_key(const Json& obj, std::string_view key) {
  return jsonread::member(obj, key) != nullptr;
}

namespace {

// Thrown by product_entity for an unknown id. Creation, update and stock movement all end by
// rereading the product, so they fail with this message too.
constexpr const char* kNoRows = "Query returned no rows";

Json opt_text_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }
Json opt_int_json(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(); }

// The price of a payload: the first present of selling_price, price.
const Json* price_member(const Json& payload) {
  // selling_price wins whenever the key exists, even if its value is not an integer, and price is
  // then never looked at.
  if (const Json* m = jsonread::member(payload, "selling_price")) return m;
  return jsonread::member(payload, "price");
}

// Inserts a row under the id the caller supplies (next_product_id on create and import). Missing
// keys take defaults: price, purchase_price and stock 0, low_stock_threshold 5.
void insert_product(sqlite3* db, int64_t id, const Json& p, const std::string& time) {
  const Json* price = price_member(p);
  // A price member that as_int cannot read as an integer is stored as 0, the same as an absent
  // one.
  const int64_t price_v = price ? jsonread::as_int(*price).value_or(0) : 0;
  Stmt s(db,
         "INSERT INTO products (server_id, name, sku, barcode, unit, price, purchase_price, stock, "
         "low_stock_threshold, pos_category_id, is_active, updated_at) "
         "VALUES (?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)");
  s.bind(1, id)
      .bind(2, jsonread::text(p, "name"))
      .bind(3, jsonread::opt_text(p, "sku"))
      .bind(4, jsonread::opt_text(p, "barcode"))
      .bind(5, jsonread::opt_text(p, "unit"))
      .bind(6, price_v)
      .bind(7, int_or(p, "purchase_price", 0))
      .bind(8, int_or(p, "stock", 0))
      .bind(9, int_or(p, "low_stock_threshold", 5))
      .bind(10, int_of(p, "pos_category_id"))
      .bind(11, int64_t{jsonread::flag(p, "is_active") ? 1 : 0})
      .bind(12, time)
      .run();
}

// Merges the payload over the stored product read by product_entity, which throws for an unknown
// id. Every column is rewritten, but keys the payload leaves out keep their current values.
// Returns the product read back after the write.
Json update_product(sqlite3* db, int64_t id, const Json& p, const std::string& time) {
  const Json cur = product_entity(db, id);

  // Stored price 100 with payload {"price": 80} gives 80. If as_int yields nothing for the member
  // price_member picked, the stored 100 stays.
  int64_t price = cur["price"].get<int64_t>();
  if (const Json* m = price_member(p))
    if (auto v = jsonread::as_int(*m)) price = *v;

  // A name that is not text keeps the stored name. product_entity reports a NULL name as "".
  std::string name = jsonread::opt_text(p, "name").value_or(cur["name"].get<std::string>());
  // A sku or barcode key that is not text removes it (a cleared form field).
  Json sku = cur["sku"];
  if (has_key(p, "sku")) sku = opt_text_json(jsonread::opt_text(p, "sku"));
  // Unlike sku and barcode, unit is only replaced by text, so a null unit keeps the stored one and
  // this update cannot clear it.
  Json unit = jsonread::opt_text(p, "unit") ? Json(*jsonread::opt_text(p, "unit")) : cur["unit"];
  Json barcode = cur["barcode"];
  if (has_key(p, "barcode")) barcode = opt_text_json(jsonread::opt_text(p, "barcode"));
  const int64_t purchase_price = int_or(p, "purchase_price", cur["purchase_price"].get<int64_t>());
  const int64_t stock = int_or(p, "stock", cur["stock"].get<int64_t>());
  const int64_t threshold =
      int_or(p, "low_stock_threshold", cur["low_stock_threshold"].get<int64_t>());
  // A missing or non-integer pos_category_id keeps the stored category, so this path cannot clear
  // it.
  std::optional<int64_t> category = int_of(p, "pos_category_id");
  if (!category && cur["pos_category_id"].is_number_integer())
    category = cur["pos_category_id"].get<int64_t>();
  // Only a JSON boolean changes is_active; 0, 1 or a string leave the stored flag.
  bool active = cur["is_active"].get<bool>();
  if (const Json* m = jsonread::member(p, "is_active"); m && m->is_boolean())
    active = m->get<bool>();

  // Turns the merged JSON values back into optional text. product_entity reports a missing SKU as
  // "", so a product without a SKU is written back with an empty string.
  auto text_or_null = [](const Json& v) {
    return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
  };
  Stmt s(db,
         "UPDATE products SET name = ?2, sku = ?3, barcode = ?4, unit = ?5, price = ?6, "
         "purchase_price = ?7, stock = ?8, low_stock_threshold = ?9, pos_category_id = ?10, "
         "is_active = ?11, updated_at = ?12 WHERE server_id = ?1");
  s.bind(1, id)
      .bind(2, name)
      .bind(3, text_or_null(sku))
      .bind(4, text_or_null(barcode))
      .bind(5, text_or_null(unit))
      .bind(6, price)
      .bind(7, purchase_price)
      .bind(8, stock)
      .bind(9, threshold)
      .bind(10, category)
      .bind(11, int64_t{active ? 1 : 0})
      .bind(12, time)
      .run();
  // Reread so the answer carries the stored form, including the new updated_at.
  return product_entity(db, id);
}

}  // namespace

// Reads one product row into the JSON shape every product mutation returns, throwing kNoRows when
// absent. NULL name and sku become "", NULL amounts become 0, and NULL barcode, unit, category and
// updated_at become null.
Json product_entity(sqlite3* db, int64_t id) {
  Stmt s(db,
         "SELECT server_id, name, sku, barcode, unit, price, purchase_price, stock, "
         "low_stock_threshold, pos_category_id, is_active, updated_at FROM products "
         "WHERE server_id = ?1");
  s.bind(1, id);
  if (!s.step()) throw Failure(kNoRows);
  Json o = Json::object();
  o["id"] = s.i64(0);
  o["name"] = s.opt_text(1).value_or("");
  o["sku"] = s.opt_text(2).value_or("");  // the product reads answer "" for no SKU too
  o["barcode"] = opt_text_json(s.opt_text(3));
  o["unit"] = opt_text_json(s.opt_text(4));
  o["price"] = s.opt_i64(5).value_or(0);
  o["purchase_price"] = s.opt_i64(6).value_or(0);
  o["stock"] = s.opt_i64(7).value_or(0);
  o["low_stock_threshold"] = s.opt_i64(8).value_or(0);
  o["pos_category_id"] = opt_int_json(s.opt_i64(9));
  // A NULL is_active counts as active; any non-zero value reads as true.
  o["is_active"] = s.opt_i64(10).value_or(1) != 0;
  o["updated_at"] = opt_text_json(s.opt_text(11));
  return o;
}

// Passes the lowest negative server_id among products (0 when none is negative) to take_local_id,
// whose result is the id the new product gets.
int64_t next_product_id(sqlite3* db) {
  Stmt s(db, "SELECT COALESCE(MIN(server_id), 0) FROM products WHERE server_id < 0");
  const int64_t lowest = s.step() ? s.i64(0) : 0;
  return take_local_id(db, "products", lowest);
}

// Validates and applies one stock change. Every check throws before the single UPDATE, so the row
// changes only when all of them pass. A NULL stock counts as 0.
void stock_change(sqlite3* db, int64_t product_id, const std::string& type, int64_t quantity) {
  if (product_id == 0) throw Failure("পণ্য নির্বাচন করুন।");
  Stmt read(db, "SELECT stock FROM products WHERE server_id = ?1");
  read.bind(1, product_id);
  if (!read.step()) throw Failure("পণ্য পাওয়া যায়নি।");
  const int64_t stock = read.opt_i64(0).value_or(0);
  int64_t next = 0;
  // "in" adds: stock 10 with quantity 4 gives 14 through sat_add.
  if (type == "in") {
    if (quantity < 1) throw Failure("পরিমাণ ০ এর বেশি হতে হবে।");
    next = sat_add(stock, quantity);
  } else if (type == "out" || type == "damage") {
    if (quantity < 1) throw Failure("পরিমাণ ০ এর বেশি হতে হবে।");
    // Stock 10 with quantity 3 gives 7; quantity 12 throws a failure naming the product, the 10 on
    // hand and the 12 needed.
    if (stock < quantity)
      throw Failure("স্টক অপর্যাপ্ত — পণ্য #" + std::to_string(product_id) + " (আছে " +
                    std::to_string(stock) + ", দরকার " + std::to_string(quantity) + ")");
    next = stock - quantity;
  } else if (type == "adjustment") {
    if (quantity < 0) throw Failure("স্টক ঋণাত্মক হতে পারে না।");
    next = quantity;
  } else {
    throw Failure("অজানা স্টক ধরন: " + type);
  }
  Stmt write(db, "UPDATE products SET stock = ?1 WHERE server_id = ?2");
  // A negative result is written as 0.
  write.bind(1, next < 0 ? int64_t{0} : next).bind(2, product_id).run();
}

Json apply_stock_movement(sqlite3* db, const Json& payload) {
  const int64_t id = int_or(payload, "pos_product_id", 0);
  // Type and quantity go to stock_change as given. A missing quantity reads as 0, which "in",
  // "out" and "damage" refuse and "adjustment" takes as setting the stock to 0.
  if (!payload.is_object() || id == 0) throw Failure("পণ্য নির্বাচন করুন।");
  stock_change(db, id, jsonread::text(payload, "type"), int_or(payload, "quantity", 0));
  return product_entity(db, id);
}

// Takes a fresh id, inserts, and returns the product as product_entity reads it back.
Json apply_product_create(sqlite3* db, const Json& payload, const MutationInfo& m) {
  const int64_t id = next_product_id(db);
  insert_product(db, id, payload, m.time);
  return product_entity(db, id);
}

Json apply_product_update(sqlite3* db, int64_t id, const Json& payload, const MutationInfo& m) {
  return update_product(db, id, payload, m.time);
}

// Imports rows one by one and returns counts. Rows marked "error" count as failed. "duplicate"
// rows are skipped unless update mode is on; then they update existing_product_id. All other rows
// are inserted.
Json apply_product_import_rows(sqlite3* db, const Json& payload, const MutationInfo& m,
                               Json* queued) {
  const Json* rows = jsonread::member(payload, "rows");
  const auto mode = jsonread::opt_text(payload, "duplicate_mode");
  // An absent duplicate_mode means skip; any other text turns duplicates into updates.
  const bool update_mode = mode && *mode != "skip";
  int64_t imported = 0, skipped = 0, failed = 0;
  // Only these keys are copied from a row. Null cells are dropped, so an update keeps the stored
  // value and an insert takes insert_product's default.
  static const char* const kFields[] = {"name",
                                        "sku",
                                        "barcode",
                                        "unit",
                                        "purchase_price",
                                        "selling_price",
                                        "wholesale_price",
                                        "stock",
                                        "low_stock_threshold",
                                        "pos_category_id",
                                        "pos_brand_id"};
  Json* queued_rows = nullptr;
  // The new local id is written back into the queued payload's row only when both rows arrays have
  // the same length, so index `at` names the same row in both.
  if (queued && queued->is_object() && queued->contains("rows") && (*queued)["rows"].is_array() &&
      rows && rows->is_array() && (*queued)["rows"].size() == rows->size())
    queued_rows = &(*queued)["rows"];
  if (rows && rows->is_array()) {
    for (size_t at = 0; at < rows->size(); ++at) {
      const Json& row = (*rows)[at];
      // A row without _status text is treated as "ok" and inserted.
      const std::string status = jsonread::opt_text(row, "_status").value_or("ok");
      if (status == "error") {
        ++failed;
        continue;
      }
      if (status == "duplicate" && !update_mode) {
        ++skipped;
        continue;
      }
      // Blank cells leave the existing product's values alone on an update.
      Json built = Json::object();
      for (const char* f : kFields) {
        const Json* v = jsonread::member(row, f);
        if (v && !v->is_null()) built[f] = *v;
      }
      const auto existing = jsonread::id(row, "existing_product_id");
      // A duplicate row without existing_product_id is inserted as a new product.
      const bool update_row = status == "duplicate" && existing;
      // A failing id query ends the whole import; a failing row is only counted.
      const int64_t new_id = update_row ? 0 : next_product_id(db);
      try {
        if (update_row) {
          update_product(db, *existing, built, m.time);
        } else {
          insert_product(db, new_id, built, m.time);
          if (queued_rows && (*queued_rows)[at].is_object())
            (*queued_rows)[at]["local_product_id"] = new_id;
        }
        ++imported;
      } catch (const Failure&) {
        ++failed;
      }
    }
  }
  // For example, 10 rows with 2 marked error and 1 duplicate in skip mode give imported 7, skipped
  // 1, failed 2 when every write succeeds.
  return Json{{"imported", imported}, {"skipped", skipped}, {"failed", failed}, {"done", true}};
}

}  // namespace nuvark::db::mut
