// Latency of the local store's busiest commands, called through the
// dispatcher as the window calls them (one transaction, answer serialised).
// Each benchmark seeds its own store: 20,000 products, 2,000 customers, 5,000
// queued sales over the last 180 days and 500 archived invoices.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/commands.h"
#include "bridge/dispatcher.h"
#include "common/clock.h"
#include "db/catalog.h"
#include "db/sales_queue.h"
#include "db/sql.h"
#include "db/store.h"

namespace nuvark {
namespace {

constexpr int kProducts = 20000;
constexpr int kCustomers = 2000;
constexpr int kSales = 5000;
constexpr int kArchived = 500;

std::string barcode_of(int id) { return "89" + std::to_string(10000000000LL + id); }

class SeededStore {
 public:
  SeededStore() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvark-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    sqlite3* db = db::open_store(dir_ / "pos.sqlite").take();
    state_ = std::make_unique<DbState>(db);
    ctx_.db = state_.get();
    ctx_.data_dir = dir_;
    table_ = app::build_command_table();
    dispatcher_ = std::make_unique<Dispatcher>(table_, ctx_);
    nuvark::MutexLock lock(state_->mutex());
    seed(state_->conn());
  }
  ~SeededStore() {
    dispatcher_.reset();
    state_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  // Calls a command and serialises its answer, as the bridge does.
  size_t call(const char* name, const Json& args) {
    auto r = dispatcher_->call_sync(name, args);
    if (!r.ok()) throw std::runtime_error(std::string(name) + ": " + r.error());
    return to_text(r.value()).size();
  }
  DbState& state() { return *state_; }
  Json call_value(const char* name, const Json& args) {
    auto r = dispatcher_->call_sync(name, args);
    if (!r.ok()) throw std::runtime_error(std::string(name) + ": " + r.error());
    return r.value();
  }
  Json sale_payload() {
    Json items = Json::array();
    for (int l = 0; l < 5; ++l) {
      int id = product_(rng_);
      if (id % 50 == 0 || id % 100 == 0) --id;  // those are nearly sold out, or inactive
      items.push_back(Json{{"pos_product_id", id}, {"quantity", 1 + l % 3}});
    }
    return Json{{"items", items},
                {"discount", 5},
                {"tax_rate", 5},
                {"payment_method", "cash"},
                {"pos_customer_id", customer_(rng_)},
                {"status", "completed"}};
  }

 private:
  void seed(sqlite3* db) {
    db::exec(db, "BEGIN");
    Json products = Json::array();
    for (int id = 1; id <= kProducts; ++id) {
      const bool bengali = id % 3 == 0;
      products.push_back(
          Json{{"id", id},
               {"name", (bengali ? "পণ্য " : "Product ") + std::to_string(id * 7919 % kProducts)},
               {"sku", "SKU-" + std::to_string(id)},
               {"barcode", barcode_of(id)},
               {"unit", id % 4 ? Json("pcs") : Json()},
               {"price", 10 + id % 500},
               {"purchase_price", 8 + id % 450},
               {"stock", id % 50 == 0 ? 2 : 1000000},
               {"low_stock_threshold", 5},
               {"pos_category_id", id % 40},
               {"is_active", id % 100 != 0},
               {"updated_at", "2026-01-01T00:00:00+00:00"}});
    }
    db::upsert_products(db, products);
    Json customers = Json::array();
    for (int id = 1; id <= kCustomers; ++id)
      customers.push_back(Json{{"id", id},
                               {"name", "Customer " + std::to_string(id)},
                               {"phone", "017" + std::to_string(10000000 + id * 37)},
                               {"due_balance", id % 7 * 100}});
    db::upsert_customers(db, customers);

    const SysTime end = now();
    for (int i = 0; i < kSales; ++i) {
      // Spread over the last 180 days, oldest first, the newest today.
      set_fixed_now_for_tests(end - std::chrono::minutes(static_cast<int64_t>(kSales - i) * 51));
      Json p = sale_payload();
      if (i % 10 == 0) p["status"] = "hold";
      db::queue_sale(db, p);
    }
    set_fixed_now_for_tests(std::nullopt);

    Json archive = Json::array();
    for (int i = 0; i < kArchived; ++i) {
      archive.push_back(
          Json{{"id", 100000 + kArchived - i},
               {"local_id", "archived-" + std::to_string(i)},
               {"invoice_number", "INV-" + std::to_string(100000 + kArchived - i)},
               {"total", 250 + i},
               {"paid_amount", 250 + i},
               {"payment_method", "cash"},
               {"status", "completed"},
               {"sync_status", "synced"},
               {"pos_customer_id", 1 + i % kCustomers},
               {"customer_name", "Customer " + std::to_string(1 + i % kCustomers)},
               {"customer_phone", "01700000000"},
               {"created_at", format_rfc3339(end - std::chrono::hours(12 * (i + 1)))}});
    }
    db::set_blob(db, "synced_invoices", to_text(archive));
    db::exec(db, "COMMIT");
  }

  std::filesystem::path dir_;
  std::unique_ptr<DbState> state_;
  AppContext ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::mt19937 rng_{42};
  std::uniform_int_distribution<int> product_{1, kProducts};
  std::uniform_int_distribution<int> customer_{1, kCustomers};
};

// One seeded store per benchmark, made before its first timed loop.
template <int N>
SeededStore& store() {
  static SeededStore s;
  return s;
}

void BM_GetProductByBarcode(benchmark::State& state) {
  auto& s = store<0>();
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> pick(1, kProducts);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        s.call("db_get_product_by_barcode", Json{{"code", barcode_of(pick(rng))}}));
}
BENCHMARK(BM_GetProductByBarcode)->Unit(benchmark::kMillisecond);

void BM_GetProducts(benchmark::State& state) {
  auto& s = store<1>();
  size_t bytes = 0;
  for (auto _ : state) bytes = s.call("db_get_products", Json::object());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetProducts)->Unit(benchmark::kMillisecond);

// The counter's paged list (100 rows) under a keystroke's search, and its tabs.
void BM_CounterProductsSearch(benchmark::State& state) {
  auto& s = store<8>();
  const char* terms[] = {"product 1", "পণ্য", "sku-19", "zz"};
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call(
        "db_counter_products", Json{{"search", terms[i++ % 4]}, {"offset", 0}, {"limit", 100}}));
}
BENCHMARK(BM_CounterProductsSearch)->Unit(benchmark::kMillisecond);

void BM_CounterProductsPage(benchmark::State& state) {
  auto& s = store<8>();
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("db_counter_products", Json{{"offset", 9000}, {"limit", 100}}));
}
BENCHMARK(BM_CounterProductsPage)->Unit(benchmark::kMillisecond);

void BM_CounterTabs(benchmark::State& state) {
  auto& s = store<8>();
  for (auto _ : state) benchmark::DoNotOptimize(s.call("db_counter_tabs", Json::object()));
}
BENCHMARK(BM_CounterTabs)->Unit(benchmark::kMillisecond);

// The timed calls of the sale benchmarks, kept out of line so that a profiler
// (valgrind --toggle-collect='*timed_sale*') counts them without the warm-up.
[[gnu::noinline]] size_t timed_sale(SeededStore& s, const Json& args) {
  return s.call("db_queue_sale", args);
}

void BM_QueueSale5Lines(benchmark::State& state) {
  auto& s = store<2>();
  // One sale first: it prepares the kept statements, and its first large
  // malloc merges the small blocks the seeding freed (tens of millions of
  // instructions, once), which belongs to neither figure.
  s.call("db_queue_sale", Json{{"payload", s.sale_payload()}});
  for (auto _ : state) {
    state.PauseTiming();
    Json args{{"payload", s.sale_payload()}};
    state.ResumeTiming();
    benchmark::DoNotOptimize(timed_sale(s, args));
  }
}
BENCHMARK(BM_QueueSale5Lines)->Unit(benchmark::kMillisecond);

// The yardsticks: the same SQL as the two commands above on bare SQLite, with
// statements prepared once and no JSON.
void BM_BareProductsQuery(benchmark::State& state) {
  auto& s = store<1>();
  nuvark::MutexLock lock(s.state().mutex());
  sqlite3* db = s.state().conn();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT server_id, name, sku, barcode, unit, price, purchase_price, stock, "
      "low_stock_threshold, pos_category_id, is_active, updated_at, wholesale_price, "
      "pos_brand_id FROM products WHERE is_active = 1 ORDER BY name",
      -1, &st, nullptr);
  for (auto _ : state) {
    int64_t sum = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < 14; ++c) {
        if (sqlite3_column_type(st, c) == SQLITE_TEXT) {
          sqlite3_column_text(st, c);
          bytes += static_cast<size_t>(sqlite3_column_bytes(st, c));
        } else {
          sum += sqlite3_column_int64(st, c);
        }
      }
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(st);
}
BENCHMARK(BM_BareProductsQuery)->Unit(benchmark::kMillisecond);

// A five-line sale as one fsync'd transaction: the stock check (with price and
// name), the deductions, the customer and the queue row.
struct BareSale {
  explicit BareSale(sqlite3* c) : db(c) {}
  ~BareSale() {
    for (sqlite3_stmt* st : {begin, commit, sel, upd, cus, ins}) sqlite3_finalize(st);
  }
  sqlite3_stmt* prep(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db));
    return st;
  }
  void run(const int (&ids)[5], int64_t customer, const std::string& payload) {
    step_once(begin);
    for (int id : ids) {
      sqlite3_bind_int64(sel, 1, id);
      int64_t stock = 0;
      if (sqlite3_step(sel) == SQLITE_ROW) {
        stock = sqlite3_column_int64(sel, 0);
        sqlite3_column_int64(sel, 1);
        sqlite3_column_text(sel, 2);
      }
      sqlite3_reset(sel);
      sqlite3_bind_int64(upd, 1, stock > 0 ? stock - 1 : 0);
      sqlite3_bind_int64(upd, 2, id);
      sqlite3_step(upd);
      sqlite3_reset(upd);
    }
    sqlite3_bind_int64(cus, 1, customer);
    sqlite3_step(cus);
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(cus, 0));
    std::string phone = reinterpret_cast<const char*>(sqlite3_column_text(cus, 1));
    sqlite3_reset(cus);
    // The key is a random version-4 UUID as a sale's is: a counter ("bare-1",
    // "bare-2" …) would keep landing on the key index's last page, while a
    // random key dirties a page anywhere in it, and the commit writes it.
    char id[37];
    static const char kHex[] = "0123456789abcdef";
    uint64_t bits[2] = {key_rng(), key_rng()};
    for (int i = 0, k = 0; i < 36; ++i) {
      if (i == 8 || i == 13 || i == 18 || i == 23) {
        id[i] = '-';
      } else {
        id[i] = kHex[(bits[k / 16] >> (4 * (k % 16))) & 15];
        ++k;
      }
    }
    id[36] = 0;
    const std::string number = "LOCAL-" + std::string(id, 8);
    // The time goes up from sale to sale as a sale's does, so each row lands
    // at the newest end of the two time indexes (a fixed time would keep it
    // at their other end).
    std::string at = "2027-01-01T00:00:00.000000000+00:00";
    std::to_chars(at.data() + 20, at.data() + 29, 100000000 + ++sales % 900000000);
    sqlite3_bind_text(ins, 1, id, 36, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 2, payload.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 3, at.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 4, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 5, at.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(ins, 6, customer);
    sqlite3_bind_text(ins, 7, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 8, phone.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ins, 9, "1,1,10,10;2,1,10,10;3,1,10,10;4,1,10,10;5,1,10,10", -1,
                      SQLITE_STATIC);
    sqlite3_step(ins);
    sqlite3_reset(ins);
    step_once(commit);
  }
  void step_once(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
  }

  sqlite3* db;
  std::mt19937_64 key_rng{7};
  int64_t sales = 0;
  // Prepared once, as the dispatcher keeps its BEGIN and COMMIT.
  sqlite3_stmt* begin = prep("BEGIN IMMEDIATE");
  sqlite3_stmt* commit = prep("COMMIT");
  sqlite3_stmt* sel = prep("SELECT stock, price, name FROM products WHERE server_id = ?1");
  sqlite3_stmt* upd = prep("UPDATE products SET stock = ?1 WHERE server_id = ?2");
  sqlite3_stmt* cus = prep("SELECT name, phone FROM customers WHERE server_id = ?1");
  sqlite3_stmt* ins = prep(
      "INSERT INTO sales_queue (local_id, payload_json, status, client_updated_at, invoice_number, "
      "created_at, sale_status, total, paid_amount, payment_method, pos_customer_id, "
      "customer_name, customer_phone, lines) VALUES (?1, ?2, 'pending', ?3, ?4, ?5, 'completed', "
      "500, 500, 'cash', ?6, ?7, ?8, ?9)");
};

[[gnu::noinline]] void timed_bare_sale(BareSale& bare, const int (&ids)[5], int64_t customer,
                                       const std::string& payload) {
  bare.run(ids, customer, payload);
}

void BM_BareSaleTransaction(benchmark::State& state) {
  auto& s = store<2>();
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> pick(1, kProducts);
  nuvark::MutexLock lock(s.state().mutex());
  BareSale bare(s.state().conn());
  const std::string payload = to_text(s.sale_payload());
  int64_t n = 0;
  const int first[5] = {1, 2, 3, 4, 5};
  bare.run(first, 1, payload);  // as the command's first sale above
  for (auto _ : state) {
    int ids[5];
    for (int& id : ids) id = pick(rng);
    timed_bare_sale(bare, ids, 1 + ++n % kCustomers, payload);
  }
}
BENCHMARK(BM_BareSaleTransaction)->Unit(benchmark::kMillisecond);

void BM_GetLocalInvoicesPage1(benchmark::State& state) {
  auto& s = store<3>();
  for (auto _ : state)
    benchmark::DoNotOptimize(s.call("db_get_local_invoices", Json{{"page", 1}, {"perPage", 15}}));
}
BENCHMARK(BM_GetLocalInvoicesPage1)->Unit(benchmark::kMillisecond);

void BM_GetLocalInvoicesPage1Search(benchmark::State& state) {
  auto& s = store<4>();
  for (auto _ : state)
    benchmark::DoNotOptimize(
        s.call("db_get_local_invoices", Json{{"page", 1}, {"perPage", 15}, {"search", "0171 0"}}));
}
BENCHMARK(BM_GetLocalInvoicesPage1Search)->Unit(benchmark::kMillisecond);

void BM_DashboardSnapshot(benchmark::State& state) {
  auto& s = store<5>();
  for (auto _ : state) benchmark::DoNotOptimize(s.call("db_dashboard_snapshot", Json::object()));
}
BENCHMARK(BM_DashboardSnapshot)->Unit(benchmark::kMillisecond);

void BM_MarkSaleSynced(benchmark::State& state) {
  auto& s = store<6>();
  int64_t invoice_id = 500000;
  for (auto _ : state) {
    state.PauseTiming();
    Json sale = materialize(s.call_value("db_queue_sale", Json{{"payload", s.sale_payload()}}));
    Json args{{"localId", sale["local_id"]},
              {"invoiceId", ++invoice_id},
              {"invoiceNumber", "INV-" + std::to_string(invoice_id)}};
    state.ResumeTiming();
    benchmark::DoNotOptimize(s.call("db_mark_sale_synced", args));
  }
}
BENCHMARK(BM_MarkSaleSynced)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nuvark
