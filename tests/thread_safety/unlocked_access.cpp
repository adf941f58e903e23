// Must not compile under `make check-thread-safety`: each function touches
// the store's guarded state without holding its lock. The target fails if
// this file compiles, or fails for any reason other than the lock analysis,
// so annotations that silently stop being checked are noticed.
#include "bridge/db_state.h"

namespace nuvark {

sqlite3* read_without_lock(DbState& db) { return db.conn(); }

bool read_after_unlock(DbState& db) {
  { MutexLock lock(db.mutex()); }
  return db.poisoned();
}

}  // namespace nuvark
