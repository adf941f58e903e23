// Supplier, purchase and expense mutations. Suppliers, purchases and expenses
// live locally only as entity lists; a purchase raises stock and sets purchase
// prices, a return lowers stock again, both through the shared stock change.
#include <algorithm>
#include <string>

#include "common/json_read.h"
#include "common/saturate.h"
#include "db/entity_list.h"
#include "db/mutations.h"
#include "db/sql.h"

namespace nuvark::db::mut {
namespace {

constexpr const char* kSupplierNotFound = "সাপ্লায়ার পাওয়া যায়নি।";
// Shared by pay_due for amounts and by purchase_create for quantities below 1.
constexpr const char* kQuantityAboveZero = "পরিমাণ ০ এর বেশি হতে হবে।";
constexpr const char* kBadReturnQuantity = "ফেরত পরিমাণ অবৈধ।";

// Uppercases ASCII letters only; every other byte, including multibyte UTF-8, passes through
// unchanged.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// line_total × q ÷ Q, rounded toward zero, without overflow.
int64_t share_of(int64_t line_total, int64_t q, int64_t whole) {
  // A zero or negative whole gives 0, which also avoids dividing by zero.
  if (whole < 1) return 0;
  // The product is formed in 128 bits so line_total × q cannot overflow before dividing. For
  // example, 1000 × 1 ÷ 3 gives 333, with the remainder dropped.
  const __int128 v = static_cast<__int128>(line_total) * q / whole;
  // When q exceeds whole the quotient can still pass the int64 range, so it is clamped to it.
  if (v > INT64_MAX) return INT64_MAX;
  if (v < INT64_MIN) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

// ---- suppliers

Json apply_supplier_create(sqlite3* db, const Json& payload, const MutationInfo& m) {
  Json list = read_list(db, kSuppliers);
  Json s = Json::object();
  // A new supplier starts with due_balance 0. Purchases with an unpaid part raise it; pay_due and
  // purchase returns lower it.
  s["id"] = take_list_id(db, kSuppliers, list);
  s["name"] = jsonread::text(payload, "name");
  s["phone"] = copy_or_null(payload, "phone");
  s["email"] = copy_or_null(payload, "email");
  s["address"] = copy_or_null(payload, "address");
  s["due_balance"] = 0;
  s["created_at"] = m.time;
  put_by_id(list, s);
  write_list(db, kSuppliers, list);
  return s;
}

// name changes only when given as text. phone, email and address are replaced whenever the key is
// present, so null clears them.
Json apply_supplier_update(sqlite3* db, int64_t id, const Json& payload) {
  Json list = read_list(db, kSuppliers);
  auto at = find_by_id(list, id);
  if (!at) throw Failure(kSupplierNotFound);
  Json s = list[*at];
  if (auto name = jsonread::opt_text(payload, "name")) s["name"] = *name;
  for (const char* key : {"phone", "email", "address"})
    if (has_key(payload, key)) s[key] = payload.at(key);
  list[*at] = s;
  write_list(db, kSuppliers, list);
  return s;
}

// Due 500 with amount 200 leaves 300, while amount 600 throws. A supplier without due_balance
// counts as 0, so every payment to it fails.
Json apply_supplier_pay_due(sqlite3* db, const Json& payload) {
  const int64_t id = int_or(payload, "pos_supplier_id", 0);
  const int64_t amount = int_or(payload, "amount", 0);
  if (id == 0) throw Failure("সাপ্লায়ার আইডি দরকার।");
  if (amount < 1) throw Failure(kQuantityAboveZero);
  Json list = read_list(db, kSuppliers);
  auto at = find_by_id(list, id);
  if (!at) throw Failure(kSupplierNotFound);
  Json& s = list[*at];
  const int64_t due = int_or(s, "due_balance", 0);
  if (due < amount) throw Failure("Due এর চেয়ে বেশি pay করা যাবে না।");
  s["due_balance"] = due - amount;
  write_list(db, kSuppliers, list);
  return s;
}

// ---- purchases

Json apply_purchase_create(sqlite3* db, const Json& payload, const MutationInfo& m) {
  const Json* items = jsonread::member(payload, "items");
  if (!items || !items->is_array() || items->empty()) throw Failure("ক্রয়ে কমপক্ষে ১টি পণ্য দরকার।");

  Json lines = Json::array();
  int64_t total = 0;
  int64_t k = 0;
  // Each line is checked, then its stock raised and purchase price set before the next line is
  // read. A failure on a later line is thrown after earlier lines' writes.
  for (const Json& item : *items) {
    ++k;
    const int64_t pid = int_or(item, "pos_product_id", 0);
    if (pid == 0) throw Failure("পণ্য নির্বাচন করুন।");
    const int64_t quantity = int_or(item, "quantity", 1);
    if (quantity < 1) throw Failure(kQuantityAboveZero);
    const Json product = product_entity(db, pid);
    // Without unit_price the product's current purchase_price is the cost, so the price write
    // below leaves it unchanged.
    const int64_t unit_cost = int_or(item, "unit_price", product["purchase_price"].get<int64_t>());
    stock_change(db, pid, "in", quantity);
    Stmt price(db, "UPDATE products SET purchase_price = ?1 WHERE server_id = ?2");
    // Two lines for one product leave the second line's cost as its purchase_price.
    price.bind(1, unit_cost).bind(2, pid).run();
    const int64_t line_total = sat_mul(unit_cost, quantity);
    // Line ids run -1, -2, … in order; apply_purchase_return finds lines by these ids through
    // item_id.
    lines.push_back(Json{{"id", -k},
                         {"pos_product_id", pid},
                         {"product_name", product["name"]},
                         {"quantity", quantity},
                         {"returned_quantity", 0},
                         {"unit_price", unit_cost},
                         {"line_total", line_total}});
    total = sat_add(total, line_total);
  }

  const int64_t paid = int_or(payload, "paid_amount", 0);
  // For example, total 600 and paid 200 leave a due of 400.
  if (paid > total) throw Failure("Paid amount total এর বেশি হতে পারে না।");
  const int64_t due = sat_sub(total, paid);

  const auto supplier_id = int_of(payload, "pos_supplier_id");
  Json supplier;  // the summary; null without a known supplier
  // An unknown supplier id leaves the summary null but is still stored as pos_supplier_id. The
  // supplier list is written only when due is positive.
  if (supplier_id) {
    Json suppliers = read_list(db, kSuppliers);
    if (auto at = find_by_id(suppliers, *supplier_id)) {
      Json& s = suppliers[*at];
      if (due > 0) {
        s["due_balance"] = sat_add(int_or(s, "due_balance", 0), due);
        write_list(db, kSuppliers, suppliers);
      }
      supplier = Json{{"id", copy_or_null(s, "id")},
                      {"name", copy_or_null(s, "name")},
                      {"due_balance", copy_or_null(s, "due_balance")}};
    }
  }

  Json list = read_list(db, kPurchases);
  Json p = Json::object();
  p["id"] = take_list_id(db, kPurchases, list);
  // The number uses the first eight characters of the mutation's local_id, uppercased.
  p["invoice_number"] = "LOCAL-P-" + upper(m.local_id.substr(0, 8));
  p["total"] = total;
  p["paid_amount"] = paid;
  p["due_amount"] = due;
  p["status"] = "completed";
  p["note"] = copy_or_null(payload, "note");
  p["pos_supplier_id"] = supplier_id ? Json(*supplier_id) : Json();
  p["supplier"] = supplier;
  p["created_at"] = m.time;
  p["items"] = std::move(lines);
  put_by_id(list, p);
  write_list(db, kPurchases, list);
  return p;
}

// Returns parts of a stored purchase. It adds each line's share of line_total to the refund, takes
// the stock out again, then updates the supplier's due and the purchase's paid, due and status.
Json apply_purchase_return(sqlite3* db, const Json& payload) {
  const int64_t purchase_id = int_or(payload, "pos_purchase_id", 0);
  const Json* items = jsonread::member(payload, "items");
  if (purchase_id == 0 || !items || !items->is_array() || items->empty())
    throw Failure("ক্রয় ফেরত তথ্য অসম্পূর্ণ।");

  Json list = read_list(db, kPurchases);
  auto at = find_by_id(list, purchase_id);
  if (!at) throw Failure("ক্রয় পাওয়া যায়নি।");
  Json p = list[*at];
  if (!p.contains("items") || !p["items"].is_array()) throw Failure("ক্রয় লাইন আইটেম নেই।");
  // `lines` refers into the copy `p`, so later items in the same request see returned_quantity
  // updates. Two items returning 3 each from a line of 5 fail on the second.
  Json& lines = p["items"];

  int64_t refund = 0;
  for (const Json& item : *items) {
    const int64_t line_id = int_or(item, "item_id", 0);
    const int64_t q = int_or(item, "quantity", 0);
    if (line_id == 0 || q < 1) throw Failure(kBadReturnQuantity);
    auto li = find_by_id(lines, line_id);
    if (!li) throw Failure("ক্রয় লাইন পাওয়া যায়নি।");
    Json& line = lines[*li];
    const int64_t bought = int_or(line, "quantity", 0);
    const int64_t returned = int_or(line, "returned_quantity", 0);
    // Bought 5 with 2 already returned allows at most 3 more.
    if (sat_sub(bought, returned) < q) throw Failure(kBadReturnQuantity);
    // line_total 600, bought 5, returning 2 adds 240 to the refund.
    refund = sat_add(refund, share_of(int_or(line, "line_total", 0), q, bought));
    line["returned_quantity"] = sat_add(returned, q);
    // A line without pos_product_id changes no stock. stock_change's "out" throws if current stock
    // is below the returned quantity.
    if (auto pid = int_of(line, "pos_product_id")) {
      if (*pid == 0) throw Failure("পণ্য নির্বাচন করুন।");
      stock_change(db, *pid, "out", q);
    }
  }

  // The refund first settles what the shop still owes the supplier; a supplier
  // paid in advance (negative due) gets no credit.
  int64_t credit = 0;
  const auto supplier_id = int_of(p, "pos_supplier_id");
  if (supplier_id && refund > 0) {
    Json suppliers = read_list(db, kSuppliers);
    if (auto si = find_by_id(suppliers, *supplier_id)) {
      if (auto due = int_of(suppliers[*si], "due_balance")) {
        // Refund 240 with due 100 gives credit 100 and leaves due 0. A due of -50 gives credit 0.
        credit = std::max<int64_t>(0, std::min(refund, *due));
        if (credit > 0) {
          suppliers[*si]["due_balance"] = *due - credit;
          write_list(db, kSuppliers, suppliers);
        }
      }
    }
  }

  bool all_returned = true;
  for (const Json& line : lines)
    if (int_or(line, "returned_quantity", 0) < int_or(line, "quantity", 0)) all_returned = false;
  p["status"] = all_returned ? "returned" : "partial_return";
  // Refund 240 with credit 100 gives cash back 140. paid_amount drops by 140 and due_amount by
  // 100, neither below 0.
  const int64_t cash_back = std::max<int64_t>(0, refund - credit);
  p["paid_amount"] = std::max<int64_t>(0, sat_sub(int_or(p, "paid_amount", 0), cash_back));
  p["due_amount"] = std::max<int64_t>(0, sat_sub(int_or(p, "due_amount", 0), credit));
  list[*at] = p;
  write_list(db, kPurchases, list);
  return p;
}

// ---- expenses

Json apply_expense_create(sqlite3* db, const Json& payload, const MutationInfo& m) {
  // Requires amount ≥ 1 and a non-empty category. paid_by defaults to "cash" and expense_date to
  // the mutation's date.
  const int64_t amount = int_or(payload, "amount", 0);
  if (amount < 1) throw Failure("খরচের পরিমাণ ০ এর বেশি হতে হবে।");
  const std::string category = jsonread::text(payload, "category");
  if (category.empty()) throw Failure("খরচের ক্যাটাগরি দিন।");
  Json list = read_list(db, kExpenses);
  Json e = Json::object();
  e["id"] = take_list_id(db, kExpenses, list);
  e["category"] = category;
  e["amount"] = amount;
  e["description"] = copy_or_null(payload, "description");
  e["paid_by"] = jsonread::opt_text(payload, "paid_by").value_or("cash");
  e["expense_date"] = jsonread::opt_text(payload, "expense_date").value_or(m.date());
  e["created_at"] = m.time;
  put_by_id(list, e);
  write_list(db, kExpenses, list);
  return e;
}

Json apply_expense_update(sqlite3* db, int64_t id, const Json& payload) {
  Json list = read_list(db, kExpenses);
  auto at = find_by_id(list, id);
  if (!at) throw Failure("খরচের এন্ট্রি পাওয়া যায়নি।");
  Json e = list[*at];
  // Text fields change only when sent as text and amount only as an integer. description is
  // replaced whenever the key is present, so null clears it.
  for (const char* key : {"category", "paid_by", "expense_date"})
    if (auto v = jsonread::opt_text(payload, key)) e[key] = *v;
  if (auto amount = int_of(payload, "amount")) e["amount"] = *amount;
  if (has_key(payload, "description")) e["description"] = payload.at("description");
  list[*at] = e;
  write_list(db, kExpenses, list);
  return e;
}

}  // namespace nuvark::db::mut
