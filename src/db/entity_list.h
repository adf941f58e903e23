// Entity lists: the catalogue blobs "suppliers", "purchases", "expenses" and
// "quotations", each a JSON array of objects with an integer `id`. Positive ids
// come from the server's pull; negative ids name objects created offline and
// are counted per list (the first supplier and the first purchase are both -1).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/json.h"

namespace nuvark::db {

inline constexpr std::string_view kSuppliers = "suppliers";
inline constexpr std::string_view kPurchases = "purchases";
inline constexpr std::string_view kExpenses = "expenses";
inline constexpr std::string_view kQuotations = "quotations";

// The list; a missing row, unparsable text or a non-array reads as [].
Json read_list(sqlite3* db, std::string_view key);
// Writes the list's compact JSON with updated_at = now. Throws Failure.
void write_list(sqlite3* db, std::string_view key, const Json& list);

// The smallest negative integer id minus 1 (saturating); -1 when none.
int64_t next_list_id(const Json& list);

// A new local (negative) id for entity `kind` ("product", "supplier", …) that
// was never handed out before: one below both the lowest id still present and
// the lowest ever given, which the store keeps in sync_meta
// ("local_id_floor_<kind>"). Ids of synced objects are renumbered to server
// ids, so taking the lowest present alone would give the same -1 again and
// the server would book a later object's changes against the earlier one.
int64_t take_local_id(sqlite3* db, std::string_view kind, int64_t lowest_present);
// take_local_id for an entity list: `key` names both the list and the counter.
int64_t take_list_id(sqlite3* db, std::string_view key, const Json& list);
// Index of the first object whose integer `id` equals `id`.
std::optional<size_t> find_by_id(const Json& list, int64_t id);
// Replaces the object with the same integer id in place, else inserts at the front.
void put_by_id(Json& list, Json obj);

// The integer `id` of an object, when it has one.
std::optional<int64_t> object_id(const Json& obj);

}  // namespace nuvark::db
