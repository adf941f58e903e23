// The JSON type of the core. nlohmann::json keeps object keys in a std::map,
// so every object the core writes has its keys in ascending byte order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

namespace nuvark {
using Json = nlohmann::json;
}

namespace nuvark {

// A command result that a handler has already written as JSON text (a long
// list written straight from rows, which a tree would only slow down). It
// travels as a binary value with this subtype, which no parsed JSON can hold;
// only `to_text` and `materialize` look inside.
inline constexpr std::uint64_t kRawJsonSubtype = 0x4a53;

inline Json raw_json(const std::string& text) {
  Json::binary_t::container_type bytes(text.size());
  if (!text.empty()) std::memcpy(bytes.data(), text.data(), text.size());
  return Json::binary(std::move(bytes), kRawJsonSubtype);
}

inline bool is_raw_json(const Json& j) {
  return j.is_binary() && j.get_binary().has_subtype() &&
         j.get_binary().subtype() == kRawJsonSubtype;
}

// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
inline std::string to_text(const Json& j) {
  if (is_raw_json(j)) {
    const auto& bytes = j.get_binary();
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The value as a JSON tree (raw text parsed); for callers inside the core.
inline Json materialize(const Json& j) { return is_raw_json(j) ? Json::parse(to_text(j)) : j; }

}  // namespace nuvark
