// The page bridge without a web view: messages as JSON text with the page
// load's secret, answers as JSON text on the "UI thread" (a queue the test
// drains), and the order of things at exit.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "bridge/page_bridge.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

using namespace std::chrono_literals;

// Stands in for the UI loop: posted functions wait here until drained.
struct FakeUi {
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::function<void()>> q;
  std::atomic<int> posts_after_exit{0};

  platform::PostToUi poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> l(m);
      q.push_back(std::move(fn));
      cv.notify_all();
    };
  }
  // Runs posted functions until `n` answers came or the time is up.
  void run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      std::function<void()> fn;
      {
        std::unique_lock<std::mutex> l(m);
        cv.wait_until(l, end, [&] { return !q.empty(); });
        if (q.empty()) continue;
        fn = std::move(q.front());
        q.pop_front();
      }
      fn();
    }
  }
};

class Bridge : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    bridge_ = std::make_unique<PageBridge>(table_, ctx_, ui_.poster());
  }
  void TearDown() override {
    bridge_.reset();
    StoreTest::TearDown();
  }

  // Sends one message and waits for its answer.
  PageBridge::Answer send(const std::string& message) {
    std::optional<PageBridge::Answer> got;
    bridge_->receive(message, [&](PageBridge::Answer a) { got = std::move(a); });
    ui_.run_until([&] { return got.has_value(); });
    EXPECT_TRUE(got.has_value()) << "no answer to " << message;
    return got.value_or(PageBridge::Answer{false, "no answer"});
  }
  static std::string msg(const std::string& name, const Json& args, const std::string& secret) {
    return Json{{"name", name}, {"args", args}, {"secret", secret}}.dump();
  }

  FakeUi ui_;
  std::unique_ptr<PageBridge> bridge_;
};

TEST_F(Bridge, OnlyMessagesWithTheCurrentPageSecretRun) {
  const std::string secret = bridge_->new_page_secret();
  EXPECT_EQ(secret.size(), 64u);
  ASSERT_TRUE(send(msg("db_init", Json::object(), secret)).ok);  // that page spoke
  EXPECT_NE(bridge_->new_page_secret(), bridge_->new_page_secret());
  const std::string current = bridge_->new_page_secret();
  ASSERT_TRUE(send(msg("db_init", Json::object(), current)).ok);  // the new page spoke
  const std::string upsert = msg(
      "db_upsert_products", {{"products", {{{"id", 1}, {"name", "চাল"}, {"price", 60}}}}}, current);

  struct Case {
    const char* what;
    std::string message;
  };
  const Case refused[] = {
      {"no secret",
       Json{{"name", "db_upsert_products"}, {"args", {{"products", Json::array()}}}}.dump()},
      {"empty secret", msg("db_get_product_count", Json::object(), "")},
      {"an earlier page's secret", msg("db_get_product_count", Json::object(), secret)},
      {"a guessed secret", msg("db_get_product_count", Json::object(), std::string(64, '0'))},
      {"secret of another type", Json{{"name", "db_init"}, {"secret", 5}}.dump()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    PageBridge::Answer a = send(c.message);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, PageBridge::kRefused);
  }
  // Nothing ran: the store is as it was.
  EXPECT_EQ(call("db_get_product_count"), 0);

  PageBridge::Answer written = send(upsert);
  ASSERT_TRUE(written.ok) << written.text;
  EXPECT_EQ(written.text, "null");
  PageBridge::Answer read = send(msg("db_get_products", Json::object(), current));
  ASSERT_TRUE(read.ok) << read.text;
  // The answer is JSON text for the page to parse.
  Json products = Json::parse(read.text);
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0]["name"], "চাল");
}

TEST_F(Bridge, APageKeepsTheBridgeWhenTheLoadThatWouldReplaceItFails) {
  const std::string shown = bridge_->new_page_secret();
  ASSERT_TRUE(send(msg("db_init", Json::object(), shown)).ok);
  // A load starts and fails: the page shown stays and still works …
  const std::string never_used = bridge_->new_page_secret();
  EXPECT_TRUE(send(msg("db_get_product_count", Json::object(), shown)).ok);
  // … and so after a second such load; the unused secret is forgotten.
  const std::string next = bridge_->new_page_secret();
  EXPECT_TRUE(send(msg("db_get_product_count", Json::object(), shown)).ok);
  EXPECT_EQ(send(msg("db_get_product_count", Json::object(), never_used)).text,
            PageBridge::kRefused);
  // Once the new page speaks, the old one is out.
  EXPECT_TRUE(send(msg("db_get_product_count", Json::object(), next)).ok);
  EXPECT_EQ(send(msg("db_get_product_count", Json::object(), shown)).text, PageBridge::kRefused);
}

TEST_F(Bridge, MalformedMessagesAndCommandErrorsAreErrorAnswers) {
  const std::string secret = bridge_->new_page_secret();
  const auto no_name = send(Json{{"secret", secret}}.dump());
  EXPECT_FALSE(no_name.ok);
  EXPECT_EQ(no_name.text, "a command needs a name");
  for (const std::string bad : {"", "{", "[1,2]", "\"text\""}) {
    auto a = send(bad);
    EXPECT_FALSE(a.ok) << bad;
  }
  auto unknown = send(msg("DB_INIT", Json::object(), secret));
  EXPECT_FALSE(unknown.ok);
  EXPECT_NE(unknown.text.find("DB_INIT"), std::string::npos);
  auto missing = send(msg("db_mark_sale_failed", {{"localId", "x"}}, secret));
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.text.find("reason"), std::string::npos);
}

TEST_F(Bridge, AnswersComeInCallOrderOnTheUiThread) {
  const std::string secret = bridge_->new_page_secret();
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 20; ++i)
    bridge_->receive(msg("db_set_sync_meta", {{"key", "k"}, {"value", std::to_string(i)}}, secret),
                     [&, i](PageBridge::Answer a) {
                       EXPECT_TRUE(a.ok) << a.text;
                       order.push_back(i);
                       threads.push_back(std::this_thread::get_id());
                     });
  ui_.run_until([&] { return order.size() == 20; });
  ASSERT_EQ(order.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(call("db_get_sync_meta", {{"key", "k"}}), "19");
}

TEST_F(Bridge, AtExitTheCommandInProgressKeepsTheUiPosterUntilItEnds) {
  // A command that is still running when the window closes, and looks at
  // the UI poster afterwards (as the print and folder commands do).
  std::promise<void> started, release;
  auto release_f = release.get_future().share();
  std::atomic<bool> saw_poster{false};
  CommandTable table;
  table.add_plain("test_slow", {}, [&](AppContext& ctx, const Args&) {
    started.set_value();
    release_f.wait();
    saw_poster = static_cast<bool>(ctx.os.post_to_ui);
    return Json();
  });
  AppContext ctx;
  FakeUi ui;
  auto bridge = std::make_unique<PageBridge>(table, ctx, ui.poster());
  EXPECT_TRUE(static_cast<bool>(ctx.os.post_to_ui));
  const std::string secret = bridge->new_page_secret();
  bridge->receive(msg("test_slow", Json::object(), secret), [](PageBridge::Answer) {});
  started.get_future().wait();

  std::atomic<bool> down{false};
  std::thread closing([&] {
    bridge->shutdown();
    down = true;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(down) << "shutdown returned while a command was still running";
  release.set_value();
  closing.join();
  EXPECT_TRUE(saw_poster) << "the UI poster was taken away under a running command";
  EXPECT_FALSE(static_cast<bool>(ctx.os.post_to_ui));
  // Messages after the exit are dropped, not run.
  bool answered = false;
  bridge->receive(msg("test_slow", Json::object(), secret),
                  [&](PageBridge::Answer) { answered = true; });
  ui.run_until([&] { return answered; }, 100ms);
  EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace nuvark::testing
