// The apply operations of the mutation queue: each changes the local store at
// once and returns the entity the store now holds, or throws Failure with the
// user's message. They run inside the queueing command's transaction, so a
// refusal half-way leaves nothing behind.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace nuvark::db::mut {

// What one queued mutation knows about itself.
struct MutationInfo {
  std::string local_id;  // the mutation's UUID
  std::string time;      // RFC 3339 UTC, the queueing time
  std::string date() const { return time.substr(0, 10); }
};

// Integers of payloads and stored objects: an integer JSON number within int64.
std::optional<int64_t> int_of(const Json& obj, std::string_view key);
int64_t int_or(const Json& obj, std::string_view key, int64_t fallback);
// The member's value, or null when absent.
Json copy_or_null(const Json& obj, std::string_view key);
bool has_key(const Json& obj, std::string_view key);

// ---- products and stock
// The product entity of `products` row `id`; Failure "Query returned no rows".
Json product_entity(sqlite3* db, int64_t id);
// A local product id never handed out before (see take_local_id).
int64_t next_product_id(sqlite3* db);
// Changes a product's stock by movement type ("in", "out", "damage", "adjustment").
void stock_change(sqlite3* db, int64_t product_id, const std::string& type, int64_t quantity);

Json apply_product_create(sqlite3* db, const Json& payload, const MutationInfo& m);
Json apply_product_update(sqlite3* db, int64_t id, const Json& payload, const MutationInfo& m);
// `queued`, when given, is the payload as it will be queued: each row that
// became a new local product gets its `local_product_id`, so the server's
// ids can replace the local ones once the rows are accepted.
Json apply_product_import_rows(sqlite3* db, const Json& payload, const MutationInfo& m,
                               Json* queued = nullptr);
Json apply_stock_movement(sqlite3* db, const Json& payload);

// ---- suppliers, purchases, expenses
Json apply_supplier_create(sqlite3* db, const Json& payload, const MutationInfo& m);
Json apply_supplier_update(sqlite3* db, int64_t id, const Json& payload);
Json apply_supplier_pay_due(sqlite3* db, const Json& payload);
Json apply_purchase_create(sqlite3* db, const Json& payload, const MutationInfo& m);
Json apply_purchase_return(sqlite3* db, const Json& payload);
Json apply_expense_create(sqlite3* db, const Json& payload, const MutationInfo& m);
Json apply_expense_update(sqlite3* db, int64_t id, const Json& payload);

// ---- quotations
Json apply_quotation_create(sqlite3* db, const Json& payload, const MutationInfo& m);
Json apply_quotation_update(sqlite3* db, int64_t id, const Json& payload, const MutationInfo& m);
Json apply_quotation_delete(sqlite3* db, int64_t id);
Json apply_quotation_duplicate(sqlite3* db, int64_t id, const MutationInfo& m);
Json apply_quotation_convert(sqlite3* db, int64_t id);
// The quotation_create payload that rebuilds `q` (its lines, amounts, tax rate,
// customer, notes), dated `date` and with status "draft".
Json quotation_create_payload(const Json& q, const std::string& date);

}  // namespace nuvark::db::mut
