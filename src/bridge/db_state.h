// DbState: the one SQLite connection of the program behind one lock.
//
// Every database command holds the lock from its first statement to its last
// and runs inside one transaction (see Dispatcher). A fault that escapes a
// command while it holds the lock poisons it: the store may be in a state no
// command expected, so every later database command is refused until restart.
#pragma once

#include <sqlite3.h>

#include "common/mutex.h"
#include "common/thread_annotations.h"
#include "db/sql.h"

namespace nuvark {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

class DbState {
 public:
  explicit DbState(sqlite3* conn) : conn_(conn) {}
  ~DbState() {
    db::forget_statements(conn_);  // cached statements would keep the connection open
    sqlite3_close_v2(conn_);
  }
  DbState(const DbState&) = delete;
  DbState& operator=(const DbState&) = delete;

  Mutex& mutex() RETURN_CAPABILITY(mu_) { return mu_; }
  sqlite3* conn() REQUIRES(mu_) { return conn_; }
  bool poisoned() const REQUIRES(mu_) { return poisoned_; }
  void poison() REQUIRES(mu_) { poisoned_ = true; }

 private:
  Mutex mu_;
  sqlite3* conn_ GUARDED_BY(mu_);
  bool poisoned_ GUARDED_BY(mu_) = false;
};

}  // namespace nuvark
