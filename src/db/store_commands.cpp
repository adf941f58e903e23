/*
 * Registers db_init as a database command: it runs db_init on the connection and answers an empty
 * Json value.
 */
#include "db/commands.h"
#include "db/store.h"

namespace nuvark::db {

void register_store_commands(CommandTable& t) {
  t.add_db("db_init", {}, [](sqlite3* db, const Args&) {
    db_init(db);
    return Json();
  });
}

}  // namespace nuvark::db
