#include "app/commands.h"

#include "db/commands.h"

namespace nuvark::app {

CommandTable build_command_table() {
  CommandTable t;
  db::register_store_commands(t);
  db::register_catalog_commands(t);
  db::register_sales_commands(t);
  db::register_snapshot_commands(t);
  db::register_mutation_commands(t);
  return t;
}

}  // namespace nuvark::app
