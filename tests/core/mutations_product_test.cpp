/*
 * Checks how queued product mutations change the products table and what entity each returns. It
 * covers stock movements by type and their refusals, saturating arithmetic, creates that take the
 * next negative id and fill defaults, updates that merge only usable values, and bulk imports that
 * skip or update duplicates. Each test arranges rows with the fixture's helpers, queues a
 * mutation, and reads back the entity, the table and the queue.
 */
#include <limits>

#include "mutation_support.h"

namespace nuvark::testing {
namespace {

using ProductMutations = MutationTest;

// Every case starts from product 5 with stock 10: in 5 gives 15, out 10 gives 0 and damage 3 gives
// 7. An adjustment sets the stock to the quantity, so 0 and 42 are accepted as given.
TEST_F(ProductMutations, StockMovementByTypeAndItsRefusals) {
  struct Case {
    const char* type;
    Json quantity;
    int64_t stock_after;  // -1 when refused
    std::string error;
  };
  const std::vector<Case> cases = {
      {"in", 5, 15, ""},
      {"out", 10, 0, ""},
      {"damage", 3, 7, ""},
      {"adjustment", 0, 0, ""},
      {"adjustment", 42, 42, ""},
      {"out", 11, -1, "স্টক অপর্যাপ্ত — পণ্য #5 (আছে 10, দরকার 11)"},
      {"in", 0, -1, "পরিমাণ ০ এর বেশি হতে হবে।"},
      {"damage", -2, -1, "পরিমাণ ০ এর বেশি হতে হবে।"},
      {"in", 1.5, -1, "পরিমাণ ০ এর বেশি হতে হবে।"},
      {"adjustment", -1, -1, "স্টক ঋণাত্মক হতে পারে না।"},
      {"IN", 1, -1, "অজানা স্টক ধরন: IN"},
      {" in", 1, -1, "অজানা স্টক ধরন:  in"},
  };
  for (const auto& c : cases) {
    // The tables are emptied for each case, so every case starts at 10 and a refused case can be
    // checked against an empty queue.
    sql("DELETE FROM products; DELETE FROM mutations_queue");
    add_product(5, "ডাল", 10);
    const Json payload = {{"pos_product_id", 5}, {"type", c.type}, {"quantity", c.quantity}};
    if (c.error.empty()) {
      auto r = queue("stock_movement", payload);
      EXPECT_EQ(r["entity"]["stock"], c.stock_after) << c.type;
      EXPECT_EQ(stock_of(5), c.stock_after) << c.type;
      EXPECT_EQ(queue_rows(), 1);
    } else {
      EXPECT_EQ(queue_error("stock_movement", payload), c.error) << c.type << " " << c.quantity;
      EXPECT_EQ(stock_of(5), 10);
      EXPECT_EQ(queue_rows(), 0);
    }
  }
}

// A missing, zero or non-object product reference gets one error, while a positive id with no row
// gets a different one.
TEST_F(ProductMutations, StockMovementNeedsAKnownProduct) {
  add_product(5, "ডাল", 10);
  EXPECT_EQ(queue_error("stock_movement", {{"type", "in"}, {"quantity", 1}}), "পণ্য নির্বাচন করুন।");
  EXPECT_EQ(queue_error("stock_movement", {{"pos_product_id", 0}, {"type", "in"}, {"quantity", 1}}),
            "পণ্য নির্বাচন করুন।");
  EXPECT_EQ(queue_error("stock_movement", Json::array()), "পণ্য নির্বাচন করুন।");
  EXPECT_EQ(queue_error("stock_movement", {{"pos_product_id", 6}, {"type", "in"}, {"quantity", 1}}),
            "পণ্য পাওয়া যায়নি।");
}

TEST_F(ProductMutations, StockSaturatesInsteadOfOverflowing) {
  // Adding 5 to max - 1 would overflow int64, so the stock is expected to clamp at the maximum.
  const int64_t big = std::numeric_limits<int64_t>::max() - 1;
  add_product(5, "ডাল", big);
  auto r = queue("stock_movement", {{"pos_product_id", 5}, {"type", "in"}, {"quantity", 5}});
  EXPECT_EQ(r["entity"]["stock"], std::numeric_limits<int64_t>::max());
}

TEST_F(ProductMutations, CreateTakesTheNextNegativeIdAndFillsDefaults) {
  // selling_price is read before price, so 60 wins over 99. The string "false" is not a boolean,
  // so the default true stays.
  auto first = queue("product_create", {{"name", "চাল"},
                                        {"selling_price", 60},
                                        {"price", 99},
                                        {"is_active", "false"},
                                        {"stock", 3}});
  EXPECT_EQ(first["entity"]["id"], -1);
  EXPECT_EQ(first["entity"]["price"], 60);
  EXPECT_EQ(first["entity"]["low_stock_threshold"], 5);
  EXPECT_EQ(first["entity"]["is_active"], true);
  EXPECT_EQ(first["entity"]["stock"], 3);
  EXPECT_EQ(first["entity"]["sku"], "");
  EXPECT_EQ(queued_payload(first["local_id"])["local_product_id"], -1);

  // With -1 and -3 stored, the next local id is one below the lowest, giving -4; the positive 40
  // does not count.
  sql("INSERT INTO products (server_id, name) VALUES (-3, 'old'), (40, 'server')");
  // A negative price is kept, a fractional threshold falls back to the default 5, and a missing
  // name becomes empty.
  auto next = queue("product_create", {{"price", -7},
                                       {"is_active", false},
                                       {"low_stock_threshold", 2.5},
                                       {"pos_category_id", 4},
                                       {"sku", "S1"}});
  EXPECT_EQ(next["entity"]["id"], -4);
  EXPECT_EQ(next["entity"]["name"], "");
  EXPECT_EQ(next["entity"]["price"], -7);
  EXPECT_EQ(next["entity"]["is_active"], false);
  EXPECT_EQ(next["entity"]["low_stock_threshold"], 5);
  EXPECT_EQ(next["entity"]["pos_category_id"], 4);
  EXPECT_EQ(next["entity"]["sku"], "S1");
}

// A null sku reads as an empty string both in the list read and in the entities returned by create
// and update.
TEST_F(ProductMutations, EntityHasTheShapeOfTheProductReads) {
  Json created = queue("product_create", {{"name", "ডাল"}, {"price", 90}})["entity"];
  Json updated = queue("product_update", {{"id", created["id"]}, {"name", "মসুর ডাল"}})["entity"];
  Json listed = call("db_get_products")[0];
  ASSERT_EQ(listed["id"], created["id"]);
  for (const Json& e : {created, updated}) {
    EXPECT_EQ(e["sku"], listed["sku"]);
    EXPECT_EQ(e["sku"], "");
  }
}

TEST_F(ProductMutations, UpdateMergesOnlyUsableValues) {
  sql("INSERT INTO products (server_id, name, sku, barcode, unit, price, purchase_price, stock, "
      "low_stock_threshold, pos_category_id) VALUES (9, 'ডাল', 'D1', '123', 'kg', 100, 60, 10, 3, "
      "2)");
  // Only selling_price is given, and it is a string, so the price stays 100. The empty name is
  // applied, and the absent unit, threshold and category keep their stored values.
  auto r = queue("product_update", {{"id", 9},
                                    {"sku", nullptr},
                                    {"barcode", nullptr},
                                    {"selling_price", "120"},
                                    {"stock", 30},
                                    {"name", ""}});
  const Json& e = r["entity"];
  // A cleared sku or barcode (null) really clears; the entity shows a cleared
  // sku as the product reads do ("").
  EXPECT_EQ(e["sku"], "");
  EXPECT_TRUE(e["barcode"].is_null());
  EXPECT_EQ(scalar("SELECT sku IS NULL FROM products WHERE server_id = 9"), 1);
  EXPECT_EQ(e["price"], 100);  // the first price key decides, and it is no integer
  EXPECT_EQ(e["stock"], 30);
  EXPECT_EQ(e["name"], "");
  EXPECT_EQ(e["unit"], "kg");
  EXPECT_EQ(e["low_stock_threshold"], 3);
  EXPECT_EQ(e["pos_category_id"], 2);

  sql("UPDATE products SET barcode = '555' WHERE server_id = 9");
  // With no barcode key, the barcode set just before stays. A negative price and a false is_active
  // are both applied.
  auto kept = queue("product_update", {{"pos_product_id", 9}, {"price", -5}, {"is_active", false}});
  EXPECT_EQ(kept["entity"]["barcode"], "555");
  EXPECT_EQ(kept["entity"]["price"], -5);
  EXPECT_EQ(kept["entity"]["is_active"], false);

  // An update of an id with no row passes the database's no-row error through unchanged.
  EXPECT_EQ(queue_error("product_update", {{"pos_product_id", 10}, {"name", "x"}}),
            "Query returned no rows");
}

TEST_F(ProductMutations, ImportCountsRowsAndUpdatesDuplicatesInUpdateMode) {
  // In the default mode the ok row is imported as local -1 with its selling price, the duplicate
  // is skipped and the error row fails. The local ids are placed on the rows, not on the top-level
  // payload.
  auto skip =
      queue("product_import_rows", {{"rows",
                                     {{{"_status", "ok"}, {"name", "এক"}, {"selling_price", 10}},
                                      {{"_status", "duplicate"}, {"existing_product_id", 9}},
                                      {{"_status", "error"}, {"name", "ভুল"}}}}});
  EXPECT_EQ(skip["entity"], (Json{{"imported", 1}, {"skipped", 1}, {"failed", 1}, {"done", true}}));
  EXPECT_EQ(scalar("SELECT price FROM products WHERE server_id = -1"), 10);
  EXPECT_EQ(queued_payload(skip["local_id"]).count("local_product_id"), 0u);

  sql("INSERT INTO products (server_id, name, sku, barcode, stock) VALUES (9, 'ডাল', 'D1', '123', "
      "4)");
  // In update mode the duplicate matching product 9 is applied and the string row counts as
  // failed. The three object rows count as imported, giving 3 imported and 1 failed.
  auto update = queue("product_import_rows",
                      {{"duplicate_mode", "update"},
                       {"rows",
                        {{{"_status", "duplicate"}, {"existing_product_id", 9}, {"stock", 30}},
                         {{"_status", "duplicate"}, {"existing_product_id", 77}},
                         {{"_status", "duplicate"}, {"name", "নতুন"}},
                         "not an object"}}});
  EXPECT_EQ(update["entity"],
            (Json{{"imported", 3}, {"skipped", 0}, {"failed", 1}, {"done", true}}));
  EXPECT_EQ(stock_of(9), 30);
  EXPECT_EQ(text_of("SELECT COALESCE(barcode, 'NULL') || '|' || sku || '|' || name FROM products "
                    "WHERE server_id = ?1 + 0",
                    "9"),
            "123|D1|ডাল");  // blank cells of an update row leave the product's values alone
  // The duplicate row with no existing id was imported as local product -2 under its own name.
  EXPECT_EQ(text_of("SELECT name FROM products WHERE server_id = ?1 + 0", "-2"), "নতুন");
  EXPECT_EQ(text_of("SELECT name FROM products WHERE server_id = ?1 + 0", "-3"), "");
}

}  // namespace
}  // namespace nuvark::testing
