// The vault commands on the real Secret Service (the keyring daemon that
// scripts/with-test-env starts). The session and the login record are each
// exercised by one test, so tests running side by side never share a record.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/commands.h"
#include "bridge/dispatcher.h"
#include "platform/linux/desktop_backends.h"

extern char** environ;

namespace nuvark {
namespace {

namespace fs = std::filesystem;

// Skips without a session bus. store_ is the same object the commands use through
// ctx_.os.credentials, so tests can read and write the raw records directly.
class SecretServiceVault : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      GTEST_SKIP() << "needs the D-Bus session of scripts/with-test-env";
    store_ = platform::make_secret_service_store();
    ctx_.os.credentials = store_;
    table_ = app::build_command_table();
    d_ = std::make_unique<Dispatcher>(table_, ctx_);
  }
  // Expects success. On failure it returns a null Json, so the test goes on with its remaining
  // checks.
  Json call(const std::string& name, const Json& args = Json::object()) {
    auto r = d_->call_sync(name, args);
    EXPECT_TRUE(r.ok()) << name << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? r.value() : Json();
  }
  // Expects failure and returns the error text, or "" if the command succeeded.
  std::string call_error(const std::string& name, const Json& args = Json::object()) {
    auto r = d_->call_sync(name, args);
    EXPECT_FALSE(r.ok()) << name << " answered " << (r.ok() ? r.value().dump() : "");
    return r.ok() ? "" : r.error();
  }
  std::string raw(const char* account) {
    auto r = store_->read("nuvark-pos-desktop", account);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() && r.value() ? r.value()->str() : std::string("<none>");
  }

  std::shared_ptr<platform::CredentialStore> store_;
  AppContext ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> d_;
};

TEST_F(SecretServiceVault, SessionRecordLifecycle) {
  // Clears first, so records left by an earlier run do not affect the checks.
  call("vault_clear_session");
  EXPECT_TRUE(call("vault_load_session").is_null());
  EXPECT_EQ(call("vault_has_session"), false);
  EXPECT_TRUE(call("vault_clear_session").is_null());  // clearing nothing succeeds

  // The Bengali digits, Bengali name and emoji check that UTF-8 survives the round trip.
  const Json session = {{"token", "tok-১২৩-😀"},
                        {"user", {{"id", 5}, {"name", "করিম"}, {"permissions", {"pos.sell"}}}},
                        {"savedAt", "2025-05-01T09:00:00.000Z"}};
  call("vault_save_session", {{"session", session}});
  EXPECT_EQ(call("vault_load_session"), session);
  EXPECT_EQ(call("vault_has_session"), true);
  // The record holds compact JSON with the keys in the order they were given.
  EXPECT_EQ(
      raw("session-v1"),
      R"({"token":"tok-১২৩-😀","user":{"id":5,"name":"করিম","permissions":["pos.sell"]},"savedAt":"2025-05-01T09:00:00.000Z"})");

  // Too large for the record: refused, the stored session stays.
  Json big = session;
  // A 1300-character token pushes the record past the limit, and the error names 1280.
  big["token"] = std::string(1300, 'x');
  EXPECT_NE(call_error("vault_save_session", {{"session", big}}).find("1280"), std::string::npos);
  EXPECT_EQ(call("vault_load_session"), session);

  // A record that no longer reads back is an error, not "signed out", until cleared.
  ASSERT_TRUE(store_->write("nuvark-pos-desktop", "session-v1", "{broken").ok());
  std::string err = call_error("vault_load_session");
  EXPECT_NE(err.find("parse error"), std::string::npos) << err;
  // has_session reports the same parse error instead of answering false.
  EXPECT_EQ(call_error("vault_has_session"), err);
  call("vault_clear_session");
  EXPECT_TRUE(call("vault_load_session").is_null());
  EXPECT_EQ(call("vault_has_session"), false);

  // An item filed by another tool under the same service and account is the same record.
  static const SecretSchema other = {"org.example.Other",
                                     SECRET_SCHEMA_NONE,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  // An item stored under a different schema name but with the same service and account attributes
  // must load as the session.
  GError* gerr = nullptr;
  ASSERT_TRUE(secret_password_store_sync(
      &other, SECRET_COLLECTION_DEFAULT, "earlier", R"({"token":"t0","user":null,"savedAt":"s0"})",
      nullptr, &gerr, "service", "nuvark-pos-desktop", "account", "session-v1", nullptr))
      << (gerr ? gerr->message : "");
  EXPECT_EQ(call("vault_load_session"),
            (Json{{"token", "t0"}, {"user", nullptr}, {"savedAt", "s0"}}));
  call("vault_clear_session");
  EXPECT_TRUE(call("vault_load_session").is_null());
}

TEST_F(SecretServiceVault, LoginRecordLifecycle) {
  call("vault_clear_login_credentials");
  EXPECT_TRUE(call("vault_load_login_credentials").is_null());
  // The password mixes Bengali, quotes and an emoji, so JSON escaping is exercised.
  const Json creds = {{"login", "01711000000"}, {"password", "গোপন \"pass\" 😀"}};
  call("vault_save_login_credentials", {{"credentials", creds}});
  EXPECT_EQ(call("vault_load_login_credentials"), creds);
  EXPECT_EQ(raw("login-v1"), R"({"login":"01711000000","password":"গোপন \"pass\" 😀"})");
  const Json next = {{"login", "01711000000"}, {"password", "new"}};
  call("vault_save_login_credentials", {{"credentials", next}});  // replaces, not adds
  EXPECT_EQ(call("vault_load_login_credentials"), next);
  call("vault_clear_login_credentials");
  EXPECT_TRUE(call("vault_load_login_credentials").is_null());
  // Clearing an already empty record still succeeds with null.
  EXPECT_TRUE(call("vault_clear_login_credentials").is_null());
}

// Without a reachable Secret Service the commands fail clearly and nothing is
// written anywhere else. Run as a separate process with no session bus.
TEST(SecretServiceUnreachable, CommandsFailAndNothingFallsBackToAFile) {
  // The program is expected next to this test binary; the test skips if it is missing.
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path() / "nuvark-pos";
  if (!fs::exists(bin)) GTEST_SKIP() << "nuvark-pos not built";
  char tmpl[] = "/tmp/nuvark-vault-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;

  // Starts the program with a bare environment. HOME and LOCALAPPDATA point into the temporary
  // folder, and the bus address names a socket that does not exist. Standard error is kept in a
  // file and standard output discarded. The lambda returns the exit code (-1 if killed) and the
  // error text.
  auto run = [&](const std::string& name, const std::string& args) {
    std::vector<std::string> env = {
        "LOCALAPPDATA=" + dir.string(), "HOME=" + dir.string(),
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string a0 = bin.string(), a1 = "--call", a2 = name, a3 = args;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    const std::string err_file = (dir / "stderr").string();
    posix_spawn_file_actions_addopen(&fa, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawn takes the full path, with no PATH search.
    EXPECT_EQ(posix_spawn(&pid, bin.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(err_file);
    std::stringstream s;
    s << in.rdbuf();
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, s.str());
  };

  // Each command must exit with 1 and mention Secret Service in its error output.
  for (auto [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"vault_save_login_credentials",
            R"({"credentials":{"login":"a","password":"secret-pw"}})"},
           {"vault_load_session", "{}"},
           {"vault_clear_session", "{}"}}) {
    auto [code, err] = run(name, args);
    EXPECT_EQ(code, 1) << name;
    EXPECT_NE(err.find("Secret Service"), std::string::npos) << name << ": " << err;
  }
  // The password is in no file of the data folder.
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::ifstream f(e.path(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    EXPECT_EQ(s.str().find("secret-pw"), std::string::npos) << e.path();
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace nuvark
