// The commands behind pushing in the shop's order: local ids that are never
// handed out twice, the push timeline, batch marks that fail one unreadable
// answer without stalling or losing a mapping, the invoice map, and a full
// disk answered in Bengali.
#include "db/mutation_queue.h"
#include "mutation_support.h"

namespace nuvark::testing {
namespace {

class SyncCommands : public MutationTest {
 protected:
  Json sale_payload(int64_t product, int64_t qty = 1) {
    return Json{
        {"status", "completed"},
        {"items",
         Json::array({{{"pos_product_id", product}, {"quantity", qty}, {"unit_price", 50}}})}};
  }
  std::string queue_sale(const Json& payload) {
    return call("db_queue_sale", {{"payload", payload}})["local_id"].get<std::string>();
  }
  Json timeline(int64_t limit = 50) { return call("db_get_pending_timeline", {{"limit", limit}}); }
  static std::vector<std::string> ids_of(const Json& t) {
    std::vector<std::string> out;
    for (const auto& r : t["rows"]) out.push_back(r["local_id"].get<std::string>());
    return out;
  }
  void at(const char* when) { set_fixed_now_for_tests(parse_rfc3339(when)); }
};

TEST_F(SyncCommands, LocalIdsAreNeverHandedOutTwiceEvenAfterTheFirstWasSynced) {
  auto first = queue("product_create", {{"name", "এক"}, {"stock", 1}});
  EXPECT_EQ(first["entity"]["id"], -1);
  synced(first["local_id"], {{"productId", 501}});
  // The smallest negative id still present is gone; the counter is not.
  auto second = queue("product_create", {{"name", "দুই"}, {"stock", 1}});
  EXPECT_EQ(second["entity"]["id"], -2);

  for (const char* type : {"supplier_create", "expense_create"}) {
    Json payload = {{"name", "স"}, {"category", "rent"}, {"amount", 10}};
    auto a = queue(type, payload);
    EXPECT_EQ(a["entity"]["id"], -1) << type;
    Json ids =
        std::string(type) == "supplier_create" ? Json{{"supplierId", 40}} : Json{{"expenseId", 41}};
    synced(a["local_id"], ids);
    EXPECT_EQ(queue(type, payload)["entity"]["id"], -2) << type;
  }
  // An import's new rows draw from the same counter as creates.
  queue("product_import_rows", {{"rows", Json::array({{{"name", "আমদানি"}}})}});
  EXPECT_EQ(scalar("SELECT MIN(server_id) FROM products"), -3);
}

TEST_F(SyncCommands, TimelineFollowsTheShopsOrderInRunsOfOneKind) {
  add_product(7, "আটা", 0);
  at("2026-05-01T08:00:00+00:00");
  auto purchase = queue("purchase_create",
                        {{"items", Json::array({{{"pos_product_id", 7}, {"quantity", 10}}})}});
  at("2026-05-01T08:01:00+00:00");
  const std::string s1 = queue_sale(sale_payload(7, 2));
  at("2026-05-01T08:02:00+00:00");
  const std::string s2 = queue_sale(sale_payload(7, 2));
  at("2026-05-01T08:03:00+00:00");
  auto stock_in = queue("stock_movement", {{"pos_product_id", 7}, {"type", "in"}, {"quantity", 1}});
  at("2026-05-01T08:04:00+00:00");
  const std::string s3 = queue_sale(sale_payload(7, 1));

  Json t = timeline();
  EXPECT_EQ(t["kind"], "mutation");
  EXPECT_EQ(ids_of(t), std::vector<std::string>{purchase["local_id"]});
  // The limit cuts a run; the next read goes on where the marks left off.
  call("db_mark_mutations_batch",
       {{"accepted", Json::array({{{"local_id", purchase["local_id"]}, {"purchase_id", 90}}})},
        {"rejected", Json::array()}});
  t = timeline(1);
  EXPECT_EQ(t["kind"], "sale");
  EXPECT_EQ(ids_of(t), std::vector<std::string>{s1});
  EXPECT_EQ(t["rows"][0]["created_at"], "2026-05-01T08:01:00+00:00");
  t = timeline();
  EXPECT_EQ(ids_of(t), (std::vector<std::string>{s1, s2}));
  call("db_mark_sales_batch",
       {{"accepted",
         Json::array({{{"local_id", s1}, {"invoice_id", 1}, {"invoice_number", "INV-1"}},
                      {{"local_id", s2}, {"invoice_id", 2}, {"invoice_number", "INV-2"}}})},
        {"rejected", Json::array()}});
  EXPECT_EQ(ids_of(timeline()), std::vector<std::string>{stock_in["local_id"]});
  call("db_mark_mutation_failed", {{"localId", stock_in["local_id"]}, {"reason", "না"}});
  // A failed row waits for the next cycle; the rest go on.
  EXPECT_EQ(ids_of(timeline()), std::vector<std::string>{s3});
}

TEST_F(SyncCommands, RowsNamingAnObjectWhoseCreateIsQueuedWaitForIt) {
  add_product(7, "চাল", 50);
  at("2026-05-01T08:00:00+00:00");
  const std::string plain_before = queue_sale(sale_payload(7));
  at("2026-05-01T08:01:00+00:00");
  auto create = queue("product_create", {{"name", "নতুন"}, {"stock", 10}});
  const int64_t local = create["entity"]["id"];
  at("2026-05-01T08:02:00+00:00");
  const std::string its_sale = queue_sale(sale_payload(local, 3));
  at("2026-05-01T08:03:00+00:00");
  auto its_update = queue("product_update", {{"pos_product_id", local}, {"price", 70}});
  at("2026-05-01T08:04:00+00:00");
  const std::string plain_after = queue_sale(sale_payload(7));

  EXPECT_EQ(ids_of(timeline()), std::vector<std::string>{plain_before});
  call("db_mark_sales_batch",
       {{"accepted", Json::array({{{"local_id", plain_before}, {"invoice_id", 1}}})},
        {"rejected", Json::array()}});
  Json t = timeline();
  // The create opens a run of mutations; what names it is held, and the next
  // ready row is a sale, which ends the run.
  EXPECT_EQ(ids_of(t), std::vector<std::string>{create["local_id"]});
  EXPECT_EQ(t["held"], 2);
  // While the create keeps failing, what names the product waits; other sales go on.
  call("db_mark_mutation_failed", {{"localId", create["local_id"]}, {"reason", "x"}});
  t = timeline();
  EXPECT_EQ(ids_of(t), std::vector<std::string>{plain_after});
  EXPECT_EQ(t["held"], 2);
  call("db_retry_failed_mutations");

  Json marked =
      call("db_mark_mutations_batch",
           {{"accepted", Json::array({{{"local_id", create["local_id"]}, {"product_id", 88}}})},
            {"rejected", Json::array()}});
  EXPECT_EQ(marked["synced"], 1);
  EXPECT_EQ(marked["products"], Json::array({{{"from", local}, {"to", 88}}}));
  // Now the sale names the real product and goes next, in its place.
  t = timeline();
  EXPECT_EQ(ids_of(t), std::vector<std::string>{its_sale});
  EXPECT_EQ(t["rows"][0]["payload"]["items"][0]["pos_product_id"], 88);
}

TEST_F(SyncCommands, SaleFromAQuotationMadeHereWaitsForItsCreateAndThenNamesItsServerId) {
  add_product(7, "চাল", 50);
  at("2026-05-01T08:00:00+00:00");
  auto quote = queue("quotation_create",
                     {{"items", Json::array({{{"pos_product_id", 7}, {"unit_price", 50}}})}});
  const int64_t local = quote["entity"]["id"];
  ASSERT_LT(local, 0);
  // The converted quotation's hold bill, a sale naming another local
  // quotation (whose id shares the first digits) and a plain sale.
  Json from_quote = sale_payload(7);
  from_quote["status"] = "hold";
  from_quote["meta"] = {{"from_quotation_id", local}, {"quotation_number", "Q-1"}};
  Json other_quote = sale_payload(7);
  other_quote["meta"] = {{"from_quotation_id", local * 10 - 2}};
  at("2026-05-01T08:01:00+00:00");
  const std::string hold = queue_sale(from_quote);
  at("2026-05-01T08:02:00+00:00");
  const std::string other = queue_sale(other_quote);
  at("2026-05-01T08:03:00+00:00");
  const std::string plain = queue_sale(sale_payload(7, 2));
  auto sale_row = [&](const std::string& id) {
    return parse(text_of("SELECT payload_json FROM sales_queue WHERE local_id = ?1", id));
  };
  const Json plain_before = sale_row(plain);

  // The quotation's create goes first; the bill that names it waits for it.
  Json t = timeline();
  EXPECT_EQ(ids_of(t), std::vector<std::string>{quote["local_id"]});
  EXPECT_EQ(t["held"], 1);
  // While the create keeps failing, the bill still waits and the others go on.
  call("db_mark_mutation_failed", {{"localId", quote["local_id"]}, {"reason", "x"}});
  t = timeline();
  EXPECT_EQ(ids_of(t), (std::vector<std::string>{other, plain}));
  EXPECT_EQ(t["held"], 1);
  call("db_retry_failed_mutations");

  call("db_mark_mutations_batch",
       {{"accepted", Json::array({{{"local_id", quote["local_id"]}, {"quotation_id", 812}}})},
        {"rejected", Json::array()}});
  EXPECT_EQ(sale_row(hold)["meta"],
            (Json{{"from_quotation_id", 812}, {"quotation_number", "Q-1"}}));
  EXPECT_EQ(sale_row(other)["meta"]["from_quotation_id"], local * 10 - 2);
  EXPECT_EQ(sale_row(plain), plain_before);
  EXPECT_EQ(blob("quotations")[0]["id"], 812);
  // Now the bill goes in its place, naming the server's quotation.
  t = timeline();
  EXPECT_EQ(ids_of(t), (std::vector<std::string>{hold, other, plain}));
  EXPECT_EQ(t["rows"][0]["payload"]["meta"]["from_quotation_id"], 812);

  // A bill recalled before the id came back and sold after it still names the
  // local id; it goes up named by the server's, and the row keeps that name.
  at("2026-05-01T08:04:00+00:00");
  Json late_sale = sale_payload(7);
  late_sale["meta"] = {{"from_quotation_id", local}};
  const std::string late = queue_sale(late_sale);
  t = timeline();
  ASSERT_EQ(ids_of(t).back(), late);
  EXPECT_EQ(t["rows"].back()["payload"]["meta"]["from_quotation_id"], 812);
  EXPECT_EQ(sale_row(late)["meta"]["from_quotation_id"], 812);
  EXPECT_EQ(sale_row(other)["meta"]["from_quotation_id"], local * 10 - 2);
}

TEST_F(SyncCommands, SaleQueuedFromAStaleCartAfterItsProductWasConfirmedNamesTheServerId) {
  add_product(7, "চাল", 50);
  at("2026-05-01T08:00:00+00:00");
  auto made = queue("product_create", {{"name", "নতুন"}, {"stock", 10}});
  auto failing = queue("product_create", {{"name", "আটকে"}, {"stock", 10}});
  auto imported = queue("product_import_rows", {{"rows", Json::array({{{"name", "আমদানি"}}})}});
  const int64_t local = made["entity"]["id"];
  const int64_t stuck = failing["entity"]["id"];
  const int64_t from_import = scalar("SELECT MIN(server_id) FROM products");
  ASSERT_LT(local, 0);
  ASSERT_LT(stuck, 0);
  ASSERT_LT(from_import, std::min(local, stuck));

  call("db_mark_mutations_batch",
       {{"accepted", Json::array({{{"local_id", made["local_id"]}, {"product_id", 812}},
                                  {{"local_id", imported["local_id"]},
                                   {"product_ids", Json::array({{{"local_product_id", from_import},
                                                                 {"product_id", 813}}})}}})},
        {"rejected", Json::array({{{"local_id", failing["local_id"]}, {"reason", "x"}}})}});

  // Carts read before the ids came back, held afterwards (held bills go up
  // too, and take no stock). One also names a product never made here (its
  // id shares the first digits of a confirmed one) and one the server made.
  auto sale_row = [&](const std::string& id) {
    return parse(text_of("SELECT payload_json FROM sales_queue WHERE local_id = ?1", id));
  };
  auto held_bill = [&](int64_t product) {
    Json p = sale_payload(product);
    p["status"] = "hold";
    return p;
  };
  auto lines_of = [](const Json& payload) {
    std::vector<int64_t> out;
    for (const auto& item : payload["items"]) out.push_back(item["pos_product_id"]);
    return out;
  };
  const int64_t stranger = local * 10 - 3;
  at("2026-05-01T08:05:00+00:00");
  Json mixed = held_bill(local);
  for (int64_t id : {int64_t{7}, stranger, from_import})
    mixed["items"].push_back({{"pos_product_id", id}, {"quantity", 1}, {"unit_price", 50}});
  const std::string late = queue_sale(mixed);
  at("2026-05-01T08:06:00+00:00");
  const std::string waiting = queue_sale(held_bill(stuck));
  at("2026-05-01T08:07:00+00:00");
  const std::string unknown = queue_sale(held_bill(stranger));
  const Json unknown_before = sale_row(unknown);

  Json t = timeline();
  EXPECT_EQ(t["kind"], "sale");
  // The sale naming the product whose create failed still waits for it.
  EXPECT_EQ(ids_of(t), (std::vector<std::string>{late, unknown}));
  EXPECT_EQ(t["held"], 1);
  const std::vector<int64_t> mapped{812, 7, stranger, 813};
  EXPECT_EQ(lines_of(t["rows"][0]["payload"]), mapped);
  EXPECT_EQ(lines_of(sale_row(late)), mapped);
  EXPECT_EQ(t["rows"][1]["payload"], unknown_before);
  EXPECT_EQ(sale_row(unknown), unknown_before);
  EXPECT_EQ(lines_of(sale_row(waiting)), std::vector<int64_t>{stuck});

  // A cart paid after the id came back is sold from the server's product:
  // the store keeps no product under the local id any more, so its stock
  // check would refuse the sale.
  const std::string paid = queue_sale(sale_payload(local, 2));
  EXPECT_EQ(lines_of(sale_row(paid)), std::vector<int64_t>{812});
  EXPECT_EQ(scalar("SELECT stock FROM products WHERE server_id = 812"), 8);
  Json cart = sale_payload(local, 2);
  cart["items"].push_back({{"pos_product_id", stranger}, {"quantity", 1}});
  cart["items"].push_back({{"pos_product_id", stuck}, {"quantity", 1}});
  ASSERT_TRUE(db::name_confirmed_local_ids(raw(), cart));
  EXPECT_EQ(lines_of(cart), (std::vector<int64_t>{812, stranger, stuck}));
  EXPECT_FALSE(db::name_confirmed_local_ids(raw(), cart));

  // Once that create goes through, its sale goes up under the server's id too.
  call("db_retry_failed_mutations");
  call("db_mark_mutations_batch",
       {{"accepted", Json::array({{{"local_id", failing["local_id"]}, {"product_id", 814}}})},
        {"rejected", Json::array()}});
  t = timeline();
  EXPECT_EQ(ids_of(t), (std::vector<std::string>{late, waiting, unknown, paid}));
  EXPECT_EQ(lines_of(t["rows"][1]["payload"]), std::vector<int64_t>{814});
}

TEST_F(SyncCommands, UnreadableSaleAnswersFailTheirRowWithTheAnswerAndTheRestSync) {
  add_product(7, "চা", 100);
  struct Case {
    Json answer_id;  // discarded: absent
    std::string shows;
  };
  const std::vector<Case> cases = {
      {"123", "\"123\""}, {nullptr, "null"}, {Json(Json::value_t::discarded), "নেই"},
      {0, "0"},           {-7, "-7"},        {12.5, "12.5"},
  };
  std::vector<std::string> ids;
  Json accepted = Json::array();
  for (const auto& c : cases) {
    ids.push_back(queue_sale(sale_payload(7)));
    Json a = {{"local_id", ids.back()}, {"invoice_number", "INV-X"}};
    if (!c.answer_id.is_discarded()) a["invoice_id"] = c.answer_id;
    accepted.push_back(a);
  }
  const std::string good = queue_sale(sale_payload(7));
  const std::string refused = queue_sale(sale_payload(7));
  accepted.push_back({{"local_id", good}, {"invoice_id", 77}, {"invoice_number", "INV-77"}});
  Json r = call("db_mark_sales_batch",
                {{"accepted", accepted},
                 {"rejected", Json::array({{{"local_id", refused}, {"reason", "স্টক নেই"}}})}});
  EXPECT_EQ(r["synced"], 1);
  EXPECT_EQ(r["failed"].size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(text_of("SELECT status FROM sales_queue WHERE local_id = ?1", ids[i]), "failed");
    EXPECT_NE(text_of("SELECT error_reason FROM sales_queue WHERE local_id = ?1", ids[i])
                  .find("invoice_id: " + cases[i].shows),
              std::string::npos)
        << cases[i].shows;
  }
  EXPECT_EQ(text_of("SELECT error_reason FROM sales_queue WHERE local_id = ?1", refused),
            "স্টক নেই");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue WHERE local_id = '" + good + "'"), 0);
  EXPECT_EQ(call("db_lookup_invoice_id", {{"key", good}}), 77);
  EXPECT_EQ(call("db_lookup_invoice_id", {{"key", " INV-77 "}}), 77);
  EXPECT_EQ(call("db_lookup_invoice_id", {{"key", ids[0]}}), Json());
  EXPECT_EQ(by_id(blob("synced_invoices"), 77)["local_id"], good);
}

TEST_F(SyncCommands, AMappingAnswerWithAnUnreadableIdKeepsItsMutation) {
  struct Case {
    const char* type;
    Json payload;
    Json answer;  // without local_id
    std::string shows;
  };
  const std::vector<Case> cases = {
      {"product_create", {{"name", "ক"}}, {{"product_id", "55"}}, "product_id: \"55\""},
      {"product_create", {{"name", "খ"}}, Json::object(), "product_id: নেই"},
      {"product_create", {{"name", "গ"}}, {{"product_id", 0}}, "product_id: 0"},
      {"supplier_create", {{"name", "স"}}, {{"supplier_id", -4}}, "supplier_id: -4"},
      {"expense_create",
       {{"category", "rent"}, {"amount", 5}},
       {{"expense_id", nullptr}},
       "expense_id: নেই"},
  };
  for (const auto& c : cases) {
    auto q = queue(c.type, c.payload);
    Json a = c.answer;
    a["local_id"] = q["local_id"];
    Json r = call("db_mark_mutations_batch",
                  {{"accepted", Json::array({a})}, {"rejected", Json::array()}});
    EXPECT_EQ(r["synced"], 0) << c.type;
    ASSERT_EQ(r["failed"].size(), 1u) << c.type;
    EXPECT_NE(r["failed"][0]["reason"].get<std::string>().find(c.shows), std::string::npos)
        << r["failed"][0]["reason"];
    EXPECT_EQ(text_of("SELECT status FROM mutations_queue WHERE local_id = ?1", q["local_id"]),
              "failed");
  }
  // Nothing was renumbered or deleted unmapped.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products WHERE server_id < 0"), 3);
  EXPECT_EQ(by_id(blob("suppliers"), -1)["name"], "স");
  // An update answered with its own (unneeded) id as text still syncs.
  add_product(9, "পুরনো", 1);
  auto upd = queue("product_update", {{"pos_product_id", 9}, {"price", 5}});
  Json r = call("db_mark_mutations_batch",
                {{"accepted", Json::array({{{"local_id", upd["local_id"]}, {"product_id", "9"}}})},
                 {"rejected", Json::array()}});
  EXPECT_EQ(r["synced"], 1);
}

TEST_F(SyncCommands, TheArchiveKeepsTheNewestFiveHundredWhateverOrderTheyCameIn) {
  Json list = Json::array();
  // Older invoices first, as a pull may leave them, then today's.
  for (int i = 0; i < 520; ++i) {
    char when[40];
    std::snprintf(when, sizeof when, "2026-05-%02dT10:00:00+00:00", 1 + i / 40);
    list.push_back({{"id", i + 1}, {"created_at", when}, {"local_id", nullptr}});
  }
  at("2026-05-20T10:00:00+00:00");
  set_blob("synced_invoices", list);
  add_product(7, "চা", 10);
  const std::string today = queue_sale(sale_payload(7));
  call("db_mark_sales_batch",
       {{"accepted", Json::array({{{"local_id", today}, {"invoice_id", 9000}}})},
        {"rejected", Json::array()}});
  Json kept = blob("synced_invoices");
  ASSERT_EQ(kept.size(), 500u);
  EXPECT_EQ(kept[0]["id"], 9000);
  EXPECT_EQ(kept[1]["id"], 520);  // newest pulled: latest day, highest id first
  EXPECT_TRUE(by_id(kept, 21).is_null());
  EXPECT_FALSE(by_id(kept, 22).is_null());
}

TEST_F(SyncCommands, AFullDiskIsAnsweredInBengaliAndSavesNothing) {
  add_product(7, "চা", 10);
  // Room for what exists and nothing more.
  const int64_t pages = scalar("PRAGMA page_count");
  sql("PRAGMA max_page_count = " + std::to_string(pages));
  Json big = sale_payload(7);
  big["note"] = std::string(200000, 'x');
  const std::string err = call_error("db_queue_sale", {{"payload", big}});
  EXPECT_EQ(err, "ডিস্কে জায়গা নেই — কিছুই সংরক্ষণ হয়নি। কম্পিউটারের জায়গা খালি করে আবার চেষ্টা করুন।");
  EXPECT_EQ(stock_of(7), 10);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sales_queue"), 0);
}

}  // namespace
}  // namespace nuvark::testing
