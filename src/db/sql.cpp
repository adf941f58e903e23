/*
 * Wraps SQLite statements and small key-value helpers. A Stmt either prepares a one-off statement
 * that its destructor finalizes, or, with Cached, borrows a persistent statement from a pool kept
 * per connection and keyed by SQL text; a statement marked in use is never lent twice, so two live
 * Stmts with the same text get separate statements. The destructor resets the borrowed statement,
 * clears its bindings and returns it to the pool. Pooled statements stay prepared until
 * forget_statements finalizes them and drops the connection's pool.
 */
#include "db/sql.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/clock.h"
#include "common/store_error.h"

namespace nuvark::db {

namespace {

// A transparent hash, together with std::equal_to<>, lets the pool be searched with a string_view
// without building a std::string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
};
using ConnCache =
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>>;

// Per connection. Commands run one at a time, but tests open connections on
// several threads, so the map has its own lock.
std::mutex g_cache_mu;
std::unordered_map<sqlite3*, ConnCache> g_cache;
// Statements currently held by a live Stmt, across all connections.
std::unordered_set<sqlite3_stmt*> g_in_use;

}  // namespace

void throw_sqlite(sqlite3* db) { throw Failure(store_error_text(db)); }

Stmt::Stmt(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st_, nullptr) != SQLITE_OK)
    throw_sqlite(db);
}

// Tries each pooled statement for this text in turn; insert reports false when it is already lent
// out.
Stmt::Stmt(sqlite3* db, std::string_view sql, Cached) : db_(db), cached_(true) {
  {
    std::lock_guard<std::mutex> lock(g_cache_mu);
    auto& conn = g_cache[db];
    auto it = conn.find(sql);
    if (it != conn.end()) {
      for (sqlite3_stmt* st : it->second) {
        if (g_in_use.insert(st).second) {
          st_ = st;
          return;
        }
      }
    }
  }
  // No statement is free, so a new one is prepared outside the lock and added to the pool.
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &st, nullptr) != SQLITE_OK)
    throw_sqlite(db);
  std::lock_guard<std::mutex> lock(g_cache_mu);
  g_cache[db][std::string(sql)].push_back(st);
  g_in_use.insert(st);
  st_ = st;
}

Stmt::~Stmt() {
  if (!cached_) {
    sqlite3_finalize(st_);
    return;
  }
  // Resetting and clearing the bindings lets the next borrower start at the first row with no
  // leftover values.
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
  std::lock_guard<std::mutex> lock(g_cache_mu);
  g_in_use.erase(st_);
}

// Forgets even statements still marked in use, so no live Stmt of this connection may outlive the
// call.
void forget_statements(sqlite3* db) {
  std::lock_guard<std::mutex> lock(g_cache_mu);
  auto conn = g_cache.find(db);
  if (conn == g_cache.end()) return;
  for (auto& [text, kept] : conn->second)
    for (sqlite3_stmt* st : kept) {
      g_in_use.erase(st);
      sqlite3_finalize(st);
    }
  g_cache.erase(conn);
}

Stmt& Stmt::bind(int i, int64_t v) {
  if (sqlite3_bind_int64(st_, i, v) != SQLITE_OK) throw_sqlite(db_);
  return *this;
}
Stmt& Stmt::bind(int i, std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end right after the call.
  if (sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    throw_sqlite(db_);
  return *this;
}
Stmt& Stmt::bind(int i, const std::optional<std::string>& v) {
  return v ? bind(i, std::string_view(*v)) : bind_null(i);
}
Stmt& Stmt::bind(int i, const std::optional<int64_t>& v) { return v ? bind(i, *v) : bind_null(i); }
Stmt& Stmt::bind_null(int i) {
  if (sqlite3_bind_null(st_, i) != SQLITE_OK) throw_sqlite(db_);
  return *this;
}

// Any result other than a row or the end throws with the store's error text.
bool Stmt::step() {
  int rc = sqlite3_step(st_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw_sqlite(db_);
}
// Steps until done, throwing away any rows.
void Stmt::run() {
  while (step()) {
  }
}
void Stmt::reset() {
  sqlite3_reset(st_);
  sqlite3_clear_bindings(st_);
}

bool Stmt::is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
int64_t Stmt::i64(int col) const { return sqlite3_column_int64(st_, col); }
// NULL reads as empty text; the length comes from sqlite3_column_bytes, so embedded NUL bytes are
// kept.
std::string Stmt::text(int col) const {
  const unsigned char* p = sqlite3_column_text(st_, col);
  if (!p) return std::string();
  return std::string(reinterpret_cast<const char*>(p),
                     static_cast<size_t>(sqlite3_column_bytes(st_, col)));
}
// The view points into SQLite's own buffer and is valid only until the statement steps, resets or
// converts the column again.
std::string_view Stmt::view(int col) const {
  const unsigned char* p = sqlite3_column_text(st_, col);
  if (!p) return std::string_view();
  return std::string_view(reinterpret_cast<const char*>(p),
                          static_cast<size_t>(sqlite3_column_bytes(st_, col)));
}
std::optional<std::string> Stmt::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}
std::optional<int64_t> Stmt::opt_i64(int col) const {
  if (is_null(col)) return std::nullopt;
  return i64(col);
}

void exec(sqlite3* db, std::string_view sql) {
  // Copied so that sqlite3_exec receives NUL-terminated text.
  std::string s(sql);
  char* err = nullptr;
  if (int rc = sqlite3_exec(db, s.c_str(), nullptr, nullptr, &err); rc != SQLITE_OK) {
    // A full disk gets the fixed text; otherwise the error from sqlite3_exec, else the
    // connection's message.
    std::string msg = is_disk_full(rc) ? kDiskFullText : err ? err : sqlite3_errmsg(db);
    sqlite3_free(err);
    throw Failure(msg);
  }
}

std::optional<std::string> get_meta(sqlite3* db, std::string_view key) {
  Stmt s(db, "SELECT value FROM sync_meta WHERE key = ?1");
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

// Inserts the key or overwrites its value.
void set_meta(sqlite3* db, std::string_view key, std::string_view value) {
  Stmt s(db,
         "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  s.bind(1, key).bind(2, value).run();
}

std::optional<std::string> get_blob(sqlite3* db, std::string_view key) {
  Stmt s(db, "SELECT payload_json FROM catalog_blobs WHERE blob_key = ?1");
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  return s.text(0);
}

void set_blob(sqlite3* db, std::string_view key, std::string_view payload_json) {
  // The same text is not written again: a write is a synced commit on the
  // store's one command thread (40-170 ms on a slow disk, the counter's reads
  // waiting behind it), and the screens store the same settings at each start.
  {
    // An exact match of the stored text ends the call without a write.
    Stmt same(db, "SELECT 1 FROM catalog_blobs WHERE blob_key = ?1 AND payload_json = ?2");
    same.bind(1, key).bind(2, payload_json);
    if (same.step()) return;
  }
  Stmt s(db,
         "INSERT INTO catalog_blobs (blob_key, payload_json, updated_at) VALUES (?1, ?2, ?3) "
         "ON CONFLICT(blob_key) DO UPDATE SET payload_json = excluded.payload_json, "
         "updated_at = excluded.updated_at");
  s.bind(1, key).bind(2, payload_json).bind(3, now_rfc3339()).run();
}

}  // namespace nuvark::db
