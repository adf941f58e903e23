// Registration of the local-store commands, one function per feature.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::db {
void register_store_commands(CommandTable& t);  // db_init
}  // namespace nuvark::db
