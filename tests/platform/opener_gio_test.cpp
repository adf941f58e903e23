// The GIO opener, pointed at a recording stand-in program: the test process
// gets its own XDG data and config folders whose mimeapps.list makes the
// recorder the default for web links and folders, so no window ever opens.
// The file manager's D-Bus interface is played by an object on a second bus
// connection.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/commands.h"
#include "bridge/dispatcher.h"
#include "platform/linux/desktop_backends.h"

namespace nuvark {
namespace {

namespace fs = std::filesystem;

// Set up before main, so GIO reads these folders on its first use.
struct RecorderSetup {
  // root is this process's temporary folder; log is the file the recorder appends its arguments
  // to.
  fs::path root, log;
  // Set only once both XDG variables point into root; SetUp skips every test while it is false.
  bool ready = false;
  RecorderSetup() {
    const char* env_root = std::getenv("NUVARK_TEST_ENV_ROOT");
    // Without NUVARK_TEST_ENV_ROOT nothing is created and ready stays false.
    if (!env_root) return;
    char tmpl[256];
    std::snprintf(tmpl, sizeof tmpl, "%s/opener-XXXXXX", env_root);
    if (!mkdtemp(tmpl)) return;
    root = tmpl;
    log = root / "opened.log";
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    const fs::path recorder = root / "recorder";
    // The recorder is a shell script that appends each of its arguments as one line of the log, so
    // one opened URL or path becomes one line.
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log.string() << "'\n";
    // owner_all includes the execute bit that the desktop entry's Exec needs.
    fs::permissions(recorder, fs::perms::owner_all);
    // The desktop entry claims http and https links and folders, and passes the target as %u.
    std::ofstream(root / "data" / "applications" / "nuvark-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;inode/directory;\n";
    // mimeapps.list makes that entry the default for the same three types, so GIO launches the
    // recorder instead of a real browser or file manager.
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=nuvark-recorder.desktop\n"
           "x-scheme-handler/https=nuvark-recorder.desktop\ninode/"
           "directory=nuvark-recorder.desktop\n";
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    ready = true;
  }
};
// A global, so its constructor runs before main and before anything in the process first uses GIO.
RecorderSetup g_recorder;

// Waits until the recorder has written `lines` lines; answers what it wrote.
std::vector<std::string> recorded(size_t lines) {
  // Rereads the whole log on each pass, up to 200 passes 50 ms apart (about ten seconds), stopping
  // once it holds at least the given number of lines; on timeout it answers what it has, which is
  // empty when the log was never written.
  std::vector<std::string> out;
  for (int i = 0; i < 200; ++i) {
    out.clear();
    std::ifstream in(g_recorder.log);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    if (out.size() >= lines) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return out;
}

// GIO's URI for a local path, with the same escaping the opener sends over D-Bus, so the test can
// compare it with what ShowItems received.
std::string uri_of(const fs::path& p) {
  GFile* f = g_file_new_for_path(p.c_str());
  char* u = g_file_get_uri(f);
  std::string s = u;
  g_free(u);
  g_object_unref(f);
  return s;
}

// Owns org.freedesktop.FileManager1 on its own connection and records ShowItems.
class FakeFileManager {
 public:
  // Blocks until run() has connected and asked for the name, so owns_name is settled when the
  // constructor returns.
  FakeFileManager() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [this] { return started_; });
  }
  // Quit is queued on the thread's own context rather than called here; run() then frees its GLib
  // objects after the loop returns, before join.
  ~FakeFileManager() {
    g_main_context_invoke(
        ctx_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
  }
  bool owns_name() const { return owns_; }
  std::vector<std::string> shown() {
    std::lock_guard<std::mutex> l(mu_);
    return shown_;
  }

 private:
  // Every call is answered with an empty reply, but only ShowItems is recorded. "^a&s" yields an
  // array of strings borrowed from params, so only the array itself is freed; shown_ is locked
  // because the test thread reads it.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                      gpointer self_ptr) {
    auto* self = static_cast<FakeFileManager*>(self_ptr);
    if (std::string(method) == "ShowItems") {
      const gchar** uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(params, "(^a&s&s)", &uris, &startup);
      std::lock_guard<std::mutex> l(self->mu_);
      for (auto** u = uris; u && *u; ++u) self->shown_.push_back(*u);
      g_free(uris);
    }
    g_dbus_method_invocation_return_value(inv, nullptr);
  }

  // A private context is made thread-default so the separate connection dispatches on this
  // thread's loop and not on the test thread's.
  void run() {
    ctx_ = g_main_context_new();
    g_main_context_push_thread_default(ctx_);
    loop_ = g_main_loop_new(ctx_, FALSE);
    GError* err = nullptr;
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'>"
        "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
        "direction='in'/></method>"
        "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' "
        "direction='in'/></method>"
        "</interface></node>",
        nullptr);
    // Static, because the registered object keeps a pointer to the vtable for as long as it stays
    // registered.
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    if (conn) {
      g_dbus_connection_register_object(conn, "/org/freedesktop/FileManager1", info->interfaces[0],
                                        &vtable, this, nullptr, nullptr);
      // Flag 4 is the D-Bus do-not-queue flag, and reply 1 means primary owner, so owns_ is true
      // only when this connection holds the name outright.
      GVariant* r = g_dbus_connection_call_sync(
          conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
          G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (r) {
        guint32 code = 0;
        g_variant_get(r, "(u)", &code);
        owns_ = code == 1;
        g_variant_unref(r);
      }
    }
    // A failed connection leaves owns_ false; the test asserts owns_name before relying on the
    // fake.
    g_clear_error(&err);
    {
      std::lock_guard<std::mutex> l(mu_);
      started_ = true;
    }
    cv_.notify_all();
    // Runs until the destructor's queued quit.
    g_main_loop_run(loop_);
    // Closing the connection gives the name up again on the bus.
    if (conn) {
      g_dbus_connection_close_sync(conn, nullptr, nullptr);
      g_object_unref(conn);
    }
    g_dbus_node_info_unref(info);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(ctx_);
    g_main_context_unref(ctx_);
  }

  std::thread thread_;
  GMainContext* ctx_ = nullptr;
  GMainLoop* loop_ = nullptr;
  // mu_ guards started_ and shown_; owns_ is written before started_ is set under the lock, so the
  // constructor's wait also makes it visible.
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool owns_ = false;
  std::vector<std::string> shown_;
};

class GioOpener : public ::testing::Test {
 protected:
  // The old log is removed so that each test counts only the lines its own calls produced; every
  // test gets a new opener and dispatcher.
  void SetUp() override {
    if (!g_recorder.ready || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs scripts/with-test-env";
    fs::remove(g_recorder.log);
    ctx_.os.opener = platform::make_gio_opener();
    table_ = app::build_command_table();
    d_ = std::make_unique<Dispatcher>(table_, ctx_);
  }
  AppContext ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> d_;
};

TEST_F(GioOpener, WebLinksGoToTheDefaultBrowser) {
  // The URL has spaces around it and a non-ASCII query; the recorder should see it without the
  // spaces and with the query kept.
  auto r = d_->call_sync("desktop_open_url", {{"url", " https://example.test/a?b=1&c=ঢাকা "}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(recorded(1), std::vector<std::string>{"https://example.test/a?b=1&c=ঢাকা"});
  // An upper-case scheme is expected to be refused.
  ASSERT_FALSE(d_->call_sync("desktop_open_url", {{"url", "HTTPS://example.test"}}).ok());
  // The pause gives a wrongly launched recorder time to write before the line count is checked
  // again.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorded(1).size(), 1u);  // the refused link launched nothing
}

TEST_F(GioOpener, FoldersGoToTheDefaultFolderHandler) {
  // The folder does not exist beforehand; the test expects the command to create it.
  const fs::path folder = g_recorder.root / "a folder" / "ভিতরে";
  auto r = d_->call_sync("backup_open_folder", {{"folderPath", folder.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(fs::is_directory(folder));
  // GIO hands a local folder to the handler as its path.
  EXPECT_EQ(recorded(1), std::vector<std::string>{folder.string()});
}

TEST_F(GioOpener, RevealSelectsTheFileInTheFileManagerElseOpensItsFolder) {
  const fs::path file = g_recorder.root / "export dir" / "report.pdf";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "%PDF";

  // No file manager on the bus: the folder opens instead.
  auto r = d_->call_sync("backup_reveal_file", {{"filePath", file.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(recorded(1), std::vector<std::string>{file.parent_path().string()});

  FakeFileManager fm;
  // Without the name owned, the second call below would fall back to opening the folder again.
  ASSERT_TRUE(fm.owns_name());
  r = d_->call_sync("backup_reveal_file", {{"filePath", file.string()}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(fm.shown(), std::vector<std::string>{uri_of(file)});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(recorded(1).size(), 1u);  // selected in place, no folder window

  // A file that does not exist fails with the message compared here instead of opening anything.
  EXPECT_EQ(d_->call_sync("backup_reveal_file", {{"filePath", (file.string() + ".gone")}}).error(),
            "ফাইল পাওয়া যায়নি।");
}

}  // namespace
}  // namespace nuvark
