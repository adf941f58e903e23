// Fixture for the mutation queue: a real store plus small helpers to arrange
// rows and entity lists directly and to read them back.
#pragma once

#include <string>

#include "common/clock.h"
#include "test_support.h"

namespace nuvark::testing {

class MutationTest : public StoreTest {
 protected:
  // Clears the fixed clock before the base teardown, so a time fixed by one test cannot carry into
  // the next.
  void TearDown() override {
    set_fixed_now_for_tests(std::nullopt);
    StoreTest::TearDown();
  }

  Json queue(const std::string& type, const Json& payload) {
    return call("db_queue_mutation", {{"mutationType", type}, {"payload", payload}});
  }
  std::string queue_error(const std::string& type, const Json& payload) {
    return call_error("db_queue_mutation", {{"mutationType", type}, {"payload", payload}});
  }
  // The limit key is sent only when a limit is given, so the default call places no cap of its
  // own.
  Json pending(std::optional<int64_t> limit = std::nullopt) {
    Json args = Json::object();
    if (limit) args["limit"] = *limit;
    return call("db_get_pending_mutations", args);
  }
  // The caller's id object gets localId added, so ids must be a JSON object; its other keys carry
  // the server ids.
  void synced(const std::string& local_id, Json ids) {
    ids["localId"] = local_id;
    call("db_mark_mutation_synced", ids);
  }
  // The queued payload of one mutation row.
  Json queued_payload(const std::string& local_id) {
    return parse(text_of("SELECT payload_json FROM mutations_queue WHERE local_id = ?1", local_id));
  }
  int64_t queue_rows() { return scalar("SELECT COUNT(*) FROM mutations_queue"); }

  // Inserts a server product with a low-stock threshold of 5. The name is spliced into the SQL
  // text, so it must not contain a single quote.
  void add_product(int64_t id, const std::string& name, int64_t stock, int64_t price = 100,
                   int64_t purchase_price = 60) {
    sql("INSERT INTO products (server_id, name, price, purchase_price, stock, low_stock_threshold) "
        "VALUES (" +
        std::to_string(id) + ", '" + name + "', " + std::to_string(price) + ", " +
        std::to_string(purchase_price) + ", " + std::to_string(stock) + ", 5)");
  }
  int64_t stock_of(int64_t id) {
    return scalar("SELECT stock FROM products WHERE server_id = " + std::to_string(id));
  }
  int64_t purchase_price_of(int64_t id) {
    return scalar("SELECT purchase_price FROM products WHERE server_id = " + std::to_string(id));
  }

  Json blob(const std::string& key) {
    const std::string t =
        text_of("SELECT payload_json FROM catalog_blobs WHERE blob_key = ?1", key);
    // An absent blob row reads as an empty string and becomes a null Json.
    return t.empty() ? Json() : parse(t);
  }
  void set_blob(const std::string& key, const Json& value) {
    sqlite3_stmt* st = nullptr;
    // INSERT OR REPLACE lets a test overwrite a blob that the store already wrote.
    ASSERT_EQ(sqlite3_prepare_v2(raw(),
                                 "INSERT OR REPLACE INTO catalog_blobs (blob_key, payload_json, "
                                 "updated_at) VALUES (?1, ?2, '2025-01-01T00:00:00+00:00')",
                                 -1, &st, nullptr),
              SQLITE_OK);
    const std::string text = value.dump();
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  // The object with integer id `id` in a list, or null.
  static Json by_id(const Json& list, int64_t id) {
    // Only integer ids match, so an object whose id is stored as a float is never found.
    if (list.is_array())
      for (const auto& o : list)
        if (o.is_object() && o.contains("id") && o["id"].is_number_integer() && o["id"] == id)
          return o;
    return Json();
  }

  // Parses with exceptions turned off, so invalid text yields a discarded value instead of
  // throwing.
  static Json parse(const std::string& text) { return Json::parse(text, nullptr, false); }

  // Binds one text argument to ?1 and returns the first column of the first row. It returns an
  // empty string both when there is no row and when the value is NULL. Comparing against numeric
  // columns therefore needs ?1 + 0 or a cast.
  std::string text_of(const char* query, const std::string& arg) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw(), query, -1, &st, nullptr), SQLITE_OK) << query;
    sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    std::string v;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return v;
  }
};

}  // namespace nuvark::testing
