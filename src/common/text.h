// Small text helpers shared by the store's look-ups and list filters.
#pragma once

#include <string>
#include <string_view>

namespace nuvark {

// Removes every Unicode white-space character (tab, LF, VT, FF, CR, space,
// U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F,
// U+3000) from anywhere in `s`. Bytes that are not valid UTF-8 are kept.
std::string remove_whitespace(std::string_view s);

// Trims Unicode white space from both ends.
std::string trim_whitespace(std::string_view s);

// ASCII letters to lower case; other bytes unchanged.
std::string ascii_lower(std::string_view s);

// True when `s` is well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
bool valid_utf8(std::string_view s);

// Appends `s` as a JSON string literal exactly as the core's JSON writer
// (`to_text`) writes it.
void append_json_string(std::string& out, std::string_view s);

}  // namespace nuvark
