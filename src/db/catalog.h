// The catalogue cache: products and customers pulled from the server, named
// JSON documents (catalogue blobs) and named values (sync meta).
//
// Product record keys (ascending byte order): barcode (text|null), id, is_active
// (bool), low_stock_threshold, name, pos_brand_id (int|null), pos_category_id
// (int|null), price, purchase_price, [selling_price, barcode look-up only], sku
// (text, "" for NULL), stock, unit (text|null), updated_at (text|null),
// wholesale_price (int|null).
// Customer record keys: due_balance, email, id, name, phone, updated_at.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace nuvark::db {

// Upserts; elements that are not objects with a valid id are skipped.
void upsert_products(sqlite3* db, const Json& products);
void upsert_customers(sqlite3* db, const Json& customers);

// Active products ordered by name, as the JSON text of an array of records.
std::string products_json(sqlite3* db);
Json get_customers(sqlite3* db);
// White space removed from `code`; null when nothing is left or no active
// product has it as barcode or sku.
Json product_by_barcode(sqlite3* db, std::string_view code);
int64_t active_product_count(sqlite3* db);
// The active products / the customers among `ids`, in the order of `ids`;
// ids with no such row are left out. (Records as above.)
std::string products_by_ids_json(sqlite3* db, const std::vector<int64_t>& ids);
Json customers_by_ids(sqlite3* db, const std::vector<int64_t>& ids);
// Empties every table of the store, both queues and all markers included.
void clear_catalog(sqlite3* db);

}  // namespace nuvark::db
