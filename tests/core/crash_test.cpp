// A cashier's program killed at any moment must keep every sale it
// acknowledged, invent none, and keep stock in step with the queue.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace nuvark::testing {
namespace {

// A non-empty NUVARK_BIN wins; otherwise nuvark-pos is looked for beside the running test binary,
// which is found through /proc/self/exe and so works only on Linux.
std::filesystem::path program_path() {
  if (const char* v = std::getenv("NUVARK_BIN"); v && *v) return v;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "nuvark-pos";
}

// `nuvark-pos --stdio` with its data folder in `data_dir`.
class Child {
 public:
  // The in pipe carries requests to the child's stdin and the out pipe carries its stdout back;
  // O_CLOEXEC keeps these ends out of the exec'd program, while the copies made by dup2 onto 0 and
  // 1 do not carry the flag and stay open.
  Child(const std::filesystem::path& bin, const std::filesystem::path& data_dir) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    // Everything exec needs is prepared before fork.
    std::vector<std::string> env_text;
    // The environment is copied with any LOCALAPPDATA entry dropped (rfind at 0 is a prefix test),
    // and one pointing at data_dir is added, so each child keeps its data in the test folder.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("LOCALAPPDATA=", 0) != 0) env_text.emplace_back(*e);
    env_text.push_back("LOCALAPPDATA=" + data_dir.string());
    std::vector<char*> envp;
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string bin_text = bin.string(), mode = "--stdio";
    char* argv[] = {bin_text.data(), mode.data(), nullptr};
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execve(argv[0], argv, envp.data());
      // _exit with 127 marks a failed exec without running the parent's exit handlers or flushing
      // its copied stdio buffers.
      _exit(127);
    }
    // The parent closes the child's ends; while out[1] stayed open here, read_answer would never
    // see end of output after the child died.
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  // Closing input first lets a healthy child see end of input; SIGKILL and waitpid then make sure
  // no child or zombie outlives the object, unless wait() already reaped it.
  ~Child() {
    close_input();
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

  // Writes the request as one newline-ended line, retrying partial writes and EINTR; the false
  // result on a dead child relies on the test ignoring SIGPIPE, since otherwise the signal would
  // end the test process.
  bool send(const Json& request) {
    std::string line = to_text(request) + "\n";
    size_t done = 0;
    while (done < line.size()) {
      ssize_t n = write(to_, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;  // the child is gone (EPIPE)
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // One complete answer line; nullopt at end of output.
  std::optional<Json> read_answer() {
    for (;;) {
      auto nl = buf_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return Json::parse(line);
      }
      char chunk[4096];
      ssize_t n = read(from_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }
  void close_input() {
    if (to_ >= 0) close(to_);
    to_ = -1;
  }
  // Returns the raw waitpid status, so 0 means a normal exit with code 0; setting pid_ to -1 keeps
  // the destructor from killing or waiting on a pid the system may reuse.
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string buf_;
};

Json request(const char* cmd, Json args = Json::object()) {
  return Json{{"cmd", cmd}, {"args", std::move(args)}};
}

// Runs requests in a fresh child to the end and answers their `ok` values.
std::vector<Json> run_all(const std::filesystem::path& bin, const std::filesystem::path& dir,
                          const std::vector<Json>& requests) {
  // All requests are written and input closed before any answer is read, so the child reaches end
  // of input after the last request and can exit.
  Child c(bin, dir);
  for (const auto& r : requests) EXPECT_TRUE(c.send(r));
  c.close_input();
  std::vector<Json> out;
  for (size_t i = 0; i < requests.size(); ++i) {
    auto a = c.read_answer();
    if (!a) {
      ADD_FAILURE() << "no answer to " << requests[i].dump();
      break;
    }
    EXPECT_TRUE(a->contains("ok")) << a->dump();
    out.push_back(a->value("ok", Json()));
  }
  EXPECT_EQ(c.wait(), 0);
  return out;
}

TEST(CrashSafety, SalesSurviveSigkillAtRandomMoments) {
  const auto bin = program_path();
  if (!std::filesystem::exists(bin)) GTEST_SKIP() << "no program at " << bin << " (set NUVARK_BIN)";
  // Writing to a killed child must fail with EPIPE inside send rather than raise a signal that
  // ends the test.
  signal(SIGPIPE, SIG_IGN);
  const auto dir = make_temp_dir();
  const unsigned seed = std::random_device{}();
  // The random seed is traced so a failing run can be repeated with the same sequence of sales and
  // kill times.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);

  constexpr int kProducts = 5;
  // Each sale takes at most 15 units (up to 5 lines of 1 to 3), so the stock starts far above what
  // the test's sales take.
  constexpr int64_t kStart = 1000000;
  Json products = Json::array();
  for (int id = 1; id <= kProducts; ++id)
    products.push_back(
        Json{{"id", id}, {"name", "P" + std::to_string(id)}, {"price", 10}, {"stock", kStart}});
  run_all(bin, dir, {request("db_upsert_products", Json{{"products", products}})});

  // qty merges repeated products, so lines of 1 and 3 units of product 2 give qty[2] = 4.
  struct Sale {
    std::map<int, int64_t> qty;  // product -> quantity
    bool answered = false;
    int round = 0;
  };
  std::map<std::string, Sale> sent;          // by tag
  // These sales may or may not be in the queue after a restart; answered sales must be.
  std::set<std::string> unanswered_at_kill;  // sent but not answered when the child died
  int next = 0;
  int64_t answered_total = 0;

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      Child c(bin, dir);
      // Some kills count from the start (and may land during start-up), the
      // others from the first answer, so most land among the sales.
      const bool from_start = std::uniform_int_distribution<int>(0, 2)(rng) == 0;
      const auto delay = std::chrono::milliseconds(
          std::uniform_int_distribution<int>(0, from_start ? 600 : 150)(rng));
      std::atomic<bool> first_answer{false};
      std::thread killer([&c, &first_answer, delay, from_start] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The wait for a first answer ends after 10 s, so a child that never answers is still
        // killed and the round cannot hang.
        while (!from_start && !first_answer && std::chrono::steady_clock::now() < give_up)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(delay);
        kill(c.pid(), SIGKILL);
      });
      // Answers are matched to tags by order, so the oldest in-flight tag gets each answer; this
      // depends on the child answering in request order.
      std::deque<std::string> in_flight;
      bool alive = true;
      while (alive) {
        // Keep a few requests queued in the pipe so the kill can land mid-command.
        while (in_flight.size() < 4) {
          const std::string tag = "sale-" + std::to_string(next++);
          Sale s;
          s.round = round;
          Json items = Json::array();
          const int lines = std::uniform_int_distribution<int>(1, 5)(rng);
          for (int l = 0; l < lines; ++l) {
            const int product = std::uniform_int_distribution<int>(1, kProducts)(rng);
            const int64_t q = std::uniform_int_distribution<int>(1, 3)(rng);
            s.qty[product] += q;
            items.push_back(Json{{"pos_product_id", product}, {"quantity", q}});
          }
          // The sale is recorded before sending, so a request that may have reached the child
          // before the pipe broke is still known to the checks.
          sent[tag] = s;
          in_flight.push_back(tag);
          if (!c.send(
                  request("db_queue_sale", Json{{"payload", {{"note", tag}, {"items", items}}}}))) {
            alive = false;
            break;
          }
        }
        if (!alive) break;
        auto answer = c.read_answer();
        // nullopt means the child's output closed, which here means it was killed.
        if (!answer) break;
        ASSERT_TRUE(answer->contains("ok")) << answer->dump();
        const std::string tag = in_flight.front();
        in_flight.pop_front();
        sent[tag].answered = true;
        ++answered_total;
        first_answer = true;
      }
      // Joining first makes sure the kill has been sent before the child is reaped, so the killer
      // never signals a pid that was already waited on.
      killer.join();
      c.wait();
      // Sales still in flight carry over into unanswered_at_kill, which grows across all rounds.
      for (const auto& t : in_flight) unanswered_at_kill.insert(t);
    }

    // What a restarted program sees.
    auto seen = run_all(bin, dir, {request("db_get_pending_sales"), request("db_get_products")});
    ASSERT_EQ(seen.size(), 2u);
    std::set<std::string> queued;
    std::map<int, int64_t> deducted;
    // Each queued row must come from a sent sale, appear once, and be either answered or in flight
    // at some kill; its quantities add up into the expected deduction per product.
    for (const auto& row : seen[0]) {
      const std::string tag = row["payload"].value("note", std::string());
      ASSERT_TRUE(sent.count(tag)) << "a sale that was never sent: " << row.dump();
      ASSERT_TRUE(queued.insert(tag).second) << "queued twice: " << tag;
      const Sale& s = sent[tag];
      EXPECT_TRUE(s.answered || unanswered_at_kill.count(tag)) << tag;
      for (const auto& [p, q] : s.qty) deducted[p] += q;
    }
    for (const auto& [tag, s] : sent) {
      if (s.answered) {
        EXPECT_TRUE(queued.count(tag)) << "acknowledged sale lost: " << tag;
      }
    }
    // Stock must equal the starting amount minus exactly the queued sales' quantities, so a sale
    // missing from the queue must not have reduced stock either.
    ASSERT_EQ(seen[1].size(), static_cast<size_t>(kProducts));
    for (const auto& p : seen[1])
      EXPECT_EQ(p["stock"], kStart - deducted[p["id"].get<int>()]) << "product " << p["id"];
  }
  // The kills must have landed while sales were being made, not only before.
  EXPECT_GT(answered_total, 0);
  std::printf("answered %lld of %d sales; %zu unanswered when killed\n",
              static_cast<long long>(answered_total), next, unanswered_at_kill.size());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace nuvark::testing
