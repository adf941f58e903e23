// Customer rows removed on this machine: a customer deleted on the server from
// here leaves the local list at once instead of lingering until the store is
// rebuilt (the pull only ever adds and updates customers).
#include <sqlite3.h>

#include "db/commands.h"
#include "db/sql.h"

namespace nuvark::db {

void register_customer_commands(CommandTable& t) {
  t.add_db("db_delete_customer", {{"id", ArgType::Int}}, [](sqlite3* db, const Args& a) {
    Stmt del(db, "DELETE FROM customers WHERE server_id = ?1");
    del.bind(1, a.integer("id"));
    del.run();
    return Json(static_cast<int64_t>(sqlite3_changes(db)));
  });
}

}  // namespace nuvark::db
