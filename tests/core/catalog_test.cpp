/*
 * Drives the store's catalogue commands through the dispatcher and checks them by their answers
 * and by SQL on the same database. Products and customers are upserted from JSON with lenient
 * member rules, and ids that cannot be used are skipped. The product list, the barcode look-up and
 * the count see only active products, and the list text must match what the JSON library writes
 * byte for byte. Catalogue blobs and sync meta store text as given, and clearing empties every
 * table.
 */
#include <string>
#include <vector>

#include "db/sql.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

using Catalog = StoreTest;

// How one member of an incoming product is read: the element (with id 1) and
// the stored column as SQLite's quote() shows it.
TEST_F(Catalog, UpsertProductsReadsEachMemberLeniently) {
  // quote() shows the stored value so that a string, an empty string and NULL are told apart.
  struct Case {
    const char* element;
    const char* column;
    const char* stored;
  };
  // Text members must be JSON strings, otherwise name becomes '' and the other text columns NULL.
  // Numbers must be JSON integers that fit in int64: 12.5, "12", 1e2 (parsed as a float) and 2^63
  // give 0 for price, stock and purchase_price, and NULL for the nullable ids and wholesale_price.
  // is_active is 0 only for JSON false; a missing member, 0 and "false" all give 1.
  const Case cases[] = {
      {R"({"id":1,"name":"Tea"})", "name", "'Tea'"},
      {R"({"id":1,"name":7})", "name", "''"},
      {R"({"id":1,"name":"Tea"})", "sku", "NULL"},
      {R"({"id":1,"sku":"S-1"})", "sku", "'S-1'"},
      {R"({"id":1,"barcode":8901234})", "barcode", "NULL"},
      {R"({"id":1,"barcode":"8901234"})", "barcode", "'8901234'"},
      {R"({"id":1,"unit":true})", "unit", "NULL"},
      {R"({"id":1,"price":20})", "price", "20"},
      {R"({"id":1,"price":12.5})", "price", "0"},
      {R"({"id":1,"price":"12"})", "price", "0"},
      {R"({"id":1,"price":1e2})", "price", "0"},
      {R"({"id":1,"price":9223372036854775808})", "price", "0"},
      {R"({"id":1,"stock":-4})", "stock", "-4"},
      {R"({"id":1,"purchase_price":null})", "purchase_price", "0"},
      {R"({"id":1,"low_stock_threshold":5})", "low_stock_threshold", "5"},
      {R"({"id":1,"pos_category_id":-2})", "pos_category_id", "-2"},
      {R"({"id":1,"pos_category_id":3.0})", "pos_category_id", "NULL"},
      {R"({"id":1,"pos_category_id":"3"})", "pos_category_id", "NULL"},
      {R"({"id":1})", "is_active", "1"},
      {R"({"id":1,"is_active":0})", "is_active", "1"},
      {R"({"id":1,"is_active":"false"})", "is_active", "1"},
      {R"({"id":1,"is_active":false})", "is_active", "0"},
      {R"({"id":1,"is_active":true})", "is_active", "1"},
      {R"({"id":1,"updated_at":"2026-01-01T00:00:00Z"})", "updated_at", "'2026-01-01T00:00:00Z'"},
      {R"({"id":1,"updated_at":5})", "updated_at", "NULL"},
      {R"({"id":1,"wholesale_price":18})", "wholesale_price", "18"},
      {R"({"id":1,"wholesale_price":null})", "wholesale_price", "NULL"},
      {R"({"id":1})", "wholesale_price", "NULL"},
      {R"({"id":1,"wholesale_price":17.5})", "wholesale_price", "NULL"},
      {R"({"id":1,"wholesale_price":"18"})", "wholesale_price", "NULL"},
      {R"({"id":1,"pos_brand_id":3})", "pos_brand_id", "3"},
      {R"({"id":1,"pos_brand_id":null})", "pos_brand_id", "NULL"},
      {R"({"id":1,"pos_brand_id":"3"})", "pos_brand_id", "NULL"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty table, so the row read is the one just upserted.
    sql("DELETE FROM products");
    call("db_upsert_products", Json{{"products", Json::array({Json::parse(c.element)})}});
    EXPECT_EQ(text_scalar(std::string("SELECT quote(") + c.column +
                          ") FROM products WHERE server_id = 1"),
              c.stored)
        << c.element;
  }
}

TEST_F(Catalog, UpsertSkipsElementsWithoutAUsableIdAndOverwritesExistingRows) {
  // Only id 5 is a positive integer within int64. Zero, negative, fractional, text, missing and
  // overflowing ids, and elements that are not objects, are skipped without error, and the answer
  // is null.
  Json products = Json::parse(R"([
    {"id":0,"name":"zero"}, {"id":-3,"name":"negative"}, {"id":7.5,"name":"fraction"},
    {"id":"12","name":"text"}, {"name":"no id"}, {"id":9223372036854775808,"name":"too big"},
    5, "x", null, [1],
    {"id":5,"name":"Tea","price":20,"sku":"T"}
  ])");
  EXPECT_TRUE(call("db_upsert_products", Json{{"products", products}}).is_null());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products"), 1);
  // A second upsert replaces every column, stock included; unsent members go back to their
  // defaults.
  call("db_upsert_products",
       Json{{"products", Json::parse(R"([{"id":5,"name":"Tea","price":22,"stock":3}])")}});
  // The second upsert replaced price and stock and set sku back to NULL, which the list then
  // reports as "".
  EXPECT_EQ(text_scalar("SELECT price || '/' || stock || '/' || quote(sku) FROM products"),
            "22/3/NULL");
  EXPECT_EQ(call("db_get_products")[0]["sku"], "");

  // products given as an object rather than an array is an error that names the member.
  EXPECT_NE(call_error("db_upsert_products", Json{{"products", Json::object()}}).find("products"),
            std::string::npos);
}

TEST_F(Catalog, UpsertCustomersReadsTheSameRules) {
  // The customer name 3 becomes "", phone 1712 becomes null, due 1.5 becomes 0, and id 0 is
  // skipped. The list puts id 10 first because its name "" sorts before the other one.
  call("db_upsert_customers", Json{{"customers", Json::parse(R"([
    {"id":9,"name":"রহিম","phone":"01712345678","email":null,"due_balance":150},
    {"id":10,"name":3,"phone":1712,"due_balance":1.5},
    {"id":0,"name":"skipped"}
  ])")}});
  EXPECT_EQ(call("db_get_customers"), Json::parse(R"([
    {"due_balance":0,"email":null,"id":10,"name":"","phone":null,"updated_at":null},
    {"due_balance":150,"email":null,"id":9,"name":"রহিম","phone":"01712345678","updated_at":null}
  ])"));
  call("db_upsert_customers",
       Json{{"customers", Json::parse(R"([{"id":9,"name":"রহিম","due_balance":-20}])")}});
  EXPECT_EQ(
      text_scalar("SELECT due_balance || '/' || quote(phone) FROM customers WHERE server_id = 9"),
      "-20/NULL");
}

TEST_F(Catalog, ProductListHasActiveProductsInBinaryNameOrderWithFullRecords) {
  // Inactive id 2 is left out; byte order puts 'Z' (0x5A) before 'b' (0x62), and the Bengali
  // name's UTF-8 lead byte 0xE0 after both.
  call("db_upsert_products", Json{{"products", Json::parse(R"([
    {"id":1,"name":"চা","price":10},
    {"id":2,"name":"apple","price":5,"is_active":false},
    {"id":3,"name":"banana","barcode":"111","unit":"kg","pos_category_id":4,"updated_at":"u","stock":2,"purchase_price":3,"low_stock_threshold":1,"price":9,"sku":"B","wholesale_price":8,"pos_brand_id":6},
    {"id":4,"name":"Zebra"}
  ])")}});
  Json list = call("db_get_products");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["name"], "Zebra");  // upper case before lower case
  EXPECT_EQ(list[2]["name"], "চা");     // Bengali after Latin
  EXPECT_EQ(list[1],
            Json::parse(R"({"barcode":"111","id":3,"is_active":true,"low_stock_threshold":1,
      "name":"banana","pos_brand_id":6,"pos_category_id":4,"price":9,"purchase_price":3,"sku":"B",
      "stock":2,"unit":"kg","updated_at":"u","wholesale_price":8})"));
  // A product sent with only id and name lists sku as "", the numbers as 0, the other members as
  // null, and is_active as true.
  EXPECT_EQ(list[0], Json::parse(R"({"barcode":null,"id":4,"is_active":true,"low_stock_threshold":0,
      "name":"Zebra","pos_brand_id":null,"pos_category_id":null,"price":0,"purchase_price":0,
      "sku":"","stock":0,"unit":null,"updated_at":null,"wholesale_price":null})"));
  // The scanned product carries the same two members.
  Json scanned = call("db_get_product_by_barcode", Json{{"code", "111"}});
  EXPECT_EQ(scanned["wholesale_price"], 8);
  EXPECT_EQ(scanned["pos_brand_id"], 6);
  // A later pull without them clears them, as for every other column.
  call("db_upsert_products",
       Json{{"products", Json::parse(R"([{"id":3,"name":"banana","barcode":"111"}])")}});
  scanned = call("db_get_product_by_barcode", Json{{"code", "111"}});
  EXPECT_TRUE(scanned["wholesale_price"].is_null());
  EXPECT_TRUE(scanned["pos_brand_id"].is_null());
  EXPECT_EQ(call("db_get_product_count"), 3);
}

// The list is written as text straight from the rows; it must be byte for
// byte what the JSON library writes for the same records.
TEST_F(Catalog, ProductListTextMatchesTheJsonWriterForAwkwardStrings) {
  // The names hold quotes, backslashes, control characters, multi-byte text and invalid UTF-8
  // sequences: a stray byte, a cut sequence, an overlong form and a surrogate.
  const char* names[] = {
      "plain",        "quote \" and \\ backslash", "ctl \x01\x1f\x7f tab\tnl\nret\r\b\f",
      "বাংলা পণ্য",    "emoji \xF0\x9F\x98\x80",    "bad \xFF utf8",
      "cut \xE0\xA6", "overlong \xC0\xAF",         "surrogate \xED\xA0\x80",
  };
  int id = 1;
  for (const char* n : names) {
    std::string hex;
    // Each name is sent as hex and cast to TEXT, so its bytes reach the row exactly, invalid ones
    // included; the barcode gets the same bytes, while the sku stays unique and plain for the
    // look-up below.
    for (unsigned char c : std::string(n)) {
      char b[3];
      std::snprintf(b, sizeof b, "%02X", c);
      hex += b;
    }
    sql("INSERT INTO products (server_id, name, sku, barcode, unit, updated_at, stock, is_active) "
        "VALUES (" +
        std::to_string(id) + ", CAST(X'" + hex + "' AS TEXT), 'sku" + std::to_string(id) +
        "', CAST(X'" + hex + "' AS TEXT), NULL, '2026', " + std::to_string(-id) + ", 1)");
    ++id;
  }
  // call_sync gives the answer without the test helper, so text is the command's own serialised
  // output.
  auto answer = dispatcher_->call_sync("db_get_products", Json::object());
  ASSERT_TRUE(answer.ok());
  const std::string text = to_text(answer.value());
  // The same records through the JSON tree, in the list's order.
  std::vector<std::string> skus;
  {
    // The SKUs are read in name order, the list's order. Each record fetched by SKU, without the
    // selling_price the scan adds, is serialised and joined with commas; the result must equal the
    // list text.
    db::Stmt order(raw(), "SELECT sku FROM products ORDER BY name");
    while (order.step()) skus.push_back(order.text(0));
  }
  ASSERT_EQ(skus.size(), std::size(names));
  std::string expected = "[";
  bool first = true;
  for (const auto& sku : skus) {
    Json rec = call("db_get_product_by_barcode", Json{{"code", sku}});
    ASSERT_TRUE(rec.is_object());
    rec.erase("selling_price");
    expected += (first ? "" : ",") + to_text(rec);
    first = false;
  }
  expected += "]";
  EXPECT_EQ(text, expected);
  // With exceptions off, parse returns a discarded value on invalid input, so this checks that the
  // list text is valid JSON.
  EXPECT_FALSE(Json::parse(text, nullptr, false).is_discarded());
}

// A scan is one look-up in the barcode or SKU index, however many products
// the shop has: the statements it runs stay few when the catalogue grows.
TEST_F(Catalog, BarcodeLookUpReadsTheIndexNotEveryProduct) {
  Json list = Json::array();
  for (int i = 1; i <= 3000; ++i)
    list.push_back(Json{{"id", i},
                        {"name", "P" + std::to_string(i)},
                        {"barcode", "B" + std::to_string(i)},
                        {"sku", "S" + std::to_string(i)}});
  call("db_upsert_products", Json{{"products", list}});
  for (const char* code : {"B2999", "S17", "missing"}) {
    int steps = 0;
    // Called every 10 virtual-machine steps: a walk over the 3,000 rows calls it over 500 times.
    sqlite3_progress_handler(
        raw(), 10, [](void* n) { return ++*static_cast<int*>(n), 0; }, &steps);
    Json r = call("db_get_product_by_barcode", Json{{"code", code}});
    sqlite3_progress_handler(raw(), 0, nullptr, nullptr);
    EXPECT_EQ(r.is_null(), std::string(code) == "missing") << code;
    EXPECT_LT(steps, 100) << code;
  }
}

TEST_F(Catalog, BarcodeLookUpRemovesWhiteSpaceAndMatchesExactly) {
  call("db_upsert_products", Json{{"products", Json::parse(R"([
    {"id":1,"name":"A","barcode":"8901234","price":30},
    {"id":2,"name":"B","sku":"ABC-1"},
    {"id":3,"name":"C","barcode":"0042"},
    {"id":4,"name":"D","barcode":"777","is_active":false}
  ])")}});
  struct Case {
    const char* code;
    int64_t want;  // 0: null
  };
  // White space anywhere is removed, no-break, ideographic and thin spaces included. Everything
  // else must match exactly: case and leading zeros are kept, an inactive product is not found, a
  // blank or empty code gives null, and one extra digit gives no match.
  const Case cases[] = {
      {" 8901 234\n", 1}, {"\t8901\u00a0234\u3000\u2009", 1},
      {"8901234 ", 1},    {"ABC-1", 2},  // sku matches too
      {"abc-1", 0},                      // case kept
      {"0042", 3},        {"42", 0},     // leading zeros kept
      {"777", 0},                        // inactive
      {"   ", 0},         {"", 0},
      {"89012345", 0},
  };
  for (const auto& c : cases) {
    Json r = call("db_get_product_by_barcode", Json{{"code", c.code}});
    if (c.want == 0) {
      EXPECT_TRUE(r.is_null()) << c.code << " -> " << r.dump();
    } else {
      ASSERT_TRUE(r.is_object()) << c.code;
      EXPECT_EQ(r["id"], c.want) << c.code;
      EXPECT_EQ(r["selling_price"], r["price"]);
    }
  }
  EXPECT_EQ(call("db_get_product_by_barcode", Json{{"code", "8901234"}})["selling_price"], 30);
}

TEST_F(Catalog, InactiveProductsDisappearFromEveryRead) {
  // The second upsert deactivates product 1, which then leaves the count, the list and the scan.
  call("db_upsert_products",
       Json{{"products",
             Json::parse(R"([{"id":1,"name":"A","barcode":"1"},{"id":2,"name":"B"}])")}});
  call("db_upsert_products",
       Json{{"products", Json::parse(R"([{"id":1,"name":"A","barcode":"1","is_active":false}])")}});
  EXPECT_EQ(call("db_get_product_count"), 1);
  EXPECT_EQ(call("db_get_products").size(), 1u);
  EXPECT_TRUE(call("db_get_product_by_barcode", Json{{"code", "1"}}).is_null());
}

TEST_F(Catalog, BlobsAndSyncMetaStoreTextAsGiven) {
  EXPECT_TRUE(call("db_get_catalog_blob", Json{{"key", "never"}}).is_null());
  EXPECT_TRUE(call("db_get_sync_meta", Json{{"key", "never"}}).is_null());
  call("db_set_catalog_blob", Json{{"key", "brands"}, {"payloadJson", "[1,2]"}});
  call("db_set_catalog_blob", Json{{"key", "brands"}, {"payloadJson", "not json {"}});
  EXPECT_EQ(call("db_get_catalog_blob", Json{{"key", "brands"}}), "not json {");
  // The time is stored from character 20 on with a "+00:00" offset.
  EXPECT_EQ(text_scalar("SELECT substr(updated_at, 20) LIKE '%+00:00' FROM catalog_blobs"), "1");
  // The same text again writes nothing; another text is written.
  sql("UPDATE catalog_blobs SET updated_at = 'then'");
  call("db_set_catalog_blob", Json{{"key", "brands"}, {"payloadJson", "not json {"}});
  EXPECT_EQ(text_scalar("SELECT updated_at FROM catalog_blobs"), "then");
  call("db_set_catalog_blob", Json{{"key", "brands"}, {"payloadJson", "[3]"}});
  EXPECT_EQ(call("db_get_catalog_blob", Json{{"key", "brands"}}), "[3]");
  EXPECT_NE(text_scalar("SELECT updated_at FROM catalog_blobs"), "then");
  call("db_set_sync_meta", Json{{"key", "last_pull_at"}, {"value", "a"}});
  call("db_set_sync_meta", Json{{"key", "last_pull_at"}, {"value", "b"}});
  EXPECT_EQ(call("db_get_sync_meta", Json{{"key", "last_pull_at"}}), "b");
  // A missing payloadJson is an error that names it.
  EXPECT_NE(call_error("db_set_catalog_blob", Json{{"key", "k"}}).find("payloadJson"),
            std::string::npos);
}

TEST_F(Catalog, ClearEmptiesEveryTableQueuesAndMarkersIncluded) {
  call("db_upsert_products", Json{{"products", Json::parse(R"([{"id":1,"name":"A","stock":5}])")}});
  call("db_upsert_customers", Json{{"customers", Json::parse(R"([{"id":1,"name":"C"}])")}});
  // Rows are put into every table, a queued sale and a plain mutation row included, before the
  // clear; afterwards each of the six tables must be empty.
  call("db_queue_sale", Json{{"payload", {{"items", Json::array()}}}});
  sql("INSERT INTO mutations_queue (local_id, mutation_type, payload_json, created_at) "
      "VALUES ('m', 't', '{}', 'x')");
  call("db_init");
  call("db_set_catalog_blob", Json{{"key", "brands"}, {"payloadJson", "[]"}});
  EXPECT_TRUE(call("db_clear_catalog").is_null());
  for (const char* table :
       {"products", "customers", "sales_queue", "mutations_queue", "sync_meta", "catalog_blobs"})
    EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  EXPECT_EQ(call("db_get_product_count"), 0);
  EXPECT_TRUE(call("db_get_catalog_blob", Json{{"key", "brands"}}).is_null());
}

}  // namespace
}  // namespace nuvark::testing
