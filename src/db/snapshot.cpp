/*
 * Computes the dashboard figures from the local store alone: product and customer counts, supplier
 * and customer dues, the low-stock list, today's sales, profit and loss, the top five products,
 * the five newest invoices and a six-month graph. The invoices come from two sources merged into
 * one Invoice shape: queued sales, read by from_queue from their own columns or by re-pricing the
 * payload, and the synced archive, read by from_archive, minus entries still queued. A first pass
 * over all products feeds the ProductCache with set_prices and finish_preload, so the later profit
 * and re-pricing steps take their prices from it.
 */
#include "db/snapshot.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "common/clock.h"
#include "common/json_read.h"
#include "common/saturate.h"
#include "db/commands.h"
#include "db/entity_list.h"
#include "db/sales_queue.h"
#include "db/sql.h"

namespace nuvark::db {

using jsonread::as_int;
using jsonread::member;

namespace {

// Answers the first column after one step; meant for COUNT(*) queries, which always give one row.
int64_t count(sqlite3* db, const char* sql) {
  Stmt s(db, sql);
  s.step();
  return s.i64(0);
}

// An invoice of the snapshot's list, read once with the snapshot's defaults.
struct Item {
  int64_t product = 0;
  int64_t quantity = 1;
  int64_t unit_price = 0;
  int64_t line_total = 0;
  // The product's name: fixed text, or (for queued sales) the product's
  // current name, looked up only when needed.
  std::optional<std::string> name;
};

// Queued and archived invoices in one shape; payment_method stays nullopt for an archive entry
// without a string method and shows as null in recentTransactions.
struct Invoice {
  std::string status = "completed";
  std::string created_at;
  int64_t total = 0;
  int64_t id = 0;
  std::string reference;
  std::optional<std::string> payment_method;
  std::vector<Item> items;
};

// A member that is missing, or that as_int does not turn into an integer, gives the fallback.
int64_t int_or(const Json& obj, const char* key, int64_t fallback) {
  const Json* m = member(obj, key);
  if (!m) return fallback;
  return as_int(*m).value_or(fallback);
}

// Only a string member counts; a number or null gives the fallback.
std::string text_or(const Json& obj, const char* key, const char* fallback) {
  const Json* m = member(obj, key);
  return m && m->is_string() ? m->get<std::string>() : std::string(fallback);
}

Invoice from_archive(const Json& el) {
  Invoice inv;
  inv.status = text_or(el, "status", "completed");
  inv.created_at = text_or(el, "created_at", "");
  inv.total = int_or(el, "total", 0);
  inv.id = int_or(el, "id", 0);
  inv.reference = text_or(el, "invoice_number", "");
  if (const Json* m = member(el, "payment_method"); m && m->is_string())
    inv.payment_method = m->get<std::string>();
  if (const Json* items = member(el, "items"); items && items->is_array()) {
    for (const auto& it : *items) {
      Item i;
      i.product = int_or(it, "pos_product_id", 0);
      i.quantity = int_or(it, "quantity", 1);
      i.unit_price = int_or(it, "unit_price", 0);
      i.line_total = int_or(it, "line_total", 0);
      // Archived items always carry a name, the stored one or the fixed default, so the
      // top-products list never looks up their current name.
      i.name = text_or(it, "product_name", "পণ্য");
      inv.items.push_back(std::move(i));
    }
  }
  return inv;
}

// A queued sale from its columns; its lines are parsed from the payload only
// when the lines column is missing or unreadable. The figures are those of
// the sale's local invoice record.
Invoice from_queue(sqlite3* db, ProductCache& products, const Stmt& s) {
  // Columns as selected in dashboard_snapshot: 0 local_id, 2 invoice_id, 3 invoice_number, 4
  // created_at, 5 sale_status, 6 total, 7 payment_method, 8 lines.
  const std::string local_id = s.text(0);
  Invoice inv;
  inv.created_at = s.text(4);
  inv.id = s.opt_i64(2).value_or(0);
  auto number = s.opt_text(3);
  // A null or empty invoice number falls back to the local number built from the local id.
  inv.reference = number && !number->empty() ? *number : local_invoice_number(local_id);
  std::optional<std::vector<SaleItem>> lines;
  if (!s.is_null(8)) lines = decode_lines(s.view(8));
  if (lines) {
    // The sale's own status (column 5) is used, not the queue row's sync status.
    inv.status = s.text(5);
    inv.total = s.i64(6);
    inv.payment_method = s.opt_text(7).value_or("cash");
    inv.items.reserve(lines->size());
    for (const auto& it : *lines)
      inv.items.push_back(Item{it.pos_product_id, it.quantity, it.unit_price, it.line_total, {}});
    return inv;
  }
  // Only reached for rows whose lines are null or undecodable; if the row is gone, read_sale of a
  // null Json yields a sale with every default.
  Stmt q(db, "SELECT payload_json FROM sales_queue WHERE local_id = ?1", kCached);
  q.bind(1, local_id);
  const SaleRecord sale = read_sale(q.step() ? parse_payload(q.text(0)) : Json());
  // Missing item prices come from the cache preloaded by the caller.
  SaleTotals t = compute_sale_totals(products, sale);
  inv.status = sale.status;
  inv.total = t.total;
  inv.payment_method = sale.payment_method;
  for (const auto& it : t.items)
    inv.items.push_back(Item{it.pos_product_id, it.quantity, it.unit_price, it.line_total, {}});
  return inv;
}

// Formats in UTC; the 16-byte buffer fits the ten characters of "%Y-%m-%d" and its terminator.
std::string utc_date(SysTime t, const char* fmt) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

bool has_prefix(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

Json dashboard_snapshot(sqlite3* db) {
  // One pass over the products: the counts, and the prices the profit needs.
  ProductCache products(db);
  int64_t total_products = 0, stocked = 0, low_count = 0;
  {
    Stmt s(db,
           "SELECT server_id, is_active, stock, low_stock_threshold, price, purchase_price "
           "FROM products",
           kCached);
    while (s.step()) {
      products.set_prices(s.i64(0), s.i64(4), s.i64(5));
      if (s.i64(1) != 1) continue;
      const int64_t stock = s.i64(2);
      ++total_products;
      if (stock > 0) ++stocked;
      // Only active products are counted; a product with stock 3 and threshold 5 counts both as
      // stocked and as low, and one with stock 0 and threshold 0 counts as low.
      if (stock <= s.i64(3)) ++low_count;
    }
    products.finish_preload();
  }
  const int64_t total_customers = count(db, "SELECT COUNT(*) FROM customers");
  int64_t customer_due = 0;
  {
    // Summed here: SQLite's SUM fails the whole query on overflow.
    Stmt s(db, "SELECT due_balance FROM customers");
    while (s.step()) customer_due = sat_add(customer_due, s.i64(0));
  }
  // Counts only rows still waiting to be sent.
  const int64_t pending = count(db, "SELECT COUNT(*) FROM sales_queue WHERE status = 'pending'");

  Json low = Json::array();
  {
    Stmt s(db,
           "SELECT server_id, name, stock, low_stock_threshold, unit FROM products "
           // Written so the planner takes the partial index of low rows (in
           // stock, then name order) rather than every active product.
           "WHERE stock <= low_stock_threshold AND +is_active = 1 ORDER BY stock ASC, name ASC "
           "LIMIT 10",
           kCached);
    while (s.step()) {
      // A null unit shows as "pcs".
      auto unit = s.opt_text(4);
      low.push_back(Json{{"id", s.i64(0)},
                         {"name", s.text(1)},
                         {"stock", s.i64(2)},
                         {"threshold", s.i64(3)},
                         {"unit", unit ? *unit : "pcs"}});
    }
  }

  const Json suppliers = read_list(db, "suppliers");
  const Json purchases = read_list(db, "purchases");
  int64_t supplier_due = 0;
  for (const auto& sup : suppliers)
    if (sup.is_object()) supplier_due = sat_add(supplier_due, int_or(sup, "due_balance", 0));

  // The invoice list: queued sales newest first, then the archive minus the
  // sales that are still queued.
  std::vector<Invoice> invoices;
  // The local ids and server ids of queued sales, used to drop their copies from the archive
  // below.
  std::unordered_set<std::string> queued_local;
  std::unordered_set<int64_t> queued_ids;
  {
    // Read in table order and sorted here (newest first, ties in row order, as
    // the created_at index gives them): cheaper than a row look-up per index entry.
    Stmt s(db,
           "SELECT local_id, status, invoice_id, invoice_number, created_at, sale_status, total, "
           "payment_method, lines FROM sales_queue",
           kCached);
    std::vector<Invoice> queued;
    while (s.step()) {
      queued_local.insert(s.text(0));
      if (auto id = s.opt_i64(2)) queued_ids.insert(*id);
      // from_queue may run its own statement while this one is being stepped.
      queued.push_back(from_queue(db, products, s));
    }
    // Positions are sorted, not the invoices: moving thousands of records
    // with their strings and lines costs more than the comparisons.
    std::vector<uint32_t> pos(queued.size());
    for (uint32_t i = 0; i < pos.size(); ++i) pos[i] = i;
    // Sorted on the created_at text, so created_at values must compare correctly as text; equal
    // times keep table order.
    std::stable_sort(pos.begin(), pos.end(), [&](uint32_t a, uint32_t b) {
      return queued[a].created_at > queued[b].created_at;
    });
    // The extra room is for archive entries appended next.
    invoices.reserve(queued.size() + 512);
    for (uint32_t i : pos) invoices.push_back(std::move(queued[i]));
  }
  for (const auto& el : load_synced_invoices(db)) {
    if (el.is_object()) {
      const Json* id = member(el, "id");
      auto n = id ? as_int(*id) : std::nullopt;
      // An archive entry is skipped when its positive id or its local id belongs to a queued sale;
      // an element that is not an object is not checked and is read with defaults.
      if (n && *n > 0 && queued_ids.count(*n)) continue;
      const Json* lid = member(el, "local_id");
      if (lid && lid->is_string() && queued_local.count(lid->get<std::string>())) continue;
    }
    invoices.push_back(from_archive(el));
  }

  const SysTime t = now();
  // Compared with the first ten characters of created_at, so a sale counts as today only when its
  // stored time begins with today's UTC date.
  const std::string today = utc_date(t, "%Y-%m-%d");
  std::vector<std::string> months;
  {
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    int y = tm.tm_year + 1900, m = tm.tm_mon + 1;  // current month
    for (int back = 5; back >= 0; --back) {
      // Walks back across the year; with the current month 2, back = 5 gives mm = -3, raised to 9
      // of the previous year, so the list runs 9, 10, 11, 12, 1, 2.
      int mm = m - back, yy = y;
      while (mm < 1) mm += 12, --yy;
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d-%02d", yy, mm);
      months.push_back(buf);
    }
  }
  std::vector<int64_t> month_sales(6, 0), month_profit(6, 0);

  // first_seen records the order in which products were first met, for the ranking tie-break.
  struct ProductTotal {
    int64_t qty = 0;
    int64_t revenue = 0;
    size_t first_seen = 0;
    std::optional<std::string> name;  // nullopt: the product's current name
  };
  std::unordered_map<int64_t, ProductTotal> by_product;
  int64_t today_sales = 0, today_profit = 0, today_loss = 0;
  bool has_completed = false;

  // A purchase price that cannot be read counts as 0 rather than failing the dashboard.
  auto cost = [&](int64_t product) -> int64_t {
    try {
      return products.purchase_price(product);
    } catch (const Failure&) {
      return 0;
    }
  };
  // Can be negative: 3 units at 120 with cost 100 give 60, at 90 they give -90.
  auto item_profit = [&](const Item& it) {
    return sat_mul(it.quantity, sat_sub(it.unit_price, cost(it.product)));
  };

  for (const auto& inv : invoices) {
    const bool is_today = inv.created_at.size() >= 10 && has_prefix(inv.created_at, today);
    if (inv.status == "completed") {
      has_completed = true;
      for (const auto& it : inv.items) {
        // Items without a valid product are left out of the ranking but still enter the profit
        // below.
        if (it.product < 1) continue;
        auto [pos, fresh] = by_product.try_emplace(it.product);
        ProductTotal& pt = pos->second;
        if (fresh) {
          // The map size right after insertion, so the first product met gets 1, the next 2.
          pt.first_seen = by_product.size();
          // Archived items give their stored name, queued ones nullopt.
          pt.name = it.name;
        }
        pt.qty = sat_add(pt.qty, it.quantity);
        pt.revenue = sat_add(pt.revenue, it.line_total);
      }
      int month = -1;
      if (inv.created_at.size() >= 7)
        for (int i = 0; i < 6; ++i)
          if (inv.created_at.compare(0, 7, months[i]) == 0) month = i;
      // Profit is worked out only for invoices that land in today or a graph month, which spares
      // the cost look-ups of older sales.
      if (is_today || month >= 0) {
        int64_t profit = 0;
        for (const auto& it : inv.items) profit = sat_add(profit, item_profit(it));
        if (is_today) {
          today_profit = sat_add(today_profit, profit);
          today_sales = sat_add(today_sales, inv.total);
        }
        if (month >= 0) {
          month_sales[month] = sat_add(month_sales[month], inv.total);
          month_profit[month] = sat_add(month_profit[month], profit);
        }
      }
    } else if (inv.status == "suspended" || inv.status == "hold") {
      // Held and suspended sales add to today's sales total but never to profit.
      if (is_today) today_sales = sat_add(today_sales, inv.total);
    } else if (inv.status == "returned") {
      if (is_today) {
        for (const auto& it : inv.items) {
          // Only returns below cost count: 2 units returned at 80 with cost 100 add 40, a return
          // at or above cost adds nothing.
          const int64_t loss = sat_mul(it.quantity, sat_sub(cost(it.product), it.unit_price));
          if (loss > 0) today_loss = sat_add(today_loss, loss);
        }
      }
    }
  }

  std::vector<std::pair<int64_t, const ProductTotal*>> ranked;
  ranked.reserve(by_product.size());
  for (const auto& [id, pt] : by_product) ranked.emplace_back(id, &pt);
  // Most units first, then most revenue, then the product met first.
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    if (a.second->qty != b.second->qty) return a.second->qty > b.second->qty;
    if (a.second->revenue != b.second->revenue) return a.second->revenue > b.second->revenue;
    return a.second->first_seen < b.second->first_seen;
  });
  Json top = Json::array();
  for (size_t i = 0; i < ranked.size() && i < 5; ++i) {
    const auto& [id, pt] = ranked[i];
    std::string name;
    if (pt->name) {
      name = *pt->name;
    } else {
      auto current = products.name(id);
      // A product missing from the store gets the fixed label followed by its id.
      name = current ? *current : "পণ্য #" + std::to_string(id);
    }
    top.push_back(
        Json{{"productId", id}, {"name", name}, {"qtySold", pt->qty}, {"revenue", pt->revenue}});
  }

  // Newest first by the text of created_at; the empty text sorts last.
  std::vector<size_t> order(invoices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Queued sales are already newest first and come before the archive, so the stable sort keeps a
  // queued sale ahead of an archived one with the same time.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return invoices[a].created_at > invoices[b].created_at;
  });
  Json recent = Json::array();
  for (size_t i = 0; i < order.size() && i < 5; ++i) {
    const Invoice& inv = invoices[order[i]];
    recent.push_back(
        Json{{"type", "invoice"},
             {"id", inv.id},
             {"reference", inv.reference},
             {"amount", inv.total},
             {"status", inv.status},
             {"paymentMethod", inv.payment_method ? Json(*inv.payment_method) : Json()},
             {"createdAt", inv.created_at}});
  }

  Json graph = Json::array();
  for (int i = 0; i < 6; ++i)
    graph.push_back(
        Json{{"month", months[i]}, {"sales", month_sales[i]}, {"profit", month_profit[i]}});

  const int64_t n_suppliers = static_cast<int64_t>(suppliers.size());
  const int64_t n_purchases = static_cast<int64_t>(purchases.size());
  // todayProfit below 1 is reported as 0, and losses on returns stand apart in todayLoss; hasSales
  // holds when any sale waits in the queue or any completed invoice exists.
  return Json{{"totalProducts", total_products},
              {"stockedProducts", stocked},
              {"totalCustomers", total_customers},
              {"totalCustomerDue", customer_due},
              {"totalSupplierDue", supplier_due},
              {"lowStockCount", low_count},
              {"lowStockProducts", std::move(low)},
              {"pendingSyncCount", pending},
              {"todaySales", today_sales},
              {"todayProfit", today_profit >= 1 ? today_profit : 0},
              {"todayLoss", today_loss},
              {"topSellingProducts", std::move(top)},
              {"recentTransactions", std::move(recent)},
              {"monthlyGraph", std::move(graph)},
              {"setup",
               {{"hasProducts", total_products > 0},
                {"hasSuppliers", n_suppliers > 0},
                {"hasStock", stocked > 0},
                {"hasPurchases", n_purchases > 0},
                {"hasCustomers", total_customers > 0},
                {"hasSales", pending > 0 || has_completed},
                {"totalSuppliers", n_suppliers},
                {"totalPurchases", n_purchases},
                {"stockedProducts", stocked}}}};
}

void register_snapshot_commands(CommandTable& t) {
  t.add_db("db_dashboard_snapshot", {},
           [](sqlite3* db, const Args&) { return dashboard_snapshot(db); });
}

}  // namespace nuvark::db
