/*
 * Checks the local SQLite store from the outside: that opening a file gives the expected tables,
 * columns, indexes and WAL mode, and that reopening leaves the schema as it was. It also checks
 * that an older file gains its new columns without losing rows, and that the data folder follows
 * the environment. The db_init command runs one-time backfills of sale summaries and lines and
 * prunes synced rows into the invoice archive, each guarded by a sync_meta marker, and then trims
 * the archive by age and count. The remaining tests cover queued sales and the statement cache.
 * The helpers read schema facts and query plans straight from the connection so the tests do not
 * depend on the store's own readers.
 */
#include <functional>
#include <vector>

#include "common/clock.h"
#include "db/catalog.h"
#include "db/counter_catalog.h"
#include "db/sql.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

std::vector<std::string> columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA table_info(" + table + ")").c_str(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  return out;
}

// Renders sqlite_master as one "type|name|sql|" line per object, sorted by name, so two dumps of
// the same schema compare equal as strings.
std::string schema_dump(sqlite3* db) {
  std::string out;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name", -1, &st,
                     nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < 3; ++i) {
      auto t = sqlite3_column_text(st, i);
      // Automatic indexes have NULL sql in sqlite_master, so a null column is written as an empty
      // field rather than dereferenced.
      out += t ? reinterpret_cast<const char*>(t) : "";
      out += "|";
    }
    out += "\n";
  }
  sqlite3_finalize(st);
  return out;
}

using StoreSchema = StoreTest;

// The expected lists follow table_info order, so a column added in a different position fails here
// even if every name is present.
TEST_F(StoreSchema, NewFileHasEveryTableColumnAndIndexAndReopenChangesNothing) {
  EXPECT_EQ(columns(raw(), "products"),
            (std::vector<std::string>{"server_id", "name", "sku", "barcode", "unit", "price",
                                      "purchase_price", "stock", "low_stock_threshold",
                                      "pos_category_id", "is_active", "updated_at",
                                      "wholesale_price", "pos_brand_id", "search_text"}));
  EXPECT_EQ(columns(raw(), "customers"),
            (std::vector<std::string>{"server_id", "name", "phone", "email", "due_balance",
                                      "updated_at"}));
  EXPECT_EQ(
      columns(raw(), "sales_queue"),
      (std::vector<std::string>{"local_id", "payload_json", "status", "client_updated_at",
                                "invoice_id", "invoice_number", "error_reason", "created_at",
                                "sale_status", "total", "paid_amount", "payment_method",
                                "pos_customer_id", "customer_name", "customer_phone", "lines"}));
  EXPECT_EQ(columns(raw(), "mutations_queue"),
            (std::vector<std::string>{"local_id", "mutation_type", "payload_json", "status",
                                      "client_updated_at", "error_reason", "created_at"}));
  EXPECT_EQ(columns(raw(), "sync_meta"), (std::vector<std::string>{"key", "value"}));
  EXPECT_EQ(columns(raw(), "catalog_blobs"),
            (std::vector<std::string>{"blob_key", "payload_json", "updated_at"}));
  for (const char* idx :
       {"idx_sales_queue_created_at", "idx_sales_queue_sale_status", "idx_mutations_queue_status",
        "idx_products_barcode", "idx_products_sku", "idx_products_active_name",
        "idx_products_counter", "idx_products_active_category"})
    EXPECT_EQ(
        scalar(std::string("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='") +
               idx + "'"),
        1)
        << idx;
  EXPECT_EQ(text_scalar("PRAGMA journal_mode"), "wal");

  // The second open runs against the same file while the fixture's connection is still open; the
  // dump must match exactly, so opening an existing file must not recreate or alter any table or
  // index.
  const std::string before = schema_dump(raw());
  auto again = db::open_store(dir_ / "pos.sqlite");
  ASSERT_TRUE(again.ok());
  db::forget_statements(again.value());  // its cached statements would keep it open
  sqlite3_close_v2(again.value());
  EXPECT_EQ(schema_dump(raw()), before);
}

// The plans of the statements a call ran, caught as it ran them.
std::vector<std::string> plans_of(sqlite3* db, const std::function<void()>& run) {
  std::vector<std::string> sqls;
  // SQLITE_TRACE_PROFILE fires as each statement finishes, with the statement as the P argument,
  // so sqlite3_sql gives its text with parameters unexpanded, which is enough to plan it.
  sqlite3_trace_v2(
      db, SQLITE_TRACE_PROFILE,
      [](unsigned, void* ctx, void* p, void*) {
        static_cast<std::vector<std::string>*>(ctx)->emplace_back(
            sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        return 0;
      },
      &sqls);
  run();
  // Tracing is turned off before the EXPLAIN statements run, otherwise each of them would be
  // appended to the vector being iterated.
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  std::vector<std::string> plans;
  for (const auto& sql : sqls) {
    std::string plan;
    // Column 3 of an EXPLAIN QUERY PLAN row is its detail text; each statement's details are
    // joined with "; " into one string.
    db::Stmt s(db, "EXPLAIN QUERY PLAN " + sql);
    while (s.step()) plan += s.text(3) + "; ";
    plans.push_back(plan);
  }
  return plans;
}

// The shop's product count and the counter's category tabs are read on every
// start of the sell screen: from the narrow index, never the wide ones.
TEST_F(StoreSchema, ProductCountAndCategoryTabsReadTheNarrowIndex) {
  // Four active rows (categories 2, 2, NULL and 1) and one inactive row in category 7: the count
  // is 4, and category 7 must not get a tab.
  sql("INSERT INTO products (server_id, name, pos_category_id, is_active) VALUES "
      "(1, 'a', 2, 1), (2, 'b', 2, 1), (3, 'c', NULL, 1), (4, 'd', 7, 0), (5, 'e', 1, 1);");
  int64_t count = 0;
  std::string tabs;
  auto plans = plans_of(raw(), [&] { count = db::active_product_count(raw()); });
  for (auto& p : plans_of(raw(), [&] { tabs = db::counter_tabs_json(raw()); })) plans.push_back(p);
  EXPECT_EQ(count, 4);
  // A NULL category is reported as id 0, and tabs come out ordered by id with their active counts.
  EXPECT_EQ(tabs, R"([{"count":1,"id":0},{"count":1,"id":1},{"count":2,"id":2}])");
  // Exactly two plans means each call ran a single statement.
  ASSERT_EQ(plans.size(), 2u);
  for (const auto& p : plans) {
    // The opening parenthesis appears only when the plan names constraint columns on the index, so
    // a plain scan of it would not match.
    EXPECT_NE(p.find("idx_products_active_category ("), std::string::npos) << p;
    // A temporary B-tree would mean the grouping or ordering needed a separate sort instead of
    // following the index.
    EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos) << p;
  }
}

// The hand-made file has the older, narrower sales_queue (8 columns) and products (12 columns) and
// no mutations_queue; open_store must add the rest around the existing rows.
TEST(StoreOpen, OlderFileIsCompletedWithoutLosingRows) {
  auto dir = make_temp_dir();
  auto file = dir / "pos.sqlite";
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &old), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(old,
                   "CREATE TABLE sales_queue (local_id TEXT PRIMARY KEY, payload_json TEXT "
                   "NOT NULL, status TEXT NOT NULL DEFAULT 'pending', client_updated_at TEXT, "
                   "invoice_id INTEGER, invoice_number TEXT, error_reason TEXT, created_at "
                   "TEXT NOT NULL);"
                   "INSERT INTO sales_queue (local_id, payload_json, created_at) VALUES "
                   "('a', '{\"items\":[]}', '2026-01-01T00:00:00+00:00');"
                   "CREATE TABLE products (server_id INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                   "sku TEXT, barcode TEXT, unit TEXT, price INTEGER NOT NULL DEFAULT 0, "
                   "purchase_price INTEGER NOT NULL DEFAULT 0, stock INTEGER NOT NULL DEFAULT 0, "
                   "low_stock_threshold INTEGER NOT NULL DEFAULT 0, pos_category_id INTEGER, "
                   "is_active INTEGER NOT NULL DEFAULT 1, updated_at TEXT);"
                   "INSERT INTO products (server_id, name, price) VALUES (5, 'Tea', 20);",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  // The setup connection is closed first so open_store is the only connection working on the file.
  sqlite3_close(old);

  auto opened = db::open_store(file);
  ASSERT_TRUE(opened.ok()) << opened.error();
  sqlite3* db = opened.value();
  EXPECT_EQ(columns(db, "sales_queue").size(), 16u);
  EXPECT_EQ(columns(db, "products").size(), 15u);
  {
    // quote() shows a NULL as the text NULL, which tells apart a column left empty from one filled
    // with 0 or ''.
    db::Stmt p(db, "SELECT name, price, quote(wholesale_price), quote(pos_brand_id) FROM products");
    ASSERT_TRUE(p.step());
    EXPECT_EQ(p.text(0) + "/" + std::to_string(p.i64(1)) + "/" + p.text(2) + "/" + p.text(3),
              "Tea/20/NULL/NULL");
  }
  EXPECT_EQ(columns(db, "mutations_queue").size(), 7u);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT local_id, sale_status, total, payment_method FROM sales_queue", -1,
                     &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "a");
  // The old sale row reads completed, 0 and cash from the columns added by the open, although its
  // payload was never looked at.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 1)), "completed");
  EXPECT_EQ(sqlite3_column_int64(st, 2), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)), "cash");
  sqlite3_finalize(st);
  // Cached statements must be dropped before close_v2, or the connection would linger until they
  // were finalized.
  db::forget_statements(db);
  sqlite3_close_v2(db);
  std::filesystem::remove_all(dir);
}

// A directory at the file's path makes SQLite's open fail; the error must start with "sqlite open:
// ", which rfind at position 0 checks as a prefix.
TEST(StoreOpen, UnopenableFileIsReportedAsSqliteOpen) {
  auto dir = make_temp_dir();
  std::filesystem::create_directories(dir / "pos.sqlite");  // a folder where the file should be
  auto opened = db::open_store(dir / "pos.sqlite");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().rfind("sqlite open: ", 0), 0u) << opened.error();
  std::filesystem::remove_all(dir);
}

TEST(StoreOpen, DataFolderFollowsLocalAppDataThenHomeThenWorkingDirectory) {
  struct Case {
    const char* localappdata;
    const char* home;
    std::filesystem::path want;
  };
  // LOCALAPPDATA wins when set and non-empty; an empty value is treated like an unset one and
  // falls back to HOME; with neither, the folder is relative to the working directory.
  const Case cases[] = {
      {"/x/local", "/x/home", "/x/local/Nuvark/POS"},
      {nullptr, "/x/home", "/x/home/Nuvark/POS"},
      {"", "/x/home", "/x/home/Nuvark/POS"},
      {nullptr, nullptr, "./Nuvark/POS"},
  };
  // The values are copied into strings because the pointers getenv returns may not survive the
  // setenv and unsetenv calls below.
  const char* saved_l = std::getenv("LOCALAPPDATA");
  const char* saved_h = std::getenv("HOME");
  std::string keep_l = saved_l ? saved_l : "", keep_h = saved_h ? saved_h : "";
  for (const auto& c : cases) {
    c.localappdata ? setenv("LOCALAPPDATA", c.localappdata, 1) : unsetenv("LOCALAPPDATA");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(db::resolve_data_dir(), c.want);
  }
  // Each variable is restored to its earlier value, or removed again if it was unset, so later
  // tests see the same environment.
  saved_l ? setenv("LOCALAPPDATA", keep_l.c_str(), 1) : unsetenv("LOCALAPPDATA");
  saved_h ? setenv("HOME", keep_h.c_str(), 1) : unsetenv("HOME");
}

class DbInit : public StoreTest {
 protected:
  // The fixed clock is cleared before the base teardown so later tests read the real time.
  void TearDown() override {
    set_fixed_now_for_tests(std::nullopt);
    StoreTest::TearDown();
  }
  // invoice_id and invoice_number are pasted in as SQL literals ("NULL", "'INV-1'"), while
  // local_id and payload are quoted here; every row gets the same created_at.
  void add_sale(const std::string& local_id, const std::string& payload, const char* status,
                const char* invoice_id, const char* invoice_number) {
    sql("INSERT INTO sales_queue (local_id, payload_json, status, invoice_id, invoice_number, "
        "created_at) VALUES ('" +
        local_id + "', '" + payload + "', '" + status + "', " + invoice_id + ", " + invoice_number +
        ", '2026-12-01T10:00:00+00:00')");
  }
  // Reads the synced-invoice archive kept as one JSON array in catalog_blobs.
  Json archive() {
    return Json::parse(
        text_scalar("SELECT payload_json FROM catalog_blobs WHERE blob_key='synced_invoices'"));
  }
};

// The summary columns are filled from each row's payload, not from the row: the row is pending but
// its payload says hold.
TEST_F(DbInit, BackfillsSummariesOfOldRows) {
  sql("INSERT INTO customers (server_id, name, phone) VALUES (9, 'রহিম', '01712345678')");
  sql("INSERT INTO products (server_id, name, price) VALUES (3, 'চা', 20)");
  add_sale(
      "s1",
      R"({"items":[{"pos_product_id":3,"quantity":2},{"pos_product_id":3,"quantity":1,"unit_price":15}],"discount":5,"paid_amount":40,"payment_method":"bkash","status":"hold","pos_customer_id":9})",
      "pending", "NULL", "NULL");
  add_sale("s2", "not json", "pending", "NULL", "NULL");
  // db_init answers null when it succeeds.
  EXPECT_TRUE(call("db_init").is_null());
  EXPECT_EQ(text_scalar("SELECT sale_status FROM sales_queue WHERE local_id='s1'"), "hold");
  EXPECT_EQ(scalar("SELECT total FROM sales_queue WHERE local_id='s1'"), 50);  // 40 + 15 - 5
  EXPECT_EQ(scalar("SELECT paid_amount FROM sales_queue WHERE local_id='s1'"), 40);
  EXPECT_EQ(text_scalar("SELECT payment_method FROM sales_queue WHERE local_id='s1'"), "bkash");
  EXPECT_EQ(scalar("SELECT pos_customer_id FROM sales_queue WHERE local_id='s1'"), 9);
  // The phone comes from the customers row named by pos_customer_id 9, not from the payload.
  EXPECT_EQ(text_scalar("SELECT customer_phone FROM sales_queue WHERE local_id='s1'"),
            "01712345678");
  // A payload that is not JSON still gets summary values: completed, 0, 0, cash and no customer.
  EXPECT_EQ(text_scalar("SELECT sale_status || '/' || total || '/' || paid_amount || '/' || "
                        "payment_method || '/' || IFNULL(pos_customer_id, 'none') FROM sales_queue "
                        "WHERE local_id='s2'"),
            "completed/0/0/cash/none");
  EXPECT_EQ(text_scalar("SELECT value FROM sync_meta WHERE key='queue_summary_v1'"), "1");
}

// Three synced rows are removed from the queue but only the one with a positive invoice_id (12)
// enters the archive; an invoice_id of 0 or NULL is not archived, and the pending row stays.
TEST_F(DbInit, PrunesOldSyncedRowsIntoTheArchive) {
  add_sale("abcDEF12-0000-4000-8000-000000000000", R"({"items":[]})", "synced", "12", "NULL");
  add_sale("zero", R"({"items":[]})", "synced", "0", "NULL");
  add_sale("null-id", R"({"items":[]})", "synced", "NULL", "'INV-1'");
  add_sale("pending-one", R"({"items":[]})", "pending", "NULL", "NULL");
  call("db_init");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 1);
  EXPECT_EQ(text_scalar("SELECT local_id FROM sales_queue"), "pending-one");
  Json list = archive();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], 12);
  // Without an invoice number, the archived entry is named "LOCAL-" plus the first eight
  // characters of its local_id.
  EXPECT_EQ(list[0]["invoice_number"], "LOCAL-abcDEF12");
  EXPECT_EQ(list[0]["sync_status"], "synced");
  EXPECT_EQ(text_scalar("SELECT value FROM sync_meta WHERE key='queue_prune_v1'"), "1");
}

// With the clock fixed at 2026-12-13, entry 1 is 361 days old and is dropped by age; 620 entries
// share one date, so the count cap alone decides which of ids 100 to 719 stay.
TEST_F(DbInit, TrimsTheArchiveByAgeAndCount) {
  const auto fixed = *parse_rfc3339("2026-12-13T00:00:00+00:00");
  set_fixed_now_for_tests(fixed);
  Json list = Json::array();
  list.push_back(Json{{"id", 1}, {"created_at", "2025-12-17T00:00:00+00:00"}});  // 361 days old
  list.push_back(Json{{"id", 2}});                                               // no date: kept
  for (int i = 0; i < 620; ++i)
    list.push_back(Json{{"id", 100 + i}, {"created_at", "2026-12-01T08:00:00.5Z"}});
  sql("INSERT INTO catalog_blobs VALUES ('synced_invoices', '" + list.dump() + "', 'x')");
  call("db_init");
  Json after = archive();
  // Newest first by date, then by id; the cap drops the oldest, and an entry
  // without a date counts as the oldest of all.
  ASSERT_EQ(after.size(), 500u);
  EXPECT_EQ(after[0]["id"], 719);
  EXPECT_EQ(after[1]["id"], 718);
  // 719 down to 220 is exactly 500 ids; ids 100 to 219 and the undated entry fall past the cap.
  EXPECT_EQ(after[499]["id"], 220);
  // Below the cap, the undated entry stays (at the end).
  list = Json::array({Json{{"id", 2}}, Json{{"id", 3}, {"created_at", "2026-12-01T08:00:00Z"}}});
  sql("UPDATE catalog_blobs SET payload_json = '" + list.dump() +
      "' WHERE blob_key = 'synced_invoices'");
  call("db_init");
  EXPECT_EQ(archive(), Json::array({Json{{"id", 3}, {"created_at", "2026-12-01T08:00:00Z"}},
                                    Json{{"id", 2}}}));
}

// The first run sets the markers; the second must neither recompute the total of s1 nor prune the
// newly synced row, and must still leave a valid archive.
TEST_F(DbInit, SecondRunOnlyTrims) {
  add_sale("s1", R"({"items":[{"pos_product_id":1,"quantity":1,"unit_price":10}]})", "pending",
           "NULL", "NULL");
  call("db_init");
  // Rows written after the markers are set are not touched again by the one-time steps.
  sql("UPDATE sales_queue SET total = 777");
  add_sale("late", R"({"items":[]})", "synced", "5", "NULL");
  call("db_init");
  EXPECT_EQ(scalar("SELECT total FROM sales_queue WHERE local_id='s1'"), 777);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue WHERE local_id='late'"), 1);
  EXPECT_TRUE(archive().is_array());
}

// With no archive blob yet, db_init writes an empty array.
TEST_F(DbInit, MissingArchiveIsWrittenAsEmptyArray) {
  call("db_init");
  EXPECT_EQ(archive(), Json::array());
}

// Each line is written as "product,quantity,unit price,line total", joined by ';'.
TEST_F(DbInit, WritesTheLinesOfOldRowsOnce) {
  sql("INSERT INTO products (server_id, name, price) VALUES (3, 'চা', 20)");
  add_sale(
      "s1",
      R"({"items":[{"pos_product_id":3,"quantity":2},{"pos_product_id":3,"quantity":1,"unit_price":15,"discount":2},{"pos_product_id":8}]})",
      "pending", "NULL", "NULL");
  add_sale("s2", "not json", "pending", "NULL", "NULL");
  call("db_init");
  // A missing unit_price takes the product's 20; 1 x 15 less a line discount of 2 gives 13;
  // unknown product 8 with no quantity gives 1 at 0.
  EXPECT_EQ(text_scalar("SELECT lines FROM sales_queue WHERE local_id = 's1'"),
            "3,2,20,40;3,1,15,13;8,1,0,0");
  // An unreadable payload gets an empty string, not NULL, so the backfill does not look at it
  // again.
  EXPECT_EQ(text_scalar("SELECT quote(lines) FROM sales_queue WHERE local_id = 's2'"), "''");
  EXPECT_EQ(text_scalar("SELECT value FROM sync_meta WHERE key = 'queue_lines_v1'"), "1");
  // Once only: a row written later without lines is left to the readers' fallback.
  add_sale("s3", R"({"items":[{"pos_product_id":3}]})", "pending", "NULL", "NULL");
  call("db_init");
  // s3 was written after queue_lines_v1 was set, so it stays NULL.
  EXPECT_EQ(text_scalar("SELECT quote(lines) FROM sales_queue WHERE local_id = 's3'"), "NULL");
}

// A queued sale writes its lines with it; the answer names the products
// without looking them up again, and two lines of one product deduct in turn.
using SaleQueue = StoreTest;

// Product 3 has stock 5 and product 4 has 1; the lines take 2 + 3 of product 3 and 1 of product 4,
// leaving both at 0.
TEST_F(SaleQueue, QueuedSaleWritesItsLinesAndDeductsRepeatedProductsInTurn) {
  sql("INSERT INTO products (server_id, name, price, stock) VALUES (3, 'চা', 20, 5), (4, 'ডাল', "
      "90, 1)");
  Json inv = call("db_queue_sale", Json{{"payload", Json::parse(R"({"items":[
      {"pos_product_id":3,"quantity":2},{"pos_product_id":4,"quantity":1,"unit_price":85},
      {"pos_product_id":3,"quantity":3}]})")}});
  // Lines without unit_price are priced from the product: 2 x 20, 85 as given, 3 x 20.
  EXPECT_EQ(inv["total"], 40 + 85 + 60);
  ASSERT_EQ(inv["items"].size(), 3u);
  EXPECT_EQ(inv["items"][0]["product_name"], "চা");
  EXPECT_EQ(inv["items"][1]["product_name"], "ডাল");
  EXPECT_EQ(scalar("SELECT stock FROM products WHERE server_id = 3"), 0);
  EXPECT_EQ(scalar("SELECT stock FROM products WHERE server_id = 4"), 0);
  EXPECT_EQ(text_scalar("SELECT lines FROM sales_queue"), "3,2,20,40;4,1,85,85;3,3,20,60");
  // Each line is checked against the stock before the sale: 4 of 5 twice passes
  // (and leaves 0), 6 of 5 does not.
  sql("UPDATE products SET stock = 5 WHERE server_id = 3");
  call(
      "db_queue_sale",
      Json{
          {"payload",
           Json::parse(
               R"({"items":[{"pos_product_id":3,"quantity":4},{"pos_product_id":3,"quantity":4}]})")}});
  EXPECT_EQ(scalar("SELECT stock FROM products WHERE server_id = 3"), 0);
  sql("UPDATE products SET stock = 5 WHERE server_id = 3");
  EXPECT_NE(
      call_error("db_queue_sale",
                 Json{{"payload", Json::parse(R"({"items":[{"pos_product_id":3,"quantity":6}]})")}})
          .find("স্টক অপর্যাপ্ত"),
      std::string::npos);
  // The refused sale leaves stock at 5, so no line of it was deducted.
  EXPECT_EQ(scalar("SELECT stock FROM products WHERE server_id = 3"), 5);
}

// The queued sale's answer is written as text; it must be what the JSON
// writer gives for the same record (read back through db_get_local_sale).
TEST_F(SaleQueue, AnswerTextMatchesTheJsonWriter) {
  // The names carry a quote, a backslash, a newline, a tab and Bengali text, which the
  // hand-written answer must escape exactly as the JSON writer does.
  sql("INSERT INTO products (server_id, name, price, stock) VALUES "
      "(1, 'quote \" back \\ nl\n tab\t', 20, 50), (2, 'চা পাতা', 15, 50)");
  sql("INSERT INTO customers (server_id, name, phone) VALUES (9, 'রহিম \"ভাই\"', NULL)");
  const char* payloads[] = {
      R"({"items":[{"pos_product_id":1,"quantity":2,"discount":3},{"pos_product_id":2,"unit_price":14}],"pos_customer_id":9,"pos_branch_id":{"a":[1,"x"]},"discount":4,"tax_rate":7.5,"payment_method":"bkash"})",
      R"({"items":[{"pos_product_id":77}],"status":"hold","payment_method":5,"pos_branch_id":"br-1","paid_amount":0})",
      R"({"items":[],"pos_customer_id":12345,"pos_branch_id":3})",
      R"({})",
      // A hold bill made from a quotation keeps its meta (the quotation it names);
      // a meta that is not an object is not answered.
      R"({"items":[{"pos_product_id":2,"quantity":2}],"status":"hold","meta":{"from_quotation_id":-3,"quotation_number":"LOCAL-QT-3","quotation_shipping":40}})",
      R"({"items":[{"pos_product_id":2}],"meta":"x"})",
  };
  for (const char* p : payloads) {
    const Json payload = Json::parse(p);
    // call_sync is used directly so a failed call is reported with the payload that caused it.
    auto r = dispatcher_->call_sync("db_queue_sale", Json{{"payload", payload}});
    ASSERT_TRUE(r.ok()) << p << ": " << (r.ok() ? "" : r.error());
    const std::string text = to_text(r.value());
    // Parsing without exceptions yields a discarded value on malformed text, which the object
    // check then reports.
    Json answer = Json::parse(text, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << text;
    Json again = call("db_get_local_sale", Json{{"localId", answer["local_id"]}});
    // The text of the queued sale's answer must equal, byte for byte, the JSON writer's text for
    // the same sale read back.
    EXPECT_EQ(text, to_text(again)) << p;
    if (payload.contains("meta") && payload["meta"].is_object())
      EXPECT_EQ(answer["meta"], payload["meta"]) << text;
    else
      EXPECT_FALSE(answer.contains("meta")) << text;
  }
}

// Two Stmt objects with the same SQL are used at once; the inner one must get its own statement,
// or its bind and step would overwrite the outer row.
TEST(StatementCache, NestedUseGetsItsOwnStatementAndForgetLetsTheConnectionClose) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  {
    db::Stmt a(db, "SELECT ?1", db::kCached);
    a.bind(1, int64_t{1});
    ASSERT_TRUE(a.step());
    {
      db::Stmt b(db, "SELECT ?1", db::kCached);  // while `a` is held
      b.bind(1, int64_t{2});
      ASSERT_TRUE(b.step());
      EXPECT_EQ(b.i64(0), 2);
    }
    // The outer statement still holds its own row after the inner one is done.
    EXPECT_EQ(a.i64(0), 1);
  }
  {
    // Handed back reset, its bindings cleared.
    db::Stmt c(db, "SELECT ?1", db::kCached);
    ASSERT_TRUE(c.step());
    // The parameter was never bound here, so a NULL proves the statement came back with its
    // earlier binding cleared.
    EXPECT_TRUE(c.is_null(0));
  }
  // Drops the cached statements kept for this connection, so nothing is left open when it is
  // closed.
  db::forget_statements(db);
  // sqlite3_close (unlike _v2) refuses while any statement is left.
  EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

}  // namespace
}  // namespace nuvark::testing
