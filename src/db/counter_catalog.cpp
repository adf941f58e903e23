#include "db/counter_catalog.h"

#include <charconv>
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
       "pos_category_id, pos_brand_id, search_text);");
}

void fill_missing_search_texts(sqlite3* db) {
  Stmt s(db,
         "UPDATE products SET search_text = nuvark_search_text(name, barcode, sku) "
         "WHERE search_text IS NULL",
         kCached);
  s.step();
}

namespace {

constexpr const char* kCounterWhere =
    " WHERE is_active = 1 AND (?1 = '' OR instr(search_text, ?1) > 0) "
    "AND (?2 IS NULL OR coalesce(pos_category_id, 0) = ?2) "
    "AND (?3 IS NULL OR coalesce(pos_brand_id, 0) = (CASE WHEN ?3 = -1 THEN 0 ELSE ?3 END))";

}  // namespace

std::string counter_products_json(sqlite3* db, const CounterFilter& f) {
  if (f.offset < 0 || f.limit < 1 || f.limit > 1000)
    throw Failure("পণ্যের পাতা চাওয়া ভুল: offset ০ বা বেশি, limit ১ থেকে ১০০০।");
  std::string_view term = f.search;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!term.empty() && blank(term.front())) term.remove_prefix(1);
  while (!term.empty() && blank(term.back())) term.remove_suffix(1);
  const std::string folded = fold_case(term);
  fill_missing_search_texts(db);
  std::vector<int64_t> ids;
  int64_t total = 0;
  if (folded.empty()) {
    // No text to look for: the count and the page are each one step of the index.
    static const std::string kCount = std::string("SELECT COUNT(*) FROM products") + kCounterWhere;
    static const std::string kPage =
        std::string("SELECT server_id FROM products INDEXED BY idx_products_counter") +
        kCounterWhere + " ORDER BY name, server_id LIMIT ?4 OFFSET ?5";
    Stmt c(db, kCount, kCached);
    c.bind(1, folded).bind(2, f.category).bind(3, f.brand);
    if (c.step()) total = c.i64(0);
    Stmt s(db, kPage, kCached);
    s.bind(1, folded).bind(2, f.category).bind(3, f.brand).bind(4, f.limit).bind(5, f.offset);
    while (s.step()) ids.push_back(s.i64(0));
  } else {
    // One pass over the index counts every match and keeps the page's.
    static const std::string kAll =
        std::string("SELECT server_id FROM products INDEXED BY idx_products_counter") +
        kCounterWhere + " ORDER BY name, server_id";
    Stmt s(db, kAll, kCached);
    s.bind(1, folded).bind(2, f.category).bind(3, f.brand);
    const int64_t end = f.offset + f.limit;
    while (s.step()) {
      if (total >= f.offset && total < end) ids.push_back(s.i64(0));
      ++total;
    }
  }
  std::string out = "{\"products\":";
  out += products_by_ids_json(db, ids);
  out += ",\"total\":";
  append_int(out, total);
  out += '}';
  return out;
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
  t.add_db("db_counter_tabs", {},
           [](sqlite3* db, const Args&) { return raw_json(counter_tabs_json(db)); });
}

}  // namespace nuvark::db
