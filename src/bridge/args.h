// Decoded arguments of one command call.
//
// The dispatcher checks every declared parameter against its type before the
// command body runs, so the accessors here never fail for declared keys.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace nuvark {

enum class ArgType {
  Text,        // JSON string, required
  OptText,     // JSON string, null or absent
  Int,         // integer JSON number (no fraction), int64, required
  OptInt,      // the same, null or absent allowed
  Any,         // any JSON value, required (null counts as given)
  ObjectList,  // JSON array; elements are the command's business
  Bytes,       // JSON array of integers 0..255
  Object,      // JSON object (a record such as the print options)
};

struct Param {
  std::string key;
  ArgType type;
};

class Args {
 public:
  explicit Args(const Json& obj) : obj_(obj) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  int64_t integer(std::string_view key) const;
  std::optional<int64_t> opt_int(std::string_view key) const;
  // The value as given; null when absent.
  const Json& json(std::string_view key) const;
  std::vector<uint8_t> bytes(std::string_view key) const;
  const Json& raw() const { return obj_; }

 private:
  const Json& obj_;
};

// Checks `args` against `params`. Empty on success, else the error text that
// names the command and the key.
std::string check_args(std::string_view command, const std::vector<Param>& params,
                       const Json& args);

}  // namespace nuvark
