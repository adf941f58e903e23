/*
 * Exercises the sales queue commands through the dispatcher against a real store. It covers
 * queuing a sale (local id, totals, stock deduction, hold-bill replacement), looking a sale up,
 * marking it failed or synced, the archive of synced invoices, and the merged local invoice list.
 * The SalesQueue fixture wraps each command in a small helper, and lets tests plant queue rows and
 * archive lists directly with SQL, so cases can start from states the commands themselves would
 * not produce. Tests that pin the clock with set_fixed_now_for_tests rely on TearDown clearing it;
 * otherwise later tests would see a frozen time.
 */
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include "common/clock.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

class SalesQueue : public StoreTest {
 protected:
  // Clears the pinned clock before the base teardown, so a time fixed by one test never carries
  // over into the next.
  void TearDown() override {
    set_fixed_now_for_tests(std::nullopt);
    StoreTest::TearDown();
  }
  void products(const char* json) {
    call("db_upsert_products", Json{{"products", Json::parse(json)}});
  }
  int64_t stock(int id) {
    return scalar("SELECT stock FROM products WHERE server_id = " + std::to_string(id));
  }
  Json queue(const Json& payload) { return call("db_queue_sale", Json{{"payload", payload}}); }
  // A queue row written directly, as an older version or a test arrangement would.
  void row(const std::string& local_id, const std::string& created_at,
           const std::string& extra_cols = "", const std::string& extra_vals = "",
           const std::string& payload = R"({"items":[]})") {
    // Every argument is spliced straight into the SQL text, so no value may contain a single
    // quote. extra_cols and extra_vals must each begin with a comma, as in ", status" and ",
    // 'failed'", because they are appended after the fixed column and value lists.
    sql("INSERT INTO sales_queue (local_id, payload_json, created_at" + extra_cols + ") VALUES ('" +
        local_id + "', '" + payload + "', '" + created_at + "'" + extra_vals + ")");
  }
  // Replaces the whole synced_invoices blob with the given list, so a test can seed the archive in
  // any shape, including entries the commands would never write.
  void archive(const Json& list) {
    call("db_set_catalog_blob", Json{{"key", "synced_invoices"}, {"payloadJson", list.dump()}});
  }
  // Reads the blob back and parses it, so a test sees exactly what the commands left in the
  // archive.
  Json archived() {
    return Json::parse(
        text_scalar("SELECT payload_json FROM catalog_blobs WHERE blob_key = 'synced_invoices'"));
  }
  Json invoices(const Json& args = Json::object()) { return call("db_get_local_invoices", args); }
};

TEST_F(SalesQueue, QueuedSaleAnswersItsLocalInvoiceRecord) {
  products(R"([{"id":3,"name":"চা","price":20,"stock":10}])");
  call("db_upsert_customers",
       Json{{"customers", Json::parse(R"([{"id":9,"name":"রহিম","phone":"017"}])")}});
  // Product 42 is unknown and brings its own price. pos_branch_id is an object to show it is
  // carried through as is. The unknown key extra appears only in the stored payload.
  Json rec = queue(Json::parse(
      R"({"items":[{"pos_product_id":3,"quantity":2},{"pos_product_id":42,"quantity":1,"unit_price":5}],
      "status":"hold","pos_customer_id":9,"pos_branch_id":{"x":1},"payment_method":"bkash","extra":true})"));
  const std::string id = rec["local_id"];
  // 36 characters are 32 hex digits plus four dashes.
  ASSERT_EQ(id.size(), 36u);
  // A version-4 UUID in lower-case hex: 8-4-4-4-12, version 4, variant 10xx.
  for (size_t i = 0; i < id.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23)
      EXPECT_EQ(id[i], '-') << id;
    else
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(id[i])) || (id[i] >= 'a' && id[i] <= 'f'))
          << id;
  }
  // Position 14 is the version digit. Position 19 is the variant digit, which for variant 10xx can
  // only be 8, 9, a or b.
  EXPECT_EQ(id[14], '4') << id;
  EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
  // The invoice number is LOCAL- plus the first eight characters of the id, upper-cased. For
  // example, an id starting 3f2a9c1e gives LOCAL-3F2A9C1E.
  std::string head = id.substr(0, 8);
  for (auto& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(rec["invoice_number"], "LOCAL-" + head);
  // id is 0 while the sale has no server invoice.
  EXPECT_EQ(rec["id"], 0);
  EXPECT_EQ(rec["sync_status"], "pending");
  EXPECT_EQ(rec["status"], "hold");
  EXPECT_EQ(rec["payment_method"], "bkash");
  // Name and phone are filled in from the customer stored under pos_customer_id 9, not from the
  // payload.
  EXPECT_EQ(rec["customer_name"], "রহিম");
  EXPECT_EQ(rec["customer_phone"], "017");
  EXPECT_EQ(rec["pos_branch_id"], Json::parse(R"({"x":1})"));
  // Lines are numbered from 1 in order, and line_total is quantity times price. The first line is
  // 2 x 20 = 40, using the product's price because none was sent. The unknown product gets a
  // placeholder name that carries its id.
  EXPECT_EQ(rec["items"], Json::parse(R"([
    {"discount":0,"id":1,"line_total":40,"pos_product_id":3,"product_name":"চা","quantity":2,"unit_price":20},
    {"discount":0,"id":2,"line_total":5,"pos_product_id":42,"product_name":"পণ্য #42","quantity":1,"unit_price":5}])"));
  // created_at must parse as RFC 3339 and end in +00:00, so UTC is written as an offset rather
  // than as Z.
  EXPECT_TRUE(parse_rfc3339(rec["created_at"].get<std::string>()).has_value());
  EXPECT_EQ(
      rec["created_at"].get<std::string>().substr(rec["created_at"].get<std::string>().size() - 6),
      "+00:00");
  // The stored row: payload with sorted keys, summary columns, and the same record on read-back.
  EXPECT_EQ(text_scalar("SELECT payload_json FROM sales_queue").substr(0, 9), "{\"extra\":");
  // The total 45 is 40 + 5 from the two lines, stored next to the payload as summary columns.
  EXPECT_EQ(text_scalar("SELECT sale_status || '/' || total || '/' || payment_method || '/' || "
                        "pos_customer_id || '/' || customer_name FROM sales_queue"),
            "hold/45/bkash/9/রহিম");
  // Reading the row back by local id must give the identical record that queuing returned.
  EXPECT_EQ(call("db_get_local_sale", Json{{"localId", id}}), rec);
  EXPECT_EQ(call("db_get_pending_count"), 1);
}

// The stored payload is the JSON writer's text of what the page sent, byte for
// byte, whatever the payload holds.
TEST_F(SalesQueue, StoredPayloadIsTheWritersTextOfThePayload) {
  const Json cases[] = {
      Json::object(),
      Json::parse(R"({"items":[],"status":"hold","note":{},"tags":[[],{}],"x":null,"ok":false})"),
      Json::parse(R"({"items":[{"pos_product_id":1,"quantity":-3,"unit_price":9223372036854775807}],
        "discount":-9223372036854775808,"big":18446744073709551615,"status":"hold"})"),
      // Numbers with a fraction or an exponent, as the library writes them.
      Json::parse(R"({"tax_rate":7.5,"f":[0.1,-0.0,1e300,2.5e-8,100.0],"status":"hold"})"),
      // Escapes, control characters, DEL, Bengali, and escapes in keys.
      Json{{"note", "q\"b\\s/\b\f\n\r\t\x01\x1f\x7f ত্রিশ"}, {"k\"ey\n", "চা"}, {"status", "hold"}},
      // Broken UTF-8 gets the writer's replacement, in values and in keys.
      Json{{"bad", std::string("a\xff"
                               "b\xe0\x80")},
           {std::string("\xc3"), 1},
           {"status", "hold"}},
  };
  // Each case must store exactly to_text of the payload. The failure message dumps with the
  // replace handler, so invalid UTF-8 in a case cannot throw while the message is printed.
  for (const Json& payload : cases) {
    const Json rec = queue(payload);
    const std::string id = rec["local_id"];
    EXPECT_EQ(text_scalar("SELECT payload_json FROM sales_queue WHERE local_id = '" + id + "'"),
              to_text(payload))
        << payload.dump(-1, ' ', true, Json::error_handler_t::replace);
  }
}

TEST_F(SalesQueue, StockIsCheckedForEveryLineBeforeAnyIsDeducted) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    const char* items;
    const char* status;
    const char* error;       // empty: queued
    int64_t stock1, stock2;  // after (products 1 and 2 start at 5 and 1)
  };
  // Two lines of product 1 asking 3 each pass even though 6 exceeds the stock of 5, and stock ends
  // at 0 rather than -1. Hold sales skip the check entirely. A quantity of INT64_MIN is a return
  // so large that 5 minus it saturates at the maximum instead of wrapping.
  const Case cases[] = {
      {"missing product", R"([{"pos_product_id":99,"quantity":1}])", "completed",
       "স্টক অপর্যাপ্ত — পণ্য #99 (আছে 0, দরকার 1)", 5, 1},
      {"missing product on hold", R"([{"pos_product_id":99,"quantity":1}])", "hold", "", 5, 1},
      {"too many on hold", R"([{"pos_product_id":1,"quantity":50}])", "hold", "", 5, 1},
      {"two lines of one product, each within stock",
       R"([{"pos_product_id":1,"quantity":3},{"pos_product_id":1,"quantity":3}])", "completed", "",
       0, 1},
      {"second line short: first untouched",
       R"([{"pos_product_id":1,"quantity":2},{"pos_product_id":2,"quantity":2}])", "completed",
       "স্টক অপর্যাপ্ত — পণ্য #2 (আছে 1, দরকার 2)", 5, 1},
      {"negative quantity raises stock", R"([{"pos_product_id":2,"quantity":-2}])", "completed", "",
       5, 3},
      {"quantity absent counts 1", R"([{"pos_product_id":2}])", "completed", "", 5, 0},
      {"quantity with fraction counts 1", R"([{"pos_product_id":1,"quantity":2.5}])", "completed",
       "", 4, 1},
      {"not an object: product 0", R"([7])", "completed", "স্টক অপর্যাপ্ত — পণ্য #0 (আছে 0, দরকার 1)",
       5, 1},
      {"huge return saturates", R"([{"pos_product_id":1,"quantity":-9223372036854775808}])",
       "completed", "", kMax, 1},
      {"no items", R"([])", "completed", "", 5, 1},
  };
  for (const auto& c : cases) {
    // Both tables are reset in every case, so stock starts at 5 and 1 and the queue count is
    // exact.
    sql("DELETE FROM sales_queue; DELETE FROM products");
    products(R"([{"id":1,"name":"A","stock":5},{"id":2,"name":"B","stock":1}])");
    Json payload{{"items", Json::parse(c.items)}, {"status", c.status}};
    // call_sync returns a result instead of failing the test, so refused cases can be inspected.
    auto r = dispatcher_->call_sync("db_queue_sale", Json{{"payload", payload}});
    // An empty error string marks a case that must be queued.
    if (*c.error) {
      ASSERT_FALSE(r.ok()) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 0) << c.name;
    } else {
      ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 1) << c.name;
    }
    // Stock is checked on both outcomes. This is what shows a refused sale deducted nothing, not
    // even for lines that passed before the short one.
    EXPECT_EQ(stock(1), c.stock1) << c.name;
    EXPECT_EQ(stock(2), c.stock2) << c.name;
    // The stored stock must stay an integer after every case, including the saturated and
    // fractional-quantity ones.
    EXPECT_EQ(text_scalar("SELECT typeof(stock) FROM products WHERE server_id = 1"), "integer")
        << c.name;
  }
}

TEST_F(SalesQueue, AFailedInsertLeavesStockAsItWas) {
  products(R"([{"id":1,"name":"A","stock":5}])");
  // The trigger makes the insert itself fail after the stock check has passed. Stock must read 5
  // again afterwards, so the deduction must not outlive the failed insert, and the error text is
  // the trigger's own message.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON sales_queue BEGIN SELECT RAISE(ABORT, 'disk is "
      "full'); END");
  EXPECT_EQ(call_error(
                "db_queue_sale",
                Json{{"payload", Json::parse(R"({"items":[{"pos_product_id":1,"quantity":2}]})")}}),
            "disk is full");
  EXPECT_EQ(stock(1), 5);
}

// A completed sale that takes the place of a recalled hold bill: only a hold
// bill still waiting in the queue may be replaced, in the same command.
TEST_F(SalesQueue, CompletedSaleReplacesALocalHoldBill) {
  struct Case {
    const char* name;
    const char* status;       // sync status of the existing row
    const char* sale_status;  // its sale status column ("": read from the payload)
    const char* payload;      // its payload
    const char* replaces;     // the id given (nullptr: the row's own id)
    const char* error;        // expected refusal, or nullptr
  };
  const char* kHold = R"({"items":[{"pos_product_id":1,"quantity":2}],"status":"hold"})";
  const char* kDone = R"({"items":[{"pos_product_id":1,"quantity":2}],"status":"completed"})";
  const char* kMissing = "হোল্ড বিলটি স্থানীয় সারিতে পাওয়া যায়নি — হোল্ড তালিকা থেকে আবার খুলুন।";
  const char* kNotHold = "এই বিলটি স্থানীয় হোল্ড বিল নয় — এর জায়গায় বিক্রয় রাখা যাবে না।";
  // Replacement is allowed only for a row whose sync status is pending or failed and whose sale
  // status is hold. A blank status column falls back to the payload's status. The id must match in
  // full, so the eight-character prefix counts as missing rather than matching.
  const Case cases[] = {
      {"pending hold", "pending", "hold", kHold, nullptr, nullptr},
      {"failed hold", "failed", "hold", kHold, nullptr, nullptr},
      {"hold with a blank status column", "pending", "", kHold, nullptr, nullptr},
      {"completed sale", "pending", "completed", kDone, nullptr, kNotHold},
      {"suspended bill", "pending", "suspended", R"({"status":"suspended"})", nullptr, kNotHold},
      {"hold already synced", "synced", "hold", kHold, nullptr, kNotHold},
      {"unknown id", "pending", "hold", kHold, "9d1c2b3a-0000-4000-8000-000000000000", kMissing},
      {"prefix of the id", "pending", "hold", kHold, "aaaaaaaa", kMissing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty queue and a product with stock 5.
    sql("DELETE FROM sales_queue");
    products(R"([{"id":1,"name":"A","price":10,"stock":5}])");
    const std::string old_id = "aaaaaaaa-1111-4222-8333-444444444444";
    // The old row is written directly, so it deducted no stock; only the new sale's 3 units move
    // stock.
    row(old_id, "2024-01-01T00:00:00+00:00", ", status, sale_status",
        std::string(", '") + c.status + "', '" + c.sale_status + "'", c.payload);
    const Json args{
        {"payload",
         Json::parse(R"({"items":[{"pos_product_id":1,"quantity":3}],"status":"completed"})")},
        {"replacesLocalId", c.replaces ? c.replaces : old_id}};
    if (c.error) {
      EXPECT_EQ(call_error("db_queue_sale", args), c.error);
      // Nothing changed: the old row stays, no sale was added, no stock moved.
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 1);
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue WHERE local_id = '" + old_id + "'"), 1);
      EXPECT_EQ(stock(1), 5);
    } else {
      Json rec = call("db_queue_sale", args);
      EXPECT_EQ(rec["status"], "completed");
      // The completed sale gets a fresh local id, and the hold row is deleted rather than updated.
      EXPECT_NE(rec["local_id"], old_id);
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 1);
      EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue WHERE local_id = '" + old_id + "'"), 0);
      // 5 - 3 = 2, because only the new sale deducted stock.
      EXPECT_EQ(stock(1), 2);
    }
  }
}

TEST_F(SalesQueue, RefusedReplacementSaleKeepsTheHoldBill) {
  products(R"([{"id":1,"name":"A","price":10,"stock":1}])");
  // A hold of 4 against stock 1 is accepted, because holds skip the stock check.
  Json hold =
      queue(Json::parse(R"({"items":[{"pos_product_id":1,"quantity":4}],"status":"hold"})"));
  // Short stock refuses the completed sale; the hold bill must survive it.
  const std::string err = call_error(
      "db_queue_sale",
      Json{{"payload",
            Json::parse(R"({"items":[{"pos_product_id":1,"quantity":4}],"status":"completed"})")},
           {"replacesLocalId", hold["local_id"]}});
  // The refusal carries the short-stock text seen in the stock test.
  EXPECT_NE(err.find("স্টক অপর্যাপ্ত"), std::string::npos) << err;
  // Only the hold row is pending, and it keeps its hold status.
  EXPECT_EQ(call("db_get_pending_count"), 1);
  EXPECT_EQ(call("db_get_local_sale", Json{{"localId", hold["local_id"]}})["status"], "hold");
  // Without the argument (or with null or blank) nothing is replaced.
  queue(Json::parse(R"({"items":[],"status":"completed"})"));
  call("db_queue_sale", Json{{"payload", Json::object()}, {"replacesLocalId", nullptr}});
  call("db_queue_sale", Json{{"payload", Json::object()}, {"replacesLocalId", "  "}});
  // 1 hold plus 3 new sales gives 4; none of the calls replaced anything.
  EXPECT_EQ(call("db_get_pending_count"), 4);
  // A non-text id is refused by the argument check.
  EXPECT_FALSE(
      call_error("db_queue_sale", Json{{"payload", Json::object()}, {"replacesLocalId", 7}})
          .empty());
  // The refused call added no row.
  EXPECT_EQ(call("db_get_pending_count"), 4);
}

TEST_F(SalesQueue, TotalsAndTaxRounding) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* payload;
    int64_t subtotal, tax, total, paid;
  };
  // Tax is rounded half away from zero on the amount after discounts. For example, 5% of 101 is
  // 5.05 and becomes 5, 5% of 110 is 5.5 and becomes 6, 5% of 10 - 120 = -110 is -5.5 and becomes
  // -6 (total -116), and 7.5% of 50 is 3.75 and becomes 4.
  const Case cases[] = {
      {R"({"items":[{"pos_product_id":1,"quantity":1,"unit_price":101}],"tax_rate":5})", 101, 5,
       106, 106},
      {R"({"items":[{"pos_product_id":1,"quantity":1,"unit_price":110}],"tax_rate":5})", 110, 6,
       116, 116},
      {R"({"items":[{"pos_product_id":1,"quantity":1,"unit_price":10}],"discount":120,"tax_rate":5})",
       10, -6, -116, -116},
      {R"({"items":[{"pos_product_id":1,"quantity":2,"unit_price":12.5}]})", 60, 0, 60,
       60},  // product price 30
      {R"({"items":[{"pos_product_id":1,"quantity":3}]})", 90, 0, 90, 90},
      {R"({"items":[{"pos_product_id":77,"quantity":3}]})", 0, 0, 0, 0},
      {R"({"items":[{"pos_product_id":1,"unit_price":50,"discount":5}],"discount":10,"paid_amount":20})",
       45, 0, 35, 20},
      {R"({"items":[{"pos_product_id":1,"unit_price":50}],"paid_amount":20.5,"tax_rate":"5"})", 50,
       0, 50, 50},
      {R"({"items":[{"pos_product_id":1,"unit_price":50}],"tax_rate":7.5})", 50, 4, 54,
       54},  // 3.75
      {R"({"items":[{"unit_price":9223372036854775807,"quantity":2},{"unit_price":5}]})", kMax, 0,
       kMax, kMax},
      {R"({"items":{"not":"an array"}})", 0, 0, 0, 0},
  };
  // Product 1's price of 30 is the fallback when a line sends no whole unit_price. A fractional
  // 12.5 gives 2 x 30 = 60, and an absent price gives 3 x 30 = 90. An unknown product without a
  // price adds 0.
  products(R"([{"id":1,"name":"A","price":30,"stock":1000}])");
  // An absent quantity counts as 1, and the line discount comes before the order discount: 50 - 5
  // - 10 = 35. paid_amount defaults to the total unless a whole number is sent. A text tax_rate
  // counts as no tax. Sums past the maximum saturate, and items that are not an array give all
  // zeros.
  for (const auto& c : cases) {
    Json payload = Json::parse(c.payload);
    payload["status"] = "hold";  // totals only: no stock check
    Json rec = queue(payload);
    EXPECT_EQ(rec["subtotal"], c.subtotal) << c.payload;
    EXPECT_EQ(rec["tax_amount"], c.tax) << c.payload;
    EXPECT_EQ(rec["total"], c.total) << c.payload;
    EXPECT_EQ(rec["paid_amount"], c.paid) << c.payload;
    // The summary column agrees with the record.
    EXPECT_EQ(scalar("SELECT total FROM sales_queue WHERE local_id = '" +
                     rec["local_id"].get<std::string>() + "'"),
              c.total)
        << c.payload;
  }
}

TEST_F(SalesQueue, LocalSaleByIdNumberOrEscapedPrefix) {
  // The first two ids share the prefix 3f2a9c1e. The third holds % and _ to show these characters
  // are matched literally.
  row("3f2a9c1e-1111-4000-8000-000000000001", "2026-01-01T00:00:00+00:00");
  row("3f2a9c1e-2222-4000-8000-000000000002", "2026-01-02T00:00:00+00:00", ", invoice_number",
      ", 'INV-77'");
  row("ab%cd_ef-3333-4000-8000-000000000003", "2026-01-03T00:00:00+00:00");
  struct Case {
    Json args;
    const char* want;  // local id, or the error text
  };
  // localId must match exactly; when it is empty, invoiceNumber is used instead. That value finds
  // a row either by its invoice_number column or as a case-insensitive prefix of the local id with
  // whitespace removed, so " 3f2a 9c1e-1111\n" finds the first row. Among several prefix matches
  // the newest created_at wins. "_f2a9c1e" would match if _ were a wildcard. Blank or null values
  // for both give the prompt error.
  const Case cases[] = {
      {{{"localId", "3f2a9c1e-1111-4000-8000-000000000001"}},
       "3f2a9c1e-1111-4000-8000-000000000001"},
      {{{"localId", ""}, {"invoiceNumber", "INV-77"}}, "3f2a9c1e-2222-4000-8000-000000000002"},
      {{{"invoiceNumber", "3F2A9C1E"}},
       "3f2a9c1e-2222-4000-8000-000000000002"},  // newest of the two
      {{{"invoiceNumber", " 3f2a 9c1e-1111\n"}}, "3f2a9c1e-1111-4000-8000-000000000001"},
      {{{"invoiceNumber", "ab%cd"}}, "ab%cd_ef-3333-4000-8000-000000000003"},
      {{{"invoiceNumber", "%"}}, "Query returned no rows"},
      {{{"invoiceNumber", "_f2a9c1e"}}, "Query returned no rows"},
      {{{"invoiceNumber", "ab_cd"}}, "Query returned no rows"},
      {{{"invoiceNumber", "\\"}}, "Query returned no rows"},
      {{{"localId", "nope"}}, "Query returned no rows"},
      {Json::object(), "local_id বা invoice_number দিন।"},
      {{{"localId", ""}, {"invoiceNumber", ""}}, "local_id বা invoice_number দিন।"},
      {{{"invoiceNumber", " \t "}}, "local_id বা invoice_number দিন।"},
      {{{"localId", nullptr}, {"invoiceNumber", nullptr}}, "local_id বা invoice_number দিন।"},
  };
  for (const auto& c : cases) {
    Json args = Json::parse(c.args.dump());  // the table writes "\\n" for a real escape
    args = Json::parse(std::string(c.args.dump()));
    // The outcome is either a row, compared by local id, or an error text compared with want.
    auto r = dispatcher_->call_sync("db_get_local_sale", c.args);
    if (r.ok()) {
      EXPECT_EQ(r.value()["local_id"], c.want) << c.args.dump();
    } else {
      EXPECT_EQ(r.error(), c.want) << c.args.dump();
    }
  }
}

TEST_F(SalesQueue, PendingSalesMarkFailedRetryAndSynced) {
  // Each sale gets its own pinned second, which fixes both the oldest-first pending order and the
  // archive's date order.
  set_fixed_now_for_tests(*parse_rfc3339("2026-03-01T10:00:00Z"));
  Json a = queue(Json::parse(R"({"items":[],"note":"a"})"));
  set_fixed_now_for_tests(*parse_rfc3339("2026-03-01T10:00:01Z"));
  Json b = queue(Json::parse(R"({"items":[],"note":"b"})"));
  set_fixed_now_for_tests(*parse_rfc3339("2026-03-01T10:00:02Z"));
  Json c = queue(Json::parse(R"({"items":[],"note":"c"})"));
  // Corrupting c's payload shows that a row whose payload is not JSON is still listed, with a null
  // payload.
  sql("UPDATE sales_queue SET payload_json = 'broken' WHERE local_id = '" +
      c["local_id"].get<std::string>() + "'");

  // With limit 2 the two oldest pending rows come back, each as local id, parsed payload and
  // created_at.
  Json pending = call("db_get_pending_sales", Json{{"limit", 2}});
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0], (Json{{"local_id", a["local_id"]},
                              {"payload", Json::parse(R"({"items":[],"note":"a"})")},
                              {"created_at", "2026-03-01T10:00:00+00:00"}}));
  EXPECT_EQ(call("db_get_pending_sales")[2]["payload"], nullptr);

  call("db_mark_sale_failed", Json{{"localId", a["local_id"]}, {"reason", "rejected"}});
  // An unknown id is not an error.
  call("db_mark_sale_failed", Json{{"localId", "no-such"}, {"reason", "x"}});
  // The failed sale no longer counts as pending (3 - 1 = 2) and drops out of the pending list as
  // well.
  EXPECT_EQ(call("db_get_pending_count"), 2);
  EXPECT_EQ(text_scalar("SELECT status || '/' || error_reason FROM sales_queue WHERE local_id = '" +
                        a["local_id"].get<std::string>() + "'"),
            "failed/rejected");
  EXPECT_EQ(call("db_get_pending_sales").size(), 2u);
  // A reason is required, and the error names it.
  EXPECT_NE(call_error("db_mark_sale_failed", Json{{"localId", "x"}}).find("reason"),
            std::string::npos);
  // Retry returns how many failed rows went back to pending and clears their reasons, so a second
  // call finds none.
  EXPECT_EQ(call("db_retry_failed_sales"), 1);
  EXPECT_EQ(call("db_retry_failed_sales"), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue WHERE error_reason IS NOT NULL"), 0);

  // A failed sale can be accepted too; it leaves the queue for the archive.
  call("db_mark_sale_failed", Json{{"localId", b["local_id"]}, {"reason", "r"}});
  // Syncing removes a row from the queue whether it had failed (b) or was pending (a). An unknown
  // id changes nothing, which leaves only c.
  call("db_mark_sale_synced",
       Json{{"localId", b["local_id"]}, {"invoiceId", 501}, {"invoiceNumber", "INV-501"}});
  // An empty invoiceNumber keeps the local LOCAL- number in the archive entry.
  call("db_mark_sale_synced",
       Json{{"localId", a["local_id"]}, {"invoiceId", 502}, {"invoiceNumber", ""}});
  call("db_mark_sale_synced",
       Json{{"localId", "no-such"}, {"invoiceId", 503}, {"invoiceNumber", "X"}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 1);
  // The archive is ordered by when the sales were made, newest first, not by
  // the order they were marked: b (10:00:01) before a (10:00:00).
  Json list = archived();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]["id"], 502);
  EXPECT_EQ(list[1]["invoice_number"], a["invoice_number"]);
  // The archive entry is built from the queued sale: total 0 for no items, cash and completed when
  // the payload gave no payment method or status, and null customer fields.
  EXPECT_EQ(list[0], (Json{{"id", 501},
                           {"local_id", b["local_id"]},
                           {"invoice_number", "INV-501"},
                           {"total", 0},
                           {"paid_amount", 0},
                           {"payment_method", "cash"},
                           {"status", "completed"},
                           {"sync_status", "synced"},
                           {"pos_customer_id", nullptr},
                           {"customer_name", nullptr},
                           {"customer_phone", nullptr},
                           {"created_at", b["created_at"]}}));
}

TEST_F(SalesQueue, ArchiveKeepsTheNewest500AndDropsOldEntries) {
  // Now is pinned to 2026-06-01, so id 1 (361 days old) is dropped while a 359-day-old entry would
  // stay. An entry without created_at is kept.
  set_fixed_now_for_tests(*parse_rfc3339("2026-06-01T00:00:00Z"));
  Json old = Json::array();
  old.push_back(Json{{"id", 1}, {"created_at", "2025-06-05T00:00:00+00:00"}});  // 361 days
  old.push_back(Json{{"id", 2}, {"created_at", "2025-06-07T00:00:00+00:00"}});  // 359 days
  old.push_back(Json{{"id", 3}});
  archive(old);
  Json first = queue(Json::parse(R"({"items":[]})"));
  // Syncing under invoice id 2 replaces the archived entry with that id, and the new entry goes to
  // the front.
  call("db_mark_sale_synced",
       Json{{"localId", first["local_id"]}, {"invoiceId", 2}, {"invoiceNumber", "N2"}});
  Json list = archived();
  ASSERT_EQ(list.size(), 2u);  // id 2 replaced by the new entry, id 1 too old
  EXPECT_EQ(list[0]["invoice_number"], "N2");
  EXPECT_EQ(list[1]["id"], 3);

  // 501 more entries give 503 candidates. Only 500 are kept, newest first, running from id 1500
  // down to 1001.
  for (int i = 0; i < 501; ++i) {
    Json s = queue(Json::parse(R"({"items":[]})"));
    call("db_mark_sale_synced",
         Json{{"localId", s["local_id"]}, {"invoiceId", 1000 + i}, {"invoiceNumber", "N"}});
  }
  list = archived();
  ASSERT_EQ(list.size(), 500u);
  EXPECT_EQ(list[0]["id"], 1500);
  EXPECT_EQ(list[499]["id"], 1001);
}

TEST_F(SalesQueue, InvoiceListFiltersDeduplicatesAndOrders) {
  call("db_upsert_customers",
       Json{{"customers", Json::parse(R"([{"id":9,"name":"Karim","phone":"01712345678"}])")}});
  // q-new is also in the archive (id 10 with local_id q-new), so it must show only once: as its
  // queue row, with the local number and pending status.
  row("q-new", "2026-03-01T12:00:00+00:00",
      ", total, sale_status, pos_customer_id, customer_name, customer_phone",
      ", 50, 'completed', 9, 'Karim', '01712345678'");
  row("q-hold", "2026-03-01T11:00:00+00:00", ", total, sale_status", ", 20, 'hold'");
  // A row without a usable summary is built from its payload.
  row("q-old", "2026-03-01T10:00:00+00:00", ", total, sale_status", ", 0, 'completed'",
      R"({"items":[{"pos_product_id":1,"quantity":2,"unit_price":7}],"status":"Completed"})");
  // Id 11 appears twice and only the first copy is listed. Entries with id 0 are not merged by id,
  // so A and B both show. Of null and 42, one is listed, as an object holding only sync_status
  // synced.
  archive(Json::parse(R"([
    {"id":10,"local_id":"q-new","invoice_number":"INV-10","created_at":"2026-03-01T12:00:00+00:00","status":"completed"},
    {"id":11,"local_id":"s-11","invoice_number":"INV-11","created_at":"2026-03-01T16:30:00+06:00","status":"completed"},
    {"id":11,"invoice_number":"INV-11-again","created_at":"2026-03-01T10:30:00Z","status":"completed"},
    {"id":0,"invoice_number":"B","created_at":"2026-02-01T00:00:00Z","status":"returned"},
    {"id":0,"invoice_number":"A","created_at":"2026-02-01T00:00:00Z","status":"returned","sync_status":"custom"},
    {"invoice_number":"no-date","status":"completed"},
    null,
    42
  ])"));
  Json all = invoices(Json{{"perPage", 100}});
  std::vector<std::string> numbers;
  for (const auto& e : all["data"])
    numbers.push_back(e.value("invoice_number", std::string("<none>")));
  // 16:30+06:00 is 10:30Z: after q-old (10:00Z) and before q-hold (11:00Z).
  const std::string q_new_number = "LOCAL-Q-NEW";
  // Queue rows and archive entries are ordered together by instant, newest first, and undated
  // entries come last.
  EXPECT_EQ(numbers, (std::vector<std::string>{"LOCAL-Q-NEW", "LOCAL-Q-HOLD", "INV-11",
                                               "LOCAL-Q-OLD", "A", "B", "<none>", "no-date"}));
  EXPECT_EQ(all["meta"]["total"], 8);
  // q-old's summary total is 0, so its record is rebuilt from the payload: 2 x 7 = 14, with the
  // payload's status kept as written.
  EXPECT_EQ(all["data"][3]["total"], 14);
  EXPECT_EQ(all["data"][3]["status"], "Completed");
  // Archived entries default to sync_status synced unless they carry their own value, while queue
  // rows read pending.
  EXPECT_EQ(all["data"][2]["sync_status"], "synced");
  EXPECT_EQ(all["data"][4]["sync_status"], "custom");
  EXPECT_EQ(all["data"][6], Json::parse(R"({"sync_status":"synced"})"));
  EXPECT_EQ(all["data"][0]["sync_status"], "pending");

  struct Case {
    Json args;
    std::vector<std::string> want;
  };
  // Status is matched case-insensitively after trimming. Search matches phone digits with spaces
  // dropped ("0171 2345" is found in 01712345678), names case-insensitively, and invoice numbers
  // by substring. Blank filters select everything.
  const Case cases[] = {
      {{{"status", "  Completed "}}, {"LOCAL-Q-NEW", "INV-11", "LOCAL-Q-OLD", "no-date"}},
      {{{"status", "HOLD"}}, {"LOCAL-Q-HOLD"}},
      {{{"search", "0171 2345"}}, {"LOCAL-Q-NEW"}},
      {{{"search", "karim"}}, {"LOCAL-Q-NEW"}},
      // Filters come before de-duplication: the archived copy of q-new has the
      // server's number, which its queue row lacks.
      {{{"search", "inv-1"}}, {"INV-10", "INV-11"}},
      {{{"search", "local-q"}, {"status", "completed"}}, {"LOCAL-Q-NEW", "LOCAL-Q-OLD"}},
      {{{"search", "   "}, {"status", " "}},
       {"LOCAL-Q-NEW", "LOCAL-Q-HOLD", "INV-11", "LOCAL-Q-OLD", "A", "B", "<none>", "no-date"}},
  };
  for (const auto& c : cases) {
    Json args = c.args;
    args["perPage"] = 100;
    std::vector<std::string> got;
    const Json page = invoices(args);
    for (const auto& e : page["data"])
      got.push_back(e.value("invoice_number", std::string("<none>")));
    EXPECT_EQ(got, c.want) << c.args.dump();
  }
}

TEST_F(SalesQueue, InvoiceListPaging) {
  // Rows r0 to r6 are one second apart, so newest first puts r6 at the front.
  for (int i = 0; i < 7; ++i)
    row("r" + std::to_string(i), "2026-03-01T10:00:0" + std::to_string(i) + "+00:00", ", total",
        ", 5");
  struct Case {
    Json args;
    int64_t current, last, per_page, count;
    const char* first;  // local id of the first entry on the page
  };
  // perPage defaults to 15, and anything below 1 becomes 1; a page below 1, or null, becomes 1. A
  // page past the end keeps its number but returns no rows. last_page is 7 / perPage rounded up,
  // so 3 for perPage 3, where page 3 holds only r0. INT64_MAX for both must not overflow while the
  // offset is worked out.
  const Case cases[] = {
      {Json::object(), 1, 1, 15, 7, "r6"},
      {{{"perPage", 3}}, 1, 3, 3, 3, "r6"},
      {{{"perPage", 3}, {"page", 3}}, 3, 3, 3, 1, "r0"},
      {{{"perPage", 3}, {"page", 4}}, 4, 3, 3, 0, ""},
      {{{"perPage", 0}, {"page", 2}}, 2, 7, 1, 1, "r5"},
      {{{"perPage", -5}}, 1, 7, 1, 1, "r6"},
      {{{"page", 0}}, 1, 1, 15, 7, "r6"},
      {{{"page", -3}}, 1, 1, 15, 7, "r6"},
      {{{"page", nullptr}, {"perPage", nullptr}}, 1, 1, 15, 7, "r6"},
      {{{"page", INT64_MAX}, {"perPage", INT64_MAX}}, INT64_MAX, 1, INT64_MAX, 0, ""},
  };
  for (const auto& c : cases) {
    Json page = invoices(c.args);
    EXPECT_EQ(page["meta"]["current_page"], c.current) << c.args.dump();
    EXPECT_EQ(page["meta"]["last_page"], c.last) << c.args.dump();
    EXPECT_EQ(page["meta"]["per_page"], c.per_page) << c.args.dump();
    EXPECT_EQ(page["meta"]["total"], 7) << c.args.dump();
    ASSERT_EQ(page["data"].size(), static_cast<size_t>(c.count)) << c.args.dump();
    if (c.count) {
      EXPECT_EQ(page["data"][0]["local_id"], c.first) << c.args.dump();
    }
  }
  // An empty list still reports last_page 1 and the default page size.
  sql("DELETE FROM sales_queue");
  Json empty = invoices();
  EXPECT_EQ(empty["meta"],
            Json::parse(R"({"current_page":1,"last_page":1,"per_page":15,"total":0})"));
  EXPECT_EQ(empty["data"], Json::array());
  // A fractional page is refused with an error naming the argument.
  EXPECT_NE(call_error("db_get_local_invoices", Json{{"page", 1.5}}).find("page"),
            std::string::npos);
}

TEST_F(SalesQueue, SyncedSaleIsListedOnceEvenAfterThePullStoresItAgain) {
  Json s = queue(Json::parse(
      R"({"items":[{"pos_product_id":1,"quantity":1,"unit_price":30}],"status":"hold"})"));
  call("db_mark_sale_synced",
       Json{{"localId", s["local_id"]}, {"invoiceId", 77}, {"invoiceNumber", "INV-77"}});
  // The pull merges the server's copy (same id, no local_id) into the archive.
  Json list = archived();
  list.push_back(Json{{"id", 77}, {"invoice_number", "INV-77"}, {"created_at", s["created_at"]}});
  archive(list);
  // The queue row is gone, and the two archive entries share id 77, so a single entry is listed.
  // Its total of 30 comes from the sale's one line.
  Json page = invoices();
  ASSERT_EQ(page["data"].size(), 1u);
  EXPECT_EQ(page["data"][0]["invoice_number"], "INV-77");
  EXPECT_EQ(page["data"][0]["sync_status"], "synced");
  EXPECT_EQ(page["data"][0]["total"], 30);
}

}  // namespace
}  // namespace nuvark::testing
