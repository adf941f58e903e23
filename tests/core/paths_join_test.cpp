#include <gtest/gtest.h>

#include "backup/paths.h"

namespace nuvark::backup {
namespace {

// The last guard of the file commands: a name joins only to a path directly
// inside its folder (found by fuzzing: "." and ".." used to pass).
TEST(JoinInFolder, KeepsEveryNameInsideItsFolder) {
  const std::filesystem::path folder = "/data/export";
  struct Case {
    const char* name;
    const char* want;  // empty: refused
  };
  const Case cases[] = {
      {"receipt.pdf", "/data/export/receipt.pdf"},
      {"রসিদ ১.pdf", "/data/export/রসিদ ১.pdf"},
      {".hidden", "/data/export/.hidden"},
      {".", ""},
      {"..", ""},
      {"", ""},
      {"a/b.pdf", ""},
      {"../x.pdf", ""},
      {"/etc/passwd", ""},
  };
  // Compared as paths, so the separator the system writes does not matter.
  for (const auto& c : cases)
    EXPECT_EQ(join_in_folder(folder, c.name), path_from_text(c.want)) << c.name;
}

}  // namespace
}  // namespace nuvark::backup
