// Commands of the offline sales queue and the local invoice list.
#include <algorithm>
#include <unordered_map>

#include "common/clock.h"
#include "common/json_read.h"
#include "common/saturate.h"
#include "common/text.h"
#include "common/uuid.h"
#include "db/commands.h"
#include "db/mutation_queue.h"
#include "db/sales_queue.h"
#include "db/sql.h"

namespace nuvark::db {

using jsonread::as_int;
using jsonread::member;

namespace {

std::string text_member(const Json& obj, const char* key, const char* fallback) {
  const Json* m = member(obj, key);
  return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

// Removes the queued hold bill `local_id` that a completed sale takes the place
// of. Only a hold bill that has not reached the server may go: a sent or
// completed sale must never be dropped from the queue.
void drop_replaced_hold(sqlite3* db, const std::string& local_id) {
  Stmt q(db, "SELECT status, sale_status, payload_json FROM sales_queue WHERE local_id = ?1");
  q.bind(1, local_id);
  if (!q.step()) throw Failure("হোল্ড বিলটি স্থানীয় সারিতে পাওয়া যায়নি — হোল্ড তালিকা থেকে আবার খুলুন।");
  const std::string sync_status = q.text(0);
  std::string sale_status = q.opt_text(1).value_or("");
  // Rows from before the summary columns carry the status only in the payload.
  if (sale_status.empty())
    sale_status = text_member(parse_payload(q.text(2)), "status", "completed");
  q.reset();
  if (sale_status != "hold" || (sync_status != "pending" && sync_status != "failed"))
    throw Failure("এই বিলটি স্থানীয় হোল্ড বিল নয় — এর জায়গায় বিক্রয় রাখা যাবে না।");
  Stmt del(db, "DELETE FROM sales_queue WHERE local_id = ?1");
  del.bind(1, local_id).run();
}

}  // namespace

Json queue_sale(sqlite3* db, const Json& given,
                const std::optional<std::string>& replaces_local_id) {
  // A cart read before the sync confirmed a product (or quotation) made here
  // still names its local id: the sale is checked and stored under the
  // server's id, or the stock check would find no such product.
  const std::optional<Json> renamed = with_confirmed_local_ids(db, given);
  const Json& payload = renamed ? *renamed : given;
  // The hold row goes in the same transaction as the new sale: a refused sale
  // (short stock) leaves the hold bill where it was.
  if (replaces_local_id) {
    const std::string replaced = trim_whitespace(*replaces_local_id);
    if (!replaced.empty()) drop_replaced_hold(db, replaced);
  }
  const std::string local_id = uuid_v4();
  const std::string at = now_rfc3339();
  const std::string payload_text = to_text(payload);
  const std::string number = local_invoice_number(local_id);
  // Read once here; the stock check, the totals and the answer use the record.
  const SaleRecord sale = read_sale(payload);

  // Products read once: the stock check also learns the price and name the
  // totals and the answer need.
  ProductCache products(db);
  if (sale.status == "completed" && !sale.lines.empty()) {
    struct Line {
      int64_t product;
      int64_t quantity;
      bool found;
    };
    std::vector<Line> lines;
    std::unordered_map<int64_t, int64_t> stock_of;  // as it stands, deductions included
    Stmt q(db, "SELECT stock, price, name FROM products WHERE server_id = ?1", kCached);
    // Every line is checked against the stock as it stands before any deduction.
    for (const auto& line : sale.lines) {
      Line l{line.pos_product_id, line.quantity, false};
      int64_t stock = 0;
      if (auto it = stock_of.find(l.product); it != stock_of.end()) {
        stock = it->second;
        l.found = true;
      } else {
        q.reset();
        q.bind(1, l.product);
        if (q.step()) {
          stock = q.i64(0);
          l.found = true;
          stock_of.emplace(l.product, stock);
          products.remember(l.product, q.i64(1), q.text(2));
        } else {
          products.remember(l.product, std::nullopt, std::nullopt);
        }
      }
      if (stock < l.quantity)
        throw Failure("স্টক অপর্যাপ্ত — পণ্য #" + std::to_string(l.product) + " (আছে " +
                      std::to_string(stock) + ", দরকার " + std::to_string(l.quantity) + ")");
      lines.push_back(l);
    }
    q.reset();
    // Computed here rather than in SQL, where an overflowing subtraction would
    // turn the stock into a floating-point value. Lines of the same product
    // deduct one after the other.
    Stmt set_q(db, "UPDATE products SET stock = ?1 WHERE server_id = ?2", kCached);
    for (const auto& l : lines) {
      if (!l.found) continue;  // a missing product is skipped
      int64_t& stock = stock_of[l.product];
      stock = std::max<int64_t>(0, sat_sub(stock, l.quantity));
      set_q.reset();
      set_q.bind(1, stock).bind(2, l.product).run();
    }
  }

  const SaleTotals totals = compute_sale_totals(products, sale);
  const SaleSummary sum = summarize_sale(db, sale, totals);
  Stmt ins(db,
           "INSERT INTO sales_queue (local_id, payload_json, status, client_updated_at, "
           "invoice_number, created_at, sale_status, total, paid_amount, payment_method, "
           "pos_customer_id, customer_name, customer_phone, lines) "
           "VALUES (?1, ?2, 'pending', ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
           kCached);
  ins.bind(1, local_id)
      .bind(2, payload_text)
      .bind(3, at)
      .bind(4, number)
      .bind(5, at)
      .bind(6, sum.sale_status)
      .bind(7, sum.total)
      .bind(8, sum.paid_amount)
      .bind(9, sum.payment_method)
      .bind(10, sum.pos_customer_id)
      .bind(11, sum.customer_name)
      .bind(12, sum.customer_phone)
      .bind(13, encode_lines(totals.items));
  ins.run();
  // The answer is written as text: a tree of a few dozen nodes costs more
  // than the rest of the command apart from the commit.
  return raw_json(local_invoice_text(
      products, QueueRow{local_id, payload_text, "pending", std::nullopt, number, at}, sale, totals,
      sum.customer_name, sum.customer_phone));
}

namespace {

// One record of the local invoice list. Queue rows with a positive total stay
// as their columns until they land on the page; everything else is JSON.
struct ListRec {
  bool columns = false;
  Json entry;  // when !columns
  // Columns of a queue row.
  std::string local_id, sync_status, invoice_number, created_at, sale_status;
  std::optional<int64_t> invoice_id, pos_customer_id;
  int64_t total = 0, paid_amount = 0;
  std::optional<std::string> payment_method, customer_name, customer_phone;
  // Sort key.
  int64_t when_ns = 0;

  Json to_json() const {
    if (!columns) return entry;
    auto opt = [](const auto& v) { return v ? Json(*v) : Json(); };
    return Json{{"id", invoice_id.value_or(0)},
                {"local_id", local_id},
                {"invoice_number", invoice_number},
                {"total", total},
                {"paid_amount", paid_amount},
                {"payment_method", opt(payment_method)},
                {"status", sale_status},
                {"sync_status", sync_status},
                {"pos_customer_id", opt(pos_customer_id)},
                {"customer_name", opt(customer_name)},
                {"customer_phone", opt(customer_phone)},
                {"created_at", created_at}};
  }
  std::string number() const {
    return columns ? invoice_number : text_member(entry, "invoice_number", "");
  }
  std::string status() const { return columns ? sale_status : text_member(entry, "status", ""); }
  std::string search_text() const {
    if (columns) return invoice_number + customer_name.value_or("") + customer_phone.value_or("");
    return text_member(entry, "invoice_number", "") + text_member(entry, "customer_name", "") +
           text_member(entry, "customer_phone", "");
  }
  std::optional<std::string> local() const {
    if (columns) return local_id;
    const Json* m = member(entry, "local_id");
    return m && m->is_string() ? std::optional<std::string>(m->get<std::string>()) : std::nullopt;
  }
  std::optional<int64_t> positive_id() const {
    std::optional<int64_t> id;
    if (columns) {
      id = invoice_id;
    } else if (const Json* m = member(entry, "id")) {
      id = as_int(*m);
    }
    return id && *id > 0 ? id : std::nullopt;
  }
  std::string created() const {
    return columns ? created_at : text_member(entry, "created_at", "");
  }
};

int64_t instant_ns(const std::string& text) {
  auto t = parse_rfc3339(text);
  if (!t) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t->time_since_epoch()).count();
}

}  // namespace

Json local_invoices(sqlite3* db, const InvoiceQuery& q) {
  const std::string status_filter = ascii_lower(trim_whitespace(q.status.value_or("")));
  const std::string search = ascii_lower(remove_whitespace(q.search.value_or("")));
  auto passes = [&](const ListRec& r) {
    if (!status_filter.empty() && ascii_lower(r.status()) != status_filter) return false;
    if (!search.empty() && ascii_lower(r.search_text()).find(search) == std::string::npos)
      return false;
    return true;
  };

  std::vector<ListRec> recs;
  {
    ProductCache products(db);
    Stmt s(db,
           "SELECT local_id, status, invoice_id, invoice_number, created_at, sale_status, total, "
           "paid_amount, payment_method, pos_customer_id, customer_name, customer_phone, "
           "payload_json FROM sales_queue ORDER BY created_at DESC");
    while (s.step()) {
      ListRec r;
      const int64_t total = s.i64(6);
      if (total < 1) {
        // No usable summary (zero total or a row from before the summary columns).
        QueueRow row{s.text(0), s.text(12), s.text(1), s.opt_i64(2), s.opt_text(3), s.text(4)};
        r.entry = list_entry_of(build_local_invoice(products, row));
      } else {
        r.columns = true;
        r.local_id = s.text(0);
        r.sync_status = s.text(1);
        r.invoice_id = s.opt_i64(2);
        auto number = s.opt_text(3);
        r.invoice_number = number && !number->empty() ? *number : local_invoice_number(r.local_id);
        r.created_at = s.text(4);
        r.sale_status = s.text(5);
        r.total = total;
        r.paid_amount = s.i64(7);
        r.payment_method = s.opt_text(8);
        r.pos_customer_id = s.opt_i64(9);
        r.customer_name = s.opt_text(10);
        r.customer_phone = s.opt_text(11);
      }
      if (passes(r)) recs.push_back(std::move(r));
    }
  }
  for (auto& el : load_synced_invoices(db)) {
    // Only objects are invoices; a null element stands for an empty one.
    if (!el.is_object() && !el.is_null()) continue;
    ListRec r;
    r.entry = el.is_null() ? Json::object() : std::move(el);
    if (!r.entry.contains("sync_status")) r.entry["sync_status"] = "synced";
    if (passes(r)) recs.push_back(std::move(r));
  }

  // Queue entries first: the first occurrence of a sale wins.
  std::vector<ListRec> kept;
  kept.reserve(recs.size());
  std::unordered_map<std::string, bool> seen_local;
  std::unordered_map<int64_t, bool> seen_id;
  for (auto& r : recs) {
    auto lid = r.local();
    auto id = r.positive_id();
    if (lid && seen_local.count(*lid)) continue;
    if (id && seen_id.count(*id)) continue;
    if (lid) seen_local[*lid] = true;
    if (id) seen_id[*id] = true;
    kept.push_back(std::move(r));
  }

  struct Key {
    int64_t when;
    std::string number;
    size_t index;
  };
  std::vector<Key> keys;
  keys.reserve(kept.size());
  for (size_t i = 0; i < kept.size(); ++i)
    keys.push_back(Key{instant_ns(kept[i].created()), kept[i].number(), i});
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.when != b.when) return a.when > b.when;
    return a.number < b.number;
  });

  const int64_t per_page = q.per_page ? std::max<int64_t>(1, *q.per_page) : 15;
  const int64_t current = q.page && *q.page > 1 ? *q.page : 1;
  const int64_t total = static_cast<int64_t>(keys.size());
  const int64_t last = total == 0 ? 1 : total / per_page + (total % per_page != 0 ? 1 : 0);
  Json data = Json::array();
  // (current - 1) * per_page can exceed the list (or int64) for absurd pages.
  const int64_t start = sat_mul(current - 1, per_page);
  if (start < total) {
    const int64_t end = std::min(total, sat_add(start, per_page));
    for (int64_t i = start; i < end; ++i) data.push_back(kept[keys[i].index].to_json());
  }
  return Json{
      {"data", std::move(data)},
      {"meta",
       {{"current_page", current}, {"last_page", last}, {"per_page", per_page}, {"total", total}}}};
}

std::string like_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

Json local_sale(sqlite3* db, const std::optional<std::string>& local_id,
                const std::optional<std::string>& invoice_number) {
  constexpr const char* kCols =
      "SELECT local_id, payload_json, status, invoice_id, invoice_number, created_at "
      "FROM sales_queue ";
  std::unique_ptr<Stmt> s;
  const std::string prefix = invoice_number ? remove_whitespace(*invoice_number) : std::string();
  if (local_id && !local_id->empty()) {
    s = std::make_unique<Stmt>(db, std::string(kCols) + "WHERE local_id = ?1");
    s->bind(1, *local_id);
  } else if (invoice_number && !prefix.empty()) {
    // An invoice number of white space only would make the prefix match every
    // sale; it counts as not given.
    s = std::make_unique<Stmt>(db, std::string(kCols) +
                                       "WHERE invoice_number = ?1 OR local_id LIKE ?2 ESCAPE '\\' "
                                       "ORDER BY created_at DESC LIMIT 1");
    s->bind(1, *invoice_number).bind(2, like_escape(prefix) + "%");
  } else {
    throw Failure("local_id বা invoice_number দিন।");
  }
  if (!s->step()) throw Failure("Query returned no rows");
  QueueRow row{s->text(0), s->text(1), s->text(2), s->opt_i64(3), s->opt_text(4), s->text(5)};
  s.reset();
  return build_local_invoice(db, row);
}

Json mark_sales_batch(sqlite3* db, const Json& accepted, const Json& rejected) {
  Json failed = Json::array();
  Stmt fail(db, "UPDATE sales_queue SET status = 'failed', error_reason = ?2 WHERE local_id = ?1");
  auto mark_failed = [&](const std::string& local_id, const std::string& reason) {
    fail.reset();
    fail.bind(1, local_id).bind(2, reason).run();
    failed.push_back(Json{{"local_id", local_id}, {"reason", reason}});
  };
  std::vector<SyncedSale> ok;
  if (accepted.is_array()) {
    for (const Json& a : accepted) {
      const Json* lid = member(a, "local_id");
      if (!lid || !lid->is_string() || lid->get_ref<const std::string&>().empty()) continue;
      const std::string local_id = lid->get<std::string>();
      const Json* id = member(a, "invoice_id");
      std::optional<int64_t> invoice_id;
      if (id && id->is_number_integer()) invoice_id = as_int(*id);
      if (!invoice_id || *invoice_id <= 0) {
        // Without the server's id the sale cannot be archived or found again;
        // it stays queued (the push is idempotent by local id) and says why.
        mark_failed(local_id, "সার্ভারের উত্তরে ইনভয়েস আইডি পড়া যায়নি (invoice_id: " +
                                  (id ? to_text(*id) : std::string("নেই")) +
                                  ") — পরের সিঙ্কে আবার পাঠানো হবে।");
        continue;
      }
      const Json* number = member(a, "invoice_number");
      std::string num;
      if (number && number->is_string())
        num = trim_whitespace(number->get<std::string>());
      else if (number && number->is_number_integer())
        num = to_text(*number);
      ok.push_back(SyncedSale{local_id, *invoice_id, num});
    }
  }
  mark_sales_synced(db, ok);
  if (rejected.is_array()) {
    for (const Json& r : rejected) {
      const Json* lid = member(r, "local_id");
      if (!lid || !lid->is_string()) continue;
      const Json* why = member(r, "reason");
      mark_failed(lid->get<std::string>(), why && why->is_string() ? why->get<std::string>() : "");
    }
  }
  return Json{{"synced", static_cast<int64_t>(ok.size())}, {"failed", std::move(failed)}};
}

void register_sales_commands(CommandTable& t) {
  t.add_db("db_queue_sale", {{"payload", ArgType::Any}, {"replacesLocalId", ArgType::OptText}},
           [](sqlite3* db, const Args& a) {
             return queue_sale(db, a.json("payload"), a.opt_text("replacesLocalId"));
           });
  t.add_db("db_get_pending_count", {}, [](sqlite3* db, const Args&) {
    Stmt s(db, "SELECT COUNT(*) FROM sales_queue WHERE status = 'pending'");
    s.step();
    return Json(s.i64(0));
  });
  t.add_db("db_get_pending_sales", {{"limit", ArgType::OptInt}}, [](sqlite3* db, const Args& a) {
    auto limit = a.opt_int("limit");
    std::string sql =
        "SELECT local_id, payload_json, created_at FROM sales_queue WHERE status = 'pending' "
        "ORDER BY created_at";
    if (limit) sql += " LIMIT ?1";
    Stmt s(db, sql);
    if (limit) s.bind(1, *limit);
    Json out = Json::array();
    while (s.step())
      out.push_back(Json{{"local_id", s.text(0)},
                         {"payload", parse_payload(s.text(1))},
                         {"created_at", s.text(2)}});
    return out;
  });
  t.add_db(
      "db_mark_sale_synced",
      {{"localId", ArgType::Text}, {"invoiceId", ArgType::Int}, {"invoiceNumber", ArgType::Text}},
      [](sqlite3* db, const Args& a) {
        mark_sale_synced(db, a.text("localId"), a.integer("invoiceId"), a.text("invoiceNumber"));
        return Json();
      });
  t.add_db("db_mark_sale_failed", {{"localId", ArgType::Text}, {"reason", ArgType::Text}},
           [](sqlite3* db, const Args& a) {
             Stmt s(db,
                    "UPDATE sales_queue SET status = 'failed', error_reason = ?2 "
                    "WHERE local_id = ?1");
             s.bind(1, a.text("localId")).bind(2, a.text("reason")).run();
             return Json();
           });
  t.add_db("db_retry_failed_sales", {}, [](sqlite3* db, const Args&) {
    Stmt s(db,
           "UPDATE sales_queue SET status = 'pending', error_reason = NULL "
           "WHERE status = 'failed'");
    s.run();
    return Json(static_cast<int64_t>(sqlite3_changes(db)));
  });
  t.add_db("db_get_local_invoices",
           {{"page", ArgType::OptInt},
            {"perPage", ArgType::OptInt},
            {"status", ArgType::OptText},
            {"search", ArgType::OptText}},
           [](sqlite3* db, const Args& a) {
             return local_invoices(db, InvoiceQuery{a.opt_int("page"), a.opt_int("perPage"),
                                                    a.opt_text("status"), a.opt_text("search")});
           });
  t.add_db("db_get_local_sale",
           {{"localId", ArgType::OptText}, {"invoiceNumber", ArgType::OptText}},
           [](sqlite3* db, const Args& a) {
             return local_sale(db, a.opt_text("localId"), a.opt_text("invoiceNumber"));
           });
}

}  // namespace nuvark::db
