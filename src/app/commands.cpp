#include "app/commands.h"

#include "db/commands.h"
#include "printer/commands.h"

namespace nuvark::app {

CommandTable build_command_table() {
  CommandTable t;
  db::register_store_commands(t);
  printer::register_printer_commands(t);
  return t;
}

}  // namespace nuvark::app
