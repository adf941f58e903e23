// Lenient readers for members of incoming JSON objects. A member of the wrong
// type takes the reader's default instead of failing the command. Integers are
// signed 64-bit; a number written with a fraction or exponent never counts as
// an integer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace nuvark::jsonread {

// The value when `v` is an integer JSON number within int64 range.
std::optional<int64_t> as_int(const Json& v);

// Member lookup; a null pointer when `obj` is not an object or lacks `key`.
const Json* member(const Json& obj, std::string_view key);

// An id: integer in 1 .. 2^63-1, else nullopt.
std::optional<int64_t> id(const Json& obj, std::string_view key);
// Required text: the string, else "".
std::string text(const Json& obj, std::string_view key);
// Optional text: the string, else nullopt (numbers, booleans and null too).
std::optional<std::string> opt_text(const Json& obj, std::string_view key);
// Amount: an integer; a positive value beyond 2^63-1 gives 0; else 0.
int64_t amount(const Json& obj, std::string_view key);
// Optional id: an integer in int64 range, else nullopt.
std::optional<int64_t> opt_int(const Json& obj, std::string_view key);
// Flag: false only for the JSON boolean false.
bool flag(const Json& obj, std::string_view key);

}  // namespace nuvark::jsonread
