// Printing against the real printing system and the real print engine: the
// private CUPS daemon of scripts/with-test-env (queue NuvarkTestPrinter
// writing to $NUVARK_TEST_CUPS_DIR/out/job.prn) and WebKitGTK under Xvfb.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bridge/dispatcher.h"
#include "platform/linux/print_engine_gtk.h"
#include "platform/linux/printer_system_cups.h"
#include "printer/commands.h"
#include "printer/print_flow.h"
#include "printer/texts.h"

// Declared so that `run` can pass this process's own environment to each child. Children then see
// any CUPS_SERVER or HOME value a test has just changed with setenv.
extern char** environ;

namespace nuvark {
namespace {

namespace fs = std::filesystem;
namespace text = printer::text;

// Runs a program (argument vector, no shell); its standard output, and its
// exit code through `code`.
std::string run(const std::vector<std::string>& argv, int* code = nullptr) {
  // The pipe carries the child's standard output. If it cannot be made, the function returns an
  // empty string before anything is spawned.
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The write end becomes the child's fd 1. Standard error goes to /dev/null, so messages from
  // pdfinfo, lpadmin or lpstat never mix into the text the tests parse or compare.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  // The child closes its copy of the read end, so it holds only the write end of the pipe.
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH, so bare tool names such as "pdfinfo" or "lpadmin" resolve. args[0]
  // is both the program and its first argument.
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent drops its write end before reading. While any write end stays open in this process,
  // read would never see end of file, and the loop below would hang after the child exits.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    // The loop reads until end of file (0) or an error (-1). All output is drained before waitpid,
    // so a child with more output than the pipe holds cannot block while the parent waits for it.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<size_t>(n));
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1, the same as a failed spawn.
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  } else if (code) {
    *code = -1;
  }
  // The read end is closed on both the success and the spawn-failure paths.
  close(fds[0]);
  return out;
}

// Zeros remain in any field whose line pdfinfo did not print, for example when the file does not
// exist.
struct PdfInfo {
  int pages = 0;
  double width_pt = 0, height_pt = 0;
};

PdfInfo pdf_info(const std::string& path) {
  PdfInfo info;
  const std::string out = run({"pdfinfo", path});
  std::smatch m;
  // The regex captures only digits, so std::stoi gets a plain number.
  if (std::regex_search(out, m, std::regex(R"(Pages:\s+(\d+))"))) info.pages = std::stoi(m[1]);
  if (std::regex_search(out, m, std::regex(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)"))) {
    info.width_pt = std::stod(m[1]);
    info.height_pt = std::stod(m[2]);
  }
  return info;
}

// There are 72 points and 25.4 mm to the inch. So 226.77 pt is 226.77 × 25.4 / 72 ≈ 80.0 mm, and
// 841.89 pt ≈ 297.0 mm.
double pt_to_mm(double pt) { return pt * 25.4 / 72.0; }

// A short Bengali receipt that names a Bengali font with sans-serif as fallback. Its words and
// taka amount are searched for in the extracted PDF text.
const char* kReceipt =
    "<!DOCTYPE html><html lang=\"bn\"><head><meta charset=\"utf-8\"><title>রসিদ</title>"
    "<style>body{font-family:'Noto Sans Bengali',sans-serif;font-size:12px}</style></head>"
    "<body><h1>নুভার্ক দোকান</h1><p>মোট: ৳ ১,২৫০</p><p>ধন্যবাদ, আবার আসবেন</p></body></html>";

// Empty outside the test environment. REQUIRE_CUPS skips on empty, and spooled_documents builds
// its path from this value.
std::string cups_dir() {
  const char* d = std::getenv("NUVARK_TEST_CUPS_DIR");
  return d ? d : "";
}

// Each test gets the real CUPS printer system and GTK print engine in ctx_.os, a dispatcher
// holding only the printer commands, and a fresh temporary folder.
class PrintingTest : public ::testing::Test {
 protected:
  // Without a display (Xvfb), gtk_init_check fails and this assertion fails the whole suite
  // instead of each test separately.
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    ctx_.os.printers = platform::make_cups_printer_system();
    ctx_.os.print_engine = platform::make_gtk_print_engine();
    // Work posted from other threads is moved to the heap and queued as an idle source on the
    // default main context. It runs only when the test pumps that loop (pump_until). It runs once,
    // because the source returns G_SOURCE_REMOVE, and is then deleted.
    ctx_.os.post_to_ui = [](std::function<void()> fn) {
      auto* f = new std::function<void()>(std::move(fn));
      // Always queued: this thread must not run it while the loop is idle.
      g_idle_add(
          [](gpointer p) -> gboolean {
            auto* f = static_cast<std::function<void()>*>(p);
            (*f)();
            delete f;
            return G_SOURCE_REMOVE;
          },
          f);
    };
    // table_ and ctx_ are declared before dispatcher_, so the dispatcher is destroyed before the
    // table and context it was built over.
    printer::register_printer_commands(table_);
    dispatcher_ = std::make_unique<Dispatcher>(table_, ctx_);
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/nuvark-print-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Pumping 50 ms lets callbacks still queued on the loop run before the dispatcher they may use
    // is destroyed.
    pump_for(std::chrono::milliseconds(50));  // let workers close
    dispatcher_.reset();
    fs::remove_all(dir_);
  }

  // Runs the main loop until `done` or the time is up.
  template <typename Pred>
  bool pump_until(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // Each pass runs one non-blocking loop iteration, then sleeps 2 ms. `done` is checked before
    // the deadline, so a predicate that is already true returns true even with a zero limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void pump_for(std::chrono::milliseconds d) {
    // The predicate is never true, so this always runs for the whole duration.
    pump_until([] { return false; }, d);
  }

  // Calls a command while the main loop runs (the engine works on it).
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    // call_sync blocks, so it runs on its own thread while this thread pumps the main loop, where
    // the engine and post_to_ui work must run. The mutex guards `answer`, which both threads
    // touch.
    std::optional<Result<Json>> answer;
    std::mutex m;
    std::thread caller([&] {
      auto r = dispatcher_->call_sync(name, args);
      std::lock_guard<std::mutex> l(m);
      answer.emplace(std::move(r));
    });
    pump_until(
        [&] {
          std::lock_guard<std::mutex> l(m);
          return answer.has_value();
        },
        std::chrono::seconds(60));
    caller.join();
    return *answer;
  }

  // The core flow straight to a PDF file.
  Status print_to_pdf(const Json& options, const std::string& pdf,
                      std::chrono::milliseconds deadline = printer::kPrintDeadline) {
    // The completion callback may fire from another thread. The promise hands its Status to this
    // thread, which keeps pumping (default 30 s) until the future is ready.
    std::promise<Status> p;
    auto f = p.get_future();
    printer::run_silent_print(ctx_.os, printer::read_print_job(options), pdf, deadline,
                              [&p](Status s) { p.set_value(std::move(s)); });
    pump_until([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return f.get();
  }

  // Returns a null Json when the queue is not listed. Callers index that null with field names.
  Json find_printer(const std::string& name) {
    auto r = call("desktop_list_printers");
    EXPECT_TRUE(r.ok());
    for (const auto& p : r.value())
      if (p["name"] == name) return p;
    return Json();
  }

  AppContext ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::string dir_;
};

// Only the tests that need the private daemon use this. The PDF-only tests run anywhere with a
// display.
#define REQUIRE_CUPS() \
  if (cups_dir().empty()) GTEST_SKIP() << "run inside scripts/with-test-env"

TEST_F(PrintingTest, PdfPageSizeFollowsPaperTypeAndOrientation) {
  struct Case {
    const char* paper;
    bool landscape;
    double width_mm, height_mm;
  };
  // Each case gives the expected PDF page size in millimetres. Landscape A4 swaps the portrait
  // dimensions (210.1 × 296.9 becomes 296.9 × 210.1). Both checks allow 0.5 mm.
  const Case cases[] = {
      {"thermal_80", false, 80.0, 296.9},
      {"thermal_58", false, 58.0, 296.9},
      {"a4", false, 210.1, 296.9},
      {"a4", true, 296.9, 210.1},
  };
  for (const auto& c : cases) {
    // Labels any failure inside the loop with its case, for example "a4 landscape".
    SCOPED_TRACE(std::string(c.paper) + (c.landscape ? " landscape" : ""));
    // Each case writes its own file, such as "a4-l.pdf", so cases never read each other's output.
    const std::string pdf = dir_ + "/" + c.paper + (c.landscape ? "-l" : "") + ".pdf";
    Status s =
        print_to_pdf({{"html", kReceipt}, {"paperType", c.paper}, {"landscape", c.landscape}}, pdf);
    ASSERT_TRUE(s.ok()) << s.error();
    PdfInfo info = pdf_info(pdf);
    EXPECT_EQ(info.pages, 1);
    EXPECT_NEAR(pt_to_mm(info.width_pt), c.width_mm, 0.5);
    EXPECT_NEAR(pt_to_mm(info.height_pt), c.height_mm, 0.5);
  }
}

TEST_F(PrintingTest, PdfHoldsTheBengaliTextAndTheCopies) {
  const std::string pdf = dir_ + "/copies.pdf";
  // The receipt fits one page, so two copies must give exactly two pages in the PDF.
  Status s = print_to_pdf({{"html", kReceipt}, {"copies", 2}}, pdf);
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_EQ(pdf_info(pdf).pages, 2);
  const std::string txt = run({"pdftotext", "-layout", pdf, "-"});
  // Text extraction cannot rebuild shaped conjuncts; these words come back whole.
  EXPECT_NE(txt.find("আবার"), std::string::npos) << txt;
  EXPECT_NE(txt.find("৳ ১,২৫০"), std::string::npos) << txt;
}

// Both the inline script and the onerror handler of the broken image would overwrite the
// paragraph.
TEST_F(PrintingTest, ScriptInTheDocumentDoesNotRun) {
  // Were script to run, it would replace the text before printing.
  const std::string pdf = dir_ + "/script.pdf";
  // print_to_pdf must still succeed; only the text is checked.
  Status s =
      print_to_pdf({{"html",
                     "<html><head></head><body><p id=t>ORIGINAL</p>"
                     "<script>document.getElementById('t').textContent='SCRIPTED'</script>"
                     "<img src=x onerror=\"document.body.textContent='SCRIPTED'\"></body></html>"}},
                   pdf);
  ASSERT_TRUE(s.ok()) << s.error();
  const std::string txt = run({"pdftotext", pdf, "-"});
  EXPECT_NE(txt.find("ORIGINAL"), std::string::npos) << txt;
  EXPECT_EQ(txt.find("SCRIPTED"), std::string::npos) << txt;
}

TEST_F(PrintingTest, DocumentThatNeverFinishesLoadingTimesOut) {
  // A local server that accepts and never answers keeps the page loading.
  int srv = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(srv, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(srv, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(srv, 8), 0);
  socklen_t len = sizeof addr;
  // Reads back the port the kernel chose, for the stylesheet URL.
  getsockname(srv, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/slow.css";
  const std::string pdf = dir_ + "/never.pdf";
  Status s = print_to_pdf({{"html", "<html><head><link rel=stylesheet href=\"" + url +
                                        "\"></head><body>x</body></html>"}},
                          pdf, std::chrono::milliseconds(1500));
  // The socket stays open until the print has answered, so the page load is still pending when the
  // deadline passes.
  close(srv);
  ASSERT_FALSE(s.ok());
  // The failure must carry the timeout text, and no partial PDF may be left behind.
  EXPECT_EQ(s.error(), text::kTimeout);
  EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(PrintingTest, ListsTheTestQueueWithItsFields) {
  REQUIRE_CUPS();
  Json p = find_printer("NuvarkTestPrinter");
  ASSERT_TRUE(p.is_object()) << "queue not listed";
  EXPECT_EQ(p["is_default"], true);
  EXPECT_EQ(p["is_online"], true);
  // The test queue writes through a file URI into the test's CUPS folder, and that URI is reported
  // as port_name.
  EXPECT_EQ(p["port_name"], "file://" + cups_dir() + "/out/job.prn");
  EXPECT_TRUE(p["driver_name"].is_string());
  EXPECT_EQ(p["status_text"], text::kStatusOnline);
}

TEST_F(PrintingTest, SharedMeansSharedOrReachedOverTheNetwork) {
  REQUIRE_CUPS();
  int code = 0;
  // Both queues are created with printer-is-shared=false.
  run({"lpadmin", "-p", "NuvarkLocal", "-E", "-v", "file:///dev/null", "-m", "raw", "-o",
       "printer-is-shared=false"},
      &code);
  ASSERT_EQ(code, 0);
  run({"lpadmin", "-p", "NuvarkNetwork", "-E", "-v", "ipp://192.0.2.10/ipp/print", "-m", "raw",
       "-o", "printer-is-shared=false"},
      &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(find_printer("NuvarkLocal")["is_shared"], false);
  Json net = find_printer("NuvarkNetwork");
  EXPECT_EQ(net["is_shared"], true);
  EXPECT_EQ(net["port_name"], "ipp://192.0.2.10/ipp/print");
  // The added queues are removed so other tests listing printers do not see them.
  run({"lpadmin", "-x", "NuvarkLocal"});
  run({"lpadmin", "-x", "NuvarkNetwork"});
}

TEST_F(PrintingTest, SetsTheDefaultPrinter) {
  REQUIRE_CUPS();
  // The user's default lives in $HOME/.cups/lpoptions, shared by every test
  // run on this machine: change it only in a home of this test's own.
  const char* old_home = std::getenv("HOME");
  // HOME is saved as text, because the pointer from getenv may not survive the setenv below.
  const std::string saved_home = old_home ? old_home : "";
  const std::string home = dir_ + "/home";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  // The destructor restores HOME even when an ASSERT returns early, so later tests and child
  // processes see the original home.
  struct Restore {
    std::string home;
    ~Restore() { setenv("HOME", home.c_str(), 1); }
  } restore{saved_home};

  int code = 0;
  run({"lpadmin", "-p", "NuvarkSecond", "-E", "-v", "file:///dev/null", "-m", "raw"}, &code);
  ASSERT_EQ(code, 0);
  // The name padded with spaces is still accepted and makes NuvarkSecond the default.
  ASSERT_TRUE(call("desktop_set_default_printer", {{"printerName", "  NuvarkSecond "}}).ok());
  EXPECT_EQ(find_printer("NuvarkSecond")["is_default"], true);
  EXPECT_EQ(find_printer("NuvarkTestPrinter")["is_default"], false);
  // The choice is written to lpoptions inside the temporary home, not the real one.
  EXPECT_TRUE(fs::exists(home + "/.cups/lpoptions"));

  auto unknown = call("desktop_set_default_printer", {{"printerName", "NoSuchQueue"}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), text::kSetDefaultProblem);

  // The test queue is made default again, because ListsTheTestQueueWithItsFields expects it to be
  // default.
  ASSERT_TRUE(call("desktop_set_default_printer", {{"printerName", "NuvarkTestPrinter"}}).ok());
  EXPECT_EQ(find_printer("NuvarkTestPrinter")["is_default"], true);
  EXPECT_EQ(find_printer("NuvarkSecond")["is_default"], false);
  run({"lpadmin", "-x", "NuvarkSecond"});
}

// The spooled documents (the scheduler keeps them after the job ends).
std::vector<std::string> spooled_documents() {
  // Keeps entries of the spool folder whose names start with 'd' and have more than one character.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(cups_dir() + "/spool")) {
    const std::string name = e.path().filename().string();
    if (name.size() > 1 && name[0] == 'd') out.push_back(e.path().string());
  }
  return out;
}

TEST_F(PrintingTest, SilentPrintToTheQueueSpoolsThe80mmPdf) {
  REQUIRE_CUPS();
  // The process id makes the marker unique to this run, since the folder also holds documents from
  // earlier jobs.
  const std::string marker = "SPOOLCHECK" + std::to_string(getpid());
  std::string html = kReceipt;
  // The marker paragraph goes just before </body>, so it prints as the receipt's last line.
  html.insert(html.find("</body>"), "<p>" + marker + "</p>");
  auto r = call("desktop_silent_print_html",
                {{"options", {{"html", html}, {"printerName", "NuvarkTestPrinter (System)"}}}});
  ASSERT_TRUE(r.ok()) << r.error();
  // The command answered from the job's state: the job is done, and its
  // document is the rendered receipt.
  EXPECT_EQ(run({"lpstat", "-o", "NuvarkTestPrinter"}), "") << "the job is still queued";
  std::string spooled;
  for (const auto& d : spooled_documents())
    if (run({"pdftotext", d, "-"}).find(marker) != std::string::npos) spooled = d;
  ASSERT_FALSE(spooled.empty()) << "no spooled document carries the receipt";
  PdfInfo info = pdf_info(spooled);
  EXPECT_EQ(info.pages, 1);
  // Only the width is checked against the 80 mm roll.
  EXPECT_NEAR(pt_to_mm(info.width_pt), 80.0, 0.5);
  EXPECT_NE(run({"pdftotext", spooled, "-"}).find("আবার"), std::string::npos);
}

TEST_F(PrintingTest, PausedQueueAnswersAnErrorAndKeepsNoJob) {
  REQUIRE_CUPS();
  int code = 0;
  run({"lpadmin", "-p", "NuvarkPaused", "-E", "-v", "file:///dev/null", "-m", "raw"}, &code);
  ASSERT_EQ(code, 0);
  // cupsdisable pauses the queue without refusing jobs, so the job is accepted and then fails
  // while it waits.
  run({"cupsdisable", "NuvarkPaused"}, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(find_printer("NuvarkPaused")["is_online"], false);
  EXPECT_EQ(find_printer("NuvarkPaused")["status_text"], text::kStatusOffline);

  auto r = call("desktop_silent_print_html",
                {{"options", {{"html", kReceipt}, {"printerName", "NuvarkPaused"}}}});
  ASSERT_FALSE(r.ok());
  // The error is the failure text and the paused cause, joined by one space.
  EXPECT_EQ(r.error(), std::string(text::kFailed) + " " + text::kCausePaused);
  // The job was withdrawn: resuming the queue prints nothing later.
  EXPECT_EQ(run({"lpstat", "-o", "NuvarkPaused"}, &code), "");
  EXPECT_EQ(code, 0);
  // Printed so the actual message shows in the test log.
  std::cout << "paused queue answers: " << r.error() << "\n";
  run({"lpadmin", "-x", "NuvarkPaused"});
}

TEST_F(PrintingTest, RejectingQueueCannotStartTheJob) {
  REQUIRE_CUPS();
  int code = 0;
  run({"lpadmin", "-p", "NuvarkRejecting", "-E", "-v", "file:///dev/null", "-m", "raw"}, &code);
  ASSERT_EQ(code, 0);
  // cupsreject makes the queue refuse new jobs. Unlike the paused case, the job never starts, so
  // the error begins with kStartFailed.
  run({"cupsreject", "NuvarkRejecting"}, &code);
  ASSERT_EQ(code, 0);
  auto r = call("desktop_silent_print_html",
                {{"options", {{"html", kReceipt}, {"printerName", "NuvarkRejecting"}}}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), std::string(text::kStartFailed) + " " + text::kCauseNotAccepting);
  std::cout << "rejecting queue answers: " << r.error() << "\n";
  run({"lpadmin", "-x", "NuvarkRejecting"});
}

TEST_F(PrintingTest, UnreachablePrinterIsCancelledBeforeTheAnswer) {
  REQUIRE_CUPS();
  // A printer whose address answers nothing: a loopback port just closed.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  close(sock);
  const std::string uri = "ipp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/ipp/print";
  int code = 0;
  run({"lpadmin", "-p", "NuvarkUnreachable", "-E", "-v", uri, "-m", "raw"}, &code);
  ASSERT_EQ(code, 0);

  // Calls the flow directly instead of through the dispatcher. std::nullopt as the output path
  // sends the job to the named queue rather than to a file.
  std::promise<Status> p;
  auto f = p.get_future();
  printer::run_silent_print(
      ctx_.os, printer::read_print_job({{"html", kReceipt}, {"printerName", "NuvarkUnreachable"}}),
      // Long enough for the queue to report the refused connection even when
      // the render is slow (a loaded machine, a sanitizer build).
      std::nullopt, std::chrono::seconds(15), [&p](Status s) { p.set_value(std::move(s)); });
  // pump_until's default 30 s limit covers the 15 s deadline plus the render.
  ASSERT_TRUE(pump_until([&] {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  })) << "no answer within 30 s";
  Status s = f.get();
  std::cout << "unreachable printer answers: " << (s.ok() ? "ok" : s.error()) << "\n";
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), std::string(text::kFailed) + " " + text::kCauseUnreachable);
  // The job was withdrawn before the answer: nothing waits to print when the
  // printer comes back.
  EXPECT_EQ(run({"lpstat", "-o", "NuvarkUnreachable"}, &code), "");
  EXPECT_EQ(code, 0);
  run({"lpadmin", "-x", "NuvarkUnreachable"});
}

// An unknown queue fails before any job exists, so the cause is the unknown printer.
TEST_F(PrintingTest, PrintingErrorsNameTheirCauseInBengali) {
  REQUIRE_CUPS();
  auto unknown = call("desktop_silent_print_html",
                      {{"options", {{"html", kReceipt}, {"printerName", "NoSuchQueue"}}}});
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), std::string(text::kStartFailed) + " " + text::kCauseUnknownPrinter);

  // The printing service is not running (its socket leads nowhere).
  const char* old = std::getenv("CUPS_SERVER");
  const std::string saved = old ? old : "";
  // CUPS_SERVER points at a socket path that does not exist in the temporary folder. It is
  // restored right after the call, before any assertion can return early.
  setenv("CUPS_SERVER", (dir_ + "/no-cupsd.sock").c_str(), 1);
  // No printerName is given, so the job targets the default printer. That cannot be looked up
  // while the service is unreachable.
  auto down = call("desktop_silent_print_html", {{"options", {{"html", kReceipt}}}});
  setenv("CUPS_SERVER", saved.c_str(), 1);
  ASSERT_FALSE(down.ok());
  EXPECT_EQ(down.error(), std::string(text::kStartFailed) + " " + text::kCauseServiceDown);
}

TEST_F(PrintingTest, PrintDialogNeedsTheMainViewAndOpensForIt) {
  // Clearing the registered view makes the dialog command fail with kNoAppWindow.
  platform::register_main_web_view(nullptr);
  auto none = call("desktop_show_print_dialog");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), text::kNoAppWindow);

  // A real window holding a loaded web view is registered as the main view for the dialog to
  // print.
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<p>page</p>", nullptr);
  gtk_widget_show_all(window);
  platform::register_main_web_view(WEBKIT_WEB_VIEW(view));

  // The dialog runs a loop of its own: a timer inside it finds and cancels it.
  struct Seen {
    bool dialog = false;
  } seen;
  // The dialog's own loop runs the same default context, so this 50 ms timer fires while the
  // dialog is open. It marks the first visible dialog and answers it with cancel.
  // G_SOURCE_CONTINUE keeps it firing until g_source_remove below.
  const guint timer = g_timeout_add(
      50,
      [](gpointer p) -> gboolean {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
          if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            static_cast<Seen*>(p)->dialog = true;
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
          }
        }
        g_list_free(tops);
        return G_SOURCE_CONTINUE;
      },
      &seen);
  // The command must answer with success once the dialog has been cancelled.
  ASSERT_TRUE(call("desktop_show_print_dialog").ok());
  EXPECT_TRUE(pump_until([&] { return seen.dialog; }, std::chrono::seconds(10)));
  // The extra 200 ms lets the dialog's teardown run before the timer is removed.
  pump_for(std::chrono::milliseconds(200));
  g_source_remove(timer);
  // The view is unregistered before its window is destroyed, so the registered pointer never
  // outlives the widget.
  platform::register_main_web_view(nullptr);
  gtk_widget_destroy(window);
}

// The receipt as the front end builds it: the program's own Bengali font,
// an 80 mm roll layout and conjuncts in the shop name and the lines.
const char* kShapedReceipt =
    "<!DOCTYPE html><html lang=\"bn\"><head><meta charset=\"utf-8\"><style>"
    "@font-face{font-family:\"SolaimanLipi\";src:url(\"app://localhost/fonts/"
    "solaimanlipi-normal.woff2\") format(\"woff2\");}"
    "@page{size:80mm "
    "auto;margin:0}body{margin:0;font-family:\"SolaimanLipi\",sans-serif;font-size:12px}"
    ".doc{width:80mm;padding:2mm}</style></head><body><div class=\"doc\">"
    "<h1>নুভার্ক স্টোর</h1><p>রসিদ নং INV-PDF-0042</p>"
    "<p>মুগ ডাল ১ কেজি × ২ = ৳ ২৪০</p><p>মোট: ৳ ১,২৫০</p><p>ধন্যবাদ, আবার আসবেন</p>"
    "</div></body></html>";

TEST_F(PrintingTest, PdfRenderWritesTheReceiptIntoThePdfFolder) {
  // The default PDF folder is in the data folder when no profile folder is set.
  const char* old_profile = std::getenv("USERPROFILE");
  const std::string saved_profile = old_profile ? old_profile : "";
  // With USERPROFILE unset, the default PDF folder is data_dir/pdf. Restore puts the variable back
  // only if it existed before.
  unsetenv("USERPROFILE");
  struct Restore {
    bool had;
    std::string value;
    ~Restore() {
      if (had) setenv("USERPROFILE", value.c_str(), 1);
    }
  } restore{old_profile != nullptr, saved_profile};
  // The data folder is the test's temporary folder, so the PDFs land in dir_/pdf.
  ctx_.data_dir = dir_;

  struct Case {
    const char* paper;
    double width_mm;
  };
  // Both roll widths are checked with the same shaped receipt.
  for (const Case& c : {Case{"thermal_80", 80.0}, Case{"thermal_58", 58.0}}) {
    SCOPED_TRACE(c.paper);
    const std::string name = std::string("rosid-") + c.paper + ".pdf";
    auto r = call("pdf_render_html",
                  {{"html", kShapedReceipt}, {"filename", name}, {"paperType", c.paper}});
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string path = r.value().get<std::string>();
    // The command answers with the full path of the file it wrote.
    EXPECT_EQ(path, dir_ + "/pdf/" + name);
    PdfInfo info = pdf_info(path);
    // The page height follows the content (size 80mm auto), so only "at least one page" is
    // checked.
    EXPECT_GE(info.pages, 1);
    EXPECT_NEAR(pt_to_mm(info.width_pt), c.width_mm, 0.5);
    const std::string txt = run({"pdftotext", "-layout", path, "-"});
    EXPECT_NE(txt.find("INV-PDF-0042"), std::string::npos) << txt;
    EXPECT_NE(txt.find("৳ ১,২৫০"), std::string::npos) << txt;
    EXPECT_NE(txt.find("আবার"), std::string::npos) << txt;
    // The program's web font reached the worker: cairo embeds a web font as
    // an unnamed Type 3 font (system fonts keep their names).
    EXPECT_NE(run({"pdffonts", path}).find("Type 3"), std::string::npos) << run({"pdffonts", path});
  }
  // Only the finished files are in the folder.
  std::vector<std::string> names;
  // After both renders, the folder must hold exactly the two finished files and no leftover
  // temporaries.
  for (const auto& e : fs::directory_iterator(dir_ + "/pdf"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"rosid-thermal_58.pdf", "rosid-thermal_80.pdf"}));

  // A name that climbs out of the folder with ../ is refused, and nothing is written beside it.
  auto bad = call("pdf_render_html", {{"html", kShapedReceipt}, {"filename", "../outside.pdf"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "অবৈধ ফাইল নাম।");
  EXPECT_FALSE(fs::exists(dir_ + "/outside.pdf"));
}

}  // namespace
}  // namespace nuvark
