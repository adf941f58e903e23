/*
 * Lenient readers over nlohmann JSON. member() does the object lookup that every reader goes
 * through, as_int() folds both integer storage kinds into int64, and each reader maps a missing or
 * mistyped member to its own default.
 */
#include "common/json_read.h"

namespace nuvark::jsonread {

std::optional<int64_t> as_int(const Json& v) {
  // nlohmann stores non-negative integers as unsigned, so the range is checked first; 2^63 gives
  // nullopt.
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  // A float is not is_number_integer, so 1.0 gives nullopt.
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<int64_t> id(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  if (!m) return std::nullopt;
  auto v = as_int(*m);
  // Zero and negative values are not ids.
  if (!v || *v < 1) return std::nullopt;
  return v;
}

std::string text(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

std::optional<std::string> opt_text(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  if (m && m->is_string()) return m->get<std::string>();
  return std::nullopt;
}

int64_t amount(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  if (!m) return 0;
  return as_int(*m).value_or(0);
}

std::optional<int64_t> opt_int(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  return m ? as_int(*m) : std::nullopt;
}

bool flag(const Json& obj, std::string_view key) {
  const Json* m = member(obj, key);
  // A missing member, null, a number or a string all read as true.
  return !(m && m->is_boolean() && !m->get<bool>());
}

}  // namespace nuvark::jsonread
