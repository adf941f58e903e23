// The mutation queue: back-office changes made on the desktop, applied to the
// local store at once and kept for the sync engine to push.
//
// Table mutations_queue (schema in store.h): one row per change, status
// 'pending' or 'failed', ordered by created_at (then by insertion). The queued
// payload is the front end's payload as compact JSON, plus the new object's
// local id for the create types (local_product_id, local_supplier_id,
// local_purchase_id, local_expense_id, local_quotation_id).
//
// Objects created offline carry negative ids counted per entity type; when the
// server accepts a change and names the real id, mark_mutation_synced puts it
// in place of the local one in the store, in the entity lists, in every waiting
// mutation (pending or failed) and in the product lines of unsynced sales.
//
// Every function expects to run inside the calling command's transaction and
// throws Failure with the text the command answers.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "common/json.h"

namespace nuvark::db {

// Applies and queues one mutation; answers {local_id, entity}.
Json queue_mutation(sqlite3* db, const std::string& type, const Json& payload);

// Pending rows oldest first: {local_id, type, payload (null when unparsable)}.
Json pending_mutations(sqlite3* db, std::optional<int64_t> limit);

struct SyncedIds {
  std::optional<int64_t> product, supplier, purchase, expense, quotation;
  // Imported rows: pairs of {local_product_id, product_id}.
  std::vector<std::pair<int64_t, int64_t>> products;
};
// Replaces the mutation's local ids by the server's and deletes the row.
// Failure "mutation পাওয়া যায়নি।" when no row has `local_id`.
void mark_mutation_synced(sqlite3* db, const std::string& local_id, const SyncedIds& ids);

void mark_mutation_failed(sqlite3* db, const std::string& local_id, const std::string& reason);
// Answers the number of rows set back to 'pending'.
int64_t retry_failed_mutations(sqlite3* db);

}  // namespace nuvark::db
