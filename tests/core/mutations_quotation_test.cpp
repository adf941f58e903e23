/*
 * Exercises queued quotation mutations against the quotations catalog blob: creates priced from
 * local products, updates that either merge fields or rebuild totals, deletes limited to drafts,
 * duplicates and conversion. The fixture fixes the clock and stores products 1 and 2 so that lines
 * can name them. server_quotation supplies a stored quotation (subtotal 200, 5% tax of 10, total
 * 210) that later steps recompute from. A create takes the next negative id below those in the
 * blob and numbers itself from it, and deleting a local quotation drops the queued rows that
 * depended on it.
 */
#include "mutation_support.h"

namespace nuvark::testing {
namespace {

class QuotationMutations : public MutationTest {
 protected:
  // The clock is fixed after the base setup so that dates and created_at are predictable. Both
  // products start with stock 10.
  void SetUp() override {
    MutationTest::SetUp();
    set_fixed_now_for_tests(parse_rfc3339("2025-04-10T08:00:00Z"));
    add_product(1, "চাল", 10);
    add_product(2, "ডাল", 10);
  }
  // Builds one item whose amounts are all integers, with the discount defaulting to 0.
  static Json line(int64_t product, int64_t quantity, int64_t price, int64_t discount = 0) {
    return {{"pos_product_id", product},
            {"quantity", quantity},
            {"unit_price", price},
            {"discount", discount}};
  }
  // A quotation that came from the server.
  Json server_quotation(int64_t id, const std::string& status) {
    return {{"id", id},
            {"quotation_number", "QT-00" + std::to_string(id)},
            {"status", status},
            {"created_at", "2025-01-05T09:00:00+00:00"},
            {"customer_name", "করিম"},
            {"customer_phone", "019"},
            {"pos_customer_id", 3},
            {"quotation_date", "2025-01-05"},
            {"discount", 0},
            {"shipping", 0},
            {"subtotal", 200},
            {"tax_amount", 10},
            {"total", 210},
            {"meta", {{"tax_rate", 5}}},
            {"items",
             {{{"id", 801},
               {"pos_product_id", 1},
               {"quantity", 2},
               {"unit_price", 100},
               {"discount", 0},
               {"line_total", 200}}}}};
  }
};

TEST_F(QuotationMutations, CreateNumbersFromTheNextLocalIdAndComputesTotals) {
  // With -1 and -2 in the blob the new id is -3, numbered LOCAL-QT-3. Worked totals: the lines
  // give 2×100−20 = 180 and 1×50 = 50, so the subtotal is 230. Tax is 5% of 230−30 = 200, which is
  // 10. The total is 230−30+10+40 shipping = 250.
  set_blob("quotations", Json::array({{{"id", 12}}, {{"id", -1}}, {{"id", -2}}}));
  auto r = queue("quotation_create", {{"items", {line(1, 2, 100, 20), line(2, 1, 50)}},
                                      {"discount", 30},
                                      {"shipping", 40},
                                      {"tax_rate", 5},
                                      {"pos_customer_id", 3},
                                      {"notes", "নোট"}});
  const Json& q = r["entity"];
  EXPECT_EQ(q["id"], -3);
  EXPECT_EQ(q["quotation_number"], "LOCAL-QT-3");
  EXPECT_EQ(q["subtotal"], 230);
  EXPECT_EQ(q["tax_amount"], 10);
  EXPECT_EQ(q["total"], 250);
  EXPECT_EQ(q["status"], "draft");
  EXPECT_EQ(q["quotation_date"], "2025-04-10");
  EXPECT_EQ(q["created_at"], "2025-04-10T08:00:00+00:00");
  EXPECT_EQ(q["meta"], (Json{{"tax_rate", 5}}));
  EXPECT_TRUE(q["pos_invoice_id"].is_null());
  EXPECT_TRUE(q["expiry_date"].is_null());
  // Line ids are local negatives counted within the quotation, and the product name is read from
  // the products table.
  EXPECT_EQ(q["items"][0], (Json{{"id", -1},
                                 {"pos_product_id", 1},
                                 {"product_name", "চাল"},
                                 {"quantity", 2},
                                 {"unit_price", 100},
                                 {"discount", 20},
                                 {"line_total", 180}}));
  EXPECT_EQ(q["items"][1]["id"], -2);
  // The new quotation is stored at the front of the blob, ahead of the entries set before.
  EXPECT_EQ(blob("quotations")[0], q);
  EXPECT_EQ(queued_payload(r["local_id"])["local_quotation_id"], -3);
}

// Worked rounding: 1% of 250 is 2.5, which rounds to 3; 1% of 50 is 0.5, which rounds to 1; 7.5%
// of 100 is 7.5, which rounds to 8. A discount of 150 on 100 leaves a total of 0. In the last case
// only the 2.5-quantity line counts (1×40), and the string rate "5" gives no tax.
TEST_F(QuotationMutations, LineAmountsAndTaxRounding) {
  struct Case {
    Json items;
    Json discount, tax_rate;
    int64_t subtotal, tax, total;
  };
  // One line is written as Json::array(...): a braced list of one JSON value
  // is an array with clang but a copy of the value with gcc.
  const std::vector<Case> cases = {
      // A line discount above its gross amount counts 0.
      {{line(1, 1, 10, 50), line(2, 1, 100)}, 0, 0, 100, 0, 100},
      // Whole taka, halves away from zero.
      {Json::array({line(1, 1, 250)}), 0, 1, 250, 3, 253},
      {Json::array({line(1, 1, 50)}), 0, 1, 50, 1, 51},
      {Json::array({line(1, 1, 49)}), 0, 1, 49, 0, 49},
      {Json::array({line(1, 1, 100)}), 0, 7.5, 100, 8, 108},
      // A discount above the subtotal leaves nothing to tax.
      {Json::array({line(1, 1, 100)}), 150, 5, 100, 0, 0},
      // Quantity missing or fractional counts 1; unit price not an integer counts 0.
      {{{{"pos_product_id", 1}, {"quantity", 2.5}, {"unit_price", 40}},
        {{"pos_product_id", 2}, {"unit_price", "9"}}},
       0,
       "5",
       40,
       0,
       40},
  };
  // Every case queues a new create, and only its amounts are checked.
  for (const auto& c : cases) {
    const Json q =
        queue("quotation_create",
              {{"items", c.items}, {"discount", c.discount}, {"tax_rate", c.tax_rate}})["entity"];
    EXPECT_EQ(q["subtotal"], c.subtotal) << c.items.dump();
    EXPECT_EQ(q["tax_amount"], c.tax) << c.items.dump() << " rate " << c.tax_rate;
    EXPECT_EQ(q["total"], c.total) << c.items.dump();
  }
}

TEST_F(QuotationMutations, BuilderRefusals) {
  // An empty item list and a payload that is an array both get the same error. An unknown product
  // 99, or a line with no product, fails the product lookup with the database's no-row error. In
  // both cases nothing is stored or queued.
  EXPECT_EQ(queue_error("quotation_create", {{"items", Json::array()}}),
            "কোটেশনে কমপক্ষে ১টি পণ্য দরকার।");
  EXPECT_EQ(queue_error("quotation_create", Json::array({line(1, 1, 1)})),
            "কোটেশনে কমপক্ষে ১টি পণ্য দরকার।");
  EXPECT_EQ(queue_error("quotation_create", {{"items", {line(1, 1, 1), line(99, 1, 1)}}}),
            "Query returned no rows");
  EXPECT_EQ(queue_error("quotation_create", {{"items", {{{"quantity", 1}}}}}),
            "Query returned no rows");
  EXPECT_TRUE(blob("quotations").is_null());
  EXPECT_EQ(queue_rows(), 0);
}

// Only a draft may be deleted. Deleting a server quotation queues the delete and drops the
// quotation from the list, while an id absent from the blob gets its own error.
TEST_F(QuotationMutations, DeleteOnlyDraftsAndQueueOnlyServerOnes) {
  set_blob("quotations",
           Json::array({server_quotation(55, "sent"), server_quotation(56, "draft")}));
  EXPECT_EQ(queue_error("quotation_delete", {{"pos_quotation_id", 55}}),
            "শুধু খসড়া কোটেশন মুছা যাবে।");
  EXPECT_EQ(queue_error("quotation_delete", {{"pos_quotation_id", 57}}), "কোটেশন পাওয়া যায়নি।");
  auto r = queue("quotation_delete", {{"id", 56}});
  EXPECT_EQ(r["entity"]["id"], 56);
  EXPECT_EQ(queue_rows(), 1);
  EXPECT_EQ(blob("quotations").size(), 1u);
}

TEST_F(QuotationMutations, DeletingALocalQuotationForgetsEverythingWaitingForIt) {
  // Quotation -2 has a create, which is marked failed, and two updates that name it by
  // pos_quotation_id and by id. Deleting it must drop all three and queue nothing for the delete
  // itself, leaving only the create for -1, while still returning a 36-character local id.
  queue("quotation_create", {{"items", {line(1, 1, 10)}}});                            // -1, stays
  auto create = queue("quotation_create", {{"items", {line(1, 1, 10)}}})["local_id"];  // -2
  queue("quotation_update", {{"pos_quotation_id", -2}, {"notes", "n"}});
  queue("quotation_update", {{"id", -2}, {"terms", "t"}});
  call("db_mark_mutation_failed", {{"localId", create}, {"reason", "later"}});
  ASSERT_EQ(queue_rows(), 4);

  auto r = queue("quotation_delete", {{"pos_quotation_id", -2}});
  EXPECT_EQ(r["entity"]["id"], -2);
  EXPECT_EQ(r["local_id"].get<std::string>().size(), 36u);
  EXPECT_EQ(queue_rows(), 1);
  EXPECT_EQ(pending()[0]["payload"]["local_quotation_id"], -1);
  EXPECT_EQ(blob("quotations").size(), 1u);
}

// The copy was queued as a duplicate of -1. Once -1 is deleted, the copy's row must become a plain
// create holding the source's notes, rate and items, with no source reference left.
TEST_F(QuotationMutations, DeletingTheLocalSourceOfACopyQueuesTheCopyOnItsOwn) {
  queue("quotation_create",
        {{"items", {line(1, 2, 10)}}, {"tax_rate", 10}, {"notes", "মূল"}});          // -1
  auto dup = queue("quotation_duplicate", {{"pos_quotation_id", -1}})["local_id"];  // -2
  queue("quotation_delete", {{"pos_quotation_id", -1}});
  auto p = pending();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["local_id"], dup);
  EXPECT_EQ(p[0]["type"], "quotation_create");
  EXPECT_EQ(p[0]["payload"]["local_quotation_id"], -2);
  EXPECT_EQ(p[0]["payload"]["notes"], "মূল");
  EXPECT_EQ(p[0]["payload"]["tax_rate"], 10);
  EXPECT_EQ(p[0]["payload"]["items"][0]["quantity"], 2);
  EXPECT_EQ(p[0]["payload"].count("pos_quotation_id"), 0u);
}

TEST_F(QuotationMutations, UpdateRules) {
  set_blob("quotations",
           Json::array({server_quotation(55, "converted"), server_quotation(56, "sent")}));
  // A converted quotation refuses edits, and an id absent from the blob gets a separate error.
  EXPECT_EQ(queue_error("quotation_update", {{"pos_quotation_id", 55}, {"notes", "x"}}),
            "কনভার্ট করা কোটেশন সম্পাদনা করা যাবে না।");
  EXPECT_EQ(queue_error("quotation_update", {{"pos_quotation_id", 57}, {"notes", "x"}}),
            "কোটেশন পাওয়া যায়নি।");

  // Only notes: a merge, nothing recomputed.
  Json q = queue("quotation_update", {{"pos_quotation_id", 56}, {"notes", "নতুন"}})["entity"];
  Json expected = server_quotation(56, "sent");
  expected["notes"] = "নতুন";
  EXPECT_EQ(q, expected);

  // A discount rebuilds it from its stored form: tax rate, number and date stay.
  q = queue("quotation_update", {{"pos_quotation_id", 56}, {"discount", 100}})["entity"];
  EXPECT_EQ(q["subtotal"], 200);
  EXPECT_EQ(q["tax_amount"], 5);
  EXPECT_EQ(q["total"], 105);
  EXPECT_EQ(q["meta"]["tax_rate"], 5);
  EXPECT_EQ(q["quotation_number"], "QT-0056");
  EXPECT_EQ(q["created_at"], "2025-01-05T09:00:00+00:00");
  EXPECT_EQ(q["status"], "sent");
  EXPECT_EQ(q["notes"], "নতুন");
  EXPECT_EQ(q["items"][0]["line_total"], 200);

  // New lines without a tax rate keep the stored rate, and what the change
  // leaves out stays, as the server keeps it: the discount of 100, the
  // customer and the notes.
  q = queue("quotation_update", {{"pos_quotation_id", 56}, {"items", {line(2, 3, 100)}}})["entity"];
  // Worked: 3×100 = 300; minus the kept discount of 100 gives 200; 5% tax is 10, for a total of
  // 210.
  EXPECT_EQ(q["subtotal"], 300);
  EXPECT_EQ(q["discount"], 100);
  EXPECT_EQ(q["tax_amount"], 10);
  EXPECT_EQ(q["total"], 210);
  EXPECT_EQ(q["pos_customer_id"], 3);
  EXPECT_EQ(q["notes"], "নতুন");
  EXPECT_EQ(q["quotation_number"], "QT-0056");
  // The edited quotation stays at its original position in the blob.
  EXPECT_EQ(blob("quotations")[1], q);
}

TEST_F(QuotationMutations, RebuildingALocalQuotationKeepsItsRate) {
  // The local create stores a rate of 10. Adding shipping of 30 recomputes the tax as 10% of 200 =
  // 20 and the total as 200+20+30 = 250, and the LOCAL number is kept.
  queue("quotation_create", {{"items", {line(1, 1, 200)}}, {"tax_rate", 10}});
  const Json q = queue("quotation_update", {{"pos_quotation_id", -1}, {"shipping", 30}})["entity"];
  EXPECT_EQ(q["tax_amount"], 20);
  EXPECT_EQ(q["total"], 250);
  EXPECT_EQ(q["quotation_number"], "LOCAL-QT-1");
}

// The list, the detail and the PDF made offline show the customer by name.
TEST_F(QuotationMutations, TheCustomerIsNamedFromTheLocalCustomers) {
  // Customer 8 has neither a phone nor an email, which shows that switching customers removes
  // those keys instead of keeping the old ones.
  sql("INSERT INTO customers (server_id, name, phone, email) VALUES "
      "(7, 'জাহিদ হাসান', '01611000005', 'j@example.com'), (8, 'ফাতেমা বেগম', NULL, NULL)");
  Json q =
      queue("quotation_create", {{"items", {line(1, 1, 100)}}, {"pos_customer_id", 7}})["entity"];
  EXPECT_EQ(q["customer_name"], "জাহিদ হাসান");
  EXPECT_EQ(q["customer_phone"], "01611000005");
  EXPECT_EQ(q["customer_email"], "j@example.com");
  EXPECT_EQ(blob("quotations")[0], q);

  // Another customer: the old phone and e-mail do not stay behind.
  q = queue("quotation_update", {{"pos_quotation_id", -1}, {"pos_customer_id", 8}})["entity"];
  EXPECT_EQ(q["customer_name"], "ফাতেমা বেগম");
  EXPECT_EQ(q.count("customer_phone") + q.count("customer_email"), 0u);
  // Walk-in: no name at all.
  q = queue("quotation_update", {{"pos_quotation_id", -1}, {"pos_customer_id", nullptr}})["entity"];
  EXPECT_EQ(q.count("customer_name"), 0u);
  EXPECT_EQ(blob("quotations")[0], q);

  // A server quotation whose customer this machine does not hold keeps its
  // name when its lines are rebuilt.
  set_blob("quotations", Json::array({server_quotation(56, "sent")}));
  q = queue("quotation_update", {{"pos_quotation_id", 56}, {"items", {line(2, 3, 100)}}})["entity"];
  EXPECT_EQ(q["customer_name"], "করিম");
  EXPECT_EQ(q["customer_phone"], "019");
}

TEST_F(QuotationMutations, DuplicateMakesADraftCopyDatedTodayWithTheCustomer) {
  // The source's expiry date is copied while the quotation date becomes today. Customer name and
  // phone come from the source, and no email key appears because the source has none.
  Json source = server_quotation(55, "accepted");
  source["expiry_date"] = "2025-02-01";
  set_blob("quotations", Json::array({source}));
  auto r = queue("quotation_duplicate", {{"id", 55}});
  const Json& q = r["entity"];
  EXPECT_EQ(q["id"], -1);
  EXPECT_EQ(q["quotation_number"], "LOCAL-QT-1");
  EXPECT_EQ(q["status"], "draft");
  EXPECT_EQ(q["quotation_date"], "2025-04-10");
  EXPECT_EQ(q["expiry_date"], "2025-02-01");
  EXPECT_EQ(q["customer_name"], "করিম");
  EXPECT_EQ(q["customer_phone"], "019");
  EXPECT_EQ(q.count("customer_email"), 0u);
  EXPECT_EQ(q["tax_amount"], 10);
  EXPECT_EQ(q["total"], 210);
  EXPECT_EQ(blob("quotations")[0], q);
  // The queued payload keeps the server source id 55 beside the copy's own local id -1.
  const Json queued = queued_payload(r["local_id"]);
  EXPECT_EQ(queued["local_quotation_id"], -1);
  EXPECT_EQ(queued["pos_quotation_id"], 55);
}

TEST_F(QuotationMutations, ConvertMarksTheQuotation) {
  // Conversion rewrites the stored status, and an id absent from the blob gets an error.
  set_blob("quotations", Json::array({server_quotation(55, "sent")}));
  EXPECT_EQ(queue("quotation_convert", {{"pos_quotation_id", 55}})["entity"]["status"],
            "converted");
  EXPECT_EQ(blob("quotations")[0]["status"], "converted");
  EXPECT_EQ(queue_error("quotation_convert", {{"pos_quotation_id", 56}}), "কোটেশন পাওয়া যায়নি।");
}

}  // namespace
}  // namespace nuvark::testing
