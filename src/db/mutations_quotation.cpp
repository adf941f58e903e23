// Quotation mutations: price offers to a customer, kept in the entity list
// "quotations". Offline quotations get negative ids and the number
// "LOCAL-QT-" followed by the id without its sign.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/json_read.h"
#include "common/result.h"
#include "common/saturate.h"
#include "db/entity_list.h"
#include "db/mutations.h"
#include "db/sql.h"

namespace nuvark::db::mut {
namespace {

constexpr const char* kNotFound = "কোটেশন পাওয়া যায়নি।";

// The tax rate a quotation is built with: the payload's `tax_rate`, else the
// rate stored under `meta` (a quotation rebuilt from its stored form), else the
// stored rate of the quotation being edited. Null when not a finite number.
Json tax_rate_of(const Json& payload, const Json* existing) {
  Json rate;
  if (has_key(payload, "tax_rate")) {
    rate = payload.at("tax_rate");
  } else if (has_key(copy_or_null(payload, "meta"), "tax_rate")) {
    rate = payload.at("meta").at("tax_rate");
  } else if (existing) {
    rate = copy_or_null(copy_or_null(*existing, "meta"), "tax_rate");
  }
  if (!rate.is_number()) return 0;
  if (!std::isfinite(rate.get<double>())) return nullptr;
  return rate;
}

// The customer's name, phone and e-mail as the list, the detail and the PDF
// show them, read from the local customers: a quotation made offline names
// its customer like one from the server. A customer this machine does not
// know keeps what the quotation had when it is still the same customer.
void fill_customer(sqlite3* db, Json& q, const Json* prior) {
  static constexpr const char* kKeys[] = {"customer_name", "customer_phone", "customer_email"};
  for (const char* key : kKeys) q.erase(key);
  const std::optional<int64_t> id = jsonread::opt_int(q, "pos_customer_id");
  if (!id) return;
  Stmt s(db, "SELECT name, phone, email FROM customers WHERE server_id = ?1");
  s.bind(1, *id);
  if (s.step()) {
    q["customer_name"] = s.opt_text(0).value_or("");
    if (auto phone = s.opt_text(1)) q["customer_phone"] = *phone;
    if (auto email = s.opt_text(2)) q["customer_email"] = *email;
    return;
  }
  if (prior && jsonread::opt_int(*prior, "pos_customer_id") == id)
    for (const char* key : kKeys)
      if (has_key(*prior, key)) q[key] = prior->at(key);
}

// Builds the quotation with id `id` from `payload`. `existing` is the stored
// quotation being rebuilt, if any: a server quotation keeps its number and
// creation time, and every rebuilt quotation keeps its tax rate.
Json build_quotation(sqlite3* db, const Json& payload, int64_t id, const MutationInfo& m,
                     const Json* existing) {
  const Json* items = jsonread::member(payload, "items");
  if (!items || !items->is_array() || items->empty())
    throw Failure("কোটেশনে কমপক্ষে ১টি পণ্য দরকার।");

  Json lines = Json::array();
  int64_t subtotal = 0;
  int64_t k = 0;
  for (const Json& item : *items) {
    ++k;
    const int64_t pid = int_or(item, "pos_product_id", 0);
    const Json product = product_entity(db, pid);
    const int64_t quantity = int_or(item, "quantity", 1);
    const int64_t unit_price = int_or(item, "unit_price", 0);
    const int64_t discount = int_or(item, "discount", 0);
    const int64_t line_total =
        std::max<int64_t>(0, sat_sub(sat_mul(quantity, unit_price), discount));
    lines.push_back(Json{{"id", -k},
                         {"pos_product_id", pid},
                         {"product_name", product["name"]},
                         {"quantity", quantity},
                         {"unit_price", unit_price},
                         {"discount", discount},
                         {"line_total", line_total}});
    subtotal = sat_add(subtotal, line_total);
  }

  const int64_t discount = int_or(payload, "discount", 0);
  const int64_t shipping = int_or(payload, "shipping", 0);
  const Json rate = tax_rate_of(payload, existing);
  const int64_t base = std::max<int64_t>(0, sat_sub(subtotal, discount));
  // Whole taka, halves away from zero, as the quotation editor shows it.
  const int64_t tax = rate.is_number()
                          ? round_half_away(static_cast<double>(base) * rate.get<double>() / 100.0)
                          : 0;

  Json q = Json::object();
  q["id"] = id;
  const int64_t shown = id < 0 ? (id == INT64_MIN ? INT64_MAX : -id) : 1;
  q["quotation_number"] = "LOCAL-QT-" + std::to_string(std::max<int64_t>(1, shown));
  q["created_at"] = m.time;
  if (id > 0 && existing) {
    if (has_key(*existing, "quotation_number"))
      q["quotation_number"] = existing->at("quotation_number");
    if (has_key(*existing, "created_at")) q["created_at"] = existing->at("created_at");
  }
  q["quotation_date"] = jsonread::opt_text(payload, "quotation_date").value_or(m.date());
  q["expiry_date"] = copy_or_null(payload, "expiry_date");
  q["subtotal"] = subtotal;
  q["discount"] = discount;
  q["tax_amount"] = tax;
  q["shipping"] = shipping;
  q["total"] = sat_add(sat_add(shipping, base), tax);
  q["status"] = jsonread::opt_text(payload, "status").value_or("draft");
  for (const char* key : {"pos_customer_id", "pos_branch_id", "notes", "terms"})
    q[key] = copy_or_null(payload, key);
  fill_customer(db, q, existing);
  q["meta"] = Json{{"tax_rate", rate}};
  q["pos_invoice_id"] = nullptr;
  q["items"] = std::move(lines);
  return q;
}

size_t find_quotation(const Json& list, int64_t id) {
  auto at = find_by_id(list, id);
  if (!at) throw Failure(kNotFound);
  return *at;
}

}  // namespace

Json quotation_create_payload(const Json& q, const std::string& date) {
  Json items = Json::array();
  if (const Json* src = jsonread::member(q, "items"); src && src->is_array())
    for (const Json& line : *src)
      items.push_back(Json{{"pos_product_id", copy_or_null(line, "pos_product_id")},
                           {"quantity", copy_or_null(line, "quantity")},
                           {"unit_price", copy_or_null(line, "unit_price")},
                           {"discount", copy_or_null(line, "discount")}});
  Json p = Json::object();
  p["items"] = std::move(items);
  for (const char* key : {"discount", "shipping", "pos_branch_id", "pos_customer_id", "expiry_date",
                          "notes", "terms"})
    p[key] = copy_or_null(q, key);
  p["tax_rate"] = copy_or_null(copy_or_null(q, "meta"), "tax_rate");
  p["quotation_date"] = date;
  p["status"] = "draft";
  return p;
}

Json apply_quotation_create(sqlite3* db, const Json& payload, const MutationInfo& m) {
  Json list = read_list(db, kQuotations);
  Json q = build_quotation(db, payload, take_list_id(db, kQuotations, list), m, nullptr);
  put_by_id(list, q);
  write_list(db, kQuotations, list);
  return q;
}

Json apply_quotation_update(sqlite3* db, int64_t id, const Json& payload, const MutationInfo& m) {
  Json list = read_list(db, kQuotations);
  const size_t at = find_quotation(list, id);
  const Json stored = list[at];
  if (jsonread::opt_text(stored, "status") == std::optional<std::string>("converted"))
    throw Failure("কনভার্ট করা কোটেশন সম্পাদনা করা যাবে না।");

  Json q = stored;
  for (const char* key : {"pos_customer_id", "pos_branch_id", "quotation_date", "expiry_date",
                          "notes", "terms", "status"})
    if (has_key(payload, key)) q[key] = payload.at(key);
  if (has_key(payload, "pos_customer_id")) fill_customer(db, q, &stored);
  if (has_key(payload, "items")) {
    // New lines over the stored form: what the change leaves out (customer,
    // notes, amounts) stays as it was.
    Json form = q;
    for (const auto& [key, value] : payload.items()) form[key] = value;
    q = build_quotation(db, form, id, m, &stored);
  } else if (has_key(payload, "discount") || has_key(payload, "shipping")) {
    for (const char* key : {"discount", "shipping"})
      if (has_key(payload, key)) q[key] = payload.at(key);
    q = build_quotation(db, q, id, m, &stored);
  }
  list[at] = q;
  write_list(db, kQuotations, list);
  return q;
}

Json apply_quotation_delete(sqlite3* db, int64_t id) {
  Json list = read_list(db, kQuotations);
  const size_t at = find_quotation(list, id);
  if (jsonread::opt_text(list[at], "status") != std::optional<std::string>("draft"))
    throw Failure("শুধু খসড়া কোটেশন মুছা যাবে।");
  Json removed = list[at];
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
  write_list(db, kQuotations, list);
  return removed;
}

Json apply_quotation_duplicate(sqlite3* db, int64_t id, const MutationInfo& m) {
  Json list = read_list(db, kQuotations);
  const Json source = list[find_quotation(list, id)];
  Json q = build_quotation(db, quotation_create_payload(source, m.date()),
                           take_list_id(db, kQuotations, list), m, nullptr);
  for (const char* key : {"customer_name", "customer_phone", "customer_email"})
    if (has_key(source, key)) q[key] = source.at(key);
  put_by_id(list, q);
  write_list(db, kQuotations, list);
  return q;
}

Json apply_quotation_convert(sqlite3* db, int64_t id) {
  Json list = read_list(db, kQuotations);
  Json& q = list[find_quotation(list, id)];
  q["status"] = "converted";
  write_list(db, kQuotations, list);
  return q;
}

}  // namespace nuvark::db::mut
