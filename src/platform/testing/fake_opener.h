// The stand-in for the opener, for tests of everything above it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/opener.h"

namespace nuvark::platform::testing {

// Records every call; answers `error` when it is set.
class FakeOpener : public Opener {
 public:
  Status open_uri(const std::string& uri) override { return record("uri", uri); }
  Status open_folder(const std::filesystem::path& p) override {
    return record("folder", p.string());
  }
  Status reveal_file(const std::filesystem::path& p) override {
    return record("reveal", p.string());
  }

  std::vector<std::pair<std::string, std::string>> calls;
  std::optional<std::string> error;

 private:
  Status record(const std::string& what, const std::string& arg) {
    calls.emplace_back(what, arg);
    if (error) return Status::fail(*error);
    return ok_status();
  }
};

}  // namespace nuvark::platform::testing
