/*
 * Checks that format_rfc3339 writes each instant in UTC with no fraction or with 3, 6 or 9
 * fraction digits, the fewest that hold it exactly, and that parse_rfc3339 reads every such text
 * back to the same instant, before 1970 included.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "common/clock.h"

namespace nuvark {
namespace {

// Builds a SysTime from a count of nanoseconds since the epoch; duration_cast truncates if
// SysTime's tick is coarser than a nanosecond.
SysTime at_ns(int64_t ns) {
  return SysTime(std::chrono::duration_cast<SysTime::duration>(std::chrono::nanoseconds(ns)));
}

TEST(Clock, FormatsTimesWithTheShortestFractionAndReadsThemBack) {
  constexpr int64_t kS = 1000000000;
  struct Case {
    int64_t ns;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00+00:00"},
      {1700000000 * kS + 5000000, "2023-11-14T22:13:20.005+00:00"},
      {1700000000 * kS + 120000, "2023-11-14T22:13:20.000120+00:00"},
      {1700000000 * kS + 7, "2023-11-14T22:13:20.000000007+00:00"},
      {1700000000 * kS + 999999999, "2023-11-14T22:13:20.999999999+00:00"},
      {-1, "1969-12-31T23:59:59.999999999+00:00"},
      {-2208988800 * kS, "1900-01-01T00:00:00+00:00"},
      {7258118399 * kS + 1000000, "2199-12-31T23:59:59.001+00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_rfc3339(at_ns(c.ns)), c.text) << c.ns;
    auto back = parse_rfc3339(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    EXPECT_EQ(*back, at_ns(c.ns)) << c.text;
  }
}

}  // namespace
}  // namespace nuvark
