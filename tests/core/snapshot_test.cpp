/*
 * Checks the dashboard snapshot command: product and customer counts, dues, the low-stock list,
 * the pending count, today's sales, profit and loss, top sellers, recent transactions, a six-month
 * graph and setup flags. All of these are built from queued sales, stored products and customers,
 * and catalog blobs. The Snapshot fixture pins the clock with at() and sets TZ to a zone six hours
 * ahead of UTC, so any use of local time in place of UTC changes the figures. TearDown clears the
 * clock and restores TZ. The last test checks the text encoding of sale lines on its own.
 */
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "common/clock.h"
#include "db/sales_queue.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

class Snapshot : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Local time far from UTC, so a day taken from local time would show.
    const char* tz = std::getenv("TZ");
    // The previous TZ is kept, including its absence, so TearDown can put back exactly that.
    saved_tz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "Asia/Dhaka", 1);
    // tzset must follow setenv so the C library rereads the zone.
    tzset();
  }
  void TearDown() override {
    set_fixed_now_for_tests(std::nullopt);
    // Unsets TZ when none was set before, rather than leaving the test zone in place.
    saved_tz_ ? setenv("TZ", saved_tz_->c_str(), 1) : unsetenv("TZ");
    tzset();
    StoreTest::TearDown();
  }
  void at(const char* t) { set_fixed_now_for_tests(*parse_rfc3339(t)); }
  void products(const char* json) {
    call("db_upsert_products", Json{{"products", Json::parse(json)}});
  }
  Json sale(const char* json) {
    return call("db_queue_sale", Json{{"payload", Json::parse(json)}});
  }
  void blob(const char* key, const Json& v) {
    call("db_set_catalog_blob", Json{{"key", key}, {"payloadJson", v.dump()}});
  }
  Json snap() { return call("db_dashboard_snapshot"); }

  std::optional<std::string> saved_tz_;
};

TEST_F(Snapshot, EmptyStoreGivesZerosAndSixEmptyMonths) {
  // With now in March 2025, the graph holds the six months from 2024-10 to 2025-03, oldest first,
  // each with zeros.
  at("2025-03-15T12:00:00Z");
  EXPECT_EQ(snap(), Json::parse(R"({
    "totalProducts":0,"stockedProducts":0,"totalCustomers":0,"totalCustomerDue":0,"totalSupplierDue":0,
    "lowStockCount":0,"lowStockProducts":[],"pendingSyncCount":0,"todaySales":0,"todayProfit":0,"todayLoss":0,
    "topSellingProducts":[],"recentTransactions":[],
    "monthlyGraph":[{"month":"2024-10","sales":0,"profit":0},{"month":"2024-11","sales":0,"profit":0},
      {"month":"2024-12","sales":0,"profit":0},{"month":"2025-01","sales":0,"profit":0},
      {"month":"2025-02","sales":0,"profit":0},{"month":"2025-03","sales":0,"profit":0}],
    "setup":{"hasProducts":false,"hasSuppliers":false,"hasStock":false,"hasPurchases":false,"hasCustomers":false,
      "hasSales":false,"totalSuppliers":0,"totalPurchases":0,"stockedProducts":0}})"));
}

TEST_F(Snapshot, TodayEndsAtMidnightUtcNotLocalMidnight) {
  products(R"([{"id":1,"name":"A","price":100,"purchase_price":60,"stock":50}])");
  // 05:00 in Dhaka is 23:00 UTC of the day before.
  at("2026-03-09T23:00:00Z");
  sale(R"({"items":[{"pos_product_id":1,"quantity":1}]})");
  struct Case {
    const char* now;
    int64_t sales, profit;
  };
  // Today runs to the end of the UTC day: 23:59:59.999Z still counts and 00:00Z does not, although
  // local time is 05:59 and 06:00 of the same local day. Profit is 100 - 60 = 40.
  const Case cases[] = {
      {"2026-03-09T23:30:00Z", 100, 40},  // 05:30 local: still today
      {"2026-03-09T23:59:59.999Z", 100, 40},
      {"2026-03-10T00:00:00Z", 0, 0},  // 06:00 local: a new UTC day
  };
  for (const auto& c : cases) {
    at(c.now);
    Json s = snap();
    EXPECT_EQ(s["todaySales"], c.sales) << c.now;
    EXPECT_EQ(s["todayProfit"], c.profit) << c.now;
  }
}

TEST_F(Snapshot, LossMakingSaleShowsZeroProfitTodayButNegativeForTheMonth) {
  products(R"([{"id":1,"name":"A","price":80,"purchase_price":100,"stock":50}])");
  at("2026-03-10T08:00:00Z");
  // Selling 2 at 80 with cost 100 loses 40. Today's profit is floored at 0, while the month keeps
  // the -40.
  sale(R"({"items":[{"pos_product_id":1,"quantity":2}]})");
  Json s = snap();
  EXPECT_EQ(s["todaySales"], 160);
  EXPECT_EQ(s["todayProfit"], 0);
  EXPECT_EQ(s["monthlyGraph"][5], Json::parse(R"({"month":"2026-03","sales":160,"profit":-40})"));
}

TEST_F(Snapshot, SaleBothQueuedAndArchivedCountsOnce) {
  products(R"([{"id":1,"name":"A","price":50,"stock":50}])");
  at("2026-03-10T08:00:00Z");
  Json queued = sale(R"({"items":[{"pos_product_id":1,"quantity":1}]})");
  // As after a synced mark whose delete did not happen: the archive holds it too.
  blob(
      "synced_invoices",
      Json::array(
          {Json{{"id", 900},
                {"local_id", queued["local_id"]},
                {"total", 50},
                {"status", "completed"},
                {"created_at", queued["created_at"]}},
           Json{{"id", 901},
                {"total", 30},
                {"status", "completed"},
                {"invoice_number", "INV-901"},
                {"created_at", "2026-03-10T07:00:00+00:00"},
                {"items",
                 Json::parse(
                     R"([{"pos_product_id":1,"quantity":2,"unit_price":15,"line_total":30}])")}}}));
  // The queued sale's 50 plus archived 901's 30 gives 80. Entry 900 shares the queued local_id and
  // is not counted again.
  Json s = snap();
  EXPECT_EQ(s["todaySales"], 80);
  EXPECT_EQ(s["recentTransactions"].size(), 2u);
  // The queued sale at 08:00 is newer than 901 at 07:00, so it comes first. An archived entry
  // without a payment method shows null.
  EXPECT_EQ(s["recentTransactions"][0]["reference"], queued["invoice_number"]);
  EXPECT_EQ(s["recentTransactions"][1],
            Json::parse(R"({"type":"invoice","id":901,"reference":"INV-901",
      "amount":30,"status":"completed","paymentMethod":null,"createdAt":"2026-03-10T07:00:00+00:00"})"));
  // Product 1 sold 1 + 2 = 3 units for 50 + 30 = 80.
  EXPECT_EQ(s["topSellingProducts"],
            Json::parse(R"([{"productId":1,"name":"A","qtySold":3,"revenue":80}])"));
}

TEST_F(Snapshot, FiguresOverStatusesProductsAndBlobs) {
  products(R"([
    {"id":1,"name":"Tea","price":10,"purchase_price":6,"stock":100,"low_stock_threshold":5},
    {"id":2,"name":"Rice","price":50,"purchase_price":40,"stock":3,"low_stock_threshold":5,"unit":"kg"},
    {"id":3,"name":"Salt","price":20,"purchase_price":25,"stock":0,"low_stock_threshold":0},
    {"id":4,"name":"Old","stock":0,"is_active":false}
  ])");
  call(
      "db_upsert_customers",
      Json{
          {"customers",
           Json::parse(
               R"([{"id":1,"name":"C","due_balance":100},{"id":2,"name":"D","due_balance":-30}])")}});
  // Only numeric dues are summed: 500 - 100 = 400. The text "9" and the non-object 7 add nothing,
  // yet all four entries count as suppliers.
  blob("suppliers",
       Json::parse(R"([{"due_balance":500},{"due_balance":"9"},{"due_balance":-100},7])"));
  blob("purchases", Json::parse(R"([{},{}])"));
  at("2026-03-10T08:00:00Z");
  sale(R"({"items":[{"pos_product_id":1,"quantity":3}]})");                  // revenue 30
  sale(R"({"items":[{"pos_product_id":2,"quantity":3,"unit_price":50}]})");  // 150
  sale(R"({"items":[{"pos_product_id":1,"quantity":1}],"status":"hold"})");  // today's sales only
  sale(R"({"items":[{"pos_product_id":1,"quantity":1,"unit_price":7}],"status":"suspended"})");
  sale(
      R"({"items":[{"pos_product_id":3,"quantity":2,"unit_price":20},{"pos_product_id":1,"quantity":1,"unit_price":9}],"status":"returned"})");
  sale(R"({"items":[{"pos_product_id":1,"quantity":9}],"status":"draft"})");  // counts nowhere
  blob("synced_invoices", Json::parse(R"([
    {"id":5,"status":"completed","total":200,"created_at":"2025-10-02T00:00:00Z",
     "items":[{"pos_product_id":3,"quantity":3,"unit_price":20,"line_total":60,"product_name":"Salt, old name"}]},
    {"id":6,"status":"completed","total":999,"created_at":"2025-09-30T23:59:59Z"}
  ])"));
  Json s = snap();
  // The inactive product is not counted.
  EXPECT_EQ(s["totalProducts"], 3);
  EXPECT_EQ(s["stockedProducts"], 1);  // Tea (97 left); Rice sold out
  EXPECT_EQ(s["totalCustomers"], 2);
  // Negative dues reduce the total: 100 - 30 = 70.
  EXPECT_EQ(s["totalCustomerDue"], 70);
  EXPECT_EQ(s["totalSupplierDue"], 400);
  // Rice (0 against threshold 5) and Salt (0 against threshold 0) are low, so stock equal to the
  // threshold counts. Tea's 97 is not low. A product without a unit shows pcs.
  EXPECT_EQ(s["lowStockCount"], 2);
  Json low = s["lowStockProducts"];
  ASSERT_EQ(low.size(), 2u);
  if (low[0]["id"] == 3) std::swap(low[0], low[1]);  // equal stock: either order
  EXPECT_EQ(low, Json::parse(R"([{"id":2,"name":"Rice","stock":0,"threshold":5,"unit":"kg"},
      {"id":3,"name":"Salt","stock":0,"threshold":0,"unit":"pcs"}])"));
  // Every queued row counts here, the draft included, making six.
  EXPECT_EQ(s["pendingSyncCount"], 6);
  // Completed 30 and 150, the hold at Tea's price of 10, and the suspended 7. The returned sale
  // and the draft add nothing.
  EXPECT_EQ(s["todaySales"], 30 + 150 + 10 + 7);
  // Tea's margin is 10 - 6 = 4 on 3 units, and Rice's is 50 - 40 = 10 on 3 units.
  EXPECT_EQ(s["todayProfit"], 3 * 4 + 3 * 10);
  EXPECT_EQ(s["todayLoss"],
            2 * 5);  // salt returned below cost; tea's return above cost adds nothing
  // Each product sold 3, and the expected order follows revenue. Salt's 3 come from the archived
  // October sale and carry that line's product name.
  EXPECT_EQ(s["topSellingProducts"], Json::parse(R"([
      {"productId":2,"name":"Rice","qtySold":3,"revenue":150},
      {"productId":3,"name":"Salt, old name","qtySold":3,"revenue":60},
      {"productId":1,"name":"Tea","qtySold":3,"revenue":30}])"));
  // October's 200 is the invoice total, and its profit is 3 x (20 - 25) = -15. Id 6, at
  // 2025-09-30T23:59:59Z, falls just before the six-month window.
  EXPECT_EQ(s["monthlyGraph"][0], Json::parse(R"({"month":"2025-10","sales":200,"profit":-15})"));
  // March counts only completed sales: 30 + 150 = 180, with profit 42.
  EXPECT_EQ(s["monthlyGraph"][5], Json::parse(R"({"month":"2026-03","sales":180,"profit":42})"));
  EXPECT_EQ(s["recentTransactions"].size(), 5u);
  // The first and last of the five entries share the one pinned time, so none of the older
  // archived invoices is among them.
  EXPECT_EQ(s["recentTransactions"][4]["createdAt"], s["recentTransactions"][0]["createdAt"]);
  EXPECT_EQ(
      s["setup"],
      Json::parse(R"({"hasProducts":true,"hasSuppliers":true,"hasStock":true,"hasPurchases":true,
      "hasCustomers":true,"hasSales":true,"totalSuppliers":4,"totalPurchases":2,"stockedProducts":1})"));
}

TEST_F(Snapshot, LowStockListIsLowestFirstAndAtMostTen) {
  Json list = Json::array();
  // Stocks run from 19 down to 8 under threshold 50, so all twelve products are low.
  for (int i = 1; i <= 12; ++i)
    list.push_back(Json{{"id", i},
                        {"name", "P" + std::to_string(i)},
                        {"stock", 20 - i},
                        {"low_stock_threshold", 50}});
  call("db_upsert_products", Json{{"products", list}});
  Json low = snap()["lowStockProducts"];
  // The list stops at ten, lowest stock first: id 12 with 8 leads and id 3 with 17 ends it, while
  // the count still says 12.
  ASSERT_EQ(low.size(), 10u);
  EXPECT_EQ(low[0], Json::parse(R"({"id":12,"name":"P12","stock":8,"threshold":50,"unit":"pcs"})"));
  EXPECT_EQ(low[9]["id"], 3);
  EXPECT_EQ(snap()["lowStockCount"], 12);

  // Restocked, deactivated or newly low products move in and out of the list.
  call(
      "db_upsert_products",
      Json{{"products", Json::parse(R"([{"id":12,"name":"P12","stock":500,"low_stock_threshold":50},
            {"id":11,"name":"P11","stock":0,"low_stock_threshold":50,"is_active":false},
            {"id":13,"name":"A13","stock":10,"low_stock_threshold":50}])")}});
  // Id 12 now has 500 and leaves, id 11 is inactive and leaves, and id 13 joins at stock 10
  // alongside id 10.
  low = snap()["lowStockProducts"];
  ASSERT_EQ(low.size(), 10u);
  EXPECT_EQ(low[0]["id"], 13);  // equal stock: name order
  EXPECT_EQ(low[1]["id"], 10);
  for (const auto& p : low) EXPECT_NE(p["id"], 11);
  // Ids 1 to 10 plus 13 make 11.
  EXPECT_EQ(snap()["lowStockCount"], 11);
}

TEST_F(Snapshot, HugeAmountsSaturateInsteadOfFailing) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Customers are inserted with SQL so the maximum due is stored exactly as given.
  sql("INSERT INTO customers (server_id, name, due_balance) VALUES (1, 'a', 9223372036854775807), "
      "(2, 'b', 9223372036854775807)");
  blob("suppliers", Json::parse(R"([{"due_balance":9223372036854775807},{"due_balance":5}])"));
  at("2026-03-10T08:00:00Z");
  blob("synced_invoices", Json::parse(R"([
    {"status":"completed","total":9223372036854775807,"created_at":"2026-03-10T01:00:00Z",
     "items":[{"pos_product_id":1,"quantity":9223372036854775807,"unit_price":9223372036854775807,"line_total":1}]},
    {"status":"completed","total":9223372036854775807,"created_at":"2026-03-10T02:00:00Z"}
  ])"));
  // Each sum that would pass the maximum saturates instead of failing: two maximum dues, two
  // maximum totals, and a line whose quantity times price overflows.
  Json s = snap();
  EXPECT_EQ(s["totalCustomerDue"], kMax);
  EXPECT_EQ(s["totalSupplierDue"], kMax);
  EXPECT_EQ(s["todaySales"], kMax);
  EXPECT_EQ(s["todayProfit"], kMax);
}

// The figures come from the lines written with each sale; rows without them
// (or with unreadable ones) are read from their payload to the same result.
TEST_F(Snapshot, LinesColumnAndPayloadGiveTheSameFigures) {
  products(R"([
    {"id":1,"name":"Tea","price":10,"purchase_price":6,"stock":100},
    {"id":2,"name":"Rice","price":50,"purchase_price":40,"stock":30},
    {"id":3,"name":"Salt","price":20,"purchase_price":25,"stock":30}
  ])");
  at("2026-03-10T08:00:00Z");
  // Tea 3 x 10 = 30 and Rice 45 - 5 = 40 make 70. The order discount of 4 leaves 66, and 5% tax on
  // 66 is 3.3, which rounds to 3, giving 69.
  sale(
      R"({"items":[{"pos_product_id":1,"quantity":3},{"pos_product_id":2,"quantity":1,"unit_price":45,"discount":5}],"discount":4,"tax_rate":5})");
  sale(
      R"({"items":[{"pos_product_id":3,"quantity":2,"unit_price":20}],"status":"returned","payment_method":"bkash"})");
  sale(R"({"items":[{"pos_product_id":1,"quantity":1}],"status":"hold"})");
  // The February sales, one of them empty, fall outside today but still feed the graph.
  at("2026-02-01T08:00:00Z");
  sale(R"({"items":[{"pos_product_id":2,"quantity":2}]})");
  sale(R"({"items":[]})");
  at("2026-03-10T09:00:00Z");
  const Json from_lines = snap();
  EXPECT_EQ(from_lines["todaySales"], 69 + 10);  // 70 less 4, plus 3 tax; the hold bill
  // Even rows lose their lines. Odd rows that have lines get the text 1,2, which decode_lines
  // refuses. Both kinds must fall back to the payload and yield an identical snapshot, and rows
  // with empty lines are left alone.
  sql("UPDATE sales_queue SET lines = NULL WHERE rowid % 2 = 0");
  sql("UPDATE sales_queue SET lines = '1,2' WHERE rowid % 2 = 1 AND lines != ''");
  EXPECT_EQ(snap(), from_lines);
}

// Lines are records separated by ';', each exactly four comma-separated integers in the 64-bit
// range, with no spaces. The empty text is zero records, and any malformed part refuses the whole
// text. Accepted text re-encodes to itself.
TEST(SaleLines, DecodeReadsOnlyWellFormedText) {
  struct Case {
    const char* text;
    std::optional<std::string> back;  // re-encoded, nullopt: refused
  };
  const Case cases[] = {
      {"", ""},
      {"1,2,3,4", "1,2,3,4"},
      {"1,2,3,4;-5,6,-7,9223372036854775807", "1,2,3,4;-5,6,-7,9223372036854775807"},
      {"1,2,3", std::nullopt},
      {"1,2,3,4;", std::nullopt},
      {"1,2,3,4,5", std::nullopt},
      {"1;2;3;4", std::nullopt},
      {"a,b,c,d", std::nullopt},
      {"1,2,3,99999999999999999999", std::nullopt},
      {"1, 2,3,4", std::nullopt},
  };
  for (const auto& c : cases) {
    auto items = db::decode_lines(c.text);
    EXPECT_EQ(items.has_value(), c.back.has_value()) << c.text;
    if (items && c.back) {
      EXPECT_EQ(db::encode_lines(*items), *c.back) << c.text;
    }
  }
}

}  // namespace
}  // namespace nuvark::testing
