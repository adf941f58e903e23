// The counter's product list read from the store a page at a time, so a shop
// with 100,000 products never holds them all in the page: the grid asks for
// the rows it shows, filtered and ordered as the in-page list would be.
//
// Each product keeps a folded search text (name, barcode and sku lower-cased
// and joined by U+0001, which no search contains) in `products.search_text`,
// kept current by the writers and triggers. A search scans the texts of the
// active products kept in memory in the list's order, read again from a
// covering index after any write that changes them.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace nuvark::db {

// Lower case as the page's toLowerCase gives it for ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic; every other character (Bengali has no case)
// and any byte that is not UTF-8 is kept as it is.
std::string fold_case(std::string_view text);
// The folded search text of a product; a missing barcode or sku is "".
std::string product_search_text(std::string_view name, std::string_view barcode,
                                std::string_view sku);

// Registers the folding function on the connection and brings the search
// column, its triggers and the counter's index into the store (filling the
// column for rows written before it existed). Part of opening the store.
void install_counter_search(sqlite3* db);

struct CounterFilter {
  std::string search;               // a substring of the search text; "" is all
  std::optional<int64_t> category;  // absent: all; 0: without category; else the id
  std::optional<int64_t> brand;     // absent: all; -1: without brand; else the id
  int64_t offset = 0;
  int64_t limit = 100;
};

// {"total": n, "products": [records of db_get_products]} as JSON text: the
// active products that pass the filter, in db_get_products' order (name, then
// id), `limit` of them from `offset`.
std::string counter_products_json(sqlite3* db, const CounterFilter& f);
// Reads the counter's list into memory if a product write has changed it
// since, so the next search finds it ready; for a quiet moment.
void prepare_counter_list(sqlite3* db);
// [{"id": category or 0 for none, "count": n}] over the active products, by id.
std::string counter_tabs_json(sqlite3* db);

}  // namespace nuvark::db
