// Latency of mutation commands on realistic stores, through the dispatcher
// (argument check, lock, transaction and commit included).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "bridge/db_state.h"
#include "bridge/dispatcher.h"
#include "common/json.h"
#include "db/store.h"

namespace {

using nuvark::Json;

// Each instance works in its own new temporary folder with its own store, command table and
// dispatcher, so rows seeded by one benchmark never reach another. The destructor deletes the
// folder.
class BenchStore {
 public:
  BenchStore() {
    // mkdtemp fills in the trailing six X characters in place, so it is given the writable buffer
    // of `tmpl` and returns that same buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "nuvark-bench-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    auto opened = nuvark::db::open_store(dir_ / "pos.sqlite");
    if (!opened.ok()) throw std::runtime_error(opened.error());
    state_ = std::make_unique<nuvark::DbState>(opened.value());
    // The context must name the store and the data folder before the dispatcher is built from the
    // table and the context.
    ctx_.db = state_.get();
    ctx_.data_dir = dir_;
    table_ = nuvark::app::build_command_table();
    dispatcher_ = std::make_unique<nuvark::Dispatcher>(table_, ctx_);
  }
  // Teardown runs in reverse: the dispatcher goes first, then the state it works on, then the
  // folder. `remove_all` takes an error_code so a failed delete cannot throw out of a destructor.
  ~BenchStore() {
    dispatcher_.reset();
    state_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Any failed command becomes an exception carrying the command's name, so a broken setup or
  // round stops the benchmark instead of timing failures.
  Json call(const std::string& name, const Json& args) {
    auto r = dispatcher_->call_sync(name, args);
    if (!r.ok()) throw std::runtime_error(name + ": " + r.error());
    return r.value();
  }
  // Raw SQL that bypasses the dispatcher. It holds the store's mutex so the SQL cannot interleave
  // with a dispatched command.
  void exec(const std::string& sql) {
    nuvark::MutexLock l(state_->mutex());
    sqlite3_exec(state_->conn(), sql.c_str(), nullptr, nullptr, nullptr);
  }
  // All n inserts share one transaction, so 20,000 rows commit once. Server ids run from 1 to n,
  // and each product gets price 100, purchase price 60 and stock 50.
  void seed_products(int n) {
    exec("BEGIN");
    for (int i = 1; i <= n; ++i)
      exec("INSERT INTO products (server_id, name, price, purchase_price, stock) VALUES (" +
           std::to_string(i) + ", 'পণ্য " + std::to_string(i) + "', 100, 60, 50)");
    exec("COMMIT");
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<nuvark::DbState> state_;
  nuvark::AppContext ctx_;
  nuvark::CommandTable table_;
  std::unique_ptr<nuvark::Dispatcher> dispatcher_;
};

// Wraps a payload in the shape that db_queue_mutation takes.
Json mutation(const char* type, Json payload) {
  return {{"mutationType", type}, {"payload", std::move(payload)}};
}

// Each timed round queues one product_create against a store already seeded with 20,000 products.
void BM_product_create_20000_products(benchmark::State& state) {
  BenchStore store;
  store.seed_products(20000);
  for (auto _ : state)
    benchmark::DoNotOptimize(store.call(
        "db_queue_mutation",
        mutation("product_create", {{"name", "নতুন পণ্য"}, {"selling_price", 120}, {"stock", 5}})));
}
BENCHMARK(BM_product_create_20000_products)->Unit(benchmark::kMillisecond);

void BM_supplier_update_2000_suppliers(benchmark::State& state) {
  BenchStore store;
  Json list = Json::array();
  for (int i = 1; i <= 2000; ++i)
    list.push_back({{"id", i},
                    {"name", "সাপ্লায়ার " + std::to_string(i)},
                    {"phone", "01700000000"},
                    {"email", nullptr},
                    {"address", "ঢাকা"},
                    {"due_balance", i * 10}});
  // The UPDATE below changes only a row whose blob_key is already 'suppliers', so this
  // supplier_create runs before it.
  store.call("db_queue_mutation", mutation("supplier_create", {{"name", "seed"}}));
  // The list is spliced into the SQL as a quoted literal. It holds without escaping only because
  // none of the seeded texts contains a single quote.
  store.exec("UPDATE catalog_blobs SET payload_json = '" + nuvark::to_text(list) +
             "' WHERE blob_key = 'suppliers'");
  int64_t n = 0;
  // Supplier 1000 sits midway in the 2,000-entry list. `++n` gives each round a new phone (1, 2, 3
  // …), so no update repeats the stored value.
  for (auto _ : state)
    benchmark::DoNotOptimize(store.call(
        "db_queue_mutation",
        mutation("supplier_update", {{"pos_supplier_id", 1000}, {"phone", std::to_string(++n)}})));
}
BENCHMARK(BM_supplier_update_2000_suppliers)->Unit(benchmark::kMillisecond);

// Each round syncs one new supplier while 500 changes wait, many naming local ids.
void BM_mark_mutation_synced_500_waiting(benchmark::State& state) {
  BenchStore store;
  store.seed_products(200);
  for (int i = 0; i < 100; ++i)
    store.call("db_queue_mutation", mutation("supplier_create", {{"name", "ক"}}));
  // `-(i % 100) - 1` cycles through -1 … -100: i = 0 gives -1, i = 99 gives -100, and i = 100
  // gives -1 again. Each of the 100 negative ids therefore gets four of the 400 updates.
  for (int i = 0; i < 400; ++i)
    store.call("db_queue_mutation",
               mutation("supplier_update", {{"pos_supplier_id", -(i % 100) - 1}, {"phone", "01"}}));
  // Each round takes the next server id: 100001, 100002, and so on.
  int64_t server_id = 100000;
  for (auto _ : state) {
    // Queueing the new supplier is left out of the timing. Only db_mark_mutation_synced is
    // measured, called with the local_id that the create answered.
    state.PauseTiming();
    const Json r = store.call("db_queue_mutation", mutation("supplier_create", {{"name", "খ"}}));
    state.ResumeTiming();
    store.call("db_mark_mutation_synced",
               {{"localId", r["local_id"]}, {"supplierId", ++server_id}});
  }
}
BENCHMARK(BM_mark_mutation_synced_500_waiting)->Unit(benchmark::kMillisecond);

}  // namespace
