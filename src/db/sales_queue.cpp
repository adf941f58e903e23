/*
 * Turns queued sale payloads into totals, invoice JSON and list entries, and moves synced sales
 * out of the queue into an archived invoice list. read_sale parses a payload into a SaleRecord.
 * compute_sale_totals prices its lines, asking a ProductCache when a line has no price.
 * build_local_invoice or local_invoice_text then renders the result with contact details from the
 * customers table. ProductCache keeps per-id prices and names, misses included, and prepares its
 * statements only when first needed. mark_sales_synced reads each sales_queue row, merges its
 * entry into the synced_invoices blob, records invoice_map keys and deletes the queue row.
 */
#include "db/sales_queue.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "common/clock.h"
#include "common/json_read.h"
#include "common/saturate.h"
#include "common/text.h"
#include "db/entity_list.h"
#include "db/sql.h"

namespace nuvark::db {

using jsonread::as_int;
using jsonread::member;

namespace {

// Gives the fallback both when the key is absent and when as_int yields no value for it.
int64_t int_or(const Json& obj, const char* key, int64_t fallback) {
  const Json* m = member(obj, key);
  return m ? as_int(*m).value_or(fallback) : fallback;
}

// An absent key and a value as_int can't read both give nullopt, so callers can't tell them apart.
std::optional<int64_t> opt_int(const Json& obj, const char* key) {
  const Json* m = member(obj, key);
  return m ? as_int(*m) : std::nullopt;
}

// A value that isn't a string counts as missing, so a numeric status yields the fallback.
std::string text_or(const Json& obj, const char* key, const char* fallback) {
  const Json* m = member(obj, key);
  return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

// Clears both outputs first, so a missing id or an unknown customer leaves them empty rather than
// holding earlier values.
void customer_contact(sqlite3* db, std::optional<int64_t> id, std::optional<std::string>& name,
                      std::optional<std::string>& phone) {
  name.reset();
  phone.reset();
  if (!id) return;
  Stmt s(db, "SELECT name, phone FROM customers WHERE server_id = ?1", kCached);
  s.bind(1, *id);
  if (s.step()) {
    name = s.opt_text(0);
    phone = s.opt_text(1);
  }
}

// Turns an empty optional into JSON null for the invoice and list fields.
Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }
Json opt(const std::optional<int64_t>& v) { return v ? Json(*v) : Json(); }

}  // namespace

// Anything missing gets a default: status "completed", payment "cash", and per line product id 0,
// quantity 1 and discount 0. A line's unit_price stays empty so the totals step can price it from
// the products table.
SaleRecord read_sale(const Json& payload) {
  SaleRecord r;
  r.status = text_or(payload, "status", "completed");
  r.payment_method = text_or(payload, "payment_method", "cash");
  // A missing or non-array items value leaves the sale with no lines.
  if (const Json* items = member(payload, "items"); items && items->is_array()) {
    r.lines.reserve(items->size());
    for (const auto& el : *items) {
      SaleLine l;
      l.pos_product_id = int_or(el, "pos_product_id", 0);
      l.quantity = int_or(el, "quantity", 1);
      l.unit_price = opt_int(el, "unit_price");
      l.discount = int_or(el, "discount", 0);
      r.lines.push_back(l);
    }
  }
  r.discount = int_or(payload, "discount", 0);
  // tax_rate is taken only when it is a JSON number; otherwise SaleRecord's default stays.
  if (const Json* t = member(payload, "tax_rate"); t && t->is_number())
    r.tax_rate = t->get<double>();
  r.paid_amount = opt_int(payload, "paid_amount");
  r.pos_customer_id = opt_int(payload, "pos_customer_id");
  // pos_branch_id is copied as raw JSON of any type and is written back out unchanged.
  if (const Json* b = member(payload, "pos_branch_id")) r.pos_branch_id = *b;
  if (const Json* m = member(payload, "meta"); m && m->is_object()) r.meta = *m;
  return r;
}

// Returns a reference into the cache. Once an id has been looked up, found or not, it is not
// queried again, because misses are stored as nullopt.
const std::optional<ProductCache::Prices>& ProductCache::prices(int64_t id) {
  static const std::optional<Prices> kNone;
  auto it = prices_.find(id);
  if (it != prices_.end()) return it->second;
  // After preload_prices the map holds every product row, so an id missing from it is reported as
  // absent with no query and no new cache entry.
  if (preloaded_) return kNone;
  if (!price_q_)
    price_q_ = std::make_unique<Stmt>(
        db_, "SELECT price, purchase_price FROM products WHERE server_id = ?1", kCached);
  // Reset before binding in case an earlier step left the statement mid-result; the reset after
  // the step keeps it from staying open between calls.
  price_q_->reset();
  price_q_->bind(1, id);
  std::optional<Prices> p;
  if (price_q_->step()) p = Prices{price_q_->i64(0), price_q_->i64(1)};
  price_q_->reset();
  return prices_.emplace(id, p).first->second;
}

// Replaces the cache with every product row in one scan, after which prices never runs its per-id
// query.
void ProductCache::preload_prices() {
  Stmt s(db_, "SELECT server_id, price, purchase_price FROM products");
  prices_.clear();
  while (s.step()) prices_.emplace(s.i64(0), Prices{s.i64(1), s.i64(2)});
  preloaded_ = true;
}

// Overwrites any cached entry. A nullopt price records a known miss, so prices won't query for
// that id.
void ProductCache::remember(int64_t id, std::optional<int64_t> price,
                            std::optional<std::string> name) {
  // The purchase price is not needed by the callers that remember.
  prices_.insert_or_assign(id, price ? std::optional<Prices>(Prices{*price, 0}) : std::nullopt);
  names_.insert_or_assign(id, std::move(name));
}

std::optional<int64_t> ProductCache::price(int64_t id) {
  const auto& p = prices(id);
  return p ? std::optional<int64_t>(p->price) : std::nullopt;
}

// An unknown product gives 0 rather than an empty value.
int64_t ProductCache::purchase_price(int64_t id) {
  const auto& p = prices(id);
  return p ? p->purchase_price : 0;
}

// Unlike prices, names are still queried per id after preload_prices; misses are cached as nullopt
// here too.
std::optional<std::string> ProductCache::name(int64_t id) {
  auto it = names_.find(id);
  if (it != names_.end()) return it->second;
  if (!name_q_)
    name_q_ =
        std::make_unique<Stmt>(db_, "SELECT name FROM products WHERE server_id = ?1", kCached);
  name_q_->reset();
  name_q_->bind(1, id);
  std::optional<std::string> n;
  if (name_q_->step()) n = name_q_->text(0);
  name_q_->reset();
  return names_.emplace(id, std::move(n)).first->second;
}

// Parses without throwing. Malformed text becomes JSON null instead of the discarded marker.
Json parse_payload(const std::string& text) {
  Json payload = Json::parse(text, nullptr, false);
  if (payload.is_discarded()) payload = nullptr;
  return payload;
}

// Builds a throwaway cache, so lookups aren't kept between calls; the ProductCache overload lets a
// batch share one cache.
SaleTotals compute_sale_totals(sqlite3* db, const SaleRecord& sale) {
  ProductCache products(db);
  return compute_sale_totals(products, sale);
}

// Example: a line at 150 × 2 with discount 20 gives 280, and a line at 100 × 1 gives 100, so the
// subtotal is 380.
SaleTotals compute_sale_totals(ProductCache& products, const SaleRecord& sale) {
  SaleTotals t;
  t.items.reserve(sale.lines.size());
  for (const auto& l : sale.lines) {
    SaleItem it;
    it.pos_product_id = l.pos_product_id;
    it.quantity = l.quantity;
    // A payload price wins even when it is 0. Only an absent price falls back to the product's
    // price, and then to 0 for an unknown product.
    it.unit_price = l.unit_price ? *l.unit_price : products.price(l.pos_product_id).value_or(0);
    it.discount = l.discount;
    it.line_total = sat_sub(sat_mul(it.unit_price, it.quantity), it.discount);
    t.subtotal = sat_add(t.subtotal, it.line_total);
    t.items.push_back(it);
  }
  t.discount = sale.discount;
  // Tax is charged on the subtotal minus the sale discount. With subtotal 380, discount 30 and
  // tax_rate 5, 350 × 5 / 100 = 17.5, which round_half_away turns into the tax amount. With 18 the
  // total is 380 + 18 − 30 = 368.
  t.tax_amount =
      round_half_away(static_cast<double>(sat_sub(t.subtotal, t.discount)) * sale.tax_rate / 100.0);
  t.total = sat_sub(sat_add(t.subtotal, t.tax_amount), t.discount);
  // With no paid_amount in the payload, the sale counts as paid in full.
  t.paid_amount = sale.paid_amount ? *sale.paid_amount : t.total;
  return t;
}

// Convenience path from a raw payload: parse, total with a temporary product cache, then
// summarize.
SaleSummary compute_sale_summary(sqlite3* db, const Json& payload) {
  const SaleRecord sale = read_sale(payload);
  return summarize_sale(db, sale, compute_sale_totals(db, sale));
}

SaleSummary summarize_sale(sqlite3* db, const SaleRecord& sale, const SaleTotals& t) {
  SaleSummary s;
  s.sale_status = sale.status;
  s.total = t.total;
  s.paid_amount = t.paid_amount;
  s.payment_method = sale.payment_method;
  s.pos_customer_id = sale.pos_customer_id;
  customer_contact(db, s.pos_customer_id, s.customer_name, s.customer_phone);
  return s;
}

// Example: "ab12cd34-ef56" gives "LOCAL-AB12CD34". An id shorter than 8 characters is used whole,
// and the cast to unsigned char keeps toupper defined for non-ASCII bytes.
std::string local_invoice_number(const std::string& local_id) {
  std::string head = local_id.substr(0, 8);
  for (auto& ch : head) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return "LOCAL-" + head;
}

Json build_local_invoice(sqlite3* db, const QueueRow& row) {
  ProductCache products(db);
  return build_local_invoice(products, row);
}

// Parses the row's payload, totals it and looks up the customer on the cache's own connection,
// then hands everything to the full overload.
Json build_local_invoice(ProductCache& products, const QueueRow& row) {
  const SaleRecord sale = read_sale(parse_payload(row.payload_json));
  SaleTotals t = compute_sale_totals(products, sale);
  std::optional<std::string> cname, cphone;
  customer_contact(products.db(), sale.pos_customer_id, cname, cphone);
  return build_local_invoice(products, row, sale, t, cname, cphone);
}

Json build_local_invoice(ProductCache& products, const QueueRow& row, const SaleRecord& sale,
                         const SaleTotals& t, const std::optional<std::string>& cname,
                         const std::optional<std::string>& cphone) {
  // Items are numbered 1, 2, … by position in the sale, not by any stored id.
  Json items = Json::array();
  int64_t pos = 1;
  for (const auto& it : t.items) {
    auto found = products.name(it.pos_product_id);
    // A product missing from the products table gets a fixed label followed by its id.
    std::string name = found ? *found : "পণ্য #" + std::to_string(it.pos_product_id);
    items.push_back(Json{{"id", pos++},
                         {"pos_product_id", it.pos_product_id},
                         {"product_name", name},
                         {"quantity", it.quantity},
                         {"unit_price", it.unit_price},
                         {"discount", it.discount},
                         {"line_total", it.line_total}});
  }
  // A stored invoice number that is empty is treated like a missing one.
  std::string number = row.invoice_number && !row.invoice_number->empty()
                           ? *row.invoice_number
                           : local_invoice_number(row.local_id);
  Json inv{{"id", row.invoice_id.value_or(0)},
           {"local_id", row.local_id},
           {"invoice_number", number},
           {"subtotal", t.subtotal},
           {"discount", t.discount},
           {"tax_amount", t.tax_amount},
           {"total", t.total},
           {"paid_amount", t.paid_amount},
           {"payment_method", sale.payment_method},
           {"status", sale.status},
           {"sync_status", row.status},
           {"pos_customer_id", opt(sale.pos_customer_id)},
           {"pos_branch_id", sale.pos_branch_id},
           {"customer_name", opt(cname)},
           {"customer_phone", opt(cphone)},
           {"items", std::move(items)},
           {"created_at", row.created_at}};
  // A recalled hold bill keeps what its meta names (the quotation it came from).
  if (sale.meta.is_object()) inv["meta"] = sale.meta;
  return inv;
}

namespace {

// 24 bytes holds any int64 (at most 20 characters with the sign), so to_chars can't run out of
// room.
void put_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void put_opt(std::string& out, const std::optional<std::string>& v) {
  if (v)
    append_json_string(out, *v);
  else
    out += "null";
}

}  // namespace

// Writes the same object build_local_invoice produces, but by hand and without building a Json
// tree. A key added to one must be added to the other, in its sorted position here.
std::string local_invoice_text(ProductCache& products, const QueueRow& row, const SaleRecord& sale,
                               const SaleTotals& t, const std::optional<std::string>& cname,
                               const std::optional<std::string>& cphone) {
  // Keys in ascending byte order, as the JSON writer puts them.
  std::string out;
  // The reserve is only an estimate; the string still grows if it is exceeded.
  out.reserve(512 + t.items.size() * 160);
  out += "{\"created_at\":";
  append_json_string(out, row.created_at);
  out += ",\"customer_name\":";
  put_opt(out, cname);
  out += ",\"customer_phone\":";
  put_opt(out, cphone);
  out += ",\"discount\":";
  put_int(out, t.discount);
  out += ",\"id\":";
  put_int(out, row.invoice_id.value_or(0));
  out += ",\"invoice_number\":";
  append_json_string(out, row.invoice_number && !row.invoice_number->empty()
                              ? *row.invoice_number
                              : local_invoice_number(row.local_id));
  out += ",\"items\":[";
  int64_t pos = 1;
  for (const auto& it : t.items) {
    // A comma goes before every item except the first.
    if (pos > 1) out += ',';
    out += "{\"discount\":";
    put_int(out, it.discount);
    out += ",\"id\":";
    put_int(out, pos++);
    out += ",\"line_total\":";
    put_int(out, it.line_total);
    out += ",\"pos_product_id\":";
    put_int(out, it.pos_product_id);
    out += ",\"product_name\":";
    auto found = products.name(it.pos_product_id);
    append_json_string(out, found ? *found : "পণ্য #" + std::to_string(it.pos_product_id));
    out += ",\"quantity\":";
    put_int(out, it.quantity);
    out += ",\"unit_price\":";
    put_int(out, it.unit_price);
    out += '}';
  }
  out += "],\"local_id\":";
  append_json_string(out, row.local_id);
  // meta sits between local_id and paid_amount to keep the keys sorted, and is left out when it
  // isn't an object, as in build_local_invoice.
  if (sale.meta.is_object()) {
    out += ",\"meta\":";
    out += to_text(sale.meta);
  }
  out += ",\"paid_amount\":";
  put_int(out, t.paid_amount);
  out += ",\"payment_method\":";
  append_json_string(out, sale.payment_method);
  out += ",\"pos_branch_id\":";
  // pos_branch_id can be any JSON value, so it is written with the generic writer.
  out += to_text(sale.pos_branch_id);
  out += ",\"pos_customer_id\":";
  if (auto c = sale.pos_customer_id)
    put_int(out, *c);
  else
    out += "null";
  out += ",\"status\":";
  append_json_string(out, sale.status);
  out += ",\"subtotal\":";
  put_int(out, t.subtotal);
  out += ",\"sync_status\":";
  append_json_string(out, row.status);
  out += ",\"tax_amount\":";
  put_int(out, t.tax_amount);
  out += ",\"total\":";
  put_int(out, t.total);
  out += '}';
  return out;
}

// Each item becomes "pid,qty,price,total", with ';' between items, and the discount is not stored.
// Example: {7,2,150,280} and {9,1,100,100} give "7,2,150,280;9,1,100,100"; an empty list gives "".
std::string encode_lines(const std::vector<SaleItem>& items) {
  std::string out;
  out.reserve(items.size() * 24);
  char buf[24];
  auto put = [&](int64_t v) {
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
  };
  for (const auto& it : items) {
    if (!out.empty()) out += ';';
    put(it.pos_product_id);
    out += ',';
    put(it.quantity);
    out += ',';
    put(it.unit_price);
    out += ',';
    put(it.line_total);
  }
  return out;
}

// Reverses encode_lines. Empty text gives an empty vector, and any malformed text gives nullopt.
// Decoded items keep SaleItem's default discount.
std::optional<std::vector<SaleItem>> decode_lines(std::string_view text) {
  std::vector<SaleItem> items;
  // Well-formed text has one more record than it has ';' separators.
  items.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ';')) + 1);
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int64_t v[4];
    for (int i = 0; i < 4; ++i) {
      auto r = std::from_chars(p, end, v[i]);
      if (r.ec != std::errc()) return std::nullopt;
      p = r.ptr;
      // The first three numbers must be followed by ',' and the fourth by ';' or the end of the
      // text. "7,2,150" fails for lack of a fourth field, and "7,2,150,280;" fails on the trailing
      // ';'.
      const char want = i < 3 ? ',' : ';';
      if (p < end) {
        if (*p != want) return std::nullopt;
        ++p;
        if (i == 3 && p == end) return std::nullopt;  // a trailing ';'
      } else if (i < 3) {
        return std::nullopt;
      }
    }
    SaleItem it;
    it.pos_product_id = v[0];
    it.quantity = v[1];
    it.unit_price = v[2];
    it.line_total = v[3];
    items.push_back(it);
  }
  return items;
}

// Keeps only the list keys. Missing ones become null, so every entry has all twelve keys.
Json list_entry_of(const Json& full) {
  static const char* kListKeys[] = {"id",
                                    "local_id",
                                    "invoice_number",
                                    "total",
                                    "paid_amount",
                                    "payment_method",
                                    "status",
                                    "sync_status",
                                    "pos_customer_id",
                                    "customer_name",
                                    "customer_phone",
                                    "created_at"};
  Json entry = Json::object();
  for (const char* k : kListKeys) {
    const Json* v = member(full, k);
    entry[k] = v ? *v : Json();
  }
  return entry;
}

// Reads columns c to c+12 in the order of mark_sales_synced's SELECT: local_id, status,
// invoice_id, invoice_number, created_at, sale_status, total, paid_amount, payment_method,
// pos_customer_id, customer_name, customer_phone, payload_json.
Json build_list_entry(sqlite3* db, const Stmt& s, int c) {
  const std::string local_id = s.text(c + 0);
  const int64_t total = s.i64(c + 6);
  // A stored total below 1 means the summary columns aren't used. The entry is rebuilt from the
  // payload with freshly computed totals instead.
  if (total < 1) {
    QueueRow row{local_id,         s.text(c + 12),    s.text(c + 1),
                 s.opt_i64(c + 2), s.opt_text(c + 3), s.text(c + 4)};
    return list_entry_of(build_local_invoice(db, row));
  }
  auto number = s.opt_text(c + 3);
  return Json{
      {"id", s.opt_i64(c + 2).value_or(0)},
      {"local_id", local_id},
      {"invoice_number", number && !number->empty() ? *number : local_invoice_number(local_id)},
      {"total", total},
      {"paid_amount", s.i64(c + 7)},
      {"payment_method", opt(s.opt_text(c + 8))},
      {"status", s.text(c + 5)},
      {"sync_status", s.text(c + 1)},
      {"pos_customer_id", opt(s.opt_i64(c + 9))},
      {"customer_name", opt(s.opt_text(c + 10))},
      {"customer_phone", opt(s.opt_text(c + 11))},
      {"created_at", s.text(c + 4)}};
}

Json load_synced_invoices(sqlite3* db) { return read_list(db, "synced_invoices"); }

namespace {

int64_t created_ns(const Json& el) {
  const Json* at = member(el, "created_at");
  if (!at || !at->is_string()) return 0;
  auto t = parse_rfc3339(at->get_ref<const std::string&>());
  if (!t) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t->time_since_epoch()).count();
}

}  // namespace

// Drops entries past the archive age, orders the rest newest first and keeps at most kArchiveCap
// of them before saving the blob.
void write_synced_invoices(sqlite3* db, Json list) {
  const SysTime cutoff = now() - std::chrono::seconds(kArchiveMaxAgeSeconds);
  // Newest first by date, then by id, so the cap always drops the oldest:
  // pulled invoices arrive in any order and must not push today's sales out.
  struct Keyed {
    int64_t when;
    int64_t id;
    Json el;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(list.size());
  for (auto& el : list) {
    const Json* at = member(el, "created_at");
    if (at && at->is_string()) {
      auto t = parse_rfc3339(at->get_ref<const std::string&>());
      // Only entries with a readable date older than the cutoff are dropped. Undated entries stay,
      // with a sort key of 0, so they sort last.
      if (t && *t < cutoff) continue;
    }
    const Json* id = member(el, "id");
    keyed.push_back(Keyed{created_ns(el), id ? as_int(*id).value_or(0) : 0, std::move(el)});
  }
  // The stable sort keeps input order among entries with the same date and id.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.when != b.when) return a.when > b.when;
    return a.id > b.id;
  });
  Json kept = Json::array();
  for (auto& k : keyed) {
    if (kept.size() >= kArchiveCap) break;
    kept.push_back(std::move(k.el));
  }
  set_blob(db, "synced_invoices", to_text(kept));
}

// Empty keys and non-positive ids are ignored, so an id the server hasn't assigned never
// overwrites a mapping.
void remember_invoice_id(sqlite3* db, const std::string& key, int64_t invoice_id) {
  if (key.empty() || invoice_id <= 0) return;
  Stmt s(db,
         "INSERT INTO invoice_map (key, invoice_id) VALUES (?1, ?2) "
         "ON CONFLICT(key) DO UPDATE SET invoice_id = excluded.invoice_id");
  s.bind(1, key).bind(2, invoice_id).run();
}

std::optional<int64_t> lookup_invoice_id(sqlite3* db, const std::string& key) {
  Stmt s(db, "SELECT invoice_id FROM invoice_map WHERE key = ?1");
  s.bind(1, key);
  if (!s.step()) return std::nullopt;
  return s.i64(0);
}

// For each sale: build its archive entry from the queue row, merge the batch into the archive, map
// its keys to the server id, and delete the queue row.
void mark_sales_synced(sqlite3* db, const std::vector<SyncedSale>& sales) {
  if (sales.empty()) return;
  Stmt s(db,
         "SELECT local_id, status, invoice_id, invoice_number, created_at, sale_status, total, "
         "paid_amount, payment_method, pos_customer_id, customer_name, customer_phone, "
         "payload_json FROM sales_queue WHERE local_id = ?1");
  Stmt del(db, "DELETE FROM sales_queue WHERE local_id = ?1");
  std::vector<Json> entries;
  for (const auto& sale : sales) {
    // Reset before each bind so the statement can run again for the next local_id, and again
    // after, so it isn't left holding a row.
    s.reset();
    s.bind(1, sale.local_id);
    // A sale with no queue row gets no archive entry, but its keys are still mapped and the delete
    // below is still issued.
    if (s.step()) {
      Json entry = build_list_entry(db, s);
      // The server's id and number replace the queued values; an empty server number falls back to
      // the local form.
      entry["id"] = sale.invoice_id;
      entry["invoice_number"] =
          sale.invoice_number.empty() ? local_invoice_number(sale.local_id) : sale.invoice_number;
      entry["sync_status"] = "synced";
      entries.push_back(std::move(entry));
    }
    s.reset();
  }
  if (!entries.empty()) {
    Json list = load_synced_invoices(db);
    Json next = Json::array();
    // The batch's entries replace older copies of the same invoice.
    std::unordered_map<int64_t, bool> ids;
    std::unordered_map<std::string, bool> locals;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      const int64_t id = (*it)["id"].get<int64_t>();
      const std::string lid =
          (*it)["local_id"].is_string() ? (*it)["local_id"].get<std::string>() : "";
      if (id > 0) ids[id] = true;
      if (!lid.empty()) locals[lid] = true;
      next.push_back(std::move(*it));
    }
    for (auto& el : list) {
      const Json* id = member(el, "id");
      if (id && as_int(*id) && *as_int(*id) > 0 && ids.count(*as_int(*id))) continue;
      const Json* lid = member(el, "local_id");
      if (lid && lid->is_string() && locals.count(lid->get_ref<const std::string&>())) continue;
      next.push_back(std::move(el));
    }
    write_synced_invoices(db, std::move(next));
  }
  Stmt map(db,
           "INSERT INTO invoice_map (key, invoice_id) VALUES (?1, ?2) "
           "ON CONFLICT(key) DO UPDATE SET invoice_id = excluded.invoice_id");
  for (const auto& sale : sales) {
    if (sale.invoice_id > 0) {
      // Both the local id and the server invoice number map to the id, so lookup_invoice_id finds
      // it by either key.
      for (const std::string* key : {&sale.local_id, &sale.invoice_number}) {
        if (key->empty()) continue;
        map.reset();
        map.bind(1, *key).bind(2, sale.invoice_id).run();
      }
    }
    // The queue row is deleted even when the sale has no positive invoice id.
    del.reset();
    del.bind(1, sale.local_id).run();
  }
}

// Runs the batch path with a single sale.
void mark_sale_synced(sqlite3* db, const std::string& local_id, int64_t invoice_id,
                      const std::string& invoice_number) {
  mark_sales_synced(db, {SyncedSale{local_id, invoice_id, invoice_number}});
}

}  // namespace nuvark::db
