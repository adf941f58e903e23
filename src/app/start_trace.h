// Start-up time stamps, for finding where a start's time goes: with
// NUVARK_TRACE_START set, each mark prints the milliseconds since the
// program's process was created to stderr. Without it a mark is one branch.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace nuvark::app {

namespace detail {
// Milliseconds of CLOCK_BOOTTIME at which this process was created.
inline double process_created_ms() {
  std::ifstream f("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  // Field 22 (starttime, in clock ticks since boot); "state" is field 3.
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  return std::stod(field) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}
}  // namespace detail

inline bool start_trace_on() {
  static const bool on = std::getenv("NUVARK_TRACE_START") != nullptr;
  return on;
}

inline void start_mark(const char* what, const char* detail = nullptr) {
  if (!start_trace_on()) return;
  static const double created = detail::process_created_ms();
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  const double now = ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  std::fprintf(stderr, "start-trace %8.1f ms %s%s%s\n", now - created, what, detail ? " " : "",
               detail ? detail : "");
}

}  // namespace nuvark::app
