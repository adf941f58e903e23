// A real store in a temporary folder, driven through the dispatcher.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include "app/commands.h"
#include "bridge/dispatcher.h"
#include "common/json.h"
#include "db/store.h"

namespace nuvark::testing {

// Creates a fresh folder under the system temp directory. mkdtemp fills in the six X characters in
// place in tmpl's buffer, and a failure throws, so no test ever runs against a half-made path.
inline std::filesystem::path make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "nuvark-test-XXXXXX").string();
  char* dir = mkdtemp(tmpl.data());
  if (!dir) throw std::runtime_error("mkdtemp failed");
  return dir;
}

// The whole content of a file, as bytes.
inline std::string read_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class StoreTest : public ::testing::Test {
 protected:
  // The order matters. The dispatcher is built last because it is handed table_ and ctx_, and ctx_
  // must already point at the open store and the temp folder.
  void SetUp() override {
    dir_ = make_temp_dir();
    auto opened = db::open_store(dir_ / "pos.sqlite");
    // A fatal assert here ends SetUp early with state_ and dispatcher_ still null and skips the
    // test body, but TearDown still runs and removes the folder.
    ASSERT_TRUE(opened.ok()) << opened.error();
    state_ = std::make_unique<DbState>(opened.value());
    ctx_.db = state_.get();
    ctx_.data_dir = dir_;
    table_ = app::build_command_table();
    dispatcher_ = std::make_unique<Dispatcher>(table_, ctx_);
  }
  void TearDown() override {
    // Teardown runs in reverse. The dispatcher goes before the store it reaches through ctx_, and
    // the store closes before its folder is deleted. The error_code form keeps a failed removal
    // from throwing.
    dispatcher_.reset();
    state_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Runs a command; fails the test on an error answer.
  Json call(const std::string& name, const Json& args = Json::object()) {
    auto r = dispatcher_->call_sync(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
    // The failure is already recorded on an error answer, so a null Json comes back and the test
    // carries on to its other checks.
    return r.ok() ? materialize(r.value()) : Json();
  }
  // Runs a command that must fail; answers its error text.
  std::string call_error(const std::string& name, const Json& args = Json::object()) {
    auto r = dispatcher_->call_sync(name, args);
    EXPECT_FALSE(r.ok()) << name << " unexpectedly answered " << (r.ok() ? r.value().dump() : "");
    // An unexpected success answers an empty string, so any later find on it fails too.
    return r.ok() ? std::string() : r.error();
  }
  // Direct SQL on the store, for arranging and checking state.
  sqlite3* raw() {
    // The store's mutex is taken only while the connection handle is fetched.
    MutexLock l(state_->mutex());
    return state_->conn();
  }
  void sql(const std::string& text) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(raw(), text.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << (err ? err : "");
  }
  int64_t scalar(const std::string& text) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw(), text.c_str(), -1, &st, nullptr), SQLITE_OK) << text;
    // -1 stands both for no row and for a failed prepare. sqlite3_finalize accepts the null
    // statement that a failed prepare leaves.
    int64_t v = -1;
    if (st && sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return v;
  }
  std::string text_scalar(const std::string& text) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw(), text.c_str(), -1, &st, nullptr), SQLITE_OK) << text;
    std::string v;
    // A missing row and a NULL column both answer an empty string.
    if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return v;
  }

  std::filesystem::path dir_;
  std::unique_ptr<DbState> state_;
  AppContext ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

}  // namespace nuvark::testing
