#include "db/entity_list.h"

#include <limits>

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

int64_t next_list_id(const Json& list) {
  int64_t lowest = 0;
  for (const auto& o : list) {
    auto id = object_id(o);
    if (id && *id < lowest) lowest = *id;
  }
  // Ids below the int64 limit cannot be made; reuse the limit rather than wrap.
  return lowest == std::numeric_limits<int64_t>::min() ? lowest : lowest - 1;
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
