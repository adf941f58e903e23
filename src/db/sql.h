// A thin RAII layer over SQLite. Failures throw nuvark::Failure carrying
// SQLite's own English message, which is the error text the command answers.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace nuvark::db {

// Selects the connection's statement cache: the statement is prepared on its
// first use and kept until forget_statements; the handle resets it when done.
struct Cached {};
inline constexpr Cached kCached{};

class Stmt {
 public:
  Stmt(sqlite3* db, std::string_view sql);
  // A statement from the connection's cache. A statement already held by
  // another handle (a nested use of the same text) is prepared afresh.
  Stmt(sqlite3* db, std::string_view sql, Cached);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  // Binding by 1-based index, as ?1, ?2 … in the text.
  Stmt& bind(int i, int64_t v);
  Stmt& bind(int i, std::string_view v);
  Stmt& bind(int i, const std::string& v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const char* v) { return bind(i, std::string_view(v)); }
  Stmt& bind(int i, const std::optional<std::string>& v);
  Stmt& bind(int i, const std::optional<int64_t>& v);
  Stmt& bind_null(int i);

  // One step: true when a row is available.
  bool step();
  // Steps to the end (for statements that return no rows).
  void run();
  void reset();

  bool is_null(int col) const;
  int64_t i64(int col) const;
  std::string text(int col) const;
  // The column's text without a copy; valid until the next step or reset.
  std::string_view view(int col) const;
  std::optional<std::string> opt_text(int col) const;
  std::optional<int64_t> opt_i64(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
  bool cached_ = false;
};

// Finalizes the cached statements of `db`; call before closing it.
void forget_statements(sqlite3* db);

// Runs one or more statements that return nothing.
void exec(sqlite3* db, std::string_view sql);
[[noreturn]] void throw_sqlite(sqlite3* db);

// Small reads used everywhere.
std::optional<std::string> get_meta(sqlite3* db, std::string_view key);
void set_meta(sqlite3* db, std::string_view key, std::string_view value);
std::optional<std::string> get_blob(sqlite3* db, std::string_view key);
void set_blob(sqlite3* db, std::string_view key, std::string_view payload_json);

}  // namespace nuvark::db
