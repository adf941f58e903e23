// Wall-clock times as the store writes them: UTC, RFC 3339, offset +00:00.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace nuvark {

using SysTime = std::chrono::system_clock::time_point;

// Current UTC time, e.g. "2025-01-31T08:15:02.123456+00:00". The fraction has
// no digits when it is zero, else 3, 6 or 9 digits, the fewest that hold it.
std::string now_rfc3339();
std::string format_rfc3339(SysTime t);

// Parses "YYYY-MM-DD(T|t| )HH:MM:SS[.frac](Z|z|±HH:MM)". nullopt otherwise.
std::optional<SysTime> parse_rfc3339(std::string_view text);

// Tests may pin the clock; empty to release. Not thread-safe: set before use.
void set_fixed_now_for_tests(std::optional<SysTime> t);
SysTime now();

}  // namespace nuvark
