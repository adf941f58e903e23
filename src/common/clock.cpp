/*
 * Formats and parses UTC timestamps in RFC 3339 and keeps an optional fixed clock for tests.
 * Formatting splits a time into whole seconds and nanoseconds and gets the fields from gmtime_r.
 * It writes the digits by hand for years 0–9999 and through snprintf for other years, then adds
 * the shortest fraction and +00:00. Parsing reads the fixed-position fields, an optional fraction
 * and a required zone, converts the date to days with days_from_civil and subtracts the offset.
 */
#include "common/clock.h"

#include <cstdio>
#include <ctime>

namespace nuvark {
namespace {
// Empty means the live system clock. It is written by set_fixed_now_for_tests and read by now()
// without a lock.
std::optional<SysTime> g_fixed;

// Days since 1970-01-01 for a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March so that a leap day falls at the end of the year; January and
  // February belong to the year before.
  y -= m <= 2;
  // Eras are 400-year cycles. For negative years, subtracting 399 makes the division round toward
  // minus infinity.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1: March gives 0, and January gives (153·10+2)/5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080. Then 4·146097 + 135080 = 719468,
  // so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  // Fails when fewer than `n` characters remain or any of them is not a digit, so a sign is never
  // accepted.
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}
}  // namespace

void set_fixed_now_for_tests(std::optional<SysTime> t) { g_fixed = t; }

SysTime now() { return g_fixed ? *g_fixed : std::chrono::system_clock::now(); }

namespace {

// Writes `v` as exactly `width` decimal digits, leading zeros kept.
void put_digits(char* at, int width, int64_t v) {
  for (int i = width - 1; i >= 0; --i) {
    // Digits are written from the right, so width 4 and value 7 give "0007".
    at[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// ".mmm", ".uuuuuu" or ".nnnnnnnnn": the shortest of the three that holds `ns`.
void append_fraction(std::string& out, int64_t ns) {
  if (ns == 0) return;
  // The buffer holds the dot and up to nine digits. No terminator is needed because append() takes
  // an explicit length.
  char frac[10] = ".";
  int width = 9;
  // 120000000 ns becomes ".120", and 5000 ns becomes ".000005".
  if (ns % 1000000 == 0) {
    width = 3;
    ns /= 1000000;
  } else if (ns % 1000 == 0) {
    width = 6;
    ns /= 1000;
  }
  put_digits(frac + 1, width, ns);
  out.append(frac, static_cast<size_t>(width) + 1);
}

}  // namespace

std::string format_rfc3339(SysTime t) {
  using namespace std::chrono;
  const auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns_total / 1000000000;
  int64_t ns = ns_total % 1000000000;
  // Truncating division leaves a negative remainder before the epoch. For example, −0.5 s gives
  // secs 0 and ns −500000000, which becomes secs −1 and ns 500000000.
  if (ns < 0) {
    ns += 1000000000;
    secs -= 1;
  }
  std::time_t tt = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  const int year = tm.tm_year + 1900;
  // Years outside 0..9999 take the snprintf path, which prints as many digits as the year has,
  // with any sign.
  if (year < 0 || year > 9999) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", year, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    std::string out(buf);
    append_fraction(out, ns);
    out += "+00:00";
    return out;
  }
  // Digits by hand: every sale stamps its time, and snprintf cost more than
  // the rest of the stamp.
  char buf[36] = "0000-00-00T00:00:00";
  put_digits(buf, 4, year);
  put_digits(buf + 5, 2, tm.tm_mon + 1);
  put_digits(buf + 8, 2, tm.tm_mday);
  put_digits(buf + 11, 2, tm.tm_hour);
  put_digits(buf + 14, 2, tm.tm_min);
  put_digits(buf + 17, 2, tm.tm_sec);
  std::string out(buf, 19);
  append_fraction(out, ns);
  out += "+00:00";
  return out;
}

std::string now_rfc3339() { return format_rfc3339(now()); }

std::optional<SysTime> parse_rfc3339(std::string_view s) {
  int y, mo, d, h, mi, se;
  // digits() confirms the first four characters exist, and the size check runs before the fixed
  // indexes up to 18 are read.
  if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
  if (!digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
      !digits(s, 17, 2, se))
    return std::nullopt;
  // Each field is range-checked on its own, and seconds may be 60.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
  size_t pos = 19;
  int64_t ns = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    size_t start = pos;
    // The first fraction digit counts in units of 10^8 ns, so ".5" gives 500000000. Digits beyond
    // the ninth add nothing once the scale reaches 0.
    int64_t scale = 100000000;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      ns += (s[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }
  // A zone is required; a bare local time is rejected.
  if (pos >= s.size()) return std::nullopt;
  int64_t offset_min = 0;
  if (s[pos] == 'Z' || s[pos] == 'z') {
    ++pos;
  } else if (s[pos] == '+' || s[pos] == '-') {
    int oh, om;
    // The offset must be exactly ±HH:MM. The pos+3 check keeps s[pos+3] in range.
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !digits(s, pos + 4, 2, om) || oh > 23 || om > 59)
      return std::nullopt;
    // For example, "+02:00" gives 120 minutes, which are subtracted below, so 10:00+02:00 becomes
    // 08:00 UTC.
    offset_min = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Any text after the zone rejects the whole string.
  if (pos != s.size()) return std::nullopt;
  int64_t secs = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                 h * 3600 + mi * 60 + se - offset_min * 60;
  return SysTime(std::chrono::duration_cast<SysTime::duration>(std::chrono::seconds(secs) +
                                                               std::chrono::nanoseconds(ns)));
}

}  // namespace nuvark
