/*
 * Tests the offline mutations for suppliers, purchases and expenses, each sent through queue() and
 * checked against the cached JSON blobs, product stock and purchase prices, and the queued
 * payload. A successful mutation returns its "entity" and a "local_id". It writes the same entity
 * into the blob, and newly created records take negative ids counting down from -1. A refused
 * mutation goes through queue_error(), which returns the message text. The refused cases also
 * check that no blob, stock, price, supplier due or queue row has changed, so each mutation is
 * validated in full before anything is written.
 */
#include "mutation_support.h"

namespace nuvark::testing {
namespace {

using SupplierMutations = MutationTest;

// Only keys that are present and of a usable type change the supplier: phone becomes null, the
// non-string name 5 is ignored, and email, due_balance and the unknown "extra" key stay as they
// were. The cached row is then identical to the returned entity.
TEST_F(SupplierMutations, UpdateSetsOnlyGivenKeysAndKeepsTheDue) {
  set_blob("suppliers", Json::array({{{"id", 7},
                                      {"name", "রহিম"},
                                      {"phone", "017"},
                                      {"email", "r@x"},
                                      {"due_balance", 300},
                                      {"extra", 1}}}));
  auto r = queue("supplier_update", {{"pos_supplier_id", 7}, {"phone", nullptr}, {"name", 5}});
  EXPECT_EQ(r["entity"], (Json{{"id", 7},
                               {"name", "রহিম"},
                               {"phone", nullptr},
                               {"email", "r@x"},
                               {"due_balance", 300},
                               {"extra", 1}}));
  EXPECT_EQ(blob("suppliers")[0], r["entity"]);
  // Id 8 matches no cached supplier, so the update is refused with the not-found message.
  EXPECT_EQ(queue_error("supplier_update", {{"pos_supplier_id", 8}, {"name", "x"}}),
            "সাপ্লায়ার পাওয়া যায়নি।");
}

// The clock is fixed so that created_at can be compared exactly. It comes back as RFC 3339 text
// with an explicit +00:00 offset rather than "Z".
TEST_F(SupplierMutations, CreateBuildsTheSupplierAtTheFront) {
  set_fixed_now_for_tests(parse_rfc3339("2025-03-01T10:00:00Z"));
  set_blob("suppliers", Json::array({{{"id", 3}, {"name", "পুরনো"}}}));
  auto r = queue("supplier_create", {{"name", "নতুন"}, {"phone", "018"}, {"address", {{"x", 1}}}});
  // Keys missing from the payload get defaults (email null, due_balance 0), and the address object
  // is copied through as given.
  EXPECT_EQ(r["entity"], (Json{{"id", -1},
                               {"name", "নতুন"},
                               {"phone", "018"},
                               {"email", nullptr},
                               {"address", {{"x", 1}}},
                               {"due_balance", 0},
                               {"created_at", "2025-03-01T10:00:00+00:00"}}));
  // The new supplier goes in front of the existing id 3, not after it.
  EXPECT_EQ(blob("suppliers")[0]["id"], -1);
  // The queued payload carries the same negative id under local_supplier_id.
  EXPECT_EQ(queued_payload(r["local_id"])["local_supplier_id"], -1);
}

// Each case starts from a due of 400. Paying 400 leaves 0 and paying 150 leaves 250. Paying 500 is
// more than the due and is refused. An amount of 0 or no amount is refused, and so are a missing
// or unknown supplier id.
TEST_F(SupplierMutations, PayingDue) {
  struct Case {
    Json payload;
    int64_t due_after;  // -1: refused
    std::string error;
  };
  const std::vector<Case> cases = {
      {{{"pos_supplier_id", 7}, {"amount", 400}}, 0, ""},
      {{{"pos_supplier_id", 7}, {"amount", 150}}, 250, ""},
      {{{"pos_supplier_id", 7}, {"amount", 500}}, -1, "Due এর চেয়ে বেশি pay করা যাবে না।"},
      {{{"pos_supplier_id", 7}, {"amount", 0}}, -1, "পরিমাণ ০ এর বেশি হতে হবে।"},
      {{{"pos_supplier_id", 7}}, -1, "পরিমাণ ০ এর বেশি হতে হবে।"},
      {{{"amount", 10}}, -1, "সাপ্লায়ার আইডি দরকার।"},
      {{{"pos_supplier_id", 8}, {"amount", 10}}, -1, "সাপ্লায়ার পাওয়া যায়নি।"},
  };
  for (const auto& c : cases) {
    // The blob is reset each round, so an earlier accepted payment cannot change the starting due
    // of a later case.
    set_blob("suppliers", Json::array({{{"id", 7}, {"name", "রহিম"}, {"due_balance", 400}}}));
    if (c.error.empty()) {
      EXPECT_EQ(queue("supplier_pay_due", c.payload)["entity"]["due_balance"], c.due_after);
      EXPECT_EQ(blob("suppliers")[0]["due_balance"], c.due_after);
    } else {
      // The payload is printed on failure so the failing case can be identified.
      EXPECT_EQ(queue_error("supplier_pay_due", c.payload), c.error) << c.payload.dump();
      // A refused payment leaves the cached due untouched.
      EXPECT_EQ(blob("suppliers")[0]["due_balance"], 400);
    }
  }
}

// Product 1 starts with stock 10 and purchase price 90, and product 2 with stock 4 and purchase
// price 40, as the later stock_of and purchase_price_of checks show. Supplier 7 starts with a due
// of 50.
class PurchaseMutations : public MutationTest {
 protected:
  void SetUp() override {
    MutationTest::SetUp();
    add_product(1, "চাল", 10, 120, 90);
    add_product(2, "ডাল", 4, 80, 40);
    set_blob("suppliers", Json::array({{{"id", 7}, {"name", "রহিম"}, {"due_balance", 50}}}));
  }
};

// Total is 5×100 + 2×50 = 600. With 400 paid the purchase due is 200, and the supplier due rises
// from 50 to 250. Stock goes 10+5 = 15 and 4+2 = 6, and each product's purchase price is
// overwritten by the unit price just paid.
TEST_F(PurchaseMutations, TwoLinesWithPartPaymentRaiseStockPricesAndSupplierDue) {
  auto r =
      queue("purchase_create", {{"pos_supplier_id", 7},
                                {"paid_amount", 400},
                                {"note", "হাটবার"},
                                {"items",
                                 {{{"pos_product_id", 1}, {"quantity", 5}, {"unit_price", 100}},
                                  {{"pos_product_id", 2}, {"quantity", 2}, {"unit_price", 50}}}}});
  const Json& p = r["entity"];
  EXPECT_EQ(p["id"], -1);
  EXPECT_EQ(p["total"], 600);
  EXPECT_EQ(p["paid_amount"], 400);
  EXPECT_EQ(p["due_amount"], 200);
  EXPECT_EQ(p["status"], "completed");
  EXPECT_EQ(p["note"], "হাটবার");
  EXPECT_EQ(p["pos_supplier_id"], 7);
  EXPECT_EQ(p["supplier"], (Json{{"id", 7}, {"name", "রহিম"}, {"due_balance", 250}}));
  // The invoice number is "LOCAL-P-" followed by the first 8 characters of local_id in upper case.
  EXPECT_EQ(
      p["invoice_number"], "LOCAL-P-" + [&] {
        std::string s = r["local_id"].get<std::string>().substr(0, 8);
        for (auto& ch : s) ch = static_cast<char>(toupper(ch));
        return s;
      }());
  ASSERT_EQ(p["items"].size(), 2u);
  EXPECT_EQ(p["items"][0], (Json{{"id", -1},
                                 {"pos_product_id", 1},
                                 {"product_name", "চাল"},
                                 {"quantity", 5},
                                 {"returned_quantity", 0},
                                 {"unit_price", 100},
                                 {"line_total", 500}}));
  // Purchase lines get their own negative ids, counting down from -1 within the purchase.
  EXPECT_EQ(p["items"][1]["id"], -2);
  EXPECT_EQ(p["items"][1]["line_total"], 100);
  EXPECT_EQ(stock_of(1), 15);
  EXPECT_EQ(stock_of(2), 6);
  EXPECT_EQ(purchase_price_of(1), 100);
  EXPECT_EQ(purchase_price_of(2), 50);
  EXPECT_EQ(blob("suppliers")[0]["due_balance"], 250);
  EXPECT_EQ(blob("purchases")[0], p);
  EXPECT_EQ(queued_payload(r["local_id"])["local_purchase_id"], -1);
}

// A line with only a product id defaults to quantity 1 at that product's current purchase price of
// 40. The whole 40 is due because nothing was paid.
TEST_F(PurchaseMutations, MissingUnitPriceUsesTheProductsPurchasePriceAndNoSupplierIsNull) {
  auto r = queue("purchase_create", {{"items", {{{"pos_product_id", 2}}}}});
  EXPECT_EQ(r["entity"]["items"][0]["unit_price"], 40);
  EXPECT_EQ(r["entity"]["items"][0]["quantity"], 1);
  EXPECT_EQ(r["entity"]["total"], 40);
  EXPECT_EQ(r["entity"]["due_amount"], 40);
  EXPECT_TRUE(r["entity"]["supplier"].is_null());
  EXPECT_TRUE(r["entity"]["pos_supplier_id"].is_null());
  EXPECT_EQ(purchase_price_of(2), 40);
  EXPECT_EQ(stock_of(2), 5);
  // With no supplier on the purchase, the unpaid 40 is added to no supplier's due.
  EXPECT_EQ(blob("suppliers")[0]["due_balance"], 50);
}

// Every refusal must leave stock, purchase price, supplier due, the purchases blob and the queue
// as they were. This holds even when a valid first line comes before the bad one.
TEST_F(PurchaseMutations, RefusedPurchaseLeavesNoStockPriceDueOrQueueChange) {
  const Json good = {{"pos_product_id", 1}, {"quantity", 5}, {"unit_price", 100}};
  struct Case {
    Json payload;
    std::string error;
  };
  // Paying 501 against a 500 total is refused. An unknown product 99 surfaces the storage layer's
  // own "Query returned no rows" text. A line without pos_product_id gets the select-a-product
  // message.
  const std::vector<Case> cases = {
      {{{"items", Json::array()}}, "ক্রয়ে কমপক্ষে ১টি পণ্য দরকার।"},
      {{{"items", "x"}}, "ক্রয়ে কমপক্ষে ১টি পণ্য দরকার।"},
      {{{"pos_supplier_id", 7}, {"paid_amount", 501}, {"items", {good}}},
       "Paid amount total এর বেশি হতে পারে না।"},
      {{{"items", {good, {{"pos_product_id", 99}}}}}, "Query returned no rows"},
      {{{"items", {good, {{"pos_product_id", 2}, {"quantity", 0}}}}}, "পরিমাণ ০ এর বেশি হতে হবে।"},
      {{{"items", {good, {{"quantity", 1}}}}}, "পণ্য নির্বাচন করুন।"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queue_error("purchase_create", c.payload), c.error) << c.payload.dump();
    EXPECT_EQ(stock_of(1), 10);
    EXPECT_EQ(purchase_price_of(1), 90);
    EXPECT_EQ(blob("suppliers")[0]["due_balance"], 50);
    // The purchases blob was never created, so it reads as null.
    EXPECT_TRUE(blob("purchases").is_null());
    // Nothing was queued for any refused purchase.
    EXPECT_EQ(queue_rows(), 0);
  }
}

class PurchaseReturns : public PurchaseMutations {
 protected:
  void SetUp() override {
    PurchaseMutations::SetUp();
    // Bought 5 × 100 of product 1 and 2 × 50 of product 2, 200 paid, 400 due.
    set_blob("purchases", Json::array({{{"id", 12},
                                        {"pos_supplier_id", 7},
                                        {"total", 600},
                                        {"paid_amount", 200},
                                        {"due_amount", 400},
                                        {"status", "completed"},
                                        {"items",
                                         {{{"id", 31},
                                           {"pos_product_id", 1},
                                           {"quantity", 5},
                                           {"returned_quantity", 0},
                                           {"line_total", 500}},
                                          {{"id", 32},
                                           {"pos_product_id", 2},
                                           {"quantity", 2},
                                           {"returned_quantity", 0},
                                           {"line_total", 100}}}}}}));
    set_blob("suppliers", Json::array({{{"id", 7}, {"name", "রহিম"}, {"due_balance", 150}}}));
  }
  // Sends a one-line return against purchase 12 and gives back only the updated purchase entity.
  Json ret(int64_t line, int64_t q) {
    return queue("purchase_return", {{"pos_purchase_id", 12},
                                     {"items", {{{"item_id", line}, {"quantity", q}}}}})["entity"];
  }
};

// Total stays 600 through every return; only the paid and due amounts move. After the first
// return, stock of product 1 drops from 10 to 8.
TEST_F(PurchaseReturns, RefundSettlesTheSupplierDueFirstThenThePaidAmount) {
  Json p = ret(31, 2);  // refund 200: 150 against the supplier's due, 50 back
  EXPECT_EQ(blob("suppliers")[0]["due_balance"], 0);
  EXPECT_EQ(p["due_amount"], 250);
  EXPECT_EQ(p["paid_amount"], 150);
  EXPECT_EQ(p["total"], 600);
  EXPECT_EQ(p["status"], "partial_return");
  EXPECT_EQ(p["items"][0]["returned_quantity"], 2);
  EXPECT_EQ(stock_of(1), 8);

  ret(31, 3);
  p = ret(32, 2);
  EXPECT_EQ(p["status"], "returned");
  EXPECT_EQ(p["paid_amount"], 0);
  EXPECT_EQ(p["due_amount"], 250);
  EXPECT_EQ(stock_of(1), 5);
  EXPECT_EQ(stock_of(2), 2);
  EXPECT_EQ(blob("purchases")[0], p);
}

// The supplier's due is negative. The 100 refund therefore comes entirely off paid_amount (200 to
// 100), and neither the supplier due nor the purchase due moves.
TEST_F(PurchaseReturns, SupplierPaidInAdvanceGetsNoNegativeCredit) {
  set_blob("suppliers", Json::array({{{"id", 7}, {"name", "রহিম"}, {"due_balance", -100}}}));
  Json p = ret(31, 1);  // refund 100, no credit
  EXPECT_EQ(blob("suppliers")[0]["due_balance"], -100);
  EXPECT_EQ(p["due_amount"], 400);
  EXPECT_EQ(p["paid_amount"], 100);
}

TEST_F(PurchaseReturns, RefusedReturnLeavesStockAndPurchaseAsTheyWere) {
  // Product 2's stock is lowered to 1, so returning both of its purchased units would take stock
  // below zero.
  sql("UPDATE products SET stock = 1 WHERE server_id = 2");
  struct Case {
    Json payload;
    std::string error;
  };
  const Json ok_line = {{"item_id", 31}, {"quantity", 1}};
  // Most cases put the valid ok_line first. The stock check of 10 after each case then shows that
  // its stock change was not applied either.
  const std::vector<Case> cases = {
      {{{"items", {ok_line}}}, "ক্রয় ফেরত তথ্য অসম্পূর্ণ।"},
      {{{"pos_purchase_id", 12}, {"items", Json::array()}}, "ক্রয় ফেরত তথ্য অসম্পূর্ণ।"},
      {{{"pos_purchase_id", 13}, {"items", {ok_line}}}, "ক্রয় পাওয়া যায়নি।"},
      {{{"pos_purchase_id", 12}, {"items", {ok_line, {{"item_id", 31}, {"quantity", 6}}}}},
       "ফেরত পরিমাণ অবৈধ।"},
      {{{"pos_purchase_id", 12}, {"items", {ok_line, {{"item_id", 31}, {"quantity", 0}}}}},
       "ফেরত পরিমাণ অবৈধ।"},
      {{{"pos_purchase_id", 12}, {"items", {ok_line, {{"quantity", 1}}}}}, "ফেরত পরিমাণ অবৈধ।"},
      {{{"pos_purchase_id", 12}, {"items", {ok_line, {{"item_id", 99}, {"quantity", 1}}}}},
       "ক্রয় লাইন পাওয়া যায়নি।"},
      // Product 2 holds 1 unit now; returning 2 cannot take them out.
      {{{"pos_purchase_id", 12}, {"items", {ok_line, {{"item_id", 32}, {"quantity", 2}}}}},
       "স্টক অপর্যাপ্ত — পণ্য #2 (আছে 1, দরকার 2)"},
      // Four then two more of a five-unit line.
      {{{"pos_purchase_id", 12},
        {"items", {{{"item_id", 31}, {"quantity", 4}}, {{"item_id", 31}, {"quantity", 2}}}}},
       "ফেরত পরিমাণ অবৈধ।"},
  };
  // The purchases blob is snapshotted so each refused return can be compared against it whole.
  const Json before = blob("purchases");
  for (const auto& c : cases) {
    EXPECT_EQ(queue_error("purchase_return", c.payload), c.error) << c.payload.dump();
    EXPECT_EQ(stock_of(1), 10);
    EXPECT_EQ(blob("purchases"), before);
    EXPECT_EQ(blob("suppliers")[0]["due_balance"], 150);
    EXPECT_EQ(queue_rows(), 0);
  }
  // A purchase whose items is not an array gets its own message, distinct from an unknown line id.
  set_blob("purchases", Json::array({{{"id", 12}, {"items", "none"}}}));
  EXPECT_EQ(queue_error("purchase_return", {{"pos_purchase_id", 12}, {"items", {ok_line}}}),
            "ক্রয় লাইন আইটেম নেই।");
}

using ExpenseMutations = MutationTest;

// Refused creates never touch the expenses blob. An accepted one without expense_date takes the
// UTC date of the fixed clock.
TEST_F(ExpenseMutations, CreateChecksAmountAndCategoryAndDatesInUtc) {
  // 01:30 on 2 March in Dhaka is still 1 March in UTC.
  set_fixed_now_for_tests(parse_rfc3339("2025-03-01T19:30:00Z"));
  EXPECT_EQ(queue_error("expense_create", {{"amount", 0}, {"category", "rent"}}),
            "খরচের পরিমাণ ০ এর বেশি হতে হবে।");
  // A fractional amount is refused with the same message as zero, so only a positive integer
  // passes.
  EXPECT_EQ(queue_error("expense_create", {{"amount", 2.5}, {"category", "rent"}}),
            "খরচের পরিমাণ ০ এর বেশি হতে হবে।");
  EXPECT_EQ(queue_error("expense_create", {{"amount", 10}, {"category", ""}}),
            "খরচের ক্যাটাগরি দিন।");
  // A missing category is refused just like an empty one.
  EXPECT_EQ(queue_error("expense_create", {{"amount", 10}}), "খরচের ক্যাটাগরি দিন।");
  EXPECT_TRUE(blob("expenses").is_null());

  // Defaults: description null, paid_by "cash", and expense_date from the current UTC day.
  auto r = queue("expense_create", {{"amount", 250}, {"category", "rent"}});
  EXPECT_EQ(r["entity"], (Json{{"id", -1},
                               {"category", "rent"},
                               {"amount", 250},
                               {"description", nullptr},
                               {"paid_by", "cash"},
                               {"expense_date", "2025-03-01"},
                               {"created_at", "2025-03-01T19:30:00+00:00"}}));
  EXPECT_EQ(queued_payload(r["local_id"])["local_expense_id"], -1);
  auto second = queue("expense_create", {{"amount", 5},
                                         {"category", "tea"},
                                         {"paid_by", "bkash"},
                                         {"expense_date", "2025-02-28"},
                                         {"description", "চা"}});
  // The second local expense takes the next id, -2. Its given paid_by, date and description are
  // kept.
  EXPECT_EQ(second["entity"]["id"], -2);
  EXPECT_EQ(second["entity"]["paid_by"], "bkash");
  EXPECT_EQ(second["entity"]["expense_date"], "2025-02-28");
  EXPECT_EQ(blob("expenses").size(), 2u);
}

// Update takes pos_expense_id, or "id" as in the later calls. A text field changes only when its
// value is a string, and amount only when it is an integer, even a negative one. description
// changes whenever the key is present, including to null.
TEST_F(ExpenseMutations, UpdateSetsTextAndIntegerFieldsAndDescriptionWhenPresent) {
  set_blob("expenses", Json::array({{{"id", 4},
                                     {"category", "rent"},
                                     {"amount", 100},
                                     {"description", "ভাড়া"},
                                     {"paid_by", "cash"},
                                     {"expense_date", "2025-01-01"}}}));
  auto r = queue("expense_update", {{"pos_expense_id", 4},
                                    {"amount", -3},
                                    {"category", 7},
                                    {"description", nullptr},
                                    {"paid_by", "bank"}});
  EXPECT_EQ(r["entity"], (Json{{"id", 4},
                               {"category", "rent"},
                               {"amount", -3},
                               {"description", nullptr},
                               {"paid_by", "bank"},
                               {"expense_date", "2025-01-01"}}));
  // 1.5 is not an integer, so the amount stays -3. description is absent here, so it stays null.
  auto kept = queue("expense_update", {{"id", 4}, {"amount", 1.5}});
  EXPECT_EQ(kept["entity"]["amount"], -3);
  EXPECT_TRUE(kept["entity"]["description"].is_null());
  // Id 5 matches no cached expense, so the update is refused.
  EXPECT_EQ(queue_error("expense_update", {{"id", 5}, {"amount", 1}}), "খরচের এন্ট্রি পাওয়া যায়নি।");
}

}  // namespace
}  // namespace nuvark::testing
