/*
 * Builds the program's single command table by letting each feature register its commands into it
 * in turn. Those features are the store's command groups, backups, the vault, the printer and
 * import. The filled table is returned by value.
 */
#include "app/commands.h"

#include "backup/commands.h"
#include "db/commands.h"
#include "import/commands.h"
#include "vault/commands.h"
#include "printer/commands.h"

namespace nuvark::app {

CommandTable build_command_table() {
  CommandTable t;
  db::register_store_commands(t);
  db::register_catalog_commands(t);
  db::register_counter_commands(t);
  db::register_sales_commands(t);
  db::register_snapshot_commands(t);
  db::register_mutation_commands(t);
  db::register_sync_commands(t);
  db::register_customer_commands(t);
  backup::register_backup_commands(t);
  vault::register_vault_commands(t);
  printer::register_printer_commands(t);
  import::register_import_commands(t);
  return t;
}

}  // namespace nuvark::app
