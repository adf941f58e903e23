// Shared by the fuzz targets: a throwaway store in a temporary folder that is
// removed when the fuzzer ends, and the commands a fuzzer may run.
#pragma once

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "bridge/dispatcher.h"
#include "db/store.h"

namespace nuvark::fuzz {

inline std::filesystem::path temp_root() {
  static const std::filesystem::path root = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvark-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) abort();
    std::filesystem::path p = tmpl;
    // Whatever a command derives from the environment stays in the throwaway folder too.
    setenv("HOME", tmpl.c_str(), 1);
    setenv("LOCALAPPDATA", tmpl.c_str(), 1);
    unsetenv("USERPROFILE");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    return p;
  }();
  return root;
}

// A store opened the way the program opens it; aborts when it cannot be.
class Store {
 public:
  explicit Store(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
    open();
  }
  void open() {
    state_.reset();
    auto opened = db::open_store(dir_ / "pos.sqlite");
    if (!opened.ok()) {
      std::fprintf(stderr, "the store did not open: %s\n", opened.error().c_str());
      abort();
    }
    state_ = std::make_unique<DbState>(opened.value());
  }
  void wipe() {
    state_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    std::filesystem::create_directories(dir_, ec);
    open();
  }
  DbState* state() { return state_.get(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<DbState> state_;
};

// Commands that reach for the desktop (windows, dialogs, printers, the
// keyring, the file manager, the browser) are left out: with no desktop
// services they only answer "not available", and a fuzzer must not start them.
inline bool fuzzable(const std::string& name) {
  if (name.rfind("vault_", 0) == 0) return false;
  if (name.rfind("desktop_", 0) == 0) return name.find("startup_page") != std::string::npos;
  if (name.size() > 12 && name.compare(name.size() - 12, 12, "_pick_folder") == 0) return false;
  if (name == "backup_open_folder" || name == "backup_reveal_file") return false;
  return true;
}

}  // namespace nuvark::fuzz
