#include "db/counter_catalog.h"

#include <string.h>  // memmem

#include <algorithm>
#include <cstdint>
#include <charconv>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "db/catalog.h"
#include "db/commands.h"
#include "db/sql.h"

namespace nuvark::db {

namespace {

// The lower-case code point of `c` where the page's toLowerCase folds it in
// the scripts a shop's product names use; `c` itself elsewhere.
char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_upper) return (c & 1) ? c + 1 : c;
    return (c & 1) ? c : c + 1;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Only code points below U+0800 are ever changed, so three bytes suffice here.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void fold_into(std::string& out, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += (b >= 'A' && b <= 'Z') ? static_cast<char>(b + 32) : static_cast<char>(b);
      ++i;
      continue;
    }
    // Two-byte sequences hold every character that folds; the rest is copied.
    if ((b & 0xE0) == 0xC0 && i + 1 < s.size() &&
        (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      const char32_t c =
          (static_cast<char32_t>(b & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
      if (c >= 0x80) {
        append_utf8(out, lower_code_point(c));
        i += 2;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
}

std::string_view column_text(sqlite3_value* v) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

void search_text_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  std::string t =
      product_search_text(column_text(argv[0]), column_text(argv[1]), column_text(argv[2]));
  sqlite3_result_text(ctx, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

bool products_have_search_column(sqlite3* db) {
  Stmt s(db, "SELECT 1 FROM pragma_table_info('products') WHERE name = 'search_text'");
  return s.step();
}

void append_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// A column of few distinct values (a product's category, its brand): each
// row keeps the number of its value, 4 bytes instead of 8 at 100,000 rows.
struct SmallColumn {
  static constexpr uint32_t kAbsent = UINT32_MAX;
  std::unordered_map<int64_t, uint32_t> numbers;
  std::vector<uint32_t> rows;

  void clear() {
    numbers.clear();
    rows.clear();
  }
  void push(int64_t v) {
    auto it = numbers.try_emplace(v, static_cast<uint32_t>(numbers.size())).first;
    rows.push_back(it->second);
  }
  // The number of `v`, or kAbsent when no row holds it (and so none matches).
  uint32_t number_of(int64_t v) const {
    auto it = numbers.find(v);
    return it == numbers.end() ? kAbsent : it->second;
  }
};

// The counter's list as the store holds it, kept in memory per connection:
// the active products in the list's order (name, then id) with what its
// filters look at. A search scans the folded texts in one block with memmem,
// tens of times faster than asking the store row by row.
struct CounterList {
  sqlite3* db = nullptr;
  bool valid = false;
  int64_t version = 0;
  std::vector<int64_t> ids;
  SmallColumn categories;        // none reads as 0
  SmallColumn brands;            // none reads as 0
  std::vector<uint32_t> starts;  // row i's text is [starts[i], starts[i + 1] - 1)
  std::string texts;             // each row's text followed by '\n'
  // The rows the last search text matched, to answer its next page and to
  // narrow a text typed on from it.
  bool has_last = false;
  std::string last_term;
  std::vector<uint32_t> last_rows;

  size_t size() const { return ids.size(); }
  std::string_view text(size_t row) const {
    return std::string_view(texts).substr(starts[row], starts[row + 1] - 1 - starts[row]);
  }
};

// Lists by connection. A list lives as long as its connection: it is the
// user data of a function on it, which SQLite lets go when the connection
// closes, so a later connection at the same address never sees it.
std::mutex g_lists_mu;
std::unordered_map<sqlite3*, CounterList*> g_lists;

void release_counter_list(void* p) {
  auto* list = static_cast<CounterList*>(p);
  {
    std::lock_guard<std::mutex> lock(g_lists_mu);
    auto it = g_lists.find(list->db);
    if (it != g_lists.end() && it->second == list) g_lists.erase(it);
  }
  delete list;
}

void counter_list_function(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

void attach_counter_list(sqlite3* db) {
  auto* list = new CounterList;
  list->db = db;
  // On failure SQLite releases the list itself.
  if (sqlite3_create_function_v2(db, "nuvark_counter_list", 0, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                 list, counter_list_function, nullptr, nullptr,
                                 release_counter_list) != SQLITE_OK)
    throw Failure(std::string("counter list: ") + sqlite3_errmsg(db));
  std::lock_guard<std::mutex> lock(g_lists_mu);
  g_lists[db] = list;
}

CounterList* counter_list_of(sqlite3* db) {
  std::lock_guard<std::mutex> lock(g_lists_mu);
  auto it = g_lists.find(db);
  return it == g_lists.end() ? nullptr : it->second;
}

void fill_missing_search_texts(sqlite3* db);

}  // namespace

std::string fold_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  fold_into(out, text);
  return out;
}

std::string product_search_text(std::string_view name, std::string_view barcode,
                                std::string_view sku) {
  std::string out;
  out.reserve(name.size() + barcode.size() + sku.size() + 2);
  fold_into(out, name);
  out += '\x01';
  fold_into(out, barcode);
  out += '\x01';
  fold_into(out, sku);
  return out;
}

void install_counter_search(sqlite3* db) {
  if (sqlite3_create_function_v2(db, "nuvark_search_text", 3,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 search_text_function, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Failure(std::string("search text function: ") + sqlite3_errmsg(db));
  if (!products_have_search_column(db)) {
    // Added and filled in one transaction, so no row is ever left without it.
    exec(db,
         "BEGIN IMMEDIATE;"
         "ALTER TABLE products ADD COLUMN search_text TEXT;"
         "UPDATE products SET search_text = nuvark_search_text(name, barcode, sku);"
         "COMMIT;");
  }
  exec(db,
       // A writer that changes a name, barcode or SKU without giving the text
       // (a mutation, an older build of the program) leaves it empty, and the
       // counter fills empty texts before it searches. The triggers use only
       // SQL's own functions, so an older build that opens this store can
       // still write its products.
       "DROP TRIGGER IF EXISTS products_search_text_insert;"
       "DROP TRIGGER IF EXISTS products_search_text_update;"
       "CREATE TRIGGER IF NOT EXISTS products_search_text_stale "
       "AFTER UPDATE OF name, barcode, sku ON products "
       "WHEN NEW.search_text IS OLD.search_text AND NEW.search_text IS NOT NULL "
       "AND (NEW.name IS NOT OLD.name OR NEW.barcode IS NOT OLD.barcode "
       "OR NEW.sku IS NOT OLD.sku) BEGIN "
       "UPDATE products SET search_text = NULL WHERE server_id = NEW.server_id; END;"
       "CREATE INDEX IF NOT EXISTS idx_products_search_missing ON products(server_id) "
       "WHERE search_text IS NULL;"
       // The counter's list: every filter and the order read from the index alone.
       "CREATE INDEX IF NOT EXISTS idx_products_counter ON products(is_active, name, server_id, "
       "pos_category_id, pos_brand_id, search_text);"
       // Every write that can change the counter's list draws a new number
       // here, whichever connection or build made it, so the list kept in
       // memory knows when to read the store again. A drawn number, not a
       // count: a rolled-back write takes its number back, and a count would
       // give the same number again to the next write, so a list read inside
       // that transaction would pass for current. SQL's own functions only.
       // The search text follows name, barcode and sku, and the list fills a
       // missing one before it reads, so the text itself is not watched.
       "CREATE TABLE IF NOT EXISTS counter_list_version ("
       " id INTEGER PRIMARY KEY CHECK (id = 1), v INTEGER NOT NULL);"
       "INSERT OR IGNORE INTO counter_list_version (id, v) VALUES (1, 0);"
       "CREATE TRIGGER IF NOT EXISTS products_counter_list_insert AFTER INSERT ON products "
       "BEGIN UPDATE counter_list_version SET v = random(); END;"
       "CREATE TRIGGER IF NOT EXISTS products_counter_list_delete AFTER DELETE ON products "
       "BEGIN UPDATE counter_list_version SET v = random(); END;"
       "CREATE TRIGGER IF NOT EXISTS products_counter_list_update "
       "AFTER UPDATE OF server_id, name, barcode, sku, is_active, pos_category_id, pos_brand_id "
       "ON products "
       "WHEN NEW.server_id IS NOT OLD.server_id OR NEW.name IS NOT OLD.name "
       "OR NEW.barcode IS NOT OLD.barcode OR NEW.sku IS NOT OLD.sku "
       "OR NEW.is_active IS NOT OLD.is_active OR NEW.pos_category_id IS NOT OLD.pos_category_id "
       "OR NEW.pos_brand_id IS NOT OLD.pos_brand_id "
       "BEGIN UPDATE counter_list_version SET v = random(); END;");
  attach_counter_list(db);
  // Rows an older build wrote without their text get it now, not at a search.
  fill_missing_search_texts(db);
}

namespace {

void fill_missing_search_texts(sqlite3* db) {
  {
    // A read of the (usually empty) partial index: no write when none is missing.
    Stmt any(db, "SELECT 1 FROM products WHERE search_text IS NULL LIMIT 1", kCached);
    if (!any.step()) return;
  }
  Stmt s(db,
         "UPDATE products SET search_text = nuvark_search_text(name, barcode, sku) "
         "WHERE search_text IS NULL",
         kCached);
  s.step();
}

std::optional<int64_t> counter_list_version(sqlite3* db) {
  Stmt s(db, "SELECT v FROM counter_list_version WHERE id = 1", kCached);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

// Reads the list from the store: the version and the rows in one
// transaction (the command's, or one of its own), so they always agree.
void load_counter_list(sqlite3* db, CounterList& l) {
  const bool own_transaction = sqlite3_get_autocommit(db) != 0;
  for (int attempt = 0;; ++attempt) {
    fill_missing_search_texts(db);
    if (own_transaction) exec(db, "BEGIN");
    bool missing_text = false;
    try {
      const auto version = counter_list_version(db);
      l.valid = version.has_value();
      l.version = version.value_or(0);
      l.has_last = false;
      l.last_rows.clear();
      l.ids.clear();
      l.categories.clear();
      l.brands.clear();
      l.starts.clear();
      l.texts.clear();
      {
        Stmt n(db, "SELECT COUNT(*) FROM products WHERE is_active = 1", kCached);
        const size_t rows = n.step() ? static_cast<size_t>(n.i64(0)) : 0;
        l.ids.reserve(rows);
        l.categories.rows.reserve(rows);
        l.brands.rows.reserve(rows);
        l.starts.reserve(rows + 1);
        l.texts.reserve(rows * 48);
      }
      Stmt s(db,
             "SELECT server_id, coalesce(pos_category_id, 0), coalesce(pos_brand_id, 0), "
             "search_text FROM products INDEXED BY idx_products_counter WHERE is_active = 1 "
             "ORDER BY name, server_id",
             kCached);
      while (s.step()) {
        if (s.is_null(3)) missing_text = true;
        l.ids.push_back(s.i64(0));
        l.categories.push(s.i64(1));
        l.brands.push(s.i64(2));
        l.starts.push_back(static_cast<uint32_t>(l.texts.size()));
        l.texts += s.view(3);
        l.texts += '\n';
      }
      l.starts.push_back(static_cast<uint32_t>(l.texts.size()));
    } catch (...) {
      if (own_transaction) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      l.valid = false;
      throw;
    }
    if (own_transaction) exec(db, "COMMIT");
    // Another connection wrote a product without its text between the fill
    // and the read: fill again. Inside a transaction the fill above saw
    // every row.
    if (!missing_text || !own_transaction) return;
    if (attempt >= 2) {
      l.valid = false;  // read again at the next search
      return;
    }
  }
}

// The rows whose text holds `term` (folded, not empty), in the list's order.
std::vector<uint32_t> rows_matching(const CounterList& l, std::string_view term) {
  std::vector<uint32_t> rows;
  if (l.has_last && !l.last_term.empty() && term.find(l.last_term) != std::string_view::npos) {
    // Every text that holds the new term holds the old one too.
    for (uint32_t r : l.last_rows)
      if (l.text(r).find(term) != std::string_view::npos) rows.push_back(r);
    return rows;
  }
  const char* base = l.texts.data();
  const size_t end = l.texts.size();
  size_t pos = 0;
  auto row_from = l.starts.begin();
  while (pos < end) {
    const void* hit = memmem(base + pos, end - pos, term.data(), term.size());
    if (!hit) break;
    const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - base);
    row_from = std::upper_bound(row_from, l.starts.end(), static_cast<uint32_t>(at)) - 1;
    const size_t row = static_cast<size_t>(row_from - l.starts.begin());
    const size_t row_end = l.starts[row + 1] - 1;
    if (at + term.size() <= row_end) {
      rows.push_back(static_cast<uint32_t>(row));
      pos = l.starts[row + 1];
    } else {
      pos = at + 1;  // ran into the next row: not a match of either
    }
  }
  return rows;
}

constexpr const char* kCounterWhere =
    " WHERE is_active = 1 AND (?2 IS NULL OR coalesce(pos_category_id, 0) = ?2) "
    "AND (?3 IS NULL OR coalesce(pos_brand_id, 0) = (CASE WHEN ?3 = -1 THEN 0 ELSE ?3 END))";

std::string page_json(sqlite3* db, const std::vector<int64_t>& ids, int64_t total) {
  std::string out = "{\"products\":";
  out += products_by_ids_json(db, ids);
  out += ",\"total\":";
  append_int(out, total);
  out += '}';
  return out;
}

// The count and the page of the filters alone, each one step of the index.
std::string unsearched_page_json(sqlite3* db, const CounterFilter& f) {
  static const std::string kCount = std::string("SELECT COUNT(*) FROM products") + kCounterWhere;
  static const std::string kPage =
      std::string("SELECT server_id FROM products INDEXED BY idx_products_counter") +
      kCounterWhere + " ORDER BY name, server_id LIMIT ?4 OFFSET ?5";
  int64_t total = 0;
  Stmt c(db, kCount, kCached);
  c.bind(2, f.category).bind(3, f.brand);
  if (c.step()) total = c.i64(0);
  std::vector<int64_t> ids;
  Stmt s(db, kPage, kCached);
  s.bind(2, f.category).bind(3, f.brand).bind(4, f.limit).bind(5, f.offset);
  while (s.step()) ids.push_back(s.i64(0));
  return page_json(db, ids, total);
}

}  // namespace

void prepare_counter_list(sqlite3* db) {
  CounterList* kept = counter_list_of(db);
  if (!kept) return;
  const auto version = counter_list_version(db);
  if (!kept->valid || !version || *version != kept->version) load_counter_list(db, *kept);
}

std::string counter_products_json(sqlite3* db, const CounterFilter& f) {
  if (f.offset < 0 || f.limit < 1 || f.limit > 1000)
    throw Failure("পণ্যের পাতা চাওয়া ভুল: offset ০ বা বেশি, limit ১ থেকে ১০০০।");
  std::string_view term = f.search;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!term.empty() && blank(term.front())) term.remove_prefix(1);
  while (!term.empty() && blank(term.back())) term.remove_suffix(1);
  const std::string folded = fold_case(term);

  CounterList* kept = counter_list_of(db);
  bool fresh = false;
  if (kept && kept->valid) {
    const auto version = counter_list_version(db);
    fresh = version && *version == kept->version;
  }
  // Without text to look for, a stale list is not read again: the store's
  // index gives the count and the page at once (the first screen after a
  // start, the list after a catalogue change).
  if (folded.empty() && !fresh) return unsearched_page_json(db, f);

  // A connection opened without install_counter_search reads a list for
  // this answer only.
  CounterList transient;
  CounterList& l = kept ? *kept : transient;
  if (!fresh) load_counter_list(db, l);

  const std::vector<uint32_t>* rows = nullptr;
  std::vector<uint32_t> found;
  if (!folded.empty()) {
    if (l.has_last && l.last_term == folded) {
      rows = &l.last_rows;
    } else {
      found = rows_matching(l, folded);
      if (kept) {
        l.last_term = folded;
        l.last_rows = std::move(found);
        l.has_last = true;
        rows = &l.last_rows;
      } else {
        rows = &found;
      }
    }
  }

  const int64_t want_brand = f.brand && *f.brand == -1 ? 0 : f.brand.value_or(0);
  const uint32_t category_no = f.category ? l.categories.number_of(*f.category) : 0;
  const uint32_t brand_no = f.brand ? l.brands.number_of(want_brand) : 0;
  const auto passes = [&](size_t r) {
    return (!f.category || l.categories.rows[r] == category_no) &&
           (!f.brand || l.brands.rows[r] == brand_no);
  };
  std::vector<int64_t> ids;
  int64_t total = 0;
  const int64_t end = f.offset > INT64_MAX - f.limit ? INT64_MAX : f.offset + f.limit;
  const auto take = [&](size_t r) {
    if (!passes(r)) return;
    if (total >= f.offset && total < end) ids.push_back(l.ids[r]);
    ++total;
  };
  if (rows) {
    for (uint32_t r : *rows) take(r);
  } else {
    for (size_t r = 0; r < l.size(); ++r) take(r);
  }

  return page_json(db, ids, total);
}

std::string counter_tabs_json(sqlite3* db) {
  Stmt s(db,
         "SELECT coalesce(pos_category_id, 0) AS c, COUNT(*) FROM products WHERE is_active = 1 "
         "GROUP BY c ORDER BY c",
         kCached);
  std::string out = "[";
  bool first = true;
  while (s.step()) {
    if (!first) out += ',';
    first = false;
    out += "{\"count\":";
    append_int(out, s.i64(1));
    out += ",\"id\":";
    append_int(out, s.i64(0));
    out += '}';
  }
  out += ']';
  return out;
}

void register_counter_commands(CommandTable& t) {
  t.add_db("db_counter_products",
           {{"search", ArgType::OptText},
            {"category", ArgType::OptInt},
            {"brand", ArgType::OptInt},
            {"offset", ArgType::Int},
            {"limit", ArgType::Int}},
           [](sqlite3* db, const Args& a) {
             CounterFilter f;
             f.search = a.opt_text("search").value_or("");
             f.category = a.opt_int("category");
             f.brand = a.opt_int("brand");
             f.offset = a.integer("offset");
             f.limit = a.integer("limit");
             return raw_json(counter_products_json(db, f));
           });
  t.add_db("db_counter_prepare", {}, [](sqlite3* db, const Args&) {
    prepare_counter_list(db);
    return Json(true);
  });
  t.add_db("db_counter_tabs", {},
           [](sqlite3* db, const Args&) { return raw_json(counter_tabs_json(db)); });
}

}  // namespace nuvark::db
