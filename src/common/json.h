// The JSON type of the core. nlohmann::json keeps object keys in a std::map,
// so every object the core writes has its keys in ascending byte order.
#pragma once

#include <nlohmann/json.hpp>

namespace nuvark {
using Json = nlohmann::json;
}

namespace nuvark {
// Compact JSON text; invalid UTF-8 in strings is replaced rather than thrown on.
inline std::string to_text(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace nuvark
