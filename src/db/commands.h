// Registration of the local-store commands, one function per feature.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::db {
void register_store_commands(CommandTable& t);     // db_init
void register_catalog_commands(CommandTable& t);   // products, customers, blobs, sync meta
void register_counter_commands(CommandTable& t);   // db_counter_products, db_counter_tabs
void register_sales_commands(CommandTable& t);     // the sales queue and local invoices
void register_snapshot_commands(CommandTable& t);  // db_dashboard_snapshot
// db_queue_mutation, db_get_pending_mutations, db_mark_mutation_synced,
// db_mark_mutation_failed, db_retry_failed_mutations
void register_mutation_commands(CommandTable& t);
// The push timeline, batch marks, the invoice map and reads by id
void register_sync_commands(CommandTable& t);
void register_customer_commands(CommandTable& t);  // db_delete_customer
}  // namespace nuvark::db
