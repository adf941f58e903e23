// Registration of the local-store commands, one function per feature.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::db {
void register_store_commands(CommandTable& t);  // db_init
// db_queue_mutation, db_get_pending_mutations, db_mark_mutation_synced,
// db_mark_mutation_failed, db_retry_failed_mutations
void register_mutation_commands(CommandTable& t);
}  // namespace nuvark::db
