/*
 * Keeps the queue of catalogue changes made offline and matches it to the server's answers.
 * queue_mutation finds the type's handler in kMutationKinds, applies the change to the store at
 * once and, unless the handler says otherwise, stores the payload with the handler's local ids
 * added as a pending row. pending_timeline merges pending sales and mutations by time into a run
 * of one kind, and holds back anything that names an object whose create is still queued. When the
 * server accepts a row, mark_mutations_batch or mark_mutation_synced puts the server ids in place
 * of local negative ids in the lists, the products, other queued payloads and unsynced sales, then
 * deletes the row. Rejected rows are marked failed, and retry_failed_mutations makes them pending
 * again.
 */
#include "db/mutation_queue.h"

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>
#include <string_view>

#include "common/clock.h"
#include "common/json_read.h"
#include "common/uuid.h"
#include "db/commands.h"
#include "db/entity_list.h"
#include "db/mutations.h"
#include "db/sales_queue.h"
#include "db/sql.h"

namespace nuvark::db {
namespace {

using mut::MutationInfo;

// The kinds of object whose local ids the queue renumbers; ref_keys and entity_word give the
// spellings each one has in payloads and meta keys.
enum class Entity { Product, Supplier, Purchase, Expense, Quotation };

constexpr const char* kProductIdNeeded = "পণ্য আইডি দরকার।";
constexpr const char* kSupplierIdNeeded = "সাপ্লায়ার আইডি দরকার।";
constexpr const char* kExpenseIdNeeded = "খরচের আইডি দরকার।";
constexpr const char* kQuotationIdNeeded = "কোটেশন আইডি দরকার।";

// The id a payload names: the first present of `first`, `second` decides and
// must be a non-zero integer (negative ids name objects created offline).
int64_t required_id(const Json& payload, const char* first, const char* second,
                    const char* message) {
  // With a null `second`, as quotation_convert passes, only `first` is tried. A present `first`
  // that is not an integer fails even when `second` would have been a good id.
  if (!payload.is_object()) throw Failure(message);
  const Json* m = jsonread::member(payload, first);
  if (!m && second) m = jsonread::member(payload, second);
  auto v = m ? jsonread::as_int(*m) : std::nullopt;
  if (!v || *v == 0) throw Failure(message);
  return *v;
}

// Copies the created object's id into the queued payload under `key`, so the server's answer can
// be matched to the local object. Nothing is added when either value is not an object or the
// entity has no integer id.
void add_local_id(Json& queued, const Json& entity, const char* key) {
  if (!queued.is_object() || !entity.is_object()) return;
  if (auto id = object_id(entity)) queued[key] = *id;
}

// Both times take the mutation's own instant; created_at is what pending_mutations and
// pending_timeline order by.
void insert_row(sqlite3* db, const MutationInfo& m, const std::string& type, const Json& queued) {
  Stmt s(db,
         "INSERT INTO mutations_queue (local_id, mutation_type, payload_json, status, "
         "client_updated_at, created_at) VALUES (?1, ?2, ?3, 'pending', ?4, ?5)");
  s.bind(1, m.local_id)
      .bind(2, type)
      .bind(3, to_text(queued))
      .bind(4, m.time)
      .bind(5, m.time)
      .run();
}

// ---- id replacement

// The reference keys of each entity in waiting payloads (besides `id`, which
// names the entity of the row's own type, and the product lines of `items`).
std::array<const char*, 2> ref_keys(Entity e) {
  switch (e) {
    case Entity::Product:
      return {"pos_product_id", "local_product_id"};
    case Entity::Supplier:
      return {"pos_supplier_id", "local_supplier_id"};
    case Entity::Purchase:
      return {"pos_purchase_id", "local_purchase_id"};
    case Entity::Expense:
      return {"pos_expense_id", "local_expense_id"};
    case Entity::Quotation:
      return {"pos_quotation_id", "local_quotation_id"};
  }
  return {nullptr, nullptr};
}

std::optional<Entity> entity_of_type(std::string_view type) {
  // The entity is the type's word before the first underscore: "quotation_duplicate" gives
  // Quotation, and "stock_movement" gives "stock", which matches none. A type with no underscore
  // is compared whole.
  const auto word = type.substr(0, type.find('_'));
  if (word == "product") return Entity::Product;
  if (word == "supplier") return Entity::Supplier;
  if (word == "purchase") return Entity::Purchase;
  if (word == "expense") return Entity::Expense;
  if (word == "quotation") return Entity::Quotation;
  return std::nullopt;
}

bool swap_int(Json& obj, const char* key, int64_t from, int64_t to) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  // Only an integer-valued member equal to `from` is rewritten; a missing key or any other value
  // leaves the object as it is and answers false.
  if (it == obj.end() || jsonread::as_int(*it) != from) return false;
  *it = to;
  return true;
}

bool swap_item_products(Json& obj, int64_t from, int64_t to) {
  bool changed = false;
  if (!obj.is_object()) return false;
  auto items = obj.find("items");
  if (items == obj.end() || !items->is_array()) return false;
  // `|=` rather than `||` makes sure every line is visited, so a cart that holds the same local
  // product on two lines has both rewritten.
  for (Json& item : *items) changed |= swap_int(item, "pos_product_id", from, to);
  return changed;
}

// Rewrites references to local id `from` of entity `e` in every waiting
// mutation, pending or failed (failed ones are retried with the real id).
void replace_in_mutations(sqlite3* db, Entity e, int64_t from, int64_t to) {
  // The text of the number must occur in the payload; a cheap filter before parsing.
  Stmt rows(db,
            "SELECT local_id, mutation_type, payload_json FROM mutations_queue "
            "WHERE instr(payload_json, ?1) > 0");
  // The text filter is loose: "-1" also matches "-12" or a "-1" anywhere else in the payload, and
  // the parsed comparison in swap_int decides.
  rows.bind(1, std::to_string(from));
  // Rewrites are gathered first and written once the select is done, so the table is not changed
  // while that statement still steps over it.
  std::vector<std::pair<std::string, std::string>> updates;
  while (rows.step()) {
    Json p = Json::parse(rows.text(2), nullptr, false);
    if (!p.is_object()) continue;
    bool changed = false;
    for (const char* key : ref_keys(e)) changed |= swap_int(p, key, from, to);
    if (e == Entity::Product) changed |= swap_item_products(p, from, to);
    // The bare `id` is swapped only in rows whose own type belongs to this entity, so renumbering
    // supplier -3 leaves alone the `id` of a product_update that names product -3.
    if (entity_of_type(rows.text(1)) == e) changed |= swap_int(p, "id", from, to);
    if (changed) updates.emplace_back(rows.text(0), to_text(p));
  }
  Stmt write(db, "UPDATE mutations_queue SET payload_json = ?2 WHERE local_id = ?1");
  for (const auto& [id, text] : updates) {
    write.reset();
    write.bind(1, id).bind(2, text).run();
  }
}

// A sale that completes a converted quotation names it under meta.
bool swap_sale_quotation(Json& sale, int64_t from, int64_t to) {
  if (!sale.is_object()) return false;
  auto meta = sale.find("meta");
  // A sale without meta, or with a meta that is not an object, answers false.
  return meta != sale.end() && swap_int(*meta, "from_quotation_id", from, to);
}

const char* entity_word(Entity e) {
  switch (e) {
    case Entity::Product:
      return "product";
    case Entity::Supplier:
      return "supplier";
    case Entity::Purchase:
      return "purchase";
    case Entity::Expense:
      return "expense";
    case Entity::Quotation:
      return "quotation";
  }
  return "";
}

// The server id an object made here was given, kept by its local id (local ids
// are never handed out twice): a cart or a bill read from a screen before the
// id came back still names the local one when it is sold.
std::string server_id_key(Entity e, int64_t local) {
  // Product -4 confirmed as 812 is kept under "product_server_id_-4" with the value "812".
  return std::string(entity_word(e)) + "_server_id_" + std::to_string(local);
}

void remember_server_id(sqlite3* db, Entity e, int64_t local, int64_t server) {
  set_meta(db, server_id_key(e, local), std::to_string(server));
}

std::optional<int64_t> confirmed_server_id(sqlite3* db, Entity e, int64_t local) {
  const auto text = get_meta(db, server_id_key(e, local));
  if (!text) return std::nullopt;
  try {
    const int64_t id = std::stoll(*text);
    // Only a positive stored id counts; text that stoll cannot read, and 0 or below, answer none.
    return id > 0 ? std::optional<int64_t>(id) : std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Unsynced sales and hold bills that name a product or a quotation created
// offline must name its real id: the server never heard of the local one.
void replace_in_sales(sqlite3* db, Entity e, int64_t from, int64_t to) {
  // Sales name products on their lines and a quotation in meta, so the other entities return at
  // once.
  if (e != Entity::Product && e != Entity::Quotation) return;
  Stmt rows(db,
            "SELECT local_id, payload_json FROM sales_queue "
            "WHERE status <> 'synced' AND instr(payload_json, ?1) > 0");
  rows.bind(1, std::to_string(from));
  std::vector<std::pair<std::string, std::string>> updates;
  while (rows.step()) {
    Json p = Json::parse(rows.text(1), nullptr, false);
    // A payload that does not parse is not an object, so both swaps answer false and the row is
    // skipped.
    const bool changed =
        e == Entity::Product ? swap_item_products(p, from, to) : swap_sale_quotation(p, from, to);
    if (changed) updates.emplace_back(rows.text(0), to_text(p));
  }
  Stmt write(db, "UPDATE sales_queue SET payload_json = ?2 WHERE local_id = ?1");
  for (const auto& [id, text] : updates) {
    write.reset();
    write.bind(1, id).bind(2, text).run();
  }
}

// Renumbers list objects with id `from`. When the server's object is already in
// the list (a pull brought it first), it wins and the local copy goes.
bool renumber_in_list(Json& list, int64_t from, int64_t to) {
  // The check for `to` happens once, before the loop. With [{id:-2},{id:15}] and -2 → 15 the local
  // copy is erased; with [{id:-2}] alone it becomes {id:15}. Every object with id `from` is
  // handled, duplicates included.
  const bool server_present = find_by_id(list, to).has_value();
  bool changed = false;
  for (auto it = list.begin(); it != list.end();) {
    if (object_id(*it) == from) {
      changed = true;
      if (server_present) {
        // erase hands back the next element, so the loop continues without the `++it` below.
        it = list.erase(it);
        continue;
      }
      (*it)["id"] = to;
    }
    ++it;
  }
  return changed;
}

void renumber_list(sqlite3* db, std::string_view key, int64_t from, int64_t to) {
  Json list = read_list(db, key);
  // The list is written only when something changed, because write_list also stamps updated_at.
  if (renumber_in_list(list, from, to)) write_list(db, key, list);
}

// Local purchases and quotations keep naming their products and suppliers; a
// return or a rebuild reads them, so they follow the renumbering too.
void renumber_product_in_lists(sqlite3* db, int64_t from, int64_t to) {
  // Only the pos_product_id of item lines is rewritten here; the lists' own ids name purchases and
  // quotations, not products.
  for (std::string_view key : {kPurchases, kQuotations}) {
    Json list = read_list(db, key);
    bool changed = false;
    for (Json& o : list) changed |= swap_item_products(o, from, to);
    if (changed) write_list(db, key, list);
  }
}

void renumber_supplier_in_purchases(sqlite3* db, int64_t from, int64_t to) {
  Json list = read_list(db, kPurchases);
  bool changed = false;
  for (Json& o : list) {
    changed |= swap_int(o, "pos_supplier_id", from, to);
    // A purchase may also carry its supplier as an embedded object, whose `id` follows the
    // top-level pos_supplier_id.
    if (o.is_object() && o.contains("supplier")) changed |= swap_int(o["supplier"], "id", from, to);
  }
  if (changed) write_list(db, kPurchases, list);
}

void renumber_product(sqlite3* db, int64_t from, int64_t to) {
  Stmt exists(db, "SELECT 1 FROM products WHERE server_id = ?1");
  exists.bind(1, to);
  // The check must come before any rename: renaming first would leave two rows with server id
  // `to`.
  if (exists.step()) {
    // A pull brought the server's row first: it wins over the local copy.
    Stmt del(db, "DELETE FROM products WHERE server_id = ?1");
    del.bind(1, from).run();
  } else {
    Stmt upd(db, "UPDATE products SET server_id = ?1 WHERE server_id = ?2");
    upd.bind(1, to).bind(2, from).run();
  }
  // The lists and unsynced sales follow, and the pair is remembered for carts read before this.
  // The mutation queue is left to the callers, which each call replace_in_mutations themselves.
  renumber_product_in_lists(db, from, to);
  replace_in_sales(db, Entity::Product, from, to);
  remember_server_id(db, Entity::Product, from, to);
}

// The local id the synced payload names: the first present key decides.
std::optional<int64_t> local_id_in(const Json& payload, std::initializer_list<const char*> keys) {
  // The first key present decides even when its value is not a local id: {local_product_id: 7,
  // pos_product_id: -3} answers none, because 7 is not negative.
  for (const char* key : keys) {
    const Json* m = jsonread::member(payload, key);
    if (!m) continue;
    auto v = jsonread::as_int(*m);
    if (v && *v < 0) return v;
    return std::nullopt;
  }
  return std::nullopt;
}

void replace_id(sqlite3* db, Entity e, const Json& payload, std::optional<int64_t> server_id) {
  // An absent, zero or negative server id renames nothing.
  if (!server_id || *server_id <= 0) return;
  const int64_t to = *server_id;
  std::optional<int64_t> from;
  switch (e) {
    case Entity::Product:
      from = local_id_in(payload, {"local_product_id", "pos_product_id"});
      if (from) renumber_product(db, *from, to);
      break;
    case Entity::Supplier:
      // For suppliers and expenses the bare `id` is the last key tried; for purchases only
      // local_purchase_id counts.
      from = local_id_in(payload, {"local_supplier_id", "pos_supplier_id", "id"});
      if (from) {
        renumber_list(db, kSuppliers, *from, to);
        renumber_supplier_in_purchases(db, *from, to);
      }
      break;
    case Entity::Purchase:
      from = local_id_in(payload, {"local_purchase_id"});
      if (from) renumber_list(db, kPurchases, *from, to);
      break;
    case Entity::Expense:
      from = local_id_in(payload, {"local_expense_id", "pos_expense_id", "id"});
      if (from) renumber_list(db, kExpenses, *from, to);
      break;
    case Entity::Quotation:
      from = local_id_in(payload, {"local_quotation_id", "pos_quotation_id"});
      // Like a product, a quotation is named by unsynced sales (in meta), so the sales are
      // rewritten and the pair is remembered too.
      if (from) {
        renumber_list(db, kQuotations, *from, to);
        replace_in_sales(db, Entity::Quotation, *from, to);
        remember_server_id(db, Entity::Quotation, *from, to);
      }
      break;
  }
  // Each entity that found a local id then rewrites the waiting mutations. For products this is
  // the one place it happens, since renumber_product leaves the queue alone.
  if (from) replace_in_mutations(db, e, *from, to);
}

// A quotation that only ever existed here is gone: its create and every
// waiting change that names it would bring it back or fail at the server.
void forget_local_quotation(sqlite3* db, int64_t qid, const std::string& date) {
  // Every row is read and kept or dropped in code, because the quotation can be named under
  // several keys; the deletes and rewrites happen after the scan.
  Stmt rows(db, "SELECT local_id, mutation_type, payload_json FROM mutations_queue");
  std::vector<std::string> drop;
  std::vector<std::pair<std::string, std::string>> to_create;
  // The list gives the body of any copy that must become a create of its own.
  const Json quotations = read_list(db, kQuotations);
  while (rows.step()) {
    const std::string type = rows.text(1);
    if (entity_of_type(type) != Entity::Quotation) continue;
    const Json p = Json::parse(rows.text(2), nullptr, false);
    if (!p.is_object()) continue;
    const auto local = mut::int_of(p, "local_quotation_id");
    const auto named = mut::int_of(p, "pos_quotation_id");
    const auto id = mut::int_of(p, "id");
    // A row whose local_quotation_id is this quotation is its create, or the duplicate that made
    // it, and it goes.
    if (local == qid) {
      drop.push_back(rows.text(0));
    } else if (type == "quotation_duplicate" && named == qid) {
      // A copy made from it lives on: queue the copy as a quotation of its own.
      const auto at = local ? find_by_id(quotations, *local) : std::nullopt;
      // When the copy is no longer in the list, its duplicate row has nothing to become and is
      // dropped.
      if (!at) {
        drop.push_back(rows.text(0));
        continue;
      }
      const Json& copy = quotations[*at];
      Json created = mut::quotation_create_payload(
          copy, jsonread::opt_text(copy, "quotation_date").value_or(date));
      // The copy keeps its own local id, so later changes that name it still match. The row keeps
      // its local_id and created_at, so it keeps its place in the queue; only its type and payload
      // change.
      created["local_quotation_id"] = *local;
      to_create.emplace_back(rows.text(0), to_text(created));
    } else if (named == qid || (!named && id == qid)) {
      drop.push_back(rows.text(0));
    }
  }
  Stmt del(db, "DELETE FROM mutations_queue WHERE local_id = ?1");
  for (const auto& id : drop) {
    del.reset();
    del.bind(1, id).run();
  }
  Stmt upd(db,
           "UPDATE mutations_queue SET mutation_type = 'quotation_create', payload_json = ?2 "
           "WHERE local_id = ?1");
  for (const auto& [id, text] : to_create) {
    upd.reset();
    upd.bind(1, id).bind(2, text).run();
  }
}

// What applying one mutation gave: the entity as the store now holds it, and
// whether the mutation still has to be sent.
struct Applied {
  Json entity;
  // False when the handler settled the change in the store alone and no row is to be queued, as
  // for the delete of a quotation that exists only here.
  bool send = true;
};

// Applies a mutation of one type to the store. `queued` is the payload as it
// will be sent; a handler adds the local id of what it created.
using ApplyMutation = Applied (*)(sqlite3* db, const Json& payload, const MutationInfo& m,
                                  Json& queued);

struct MutationKind {
  std::string_view type;
  ApplyMutation apply;
};

// find_kind looks entries up by exact type; a type not listed here is refused by queue_mutation
// before anything touches the store.
const MutationKind kMutationKinds[] = {
    {"product_create",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       Json e = mut::apply_product_create(db, p, m);
       if (q.is_object()) q["local_product_id"] = e["id"];
       return {e};
     }},
    {"product_update",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json&) -> Applied {
       const int64_t id = required_id(p, "pos_product_id", "id", kProductIdNeeded);
       return {mut::apply_product_update(db, id, p, m)};
     }},
    {"product_import_rows",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       // Unlike the other creates, the import handler is handed the queued payload itself instead
       // of having a local id added here.
       return {mut::apply_product_import_rows(db, p, m, &q)};
     }},
    {"stock_movement",
     [](sqlite3* db, const Json& p, const MutationInfo&, Json&) -> Applied {
       return {mut::apply_stock_movement(db, p)};
     }},
    {"supplier_create",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       Json e = mut::apply_supplier_create(db, p, m);
       add_local_id(q, e, "local_supplier_id");
       return {e};
     }},
    {"supplier_update",
     [](sqlite3* db, const Json& p, const MutationInfo&, Json&) -> Applied {
       const int64_t id = required_id(p, "pos_supplier_id", "id", kSupplierIdNeeded);
       return {mut::apply_supplier_update(db, id, p)};
     }},
    {"supplier_pay_due",
     [](sqlite3* db, const Json& p, const MutationInfo&, Json&) -> Applied {
       return {mut::apply_supplier_pay_due(db, p)};
     }},
    {"purchase_create",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       Json e = mut::apply_purchase_create(db, p, m);
       add_local_id(q, e, "local_purchase_id");
       return {e};
     }},
    {"purchase_return",
     [](sqlite3* db, const Json& p, const MutationInfo&, Json&) -> Applied {
       return {mut::apply_purchase_return(db, p)};
     }},
    {"expense_create",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       Json e = mut::apply_expense_create(db, p, m);
       add_local_id(q, e, "local_expense_id");
       return {e};
     }},
    {"expense_update",
     [](sqlite3* db, const Json& p, const MutationInfo&, Json&) -> Applied {
       const int64_t id = required_id(p, "pos_expense_id", "id", kExpenseIdNeeded);
       return {mut::apply_expense_update(db, id, p)};
     }},
    {"quotation_create",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       Json e = mut::apply_quotation_create(db, p, m);
       add_local_id(q, e, "local_quotation_id");
       return {e};
     }},
    {"quotation_update",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json&) -> Applied {
       const int64_t id = required_id(p, "pos_quotation_id", "id", kQuotationIdNeeded);
       return {mut::apply_quotation_update(db, id, p, m)};
     }},
    {"quotation_delete",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json&) -> Applied {
       const int64_t id = required_id(p, "pos_quotation_id", "id", kQuotationIdNeeded);
       Json e = mut::apply_quotation_delete(db, id);
       // A positive id is a quotation the server has, so its delete is sent; required_id has
       // already refused 0.
       if (id >= 0) return {e};
       // The server never knew it: nothing to send, and nothing waiting may revive it.
       forget_local_quotation(db, id, m.date());
       return {e, false};
     }},
    {"quotation_duplicate",
     [](sqlite3* db, const Json& p, const MutationInfo& m, Json& q) -> Applied {
       const int64_t id = required_id(p, "pos_quotation_id", "id", kQuotationIdNeeded);
       Json e = mut::apply_quotation_duplicate(db, id, m);
       if (q.is_object()) {
         if (auto nid = object_id(e)) q["local_quotation_id"] = *nid;
         // The queued duplicate names both the new copy and its source, which
         // forget_local_quotation relies on when the source is deleted while it is still local.
         q["pos_quotation_id"] = id;
       }
       return {e};
     }},
    {"quotation_convert",
     [](sqlite3* db, const Json& p, const MutationInfo&, Json&) -> Applied {
       // Only pos_quotation_id is accepted here; a bare `id` does not name the quotation to
       // convert.
       const int64_t id = required_id(p, "pos_quotation_id", nullptr, kQuotationIdNeeded);
       return {mut::apply_quotation_convert(db, id)};
     }},
};

const MutationKind* find_kind(std::string_view type) {
  for (const auto& k : kMutationKinds)
    if (k.type == type) return &k;
  return nullptr;
}

}  // namespace

Json queue_mutation(sqlite3* db, const std::string& type, const Json& payload) {
  // An unknown type throws before any handler runs, so nothing is applied or queued.
  const MutationKind* kind = find_kind(type);
  if (!kind) throw Failure("অজানা mutation: " + type);
  // One uuid and one timestamp serve as the row's local_id and times, and are passed to the
  // handler as well.
  const MutationInfo m{uuid_v4(), now_rfc3339()};
  // A copy, so handlers can add local ids to what is sent while `payload` stays as the caller gave
  // it.
  Json queued = payload;
  // A handler that throws leaves no queued row, because the insert comes after it.
  Applied applied = kind->apply(db, payload, m, queued);
  if (applied.send) insert_row(db, m, type, queued);
  return Json{{"local_id", m.local_id}, {"entity", std::move(applied.entity)}};
}

Json pending_mutations(sqlite3* db, std::optional<int64_t> limit) {
  std::string q =
      "SELECT local_id, mutation_type, payload_json FROM mutations_queue WHERE status = 'pending' "
      "ORDER BY created_at, rowid";
  // The limit is bound as a parameter; without one, every pending row is read.
  if (limit) q += " LIMIT ?1";
  Stmt s(db, q);
  if (limit) s.bind(1, *limit);
  Json out = Json::array();
  while (s.step()) {
    Json payload = Json::parse(s.text(2), nullptr, false);
    // Text that does not parse is returned as a null payload instead of dropping the row, so the
    // caller still sees the row and can answer it.
    if (payload.is_discarded()) payload = nullptr;
    out.push_back(
        Json{{"local_id", s.text(0)}, {"type", s.text(1)}, {"payload", std::move(payload)}});
  }
  return out;
}

void mark_mutation_synced(sqlite3* db, const std::string& local_id, const SyncedIds& ids) {
  Json payload;
  {
    // Scoped so the select is closed before the renumbering and the delete below touch the same
    // table.
    Stmt s(db, "SELECT mutation_type, payload_json FROM mutations_queue WHERE local_id = ?1");
    s.bind(1, local_id);
    // An unknown local_id throws, for example a row that was already answered and deleted.
    if (!s.step()) throw Failure("mutation পাওয়া যায়নি।");
    payload = Json::parse(s.text(1), nullptr, false);
  }
  // A payload that is not an object skips all renumbering, but the row is still deleted.
  if (payload.is_object()) {
    replace_id(db, Entity::Product, payload, ids.product);
    replace_id(db, Entity::Supplier, payload, ids.supplier);
    replace_id(db, Entity::Purchase, payload, ids.purchase);
    replace_id(db, Entity::Expense, payload, ids.expense);
    replace_id(db, Entity::Quotation, payload, ids.quotation);
    // Pairs from imported rows count only from a negative local id to a positive server id; each
    // one is renumbered like a single product, and the queue is rewritten for it.
    for (const auto& [from, to] : ids.products) {
      if (from >= 0 || to <= 0) continue;
      renumber_product(db, from, to);
      replace_in_mutations(db, Entity::Product, from, to);
    }
  }
  Stmt del(db, "DELETE FROM mutations_queue WHERE local_id = ?1");
  del.bind(1, local_id).run();
}

void mark_mutation_failed(sqlite3* db, const std::string& local_id, const std::string& reason) {
  Stmt s(db, "UPDATE mutations_queue SET status = 'failed', error_reason = ?2 WHERE local_id = ?1");
  s.bind(1, local_id).bind(2, reason).run();
}

// Every failed row becomes pending again with its reason cleared; the answer is how many rows
// changed.
int64_t retry_failed_mutations(sqlite3* db) {
  exec(
      db,
      "UPDATE mutations_queue SET status = 'pending', error_reason = NULL WHERE status = 'failed'");
  return sqlite3_changes(db);
}

namespace {

// ---- the push timeline

struct EntityRef {
  Entity entity;
  int64_t id;
  bool operator==(const EntityRef& o) const { return entity == o.entity && id == o.id; }
};
struct EntityRefHash {
  size_t operator()(const EntityRef& r) const {
    // Mixes the id's hash with the entity, so the same number under two entities usually lands in
    // different buckets; equality still compares both fields.
    return std::hash<int64_t>()(r.id) * 31 + static_cast<size_t>(r.entity);
  }
};

// The object a create mutation makes, named by its local id.
std::optional<EntityRef> created_by(std::string_view type, const Json& payload) {
  // quotation_duplicate counts as a create, because it makes a new quotation under its own local
  // id.
  struct Create {
    std::string_view type;
    Entity entity;
    const char* key;
  };
  static constexpr Create kCreates[] = {
      {"product_create", Entity::Product, "local_product_id"},
      {"supplier_create", Entity::Supplier, "local_supplier_id"},
      {"purchase_create", Entity::Purchase, "local_purchase_id"},
      {"expense_create", Entity::Expense, "local_expense_id"},
      {"quotation_create", Entity::Quotation, "local_quotation_id"},
      {"quotation_duplicate", Entity::Quotation, "local_quotation_id"},
  };
  for (const auto& c : kCreates) {
    if (c.type != type) continue;
    auto id = mut::int_of(payload, c.key);
    // The first entry for the type decides; a create whose id is absent or no longer negative
    // gives nothing for others to wait on.
    if (id && *id < 0) return EntityRef{c.entity, *id};
    return std::nullopt;
  }
  return std::nullopt;
}

void add_ref(std::vector<EntityRef>& out, Entity e, const Json& obj, const char* key) {
  auto v = mut::int_of(obj, key);
  // Only negative ids are collected; positive ones are already server ids and need no wait.
  if (v && *v < 0) out.push_back(EntityRef{e, *v});
}

// Every local (negative) id a queued payload names, by entity. A mutation's
// own created object is among them; the caller tells it apart.
std::vector<EntityRef> local_refs(std::optional<std::string_view> type, const Json& payload) {
  std::vector<EntityRef> out;
  if (!payload.is_object()) return out;
  // Every entity's reference keys are checked in every payload, so a purchase that names supplier
  // -2 and product -5 yields both.
  for (Entity e :
       {Entity::Product, Entity::Supplier, Entity::Purchase, Entity::Expense, Entity::Quotation}) {
    for (const char* key : ref_keys(e)) add_ref(out, e, payload, key);
  }
  if (const Json* items = jsonread::member(payload, "items"); items && items->is_array()) {
    for (const Json& item : *items) add_ref(out, Entity::Product, item, "pos_product_id");
  }
  // The bare `id` counts only for the row's own entity. For a create, its own object is among the
  // refs, and waits() passes it over by comparing local_ids.
  if (type) {
    if (auto e = entity_of_type(*type)) add_ref(out, *e, payload, "id");
  }
  return out;
}

// Puts the server id in place of every local product or quotation id a sale
// names whose create was confirmed before the sale was queued (its cart or
// bill was read from a screen before the id came back). Answers whether
// anything changed.
// Calls `f(object, key, kind)` for every place a sale names an object by id:
// its lines' products and the quotation it completes.
template <typename J, typename F>
void each_named_id(J& sale, F&& f) {
  // Templated on the JSON type, so the same walk serves the read-only check in
  // with_confirmed_local_ids and the rewrite in name_confirmed_ids.
  if (!sale.is_object()) return;
  if (auto items = sale.find("items"); items != sale.end() && items->is_array())
    for (auto& item : *items) f(item, "pos_product_id", Entity::Product);
  if (auto meta = sale.find("meta"); meta != sale.end())
    f(*meta, "from_quotation_id", Entity::Quotation);
}

bool name_confirmed_ids(
    Json& sale, const std::function<std::optional<int64_t>(Entity, int64_t)>& server_id_of) {
  bool changed = false;
  // Only negative ids are looked up. Lines [{pos_product_id:-4}] with -4 confirmed as 812 become
  // 812, and true is answered.
  each_named_id(sale, [&](Json& obj, const char* key, Entity e) {
    if (!obj.is_object()) return;
    const auto local = mut::int_of(obj, key);
    if (!local || *local >= 0) return;
    if (const auto to = server_id_of(e, *local)) {
      obj[key] = *to;
      changed = true;
    }
  });
  return changed;
}

}  // namespace

bool name_confirmed_local_ids(sqlite3* db, Json& sale) {
  return name_confirmed_ids(
      sale, [db](Entity e, int64_t local) { return confirmed_server_id(db, e, local); });
}

std::optional<Json> with_confirmed_local_ids(sqlite3* db, const Json& sale) {
  // Most sales name no local id: they are not copied.
  bool local = false;
  each_named_id(sale, [&](const Json& obj, const char* key, Entity) {
    if (!obj.is_object()) return;
    const auto id = mut::int_of(obj, key);
    local = local || (id && *id < 0);
  });
  if (!local) return std::nullopt;
  Json renamed = sale;
  // When none of the local ids is confirmed yet, the copy is dropped and none is answered, so the
  // caller keeps the original.
  if (!name_confirmed_local_ids(db, renamed)) return std::nullopt;
  return renamed;
}

Json pending_timeline(sqlite3* db, int64_t limit) {
  // A limit below 1 is raised to 1, so a call can always take at least one row.
  if (limit < 1) limit = 1;
  // Objects whose create is still queued: whatever names them waits for it.
  std::unordered_map<EntityRef, std::string, EntityRefHash> queued_creates;
  {
    // No status filter is used, so a create that failed still holds back whatever names it until
    // it is retried and sent.
    Stmt c(db,
           "SELECT local_id, mutation_type, payload_json FROM mutations_queue WHERE mutation_type "
           "IN ('product_create','supplier_create','purchase_create','expense_create',"
           "'quotation_create','quotation_duplicate')");
    while (c.step()) {
      const Json p = Json::parse(c.view(2), nullptr, false);
      if (auto r = created_by(c.view(1), p)) queued_creates.emplace(*r, c.text(0));
    }
  }
  // A row waits when any local id it names belongs to a create still queued in another row: a
  // product_create that names its own local_product_id does not wait for itself.
  auto waits = [&](const std::vector<EntityRef>& refs, std::string_view own_local_id) {
    for (const auto& r : refs) {
      auto it = queued_creates.find(r);
      if (it != queued_creates.end() && it->second != own_local_id) return true;
    }
    return false;
  };

  // The server ids of local objects a sale names, read once per push.
  std::unordered_map<EntityRef, std::optional<int64_t>, EntityRefHash> confirmed;
  auto server_id_of = [&](Entity e, int64_t local) -> std::optional<int64_t> {
    const EntityRef r{e, local};
    if (queued_creates.count(r)) return std::nullopt;  // not made at the server yet
    auto it = confirmed.find(r);
    // Each (entity, id) is read from the meta table at most once per call, whether or not an id is
    // found.
    if (it == confirmed.end()) it = confirmed.emplace(r, confirmed_server_id(db, e, local)).first;
    return it->second;
  };
  // Sales that turned out to name objects whose server id is known already,
  // written back once the read is done.
  std::vector<std::pair<std::string, std::string>> renamed;
  Stmt sales(db,
             "SELECT local_id, payload_json, created_at FROM sales_queue WHERE status = 'pending' "
             "ORDER BY created_at, rowid");
  Stmt muts(db,
            "SELECT local_id, mutation_type, payload_json, created_at FROM mutations_queue "
            "WHERE status = 'pending' ORDER BY created_at, rowid");
  // The two ordered queries are stepped like a merge of two sorted lists, one head at a time.
  bool sale_row = sales.step();
  bool mut_row = muts.step();
  std::string kind;
  Json rows = Json::array();
  int64_t held = 0;
  while (sale_row || mut_row) {
    // The older of the two heads; at the same instant a mutation goes first (a
    // stock-in or a product's create rather before than after a sale).
    const bool take_mut = mut_row && (!sale_row || muts.view(3) <= sales.view(2));
    const char* this_kind = take_mut ? "mutation" : "sale";
    Json payload = parse_payload(take_mut ? muts.text(2) : sales.text(1));
    const std::string local_id = take_mut ? muts.text(0) : sales.text(0);
    bool wait = false;
    // The renaming happens before the wait check, so a sale whose product create is already
    // confirmed is sent under the server id; still-queued creates give none and leave the local id
    // for the wait check.
    if (!take_mut && name_confirmed_ids(payload, server_id_of))
      renamed.emplace_back(local_id, to_text(payload));
    // With no queued creates nothing can wait, and no refs are collected.
    if (!queued_creates.empty()) {
      if (take_mut) {
        wait = waits(local_refs(muts.view(1), payload), local_id);
      } else {
        // A sale's refs are the products on its lines and the quotation in meta; add_ref keeps
        // only the negative ones.
        std::vector<EntityRef> refs;
        if (const Json* items = jsonread::member(payload, "items"); items && items->is_array())
          for (const Json& item : *items) add_ref(refs, Entity::Product, item, "pos_product_id");
        // A sale from a quotation made here waits for the quotation's create.
        if (const Json* meta = jsonread::member(payload, "meta"); meta && meta->is_object())
          add_ref(refs, Entity::Quotation, *meta, "from_quotation_id");
        wait = waits(refs, local_id);
      }
    }
    if (wait) {
      // Held rows are counted and skipped without ending the run, so later rows that do not depend
      // on them can still go.
      ++held;
    } else {
      if (kind.empty()) kind = this_kind;
      // The first row taken sets the run's kind, and the first row of the other kind ends the run,
      // so one answer never mixes sales and mutations.
      if (kind != this_kind) break;  // a run holds one kind
      Json row{{"local_id", local_id}, {"payload", std::move(payload)}};
      if (take_mut) {
        row["type"] = muts.text(1);
        row["created_at"] = muts.text(3);
      } else {
        row["created_at"] = sales.text(2);
      }
      rows.push_back(std::move(row));
      // The run stops once `limit` rows are taken; held rows do not count toward it.
      if (static_cast<int64_t>(rows.size()) >= limit) break;
    }
    if (take_mut)
      mut_row = muts.step();
    else
      sale_row = sales.step();
  }
  // The sales select is reset before the writes, so no open read is still stepping over rows that
  // are being changed.
  if (!renamed.empty()) {
    sales.reset();
    Stmt write(db, "UPDATE sales_queue SET payload_json = ?2 WHERE local_id = ?1");
    for (const auto& [id, text] : renamed) {
      write.reset();
      write.bind(1, id).bind(2, text).run();
    }
  }
  // kind is null when no row was taken, for example when every pending row is held; held counts
  // the rows passed over before the run ended.
  return Json{
      {"kind", kind.empty() ? Json() : Json(kind)}, {"rows", std::move(rows)}, {"held", held}};
}

namespace {

std::string answer_text(const Json* v) {
  // Gives the text used in a failure reason: a fixed word when there is no value, otherwise the
  // value's JSON text.
  if (!v) return "নেই";
  return to_text(*v);
}

// A usable server id in an answer: an integer above 0.
std::optional<int64_t> server_id(const Json* v) {
  // A float, a string such as "12", or 0 and below give none.
  if (!v || !v->is_number_integer()) return std::nullopt;
  auto id = jsonread::as_int(*v);
  return id && *id > 0 ? id : std::nullopt;
}

void fail_mutation(sqlite3* db, const std::string& local_id, const std::string& reason,
                   Json& failed) {
  // The row is marked failed in the store and also listed in the batch's answer.
  mark_mutation_failed(db, local_id, reason);
  failed.push_back(Json{{"local_id", local_id}, {"reason", reason}});
}

}  // namespace

Json mark_mutations_batch(sqlite3* db, const Json& accepted, const Json& rejected) {
  Json failed = Json::array();
  Json products = Json::array();
  int64_t synced = 0;
  struct IdKey {
    Entity entity;
    const char* answer_key;
    std::initializer_list<const char*> local_keys;
  };
  // Each entity's answer key, and the payload keys that local_id_in reads for it, in the same
  // order that replace_id uses.
  static const IdKey kIds[] = {
      {Entity::Product, "product_id", {"local_product_id", "pos_product_id"}},
      {Entity::Supplier, "supplier_id", {"local_supplier_id", "pos_supplier_id", "id"}},
      {Entity::Purchase, "purchase_id", {"local_purchase_id"}},
      {Entity::Expense, "expense_id", {"local_expense_id", "pos_expense_id", "id"}},
      {Entity::Quotation, "quotation_id", {"local_quotation_id", "pos_quotation_id"}},
  };
  Stmt row(db, "SELECT mutation_type, payload_json FROM mutations_queue WHERE local_id = ?1");
  if (accepted.is_array()) {
    for (const Json& a : accepted) {
      const Json* lid = jsonread::member(a, "local_id");
      if (!lid || !lid->is_string()) continue;
      const std::string local_id = lid->get<std::string>();
      row.reset();
      row.bind(1, local_id);
      if (!row.step()) continue;  // answered twice, or gone meanwhile
      const std::string type = row.text(0);
      const Json payload = parse_payload(row.text(1));
      // Reset at once, so the statement holds no read open while mark_mutation_synced changes the
      // table.
      row.reset();

      // The ids this answer must carry: the object a create made, and any
      // local object the payload names for which the answer gives an id.
      SyncedIds ids;
      std::string problem;
      const auto created = created_by(type, payload);
      for (const auto& k : kIds) {
        const Json* v = jsonread::member(a, k.answer_key);
        // A JSON null counts as no answer, the same as an absent key.
        if (v && v->is_null()) v = nullptr;
        const auto id = server_id(v);
        const bool names_local =
            payload.is_object() && local_id_in(payload, k.local_keys).has_value();
        // An id is required for the entity this row creates, or whenever the answer gives a value
        // and the payload names a local id of that entity. A product_create whose answer lacks
        // product_id, or gives "abc", is failed and kept.
        const bool needed = (created && created->entity == k.entity) || (v && names_local);
        // Only the first problem goes into the reason.
        if (needed && !id && problem.empty())
          problem = std::string(k.answer_key) + ": " + answer_text(v);
        std::optional<int64_t>* slot = k.entity == Entity::Product    ? &ids.product
                                       : k.entity == Entity::Supplier ? &ids.supplier
                                       : k.entity == Entity::Purchase ? &ids.purchase
                                       : k.entity == Entity::Expense  ? &ids.expense
                                                                      : &ids.quotation;
        *slot = id;
      }
      // The row stays queued with status failed, so a retry resends it; nothing is renumbered.
      if (!problem.empty()) {
        fail_mutation(db, local_id,
                      "সার্ভারের উত্তরে আইডি পড়া যায়নি (" + problem +
                          ") — পরিবর্তনটি রাখা হলো, পরের সিঙ্কে আবার পাঠানো হবে।",
                      failed);
        continue;
      }
      // Imported rows answer the server id of each product they made.
      if (const Json* pairs = jsonread::member(a, "product_ids"); pairs && pairs->is_array()) {
        for (const Json& p : *pairs) {
          const auto from = jsonread::opt_int(p, "local_product_id");
          const auto to = server_id(jsonread::member(p, "product_id"));
          // A pair needs a negative local id and a positive integer server id; any other pair is
          // dropped without a failure.
          if (from && *from < 0 && to) ids.products.emplace_back(*from, *to);
        }
      }
      std::optional<int64_t> product_from;
      // The product's local id is read before mark_mutation_synced deletes the row, for the
      // renumbering list in the answer.
      if (ids.product && payload.is_object())
        product_from = local_id_in(payload, {"local_product_id", "pos_product_id"});
      // One savepoint a row: a row that cannot be recorded is failed with the
      // reason, and the rest of the batch is still recorded.
      exec(db, "SAVEPOINT mark_row");
      try {
        mark_mutation_synced(db, local_id, ids);
        exec(db, "RELEASE mark_row");
      } catch (const Failure& f) {
        // Rolling back to the savepoint undoes this row's partial renumbering; the RELEASE after
        // it is needed because ROLLBACK TO leaves the savepoint on the stack.
        exec(db, "ROLLBACK TO mark_row");
        exec(db, "RELEASE mark_row");
        fail_mutation(db, local_id, f.what(), failed);
        continue;
      }
      ++synced;
      // The answer lists each from→to product renumbering done for this row.
      if (product_from) products.push_back(Json{{"from", *product_from}, {"to", *ids.product}});
      for (const auto& [from, to] : ids.products)
        products.push_back(Json{{"from", from}, {"to", to}});
    }
  }
  // A rejection with no string reason is stored with an empty reason. A local_id that is not in
  // the queue changes no row, but it is still listed as failed.
  if (rejected.is_array()) {
    for (const Json& r : rejected) {
      const Json* lid = jsonread::member(r, "local_id");
      if (!lid || !lid->is_string()) continue;
      const Json* why = jsonread::member(r, "reason");
      const std::string reason = why && why->is_string() ? why->get<std::string>() : "";
      fail_mutation(db, lid->get<std::string>(), reason, failed);
    }
  }
  return Json{{"synced", synced}, {"failed", std::move(failed)}, {"products", std::move(products)}};
}

// Every row of both queues, in any status, oldest first; error_reason is null unless one was set.
Json queued_rows(sqlite3* db) {
  Json sales = Json::array();
  {
    Stmt s(db,
           "SELECT local_id, status, created_at, error_reason, payload_json FROM sales_queue "
           "ORDER BY created_at, rowid");
    while (s.step())
      sales.push_back(Json{{"local_id", s.text(0)},
                           {"status", s.text(1)},
                           {"created_at", s.text(2)},
                           {"error_reason", s.is_null(3) ? Json() : Json(s.text(3))},
                           {"payload", parse_payload(s.text(4))}});
  }
  Json muts = Json::array();
  {
    Stmt s(db,
           "SELECT local_id, mutation_type, status, created_at, error_reason, payload_json "
           "FROM mutations_queue ORDER BY created_at, rowid");
    while (s.step())
      muts.push_back(Json{{"local_id", s.text(0)},
                          {"type", s.text(1)},
                          {"status", s.text(2)},
                          {"created_at", s.text(3)},
                          {"error_reason", s.is_null(4) ? Json() : Json(s.text(4))},
                          {"payload", parse_payload(s.text(5))}});
  }
  return Json{{"sales", std::move(sales)}, {"mutations", std::move(muts)}};
}

void register_mutation_commands(CommandTable& t) {
  t.add_db("db_queue_mutation", {{"mutationType", ArgType::Text}, {"payload", ArgType::Any}},
           [](sqlite3* db, const Args& a) {
             return queue_mutation(db, a.text("mutationType"), a.json("payload"));
           });
  t.add_db("db_get_pending_mutations", {{"limit", ArgType::OptInt}},
           [](sqlite3* db, const Args& a) { return pending_mutations(db, a.opt_int("limit")); });
  t.add_db("db_mark_mutation_synced",
           {{"localId", ArgType::Text},
            {"productId", ArgType::OptInt},
            {"supplierId", ArgType::OptInt},
            {"purchaseId", ArgType::OptInt},
            {"expenseId", ArgType::OptInt},
            {"quotationId", ArgType::OptInt}},
           [](sqlite3* db, const Args& a) {
             // The values follow the field order of SyncedIds, and the product pairs start empty.
             SyncedIds ids{a.opt_int("productId"),   a.opt_int("supplierId"),
                           a.opt_int("purchaseId"),  a.opt_int("expenseId"),
                           a.opt_int("quotationId"), {}};
             // Optional {local_product_id, product_id} pairs of imported rows.
             const Json& pairs = a.json("productIds");
             // A value that is not an array leaves the pairs empty.
             if (pairs.is_array()) {
               for (const Json& p : pairs) {
                 const auto from = jsonread::opt_int(p, "local_product_id");
                 const auto to = jsonread::opt_int(p, "product_id");
                 // Unlike the batch path, every pair with both ids is passed on;
                 // mark_mutation_synced skips the pairs that are not negative to positive.
                 if (from && to) ids.products.emplace_back(*from, *to);
               }
             }
             mark_mutation_synced(db, a.text("localId"), ids);
             return Json();
           });
  t.add_db("db_mark_mutation_failed", {{"localId", ArgType::Text}, {"reason", ArgType::Text}},
           [](sqlite3* db, const Args& a) {
             mark_mutation_failed(db, a.text("localId"), a.text("reason"));
             return Json();
           });
  t.add_db("db_retry_failed_mutations", {},
           [](sqlite3* db, const Args&) { return Json(retry_failed_mutations(db)); });
}

}  // namespace nuvark::db
