/*
 * Reads and writes the catalogue lists kept as JSON-array blobs, and hands out negative ids for
 * objects made offline. take_list_id takes the lowest id in a list from next_list_id and passes it
 * to take_local_id, which also weighs a floor saved in the meta table, so each new id is below
 * every id handed out before. put_by_id replaces an object that has the same integer id, or else
 * puts the new object first.
 */
#include "db/entity_list.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/json_read.h"
#include "db/sql.h"

namespace nuvark::db {

Json read_list(sqlite3* db, std::string_view key) {
  auto text = get_blob(db, key);
  if (!text) return Json::array();
  Json parsed = Json::parse(*text, nullptr, false);
  return parsed.is_array() ? parsed : Json::array();
}

void write_list(sqlite3* db, std::string_view key, const Json& list) {
  set_blob(db, key, to_text(list));
}

std::optional<int64_t> object_id(const Json& obj) {
  const Json* m = jsonread::member(obj, "id");
  return m ? jsonread::as_int(*m) : std::nullopt;
}

// Only ids below 0 can lower the start of 0: for ids {5, -2, -7}, lowest becomes -7 and the answer
// is -8; with no negative id it stays 0 and the answer is -1.
int64_t next_list_id(const Json& list) {
  int64_t lowest = 0;
  for (const auto& o : list) {
    auto id = object_id(o);
    if (id && *id < lowest) lowest = *id;
  }
  // Ids below the int64 limit cannot be made; reuse the limit rather than wrap.
  return lowest == std::numeric_limits<int64_t>::min() ? lowest : lowest - 1;
}

int64_t take_local_id(sqlite3* db, std::string_view kind, int64_t lowest_present) {
  const std::string key = "local_id_floor_" + std::string(kind);
  int64_t floor = 0;
  if (auto stored = get_meta(db, key)) {
    try {
      size_t used = 0;
      const long long v = std::stoll(*stored, &used);
      // A stored floor counts only when the whole text is a number and it is negative; anything
      // else leaves the floor at 0.
      if (used == stored->size() && v < 0) floor = v;
    } catch (const std::exception&) {
      // an unreadable floor counts as none; the ids present still bound it
    }
  }
  const int64_t lowest = std::min({floor, lowest_present, int64_t{0}});
  const int64_t next = lowest == std::numeric_limits<int64_t>::min() ? lowest : lowest - 1;
  set_meta(db, key, std::to_string(next));
  return next;
}

int64_t take_list_id(sqlite3* db, std::string_view key, const Json& list) {
  const int64_t below = next_list_id(list);
  // Adds back the one that next_list_id took off, to recover the lowest id present: -8 becomes -7
  // again, and an empty list gives 0.
  const int64_t lowest = below == std::numeric_limits<int64_t>::min() ? below : below + 1;
  return take_local_id(db, key, std::min<int64_t>(lowest, 0));
}

std::optional<size_t> find_by_id(const Json& list, int64_t id) {
  for (size_t i = 0; i < list.size(); ++i)
    if (object_id(list[i]) == id) return i;
  return std::nullopt;
}

void put_by_id(Json& list, Json obj) {
  if (!list.is_array()) list = Json::array();
  if (auto id = object_id(obj)) {
    if (auto at = find_by_id(list, *id)) {
      list[*at] = std::move(obj);
      return;
    }
  }
  list.insert(list.begin(), std::move(obj));
}

}  // namespace nuvark::db
