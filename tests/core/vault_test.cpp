// The vault's record format and rules, on a stand-in credential store.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>

#include "fakes.h"
#include "test_support.h"
#include "vault/commands.h"
#include "vault/vault.h"

namespace nuvark::testing {
namespace {

// Puts a fake credential store into the context, so vault commands read and write its records map,
// keyed by service string and account.
class Vault : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store_ = std::make_shared<FakeCredentialStore>();
    ctx_.os.credentials = store_;
  }
  // operator[] inserts an empty record when the account is absent, so use has() to test presence
  // without creating one.
  std::string& stored(const char* account) {
    return store_->records[{"nuvark-pos-desktop", account}];
  }
  bool has(const char* account) {
    return store_->records.count({"nuvark-pos-desktop", account}) > 0;
  }
  std::shared_ptr<FakeCredentialStore> store_;
};

TEST_F(Vault, RecordsAreCompactJsonWithMembersInTheirOwnOrder) {
  Json user = {{"name", "রহিম"}, {"id", 7}, {"roles", {"cashier"}}};
  call("vault_save_session",
       {{"session", {{"savedAt", "2025-01-01T00:00:00Z"}, {"user", user}, {"token", "tok\"en"}}}});
  // The session's members come out as token, user, savedAt, whatever order they were given in,
  // while the user object's own keys appear sorted. The quote in the token is escaped and the
  // Bengali name stays raw UTF-8.
  EXPECT_EQ(
      stored("session-v1"),
      R"({"token":"tok\"en","user":{"id":7,"name":"রহিম","roles":["cashier"]},"savedAt":"2025-01-01T00:00:00Z"})");
  call("vault_save_login_credentials",
       {{"credentials", {{"password", "pa ss"}, {"login", "01711"}}}});
  // Credentials likewise store login before password, whatever order they were given in.
  EXPECT_EQ(stored("login-v1"), R"({"login":"01711","password":"pa ss"})");

  EXPECT_EQ(call("vault_load_session"),
            (Json{{"token", "tok\"en"}, {"user", user}, {"savedAt", "2025-01-01T00:00:00Z"}}));
  EXPECT_EQ(call("vault_has_session"), true);
  EXPECT_EQ(call("vault_load_login_credentials"),
            (Json{{"login", "01711"}, {"password", "pa ss"}}));
}

TEST_F(Vault, MissingRecordsReadAsNullAndClearingThemSucceeds) {
  EXPECT_TRUE(call("vault_load_session").is_null());
  EXPECT_TRUE(call("vault_load_login_credentials").is_null());
  EXPECT_EQ(call("vault_has_session"), false);
  // Clearing a record that was never saved answers null, not an error.
  EXPECT_TRUE(call("vault_clear_session").is_null());
  EXPECT_TRUE(call("vault_clear_login_credentials").is_null());

  call("vault_save_login_credentials", {{"credentials", {{"login", "a"}, {"password", "b"}}}});
  call("vault_clear_login_credentials");
  // The clear deletes the record rather than leaving an empty one behind.
  EXPECT_FALSE(has("login-v1"));
  EXPECT_TRUE(call("vault_load_login_credentials").is_null());
}

TEST_F(Vault, ARecordOverTheSizeLimitIsRefusedAndThePreviousOneStays) {
  call("vault_save_session",
       {{"session", {{"token", "old"}, {"user", nullptr}, {"savedAt", "t"}}}});
  // Every refused save below is checked against before, to show the old record was left untouched.
  const std::string before = stored("session-v1");
  // {"token":"…","user":null,"savedAt":"t"} is 38 units around the token.
  struct Case {
    std::string token;
    bool fits;
  } cases[] = {
      {std::string(1242, 'a'), true},
      {std::string(1243, 'a'), false},
      {[] {
         std::string s;
         for (int i = 0; i < 1242; ++i) s += "ক";
         return s;
       }(),
       true},  // 1 unit each
      {[] {
         std::string s;
         for (int i = 0; i < 621; ++i) s += "😀";
         return s;
       }(),
       true},  // 2 units each
      {[] {
         std::string s;
         for (int i = 0; i < 622; ++i) s += "😀";
         return s;
       }(),
       false},
  };
  // The limit counts UTF-16 units, not bytes. 1242 ASCII letters plus the 38 around them make 1280
  // and fit, while 1243 make 1281 and are refused. 1242 Bengali letters are 3726 bytes but 1242
  // units, so they fit. 621 emoji make 1242 units and fit, while 622 make 1244 and do not.
  for (const auto& c : cases) {
    Json session = {{"token", c.token}, {"user", nullptr}, {"savedAt", "t"}};
    if (c.fits) {
      call("vault_save_session", {{"session", session}});
      EXPECT_TRUE(call("vault_load_session")["token"] == c.token) << c.token.size() << " bytes";
      // Each fitting case puts back the "old" record, so the next refused case still compares
      // against the same before.
      call("vault_save_session",
           {{"session", {{"token", "old"}, {"user", nullptr}, {"savedAt", "t"}}}});
    } else {
      std::string err = call_error("vault_save_session", {{"session", session}});
      // The refusal names the limit of 1280 units.
      EXPECT_NE(err.find("1280"), std::string::npos) << err;
      EXPECT_TRUE(stored("session-v1") == before) << c.token.size() << " bytes";
    }
  }
  // These eight bytes count as 4 units, because a four-byte UTF-8 sequence takes two units.
  EXPECT_EQ(vault::utf16_units("a\xE0\xA6\x95\xF0\x9F\x98\x80"), 4u);
}

TEST_F(Vault, AnUnreadableRecordIsAnErrorUntilCleared) {
  // Each text fails in its own way: not JSON at all, JSON that is not an object, a token of the
  // wrong type, and a record with neither token nor savedAt.
  for (const char* text : {"not json", "[1,2]", R"({"token":5,"savedAt":"t"})", R"({"user":{}})"}) {
    SCOPED_TRACE(text);
    stored("session-v1") = text;
    std::string err = call_error("vault_load_session");
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(call_error("vault_has_session"), err);  // not a quiet false
  }
  stored("session-v1") = "not json";
  EXPECT_NE(call_error("vault_load_session").find("parse error"), std::string::npos);
  // Clearing is the way out. It works on an unreadable record, and the next load answers null.
  call("vault_clear_session");
  EXPECT_TRUE(call("vault_load_session").is_null());

  stored("login-v1") = R"({"login":"a"})";
  // A credentials record without a password is refused, and the error names the missing member.
  EXPECT_NE(call_error("vault_load_login_credentials").find("password"), std::string::npos);
}

TEST_F(Vault, BadArgumentsNameTheMemberAndStoreNothing) {
  struct Case {
    const char* command;
    Json args;
    const char* names;
  } cases[] = {
      {"vault_save_session", {{"session", {{"user", nullptr}, {"savedAt", "t"}}}}, "token"},
      {"vault_save_session", {{"session", {{"token", 1}, {"savedAt", "t"}}}}, "token"},
      {"vault_save_session", {{"session", {{"token", "x"}}}}, "savedAt"},
      {"vault_save_session", {{"session", "text"}}, "session"},
      {"vault_save_login_credentials", {{"credentials", {{"login", "a"}}}}, "password"},
      {"vault_save_login_credentials", Json::object(), "credentials"},
  };
  // Each message must contain the member's name. A token of the wrong type fails the same way as a
  // missing one.
  for (const auto& c : cases)
    EXPECT_NE(call_error(c.command, c.args).find(c.names), std::string::npos) << c.args.dump();
  // None of the six refused saves wrote anything, not even a partial record.
  EXPECT_TRUE(store_->records.empty());
  // A session without a user keeps null there.
  call("vault_save_session", {{"session", {{"token", "x"}, {"savedAt", "t"}}}});
  EXPECT_EQ(stored("session-v1"), R"({"token":"x","user":null,"savedAt":"t"})");
}

TEST_F(Vault, StoreFailuresAreReportedAsTheStoreWordsThem) {
  // The store's error text is passed up unchanged, for reads, clears and writes alike, Bengali
  // included.
  store_->error = "Secret Service (কী-রিং) পাওয়া যায়নি: no bus";
  for (const char* c : {"vault_load_session", "vault_has_session", "vault_clear_session",
                        "vault_load_login_credentials", "vault_clear_login_credentials"})
    EXPECT_EQ(call_error(c), *store_->error) << c;
  EXPECT_EQ(call_error("vault_save_login_credentials",
                       {{"credentials", {{"login", "a"}, {"password", "b"}}}}),
            *store_->error);
  // With no credential store in the context at all, the vault answers an error of its own, which
  // names Secret Service.
  ctx_.os.credentials = nullptr;
  EXPECT_NE(call_error("vault_load_session").find("Secret Service"), std::string::npos);
}

// A store that counts its reads.
class CountingCredentialStore : public FakeCredentialStore {
 public:
  // Counts every read, the read-ahead's as well as each load's, then answers as the plain fake
  // does.
  Result<std::optional<platform::SecretText>> read(const std::string& service,
                                                   const std::string& account) override {
    ++reads;
    return FakeCredentialStore::read(service, account);
  }
  std::atomic<int> reads{0};
};

// With nothing between, the load takes the read-ahead's answer, so the store is read once. After a
// save or a clear, the load reads again, making 2, and sees the change. With another store given,
// the load asks that empty store and gets null, so counting saw only the read-ahead.
TEST_F(Vault, TheSessionReadAheadAnswersTheFirstLoadOnlyWhileNothingChangedIt) {
  const Json old_session = {{"token", "old"}, {"user", nullptr}, {"savedAt", "t1"}};
  const Json new_session = {{"token", "new"}, {"user", nullptr}, {"savedAt", "t2"}};
  struct Case {
    const char* what;
    std::function<void()> between;  // after the read-ahead, before the load
    Json loaded;
    int reads;  // of the store, the read-ahead's included
  } cases[] = {
      {"nothing between", [] {}, old_session, 1},
      {"a save between",
       [&] {
         call("vault_save_session", {{"session", new_session}});
       },
       new_session, 2},
      {"a clear between", [&] { call("vault_clear_session"); }, Json(), 2},
      {"another store given",
       [&] { ctx_.os.credentials = std::make_shared<CountingCredentialStore>(); }, Json(), 1},
  };
  for (const auto& c : cases) {
    auto counting = std::make_shared<CountingCredentialStore>();
    // Seeded with old_session, so a load that takes the read-ahead, or reads this store, answers
    // it.
    counting->records[{"nuvark-pos-desktop", "session-v1"}] = old_session.dump();
    ctx_.os.credentials = counting;
    vault::read_session_ahead(ctx_);
    // This runs after the read-ahead and before the first load, and may rewrite the record or swap
    // the store.
    c.between();
    EXPECT_EQ(call("vault_load_session"), c.loaded) << c.what;
    EXPECT_EQ(counting->reads.load(), c.reads) << c.what;
    // Only the first load takes it: the next reads the store again.
    ctx_.os.credentials = counting;
    // counting is back in place first, because the last case swapped the store out.
    const int before = counting->reads.load();
    call("vault_load_session");
    EXPECT_EQ(counting->reads.load(), before + 1) << c.what;
  }
}

// The read-ahead's read fails (1). The load does not reuse that failure; it reads again and
// reports it (2). Once the error is reset, the next load reads a third time.
TEST_F(Vault, AFailedReadAheadLeavesTheLoadToReadAndReportItself) {
  auto counting = std::make_shared<CountingCredentialStore>();
  counting->error = "no bus";
  ctx_.os.credentials = counting;
  vault::read_session_ahead(ctx_);
  EXPECT_EQ(call_error("vault_load_session"), "no bus");
  counting->error.reset();
  counting->records[{"nuvark-pos-desktop", "session-v1"}] =
      R"({"token":"x","user":null,"savedAt":"t"})";
  EXPECT_EQ(call("vault_load_session")["token"], "x");
  EXPECT_EQ(counting->reads.load(), 3);
}

// A store that holds every write until the test opens the gate, as the
// desktop's keyring does while its unlock prompt waits for the user.
class GatedCredentialStore : public FakeCredentialStore {
 public:
  // Blocks every write until release() opens the gate. The predicate also covers a wakeup with no
  // release and a release that came before the wait.
  Status write(const std::string& service, const std::string& account,
               const std::string& secret) override {
    {
      std::unique_lock<std::mutex> l(gate_mu);
      gate_cv.wait(l, [&] { return open; });
    }
    return FakeCredentialStore::write(service, account, secret);
  }
  // open is set under the mutex before the notify, so a writer checking the predicate cannot miss
  // it.
  void release() {
    {
      std::lock_guard<std::mutex> l(gate_mu);
      open = true;
    }
    gate_cv.notify_all();
  }
  std::mutex gate_mu;
  std::condition_variable gate_cv;
  bool open = false;
};

// Two vault commands are queued while the vault's write is held. Other commands must still answer
// and the save must stay pending. Once the gate opens, the clear must finish after the save.
TEST_F(Vault, AVaultCallWaitingOnThePromptDoesNotHoldUpOtherCommandsAndKeepsItsOrder) {
  auto gated = std::make_shared<GatedCredentialStore>();
  ctx_.os.credentials = gated;
  // The vault's thread is shared by the whole process: never leave it waiting.
  struct Release {
    GatedCredentialStore& g;
    // Opens the gate on every exit from the test, including an early return from an ASSERT.
    ~Release() { g.release(); }
  } guard{*gated};
  // Each callback fulfils a promise, so the test can wait on each answer with a timeout.
  std::promise<Result<Json>> saved, cleared;
  // Called as the shell's command thread calls: this must come back at once.
  dispatcher_->call("vault_save_session",
                    {{"session", {{"token", "t"}, {"user", nullptr}, {"savedAt", "s"}}}},
                    [&](Result<Json> r) { saved.set_value(std::move(r)); });
  // Queued second, so the clear has to wait behind the held save.
  dispatcher_->call("vault_clear_session", Json::object(),
                    [&](Result<Json> r) { cleared.set_value(std::move(r)); });
  // The store goes on answering while the vault waits.
  EXPECT_EQ(call("db_get_pending_count"), 0);
  auto saving = saved.get_future();
  // 50 ms with no answer shows the save is still held at the gate rather than already answered.
  EXPECT_EQ(saving.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

  gated->release();
  ASSERT_EQ(saving.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(saving.get().ok());
  auto clearing = cleared.get_future();
  ASSERT_EQ(clearing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Had the clear run first, the save would have left session-v1 behind for the check below.
  EXPECT_TRUE(clearing.get().ok());
  // The clear ran after the save, as called.
  EXPECT_EQ(gated->records.count({"nuvark-pos-desktop", "session-v1"}), 0u);
}

}  // namespace
}  // namespace nuvark::testing
