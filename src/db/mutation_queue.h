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
// mutation (pending or failed) and in the product lines of unsynced sales, and
// keeps the pair (local → server) for products and quotations: a sale queued
// later from a screen read before the id came back still names the local one.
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

// The next run of the push timeline: pending sales and mutations merged by
// created_at (the order the shop did things), at most `limit` rows of one kind.
// A row that names a local object whose create is still queued waits (it is
// skipped, stays pending, and counts in `held`), so nothing reaches the server
// before the object it names. A sale naming a product or quotation whose
// create was confirmed already goes out naming the server id, and its stored
// row is given that id as well. Answers {kind: "sale"|"mutation"|null,
// rows: [{local_id, [type,] payload, created_at}], held}.
Json pending_timeline(sqlite3* db, int64_t limit);

// Gives a sale's lines and its quotation the server id of every local product
// or quotation it names whose create was confirmed already; a sale about to be
// queued from a stale cart is checked against the product's stock that way.
// Answers whether anything changed.
bool name_confirmed_local_ids(sqlite3* db, Json& sale);

// The sale with those ids given, or nullopt when it names none to change (no
// copy is made of a sale that names no local id).
std::optional<Json> with_confirmed_local_ids(sqlite3* db, const Json& sale);

// Records a push answer for mutations. `accepted`: the server's answers as
// sent ({local_id, product_id, supplier_id, …}); `rejected`: {local_id, reason}.
// An accepted create whose answer lacks a usable id (missing, text, 0,
// negative) — or an answer naming a local object with an unreadable id — is
// marked failed with a reason that quotes the answer, never deleted unmapped.
// Answers {synced, failed: [{local_id, reason}], products: [{from, to}]}.
Json mark_mutations_batch(sqlite3* db, const Json& accepted, const Json& rejected);

// Every queued row of both queues with its full payload, oldest first:
// {sales: [{local_id, status, created_at, error_reason, payload}],
//  mutations: [{local_id, type, status, created_at, error_reason, payload}]}.
Json queued_rows(sqlite3* db);

}  // namespace nuvark::db
