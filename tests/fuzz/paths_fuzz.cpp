// File-name and path checks of the folder and file commands: a name that is
// accepted joins to a path directly inside its folder, never beside or above it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "backup/paths.h"
#include "common/text.h"

using namespace nuvark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string t = backup::trim(input);
  if (t.size() > input.size()) abort();
  (void)backup::is_absolute_path(t);
  (void)backup::path_text(std::filesystem::path(input));
  (void)trim_whitespace(input);
  (void)remove_whitespace(input);
  (void)ascii_lower(input);

  const std::filesystem::path folder = "/nonexistent-nuvark-fuzz/export";
  const auto joined = backup::join_in_folder(folder, t);
  if (backup::valid_file_name(t)) {
    if (t == "." || t == ".." || t.find('/') != std::string::npos ||
        t.find('\\') != std::string::npos) {
      std::fprintf(stderr, "valid_file_name accepted %s\n", t.c_str());
      abort();
    }
  }
  if (!joined.empty()) {
    if (joined.parent_path() != folder || joined.filename() == "." || joined.filename() == "..") {
      std::fprintf(stderr, "join_in_folder(%s) = %s escapes the folder\n", t.c_str(),
                   joined.c_str());
      abort();
    }
  }
  return 0;
}
