#include <functional>
#include <string>
#include <vector>

#include "db/counter_catalog.h"
#include "db/sql.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

class CounterCatalog : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Names sort as the store orders them: by bytes, then by id.
    call("db_upsert_products", Json{{"products", Json::parse(R"([
      {"id":1,"name":"Tea","barcode":"8901","sku":"T-1","pos_category_id":1,"pos_brand_id":2,"price":20,"stock":5,"is_active":true},
      {"id":2,"name":"চা পাতা","barcode":"8902","pos_category_id":1,"is_active":true},
      {"id":3,"name":"ÄRGER Soap","sku":"S-3","pos_brand_id":0,"is_active":true},
      {"id":4,"name":"100% Cotton","sku":"C_1","pos_category_id":2,"pos_brand_id":2,"is_active":true},
      {"id":5,"name":"1000 Cotton","sku":"C21","pos_category_id":2,"is_active":true},
      {"id":6,"name":"Tea old","barcode":"8906","pos_category_id":1,"is_active":false},
      {"id":7,"name":"Tea","barcode":"8907","pos_category_id":2,"pos_brand_id":5,"is_active":true},
      {"id":8,"name":"দুধ","pos_category_id":0,"is_active":true}
    ])")}});
  }

  Json page(const Json& args) {
    Json a = {{"search", nullptr},
              {"category", nullptr},
              {"brand", nullptr},
              {"offset", 0},
              {"limit", 100}};
    for (auto it = args.begin(); it != args.end(); ++it) a[it.key()] = it.value();
    return call("db_counter_products", a);
  }
  static std::vector<int64_t> ids(const Json& answer) {
    std::vector<int64_t> out;
    for (const auto& p : answer["products"]) out.push_back(p["id"].get<int64_t>());
    return out;
  }
};

// Each filter as the sell screen's in-page list applies it.
TEST_F(CounterCatalog, FiltersPagesAndOrdersAsTheInPageList) {
  struct Case {
    const char* args;
    std::vector<int64_t> want;
    int64_t total;
  };
  const Case cases[] = {
      {R"({})", {4, 5, 1, 7, 3, 2, 8}, 7},
      {R"({"search":""})", {4, 5, 1, 7, 3, 2, 8}, 7},
      {R"({"offset":2,"limit":2})", {1, 7}, 7},
      {R"({"offset":6,"limit":5})", {8}, 7},
      {R"({"offset":40,"limit":5})", {}, 7},
      // case-insensitive substring of name, barcode or sku; fields never run together
      {R"({"search":"TEA"})", {1, 7}, 2},
      {R"({"search":"  tea "})", {1, 7}, 2},
      {R"({"search":"8902"})", {2}, 1},
      {R"({"search":"t-1"})", {1}, 1},
      {R"({"search":"a8"})", {}, 0},
      {R"({"search":"চা"})", {2}, 1},
      {R"({"search":"পাতা"})", {2}, 1},
      {R"({"search":"ärger"})", {3}, 1},
      {R"({"search":"ÄrGeR"})", {3}, 1},
      // LIKE's wildcards are plain characters here
      {R"({"search":"%"})", {4}, 1},
      {R"({"search":"0%"})", {4}, 1},
      {R"({"search":"c_1"})", {4}, 1},
      {R"({"search":"_"})", {4}, 1},
      // category: 0 is "without category" (none or 0), else the id
      {R"({"category":1})", {1, 2}, 2},
      {R"({"category":0})", {3, 8}, 2},
      {R"({"category":9})", {}, 0},
      // brand: -1 is "without brand" (none or 0), else the id
      {R"({"brand":2})", {4, 1}, 2},
      {R"({"brand":-1})", {5, 3, 2, 8}, 4},
      {R"({"search":"cotton","category":2,"brand":2})", {4}, 1},
      {R"({"search":"tea","category":2,"offset":0,"limit":1})", {7}, 1},
      {R"({"search":"tea","brand":-1})", {}, 0},
  };
  for (const auto& c : cases) {
    Json got = page(Json::parse(c.args));
    EXPECT_EQ(ids(got), c.want) << c.args;
    EXPECT_EQ(got["total"], c.total) << c.args;
  }
}

TEST_F(CounterCatalog, RecordsAndOrderAreThoseOfTheWholeList) {
  Json all = call("db_get_products");
  std::vector<int64_t> order;
  for (const auto& p : all) order.push_back(p["id"].get<int64_t>());
  EXPECT_EQ(ids(page(Json::object())), order);
  Json got = page(Json{{"search", "8901"}});
  ASSERT_EQ(got["products"].size(), 1u);
  for (const auto& p : all)
    if (p["id"] == 1) {
      EXPECT_EQ(got["products"][0], p);
    }
}

TEST_F(CounterCatalog, SearchTextFollowsEveryWrite) {
  // A rename and a new code by plain SQL (as a queued change writes them).
  sql("UPDATE products SET name = 'Green Tea Leaves' WHERE server_id = 2");
  sql("UPDATE products SET barcode = 'ZX-77' WHERE server_id = 8");
  sql("INSERT INTO products (server_id, name, sku) VALUES (20, 'Mustard OIL', 'MO-1')");
  // A stock change leaves the text as it was.
  sql("UPDATE products SET stock = 3 WHERE server_id = 1");
  EXPECT_EQ(ids(page(Json{{"search", "green tea"}})), (std::vector<int64_t>{2}));
  EXPECT_EQ(ids(page(Json{{"search", "চা"}})), (std::vector<int64_t>{}));
  EXPECT_EQ(ids(page(Json{{"search", "zx-7"}})), (std::vector<int64_t>{8}));
  EXPECT_EQ(ids(page(Json{{"search", "oil"}})), (std::vector<int64_t>{20}));
  EXPECT_EQ(ids(page(Json{{"search", "8901"}})), (std::vector<int64_t>{1}));
  // The pull's upsert writes it too, and deactivating takes a product out.
  call("db_upsert_products",
       Json{{"products", Json::parse(R"([{"id":20,"name":"Ghee","is_active":true},
                                         {"id":1,"name":"Tea","is_active":false}])")}});
  EXPECT_EQ(ids(page(Json{{"search", "oil"}})), (std::vector<int64_t>{}));
  EXPECT_EQ(ids(page(Json{{"search", "ghee"}})), (std::vector<int64_t>{20}));
  EXPECT_EQ(ids(page(Json{{"search", "tea"}})), (std::vector<int64_t>{2, 7}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products WHERE search_text IS NOT "
                   "nuvark_search_text(name, barcode, sku)"),
            0);
}

TEST_F(CounterCatalog, AStoreFromBeforeTheSearchTextGetsItOnOpen) {
  sql("DROP INDEX idx_products_counter; DROP INDEX idx_products_search_missing;"
      "DROP TRIGGER products_search_text_stale; ALTER TABLE products DROP COLUMN search_text;"
      "INSERT INTO products (server_id, name) VALUES (30, 'Old Rice');");
  auto again = db::open_store(dir_ / "pos.sqlite");
  db::CounterFilter rice;
  rice.search = "rice";
  ASSERT_TRUE(again.ok()) << again.error();
  std::string got = db::counter_products_json(again.value(), rice);
  db::forget_statements(again.value());  // its cached statements would keep it open
  sqlite3_close_v2(again.value());
  EXPECT_NE(got.find("\"id\":30"), std::string::npos) << got;
  EXPECT_NE(got.find("\"total\":1}"), std::string::npos) << got;
}

// A store opened by a build without the search text's function (an older
// program put back on the machine) must still take its product writes; the
// counter fills in what that build left out.
TEST_F(CounterCatalog, AWriterWithoutTheSearchFunctionStillWritesProducts) {
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "pos.sqlite").string().c_str(), &plain), SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(plain,
                              "UPDATE products SET name = 'Black Tea' WHERE server_id = 2;"
                              "INSERT INTO products (server_id, name, barcode, is_active) "
                              "VALUES (40, 'Lentil', 'LN-40', 1);",
                              nullptr, nullptr, &err);
  const std::string message = err ? err : "";
  sqlite3_free(err);
  sqlite3_close_v2(plain);
  ASSERT_EQ(rc, SQLITE_OK) << message;
  EXPECT_EQ(ids(page(Json{{"search", "black"}})), (std::vector<int64_t>{2}));
  EXPECT_EQ(ids(page(Json{{"search", "চা"}})), (std::vector<int64_t>{}));
  EXPECT_EQ(ids(page(Json{{"search", "ln-4"}})), (std::vector<int64_t>{40}));
}

// The counter keeps its list in memory between searches. Each write below
// comes after a search that read the list, and the next search must see it,
// whoever wrote it: the pull's upsert, a queued change, plain SQL, another
// connection. The steps build on each other.
TEST_F(CounterCatalog, AListKeptBetweenSearchesFollowsEveryWrite) {
  const auto upsert = [this](const char* products) {
    call("db_upsert_products", Json{{"products", Json::parse(products)}});
  };
  const auto mutate = [this](const char* type, const char* payload) {
    call("db_queue_mutation", Json{{"mutationType", type}, {"payload", Json::parse(payload)}});
  };
  const auto other_connection = [this](const char* text) {
    sqlite3* plain = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "pos.sqlite").string().c_str(), &plain), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(plain, text, nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close_v2(plain);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  };
  struct Step {
    const char* what;
    const char* before;  // the search that reads the list before the write
    std::function<void()> write;
    const char* after;  // arguments of the search after it
    std::vector<int64_t> want;
  };
  const Step steps[] = {
      {"renamed by the pull",
       "tea",
       [&] {
         upsert(R"([{"id":2,"name":"Tea Masala","barcode":"8902","pos_category_id":1,
                     "is_active":true}])");
       },
       R"({"search":"tea"})",
       {1, 7, 2}},
      {"renamed by a queued change",
       "tea",
       [&] { mutate("product_update", R"({"pos_product_id":7,"name":"Green Leaf"})"); },
       R"({"search":"tea"})",
       {1, 2}},
      {"deactivated by the pull",
       "tea",
       [&] {
         upsert(R"([{"id":1,"name":"Tea","barcode":"8901","sku":"T-1","pos_category_id":1,
                     "pos_brand_id":2,"is_active":false}])");
       },
       R"({"search":"tea"})",
       {2}},
      {"reactivated by the pull",
       "tea",
       [&] {
         upsert(R"([{"id":6,"name":"Tea old","barcode":"8906","pos_category_id":1,
                     "is_active":true}])");
       },
       R"({"search":"tea"})",
       {2, 6}},
      {"barcode given by a queued change",
       "555",
       [&] { mutate("product_update", R"({"pos_product_id":8,"barcode":"5550"})"); },
       R"({"search":"555"})",
       {8}},
      {"barcode changed by the pull",
       "555",
       [&] { upsert(R"([{"id":8,"name":"দুধ","barcode":"7770","is_active":true}])"); },
       R"({"search":"555"})",
       {}},
      // The next search types on from the last one: it must not narrow the
      // old list's matches.
      {"added by the pull",
       "te",
       [&] { upsert(R"([{"id":50,"name":"Teak Oil","is_active":true}])"); },
       R"({"search":"tea"})",
       {2, 6, 50}},
      {"added by a queued change",
       "mustard",
       [&] { mutate("product_create", R"({"name":"Mustard Seed","price":10,"is_active":true})"); },
       R"({"search":"mustard","offset":0,"limit":1})",
       {}},  // checked by total below
      {"category moved by the pull",
       "cotton",
       [&] {
         upsert(R"([{"id":5,"name":"1000 Cotton","sku":"C21","pos_category_id":1,
                     "is_active":true}])");
       },
       R"({"search":"cotton","category":1})",
       {5}},
      {"brand given by plain SQL",
       "cotton",
       [&] { sql("UPDATE products SET pos_brand_id = 9 WHERE server_id = 5"); },
       R"({"search":"cotton","brand":9})",
       {5}},
      {"renamed by another connection",
       "rose",
       [&] { other_connection("UPDATE products SET name = 'Rose Soap' WHERE server_id = 3"); },
       R"({"search":"rose"})",
       {3}},
      {"renumbered after its first send",
       "teak",
       [&] { sql("UPDATE products SET server_id = 99 WHERE server_id = 50"); },
       R"({"search":"teak"})",
       {99}},
      {"deleted",
       "teak",
       [&] { sql("DELETE FROM products WHERE server_id = 99"); },
       R"({"search":"teak"})",
       {}},
  };
  for (const auto& step : steps) {
    page(Json{{"search", step.before}});
    step.write();
    Json got = page(Json::parse(step.after));
    if (std::string(step.what) == "added by a queued change") {
      EXPECT_EQ(got["total"], 1) << step.what;
      ASSERT_EQ(got["products"].size(), 1u) << step.what;
      EXPECT_EQ(got["products"][0]["name"], "Mustard Seed") << step.what;
      continue;
    }
    EXPECT_EQ(ids(got), step.want) << step.what;
    EXPECT_EQ(got["total"], static_cast<int64_t>(step.want.size())) << step.what;
  }
}

// What the list keeps is only what its filters need: the records come from
// the store as it is now. A list read inside a transaction that is then
// rolled back must not pass for current after the next write.
TEST_F(CounterCatalog, RecordsAreCurrentAndARolledBackWriteIsForgotten) {
  EXPECT_EQ(page(Json{{"search", "8901"}})["products"][0]["stock"], 5);
  sql("UPDATE products SET stock = 2 WHERE server_id = 1");
  EXPECT_EQ(page(Json{{"search", "8901"}})["products"][0]["stock"], 2);

  // Commands bring their own transaction; this one is the caller's.
  const auto direct = [this](const char* term) {
    db::CounterFilter f;
    f.search = term;
    return ids(Json::parse(db::counter_products_json(raw(), f)));
  };
  EXPECT_EQ(direct("chai"), (std::vector<int64_t>{}));
  sql("BEGIN; UPDATE products SET name = 'Chai' WHERE server_id = 2;");
  EXPECT_EQ(direct("chai"), (std::vector<int64_t>{2}));
  sql("ROLLBACK");
  sql("UPDATE products SET name = 'Milk' WHERE server_id = 8");
  EXPECT_EQ(direct("chai"), (std::vector<int64_t>{}));
  EXPECT_EQ(ids(page(Json{{"search", "chai"}})), (std::vector<int64_t>{}));
  EXPECT_EQ(ids(page(Json{{"search", "চা"}})), (std::vector<int64_t>{2}));
  EXPECT_EQ(ids(page(Json{{"search", "milk"}})), (std::vector<int64_t>{8}));
}

// A text typed on from the last one is looked for among the last one's
// matches; one typed back, or changed in the middle, among all rows. Once a
// search has read the list, the pages without text come from it too. Each
// answer is the one a fresh connection (no list yet) gives.
TEST_F(CounterCatalog, TypingOnAndBackFindsWhatAFreshSearchFinds) {
  const char* asked[] = {R"({"search":"c"})",
                         R"({"search":"co"})",
                         R"({"search":"cot"})",
                         R"({"search":"co"})",
                         R"({"search":"c"})",
                         R"({"search":"1"})",
                         R"({"search":"10"})",
                         R"({"search":"100"})",
                         R"({"search":"1000"})",
                         R"({"search":"100"})",
                         R"({"search":"c_"})",
                         R"({"search":"t"})",
                         R"({})",
                         R"({"category":0})",
                         R"({"brand":-1})",
                         R"({"brand":2,"offset":1})",
                         R"({"offset":3,"limit":2})"};
  for (const char* args : asked) {
    Json got = page(Json::parse(args));
    auto fresh = db::open_store(dir_ / "pos.sqlite");
    ASSERT_TRUE(fresh.ok()) << fresh.error();
    const Json a = Json::parse(args);
    db::CounterFilter f;
    f.search = a.value("search", "");
    if (a.contains("category")) f.category = a["category"].get<int64_t>();
    if (a.contains("brand")) f.brand = a["brand"].get<int64_t>();
    f.offset = a.value("offset", int64_t{0});
    f.limit = a.value("limit", int64_t{100});
    const Json want = Json::parse(db::counter_products_json(fresh.value(), f));
    db::forget_statements(fresh.value());
    sqlite3_close_v2(fresh.value());
    EXPECT_EQ(got, want) << args;
  }
}

// Reading the list ahead leaves the answers as they were, and a write after
// it is still seen.
TEST_F(CounterCatalog, PreparingTheListAheadChangesNoAnswer) {
  const Json before = page(Json{{"search", "tea"}});
  call("db_counter_prepare");
  EXPECT_EQ(page(Json{{"search", "tea"}}), before);
  sql("UPDATE products SET name = 'Tea Dust' WHERE server_id = 5");
  call("db_counter_prepare");
  EXPECT_EQ(ids(page(Json{{"search", "tea"}})), (std::vector<int64_t>{1, 7, 5}));
  EXPECT_EQ(ids(page(Json::object())), (std::vector<int64_t>{4, 1, 7, 5, 3, 2, 8}));
}

// A match that runs from one product's text into the next one's is no match.
TEST_F(CounterCatalog, AMatchNeverSpansTwoProducts) {
  // In the list's order "1000 Cotton" follows "100% Cotton"; its text ends
  // with its sku "c_1" and the next begins "1000".
  Json got = page(Json{{"search", "c_1\n1000"}});
  EXPECT_EQ(got["total"], 0);
  got = page(Json{{"search", "c_1"}});
  EXPECT_EQ(ids(got), (std::vector<int64_t>{4}));
}

TEST_F(CounterCatalog, TabsCountActiveProductsByCategory) {
  EXPECT_EQ(call("db_counter_tabs"), Json::parse(R"([{"id":0,"count":2},{"id":1,"count":2},
                                                     {"id":2,"count":3}])"));
}

TEST_F(CounterCatalog, BadPagesAreRefused) {
  for (const char* args : {R"({"offset":-1,"limit":10})", R"({"offset":0,"limit":0})",
                           R"({"offset":0,"limit":1001})"}) {
    Json a = Json::parse(args);
    EXPECT_NE(call_error("db_counter_products", a).find("limit"), std::string::npos) << args;
  }
  EXPECT_FALSE(call_error("db_counter_products", Json{{"offset", 0}}).empty());
}

TEST(FoldCase, FoldsAsThePageDoes) {
  EXPECT_EQ(db::fold_case("ABC xyZ"), "abc xyz");
  EXPECT_EQ(db::fold_case("ÀÉÎÕÜ×Þ"), "àéîõü×þ");
  EXPECT_EQ(db::fold_case("ŁĄŽŸ"), "łąžÿ");
  EXPECT_EQ(db::fold_case("ΑΒΓ ДЖЁ"), "αβγ джё");
  EXPECT_EQ(db::fold_case("চাল ১০০"), "চাল ১০০");
  EXPECT_EQ(db::fold_case(std::string("A\xC3\x28Z", 4)), std::string("a\xC3\x28z", 4));
}

}  // namespace
}  // namespace nuvark::testing
