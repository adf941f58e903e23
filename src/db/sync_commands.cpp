// Commands the sync engine uses to push in the shop's order and to record a
// whole batch's answer in one transaction, plus the small reads it needs to
// tell the screens what changed.
#include "common/json_read.h"
#include "common/text.h"
#include "db/catalog.h"
#include "db/commands.h"
#include "db/mutation_queue.h"
#include "db/sales_queue.h"
#include "db/sql.h"

namespace nuvark::db {

namespace {

// Keeps only the array's elements that are JSON integers and that jsonread::as_int accepts;
// anything that is not an array gives an empty list, and ["4", 3, 7] gives [3, 7].
std::vector<int64_t> int_list(const Json& v) {
  std::vector<int64_t> out;
  if (!v.is_array()) return out;
  for (const Json& el : v) {
    if (!el.is_number_integer()) continue;
    auto id = jsonread::as_int(el);
    if (id) out.push_back(*id);
  }
  return out;
}

}  // namespace

void register_sync_commands(CommandTable& t) {
  t.add_db("db_get_pending_timeline", {{"limit", ArgType::OptInt}}, [](sqlite3* db, const Args& a) {
    // The timeline limit is 50 when the caller gives none.
    return pending_timeline(db, a.opt_int("limit").value_or(50));
  });
  t.add_db("db_mark_sales_batch",
           {{"accepted", ArgType::ObjectList}, {"rejected", ArgType::ObjectList}},
           [](sqlite3* db, const Args& a) {
             return mark_sales_batch(db, a.json("accepted"), a.json("rejected"));
           });
  t.add_db("db_mark_mutations_batch",
           {{"accepted", ArgType::ObjectList}, {"rejected", ArgType::ObjectList}},
           [](sqlite3* db, const Args& a) {
             return mark_mutations_batch(db, a.json("accepted"), a.json("rejected"));
           });
  t.add_db("db_lookup_invoice_id", {{"key", ArgType::Text}}, [](sqlite3* db, const Args& a) {
    // The key is trimmed of surrounding whitespace before the lookup; an unknown key answers an
    // empty Json value rather than an error.
    auto id = lookup_invoice_id(db, trim_whitespace(a.text("key")));
    return id ? Json(*id) : Json();
  });
  t.add_db("db_get_products_by_ids", {{"ids", ArgType::ObjectList}},
           [](sqlite3* db, const Args& a) {
             // Ids are filtered by int_list before the query, so ["1", 2] asks only for product 2;
             // the products come back as prebuilt JSON text through raw_json.
             return raw_json(products_by_ids_json(db, int_list(a.json("ids"))));
           });
  t.add_db(
      "db_get_customers_by_ids", {{"ids", ArgType::ObjectList}},
      [](sqlite3* db, const Args& a) { return customers_by_ids(db, int_list(a.json("ids"))); });
  t.add_db("db_get_queued_rows", {}, [](sqlite3* db, const Args&) { return queued_rows(db); });
}

}  // namespace nuvark::db
