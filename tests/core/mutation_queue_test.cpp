/*
 * Runs the mutation queue through the fixture's wrappers and then checks both the queue table and
 * the stored lists. A mutation is queued with a type and a payload. It is then listed as pending,
 * marked failed, retried or marked synced. Marking it synced with server ids removes the row and
 * replaces the negative local id wherever else it is named: in waiting payloads, entity lists, the
 * products table and the sales queue. A refused mutation must leave the queue empty. Local ids of
 * different entity kinds are renumbered independently, even when they share a negative value.
 */
#include "mutation_support.h"

namespace nuvark::testing {
namespace {

using MutationQueue = MutationTest;

// Type names are matched exactly. A plausible but unknown type and a differently cased known type
// are both refused with the given name echoed back, and neither creates a queue row or a product.
TEST_F(MutationQueue, UnknownTypeIsRefusedByNameAndChangesNothing) {
  EXPECT_EQ(queue_error("product_delete", {{"pos_product_id", 1}}),
            "অজানা mutation: product_delete");
  EXPECT_EQ(queue_error("Product_Create", {{"name", "x"}}), "অজানা mutation: Product_Create");
  EXPECT_EQ(queue_rows(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products"), 0);
}

// Each case pairs a type with a payload whose id is absent, zero, fractional, a string or beyond
// int64, or a payload that is not an object. Every case must fail with that type's own id error
// and queue nothing.
TEST_F(MutationQueue, TypesThatNameAnObjectRefuseAMissingOrUnusableId) {
  const std::string product = "পণ্য আইডি দরকার।", supplier = "সাপ্লায়ার আইডি দরকার।",
                    expense = "খরচের আইডি দরকার।", quotation = "কোটেশন আইডি দরকার।";
  struct Case {
    const char* type;
    Json payload;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"product_update", Json::object(), product},
      {"product_update", {{"pos_product_id", 0}}, product},
      {"product_update", {{"pos_product_id", 1.5}}, product},
      {"product_update", {{"pos_product_id", "7"}}, product},
      {"product_update", Json::array({1}), product},
      // The first key present decides, even when it is unusable.
      {"product_update", {{"pos_product_id", nullptr}, {"id", 3}}, product},
      {"supplier_update", {{"pos_supplier_id", 0}}, supplier},
      {"supplier_update", {{"id", 2.0}}, supplier},
      {"expense_update", {{"pos_expense_id", 0}}, expense},
      {"expense_update", "text", expense},
      {"quotation_update", Json::object(), quotation},
      {"quotation_delete", {{"id", 0}}, quotation},
      {"quotation_duplicate", {{"pos_quotation_id", -0.5}}, quotation},
      // Conversion reads pos_quotation_id only.
      {"quotation_convert", {{"id", 4}}, quotation},
      // Beyond the int64 range is no id either.
      {"supplier_update", {{"pos_supplier_id", 18446744073709551615ULL}}, supplier},
  };
  // The type and payload are streamed into the failure message so a failing case can be told apart
  // from the others.
  for (const auto& c : cases)
    EXPECT_EQ(queue_error(c.type, c.payload), c.error) << c.type << " " << c.payload.dump();
  EXPECT_EQ(queue_rows(), 0);
}

// The two creates take -1 and then -2. The update of -2 must therefore change only the second
// supplier in the list and keep the negative id in its queued payload.
TEST_F(MutationQueue, NegativeIdAddressesTheLocalObjectAndIsQueued) {
  queue("supplier_create", {{"name", "ক"}});
  queue("supplier_create", {{"name", "খ"}});
  auto r = queue("supplier_update", {{"pos_supplier_id", -2}, {"name", "খ২"}});
  EXPECT_EQ(r["entity"]["id"], -2);
  EXPECT_EQ(r["entity"]["name"], "খ২");
  EXPECT_EQ(by_id(blob("suppliers"), -2)["name"], "খ২");
  EXPECT_EQ(by_id(blob("suppliers"), -1)["name"], "ক");
  EXPECT_EQ(queued_payload(r["local_id"])["pos_supplier_id"], -2);
  // Queuing an update returns a fresh 36-character local id of its own.
  EXPECT_EQ(r["local_id"].get<std::string>().size(), 36u);
}

TEST_F(MutationQueue, FailedRowsLeaveThePendingListUntilRetriedAndKeepTheirPlace) {
  // The clock is fixed, so all three rows carry the same creation time and their order after the
  // retry cannot come from differing timestamps.
  set_fixed_now_for_tests(parse_rfc3339("2025-02-01T10:00:00Z"));
  std::vector<std::string> ids;
  for (const char* n : {"এক", "দুই", "তিন"})
    ids.push_back(queue("supplier_create", {{"name", n}})["local_id"]);

  call("db_mark_mutation_failed", {{"localId", ids[0]}, {"reason", "server said no"}});
  // An unknown local id is passed to the failed marker; the pending count below shows that no row
  // was touched.
  call("db_mark_mutation_failed", {{"localId", "no-such-row"}, {"reason", "x"}});
  // Failed rows drop out of the pending list, so only the second and third creates remain, and the
  // second still carries its local supplier id -2.
  auto p = pending();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["local_id"], ids[1]);
  EXPECT_EQ(p[0]["type"], "supplier_create");
  EXPECT_EQ(p[0]["payload"]["local_supplier_id"], -2);
  // A limit of 1 caps the list at one row.
  EXPECT_EQ(pending(1).size(), 1u);
  EXPECT_EQ(text_of("SELECT error_reason FROM mutations_queue WHERE local_id = ?1", ids[0]),
            "server said no");

  // Retry returns how many failed rows it reset, so a second call finds none and returns 0.
  EXPECT_EQ(call("db_retry_failed_mutations"), 1);
  EXPECT_EQ(call("db_retry_failed_mutations"), 0);
  p = pending();
  ASSERT_EQ(p.size(), 3u);
  // The retried first row is back at the head, ahead of the two rows that were never failed.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(p[i]["local_id"], ids[i]);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mutations_queue WHERE error_reason IS NOT NULL"), 0);
}

// A row inserted directly with a truncated JSON payload must still be listed, with a null payload,
// and must still be removable by marking it synced.
TEST_F(MutationQueue, UnparsablePayloadReadsAsNullAndSyncsWithoutReplacing) {
  sql("INSERT INTO mutations_queue (local_id, mutation_type, payload_json, status, created_at) "
      "VALUES ('m1', 'supplier_create', '{oops', 'pending', '2025-01-01T00:00:00+00:00')");
  auto p = pending();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_TRUE(p[0]["payload"].is_null());
  synced("m1", {{"supplierId", 40}});
  EXPECT_EQ(queue_rows(), 0);
}

TEST_F(MutationQueue, MarkingSyncedAnUnknownRowFailsAndNullIdsAreAccepted) {
  // Marking an unknown local id as synced is an error, not a silent no-op.
  EXPECT_EQ(call_error("db_mark_mutation_synced", {{"localId", "nope"}}), "mutation পাওয়া যায়নি।");
  auto id = queue("supplier_create", {{"name", "ক"}})["local_id"];
  // A null productId is accepted: the row is deleted, but no renumbering happens.
  call("db_mark_mutation_synced", {{"localId", id}, {"productId", nullptr}});
  EXPECT_EQ(queue_rows(), 0);
  EXPECT_EQ(by_id(blob("suppliers"), -1)["name"], "ক");  // nothing to renumber without an id
  // A fractional productId must give some error. Only a non-empty message is checked, so which
  // check fires first is left open.
  EXPECT_NE(call_error("db_mark_mutation_synced", {{"localId", "x"}, {"productId", 1.5}}), "");
}

// Supplier -1 is synced as 40. The list must keep two entries with -1 gone, and both waiting
// updates must now carry 40: one names the supplier by pos_supplier_id and the other by id. Only
// the synced create leaves the queue, so three rows stay.
TEST_F(MutationQueue, SyncedSupplierReplacesItsLocalIdInListAndWaitingChanges) {
  auto first = queue("supplier_create", {{"name", "ক"}})["local_id"];
  queue("supplier_create", {{"name", "খ"}});
  auto update = queue("supplier_update", {{"pos_supplier_id", -1}, {"phone", "017"}})["local_id"];
  auto update_by_id = queue("supplier_update", {{"id", -1}, {"email", "a@b"}})["local_id"];

  synced(first, {{"supplierId", 40}});
  const Json list = blob("suppliers");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(by_id(list, 40)["name"], "ক");
  EXPECT_EQ(by_id(list, -2)["name"], "খ");
  EXPECT_TRUE(by_id(list, -1).is_null());
  EXPECT_EQ(queued_payload(update)["pos_supplier_id"], 40);
  EXPECT_EQ(queued_payload(update_by_id)["id"], 40);
  EXPECT_EQ(queue_rows(), 3);
}

// Product -1 and supplier -1 share the same negative number. Syncing the supplier must rewrite
// only supplier references, meaning the purchase's pos_supplier_id and the local purchase's
// supplier. Every product -1 reference and the purchase's own local id must stay untouched.
TEST_F(MutationQueue, LocalIdsOfDifferentEntitiesStayApart) {
  add_product(5, "ডাল", 10);
  queue("product_create", {{"name", "নতুন"}, {"stock", 4}});
  auto supplier = queue("supplier_create", {{"name", "ক"}})["local_id"];
  auto move =
      queue("stock_movement",
            {{"pos_product_id", -1}, {"type", "in"}, {"quantity", 1}, {"id", -1}})["local_id"];
  auto edit = queue("product_update", {{"id", -1}, {"name", "নতুন২"}})["local_id"];
  auto buy = queue(
      "purchase_create",
      {{"pos_supplier_id", -1},
       {"paid_amount", 0},
       {"items", {{{"pos_product_id", -1}, {"quantity", 2}, {"unit_price", 30}}}}})["local_id"];

  synced(supplier, {{"supplierId", 40}});
  EXPECT_EQ(queued_payload(move)["pos_product_id"], -1);
  EXPECT_EQ(queued_payload(move)["id"], -1);
  EXPECT_EQ(queued_payload(edit)["id"], -1);
  EXPECT_EQ(queued_payload(buy)["items"][0]["pos_product_id"], -1);
  EXPECT_EQ(queued_payload(buy)["pos_supplier_id"], 40);
  EXPECT_EQ(queued_payload(buy)["local_purchase_id"], -1);
  // The local purchase follows its supplier, so a return credits the right one.
  EXPECT_EQ(blob("purchases")[0]["pos_supplier_id"], 40);
  EXPECT_EQ(blob("purchases")[0]["supplier"]["id"], 40);
  // The local product row itself still exists under -1.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products WHERE server_id = -1"), 1);
}

// Worked stock: the local product starts at 4, the queued stock-in adds 1 and the queued purchase
// adds 2, so the renumbered row must read 7.
TEST_F(MutationQueue, SyncedProductIsRenumberedEverywhereItIsNamed) {
  auto create = queue("product_create", {{"name", "নতুন"}, {"stock", 4}})["local_id"];
  auto move = queue("stock_movement",
                    {{"pos_product_id", -1}, {"type", "in"}, {"quantity", 1}})["local_id"];
  auto buy = queue("purchase_create",
                   {{"items", {{{"pos_product_id", -1}, {"quantity", 2}}}}})["local_id"];
  queue("quotation_create", {{"items", {{{"pos_product_id", -1}, {"unit_price", 9}}}}});
  // The sale is inserted as failed to show that renumbering also reaches sales that are not
  // pending. Its second line names an unrelated local product, -12, which must stay as it is.
  sql("INSERT INTO sales_queue (local_id, payload_json, status, created_at) VALUES "
      "('s1', '{\"items\":[{\"pos_product_id\":-1,\"quantity\":1},{\"pos_product_id\":-12}]}', "
      "'failed', '2025-01-01T00:00:00+00:00')");

  synced(create, {{"productId", 90}});
  EXPECT_EQ(scalar("SELECT stock FROM products WHERE server_id = 90"), 7);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products WHERE server_id < 0"), 0);
  EXPECT_EQ(queued_payload(move)["pos_product_id"], 90);
  EXPECT_EQ(queued_payload(buy)["items"][0]["pos_product_id"], 90);
  EXPECT_EQ(blob("purchases")[0]["items"][0]["pos_product_id"], 90);
  EXPECT_EQ(blob("quotations")[0]["items"][0]["pos_product_id"], 90);
  const Json sale =
      parse(text_of("SELECT payload_json FROM sales_queue WHERE local_id = ?1", "s1"));
  EXPECT_EQ(sale["items"][0]["pos_product_id"], 90);
  EXPECT_EQ(sale["items"][1]["pos_product_id"], -12);
  // Only the create leaves the queue; the movement, the purchase and the quotation create remain.
  EXPECT_EQ(queue_rows(), 3);
}

TEST_F(MutationQueue, ImportedRowsCarryTheirLocalIdsAndTakeTheServerIds) {
  // The import gives a local product id to each ok row (-1, then -2) and none to the duplicate
  // row. The sync result maps each local id to its server id.
  auto import =
      queue("product_import_rows",
            {{"rows",
              {{{"_status", "ok"}, {"name", "এক"}, {"selling_price", 10}, {"barcode", "B1"}},
               {{"_status", "duplicate"}, {"existing_product_id", 5}},
               {{"_status", "ok"}, {"name", "দুই"}, {"selling_price", 20}}}}})["local_id"];
  const Json rows = queued_payload(import)["rows"];
  EXPECT_EQ(rows[0]["local_product_id"], -1);
  EXPECT_FALSE(rows[1].contains("local_product_id"));
  EXPECT_EQ(rows[2]["local_product_id"], -2);

  // The price edit is applied to local product -2 before the sync and must survive the renumbering
  // to 302.
  auto edit = queue("product_update", {{"pos_product_id", -2}, {"selling_price", 25}})["local_id"];
  sql("INSERT INTO sales_queue (local_id, payload_json, status, created_at) VALUES "
      "('s1', '{\"items\":[{\"pos_product_id\":-1,\"quantity\":1}]}', 'pending', "
      "'2025-01-01T00:00:00+00:00')");

  // The entry for local id 7 matches no imported row and must be ignored.
  synced(import, {{"productIds",
                   {{{"local_product_id", -1}, {"product_id", 301}},
                    {{"local_product_id", -2}, {"product_id", 302}},
                    {{"local_product_id", 7}, {"product_id", 999}}}}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products WHERE server_id < 0"), 0);
  EXPECT_EQ(scalar("SELECT price FROM products WHERE server_id = 302"), 25);
  // The bound text "301" plus 0 becomes a number in SQLite, so the comparison against the integer
  // server_id column can match.
  EXPECT_EQ(text_of("SELECT barcode FROM products WHERE server_id = ?1 + 0", "301"), "B1");
  EXPECT_EQ(queued_payload(edit)["pos_product_id"], 302);
  const Json sale =
      parse(text_of("SELECT payload_json FROM sales_queue WHERE local_id = ?1", "s1"));
  EXPECT_EQ(sale["items"][0]["pos_product_id"], 301);
  // Only the price edit is still queued once the import row is removed.
  EXPECT_EQ(queue_rows(), 1);
}

// The server's product 90 is stored before the local create is synced as 90. The test expects a
// single row with the server's name and stock 11, so the local stock of 5 (4 plus the stock-in) is
// not kept. The waiting movement is still rewritten to 90.
TEST_F(MutationQueue, ServerRowThatArrivedFirstWinsOverTheLocalProduct) {
  auto create = queue("product_create", {{"name", "স্থানীয়"}, {"stock", 4}})["local_id"];
  auto move = queue("stock_movement",
                    {{"pos_product_id", -1}, {"type", "in"}, {"quantity", 1}})["local_id"];
  add_product(90, "সার্ভার", 11);

  synced(create, {{"productId", 90}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM products"), 1);
  // The cast turns the bound text into an integer so it can match the integer server_id column.
  EXPECT_EQ(text_of("SELECT name FROM products WHERE server_id = CAST(?1 AS INTEGER)", "90"),
            "সার্ভার");
  EXPECT_EQ(stock_of(90), 11);
  EXPECT_EQ(queued_payload(move)["pos_product_id"], 90);
}

// The local_product_id in m1 is positive, so syncing m1 as 50 must only delete the row: product 12
// keeps its stock and m2 keeps -1.
TEST_F(MutationQueue, PositiveOrAbsentLocalIdRenumbersNothing) {
  add_product(12, "বারো", 1);
  sql("INSERT INTO mutations_queue (local_id, mutation_type, payload_json, status, created_at) "
      "VALUES "
      "('m1', 'product_create', '{\"local_product_id\":12,\"pos_product_id\":-1}', 'pending', 'a'),"
      "('m2', 'product_update', '{\"pos_product_id\":-1}', 'pending', 'b')");
  synced("m1", {{"productId", 50}});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM mutations_queue WHERE local_id = 'm1'"), 0);
  EXPECT_EQ(stock_of(12), 1);
  EXPECT_EQ(queued_payload("m2")["pos_product_id"], -1);
}

// Each create below is the first of its kind and takes -1. Three dependent mutations are marked
// failed first, to show that renumbering also rewrites the payloads of failed rows.
TEST_F(MutationQueue, FailedMutationsAndPurchaseAndQuotationReferencesAreRewritten) {
  add_product(5, "ডাল", 10);
  auto buy =
      queue("purchase_create", {{"items", {{{"pos_product_id", 5}, {"quantity", 3}}}}})["local_id"];
  auto ret =
      queue("purchase_return",
            {{"pos_purchase_id", -1}, {"items", {{{"item_id", -1}, {"quantity", 1}}}}})["local_id"];
  auto quote = queue("quotation_create", {{"items", {{{"pos_product_id", 5}}}}})["local_id"];
  auto edit = queue("quotation_update", {{"pos_quotation_id", -1}, {"notes", "n"}})["local_id"];
  auto expense = queue("expense_create", {{"amount", 50}, {"category", "rent"}})["local_id"];
  auto expense_edit = queue("expense_update", {{"id", -1}, {"amount", 60}})["local_id"];
  for (const auto& id : {ret, edit, expense_edit})
    call("db_mark_mutation_failed", {{"localId", id}, {"reason", "later"}});

  synced(buy, {{"purchaseId", 300}});
  synced(quote, {{"quotationId", 77}});
  synced(expense, {{"expenseId", 8}});
  // The return's purchase reference follows the synced purchase to 300.
  EXPECT_EQ(queued_payload(ret)["pos_purchase_id"], 300);
  EXPECT_EQ(queued_payload(ret)["items"][0]["item_id"], -1);  // a purchase line, not a purchase
  EXPECT_EQ(queued_payload(edit)["pos_quotation_id"], 77);
  EXPECT_EQ(queued_payload(expense_edit)["id"], 8);
  // The stored purchase, quotation and expense lists carry the server ids after the sync.
  EXPECT_EQ(blob("purchases")[0]["id"], 300);
  EXPECT_EQ(blob("quotations")[0]["id"], 77);
  EXPECT_EQ(blob("expenses")[0]["id"], 8);
}

// Queues one mutation of each of the 16 types, chained through local ids. The supplier and
// quotation references use -1, and the duplicate of quotation -1 becomes -2, which the last step
// deletes.
TEST_F(MutationQueue, EveryTypeCanBeQueuedAndMarkedSynced) {
  add_product(5, "ডাল", 10);
  const std::vector<std::pair<const char*, Json>> steps = {
      {"product_create", {{"name", "নতুন"}}},
      {"product_update", {{"pos_product_id", 5}, {"price", 120}}},
      {"product_import_rows", {{"rows", Json::array()}}},
      {"stock_movement", {{"pos_product_id", 5}, {"type", "in"}, {"quantity", 2}}},
      {"supplier_create", {{"name", "ক"}}},
      {"supplier_update", {{"pos_supplier_id", -1}, {"name", "খ"}}},
      {"purchase_create",
       {{"pos_supplier_id", -1}, {"items", {{{"pos_product_id", 5}, {"quantity", 2}}}}}},
      {"supplier_pay_due", {{"pos_supplier_id", -1}, {"amount", 20}}},
      {"purchase_return",
       {{"pos_purchase_id", -1}, {"items", {{{"item_id", -1}, {"quantity", 1}}}}}},
      {"expense_create", {{"amount", 5}, {"category", "tea"}}},
      {"expense_update", {{"pos_expense_id", -1}, {"amount", 6}}},
      {"quotation_create", {{"items", {{{"pos_product_id", 5}}}}}},
      {"quotation_update", {{"pos_quotation_id", -1}, {"notes", "n"}}},
      {"quotation_duplicate", {{"pos_quotation_id", -1}}},
      {"quotation_convert", {{"pos_quotation_id", -1}}},
      {"quotation_delete", {{"pos_quotation_id", -2}}},
  };
  for (const auto& [type, payload] : steps) queue(type, payload);
  // The local-only quotation -2 was deleted with its duplicate: 14 remain.
  auto p = pending();
  ASSERT_EQ(p.size(), 14u);
  // Every row gets all five id keys, so the loop needs no per-type mapping.
  for (const auto& row : p)
    synced(row["local_id"], {{"productId", 1000},
                             {"supplierId", 1001},
                             {"purchaseId", 1002},
                             {"expenseId", 1003},
                             {"quotationId", 1004}});
  EXPECT_EQ(queue_rows(), 0);
  // Product -1 was created without stock, so after renumbering to 1000 its stock is 0. Supplier -1
  // ends as 1001 with the name from the queued update.
  EXPECT_EQ(stock_of(1000), 0);
  EXPECT_EQ(by_id(blob("suppliers"), 1001)["name"], "খ");
}

}  // namespace
}  // namespace nuvark::testing
