// Import commands: `import_read_xls` {bytes, maxRows?} (task command, no
// database) answers the first sheet of an .xls as rows of text cells (see
// xls_reader.h). It runs on a thread of its own so a large file never holds
// up the store commands behind it.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::import {

void register_import_commands(CommandTable& t);

}  // namespace nuvark::import
