/*
 * Registers test-only commands on the fixture's table and checks dispatch against them: declared
 * argument types are decoded, bad or missing arguments are refused with an error naming the
 * command and the key, command names must match in letter case, a command that throws leaves none
 * of its writes behind, and a non-Failure exception blocks later database commands while plain
 * commands still run. Adding a name twice to a CommandTable throws std::logic_error.
 */
#include <stdexcept>

#include "db/sql.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

class Dispatch : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // test_args declares one argument of each type and echoes the decoded values, giving bytes as
    // its length, so [0, 255] comes back as 2.
    table_.add_db("test_args",
                  {{"name", ArgType::Text},
                   {"note", ArgType::OptText},
                   {"count", ArgType::Int},
                   {"limit", ArgType::OptInt},
                   {"payload", ArgType::Any},
                   {"rows", ArgType::ObjectList},
                   {"bytes", ArgType::Bytes}},
                  [](sqlite3*, const Args& a) {
                    return Json{{"name", a.text("name")},
                                {"note", a.opt_text("note") ? Json(*a.opt_text("note")) : Json()},
                                {"count", a.integer("count")},
                                {"bytes", a.bytes("bytes").size()}};
                  });
    // Writes a row and then throws Failure; the test expects the row gone afterwards and db_init
    // still working.
    table_.add_db("test_write_then_fail", {}, [](sqlite3* db, const Args&) -> Json {
      db::exec(db, "INSERT INTO sync_meta (key, value) VALUES ('half', 'done')");
      throw Failure("ordinary failure");
    });
    // The same write, but thrown as std::logic_error, the case expected to block later database
    // commands.
    table_.add_db("test_fault", {}, [](sqlite3* db, const Args&) -> Json {
      db::exec(db, "INSERT INTO sync_meta (key, value) VALUES ('fault', 'x')");
      throw std::logic_error("bug");
    });
    table_.add_plain("test_plain", {}, [](AppContext&, const Args&) { return Json("plain"); });
  }
  // The smallest valid arguments: note and limit are left out as optional, payload is null
  // (accepted by Any), rows is an empty list, and bytes holds the range ends 0 and 255.
  Json good() {
    return Json{{"name", "a"},
                {"count", 3},
                {"payload", nullptr},
                {"rows", Json::array()},
                {"bytes", {0, 255}}};
  }
};

TEST_F(Dispatch, DecodesDeclaredArguments) {
  Json r = call("test_args", good());
  EXPECT_EQ(r["name"], "a");
  EXPECT_TRUE(r["note"].is_null());
  EXPECT_EQ(r["count"], 3);
  EXPECT_EQ(r["bytes"], 2);
  Json with_optional = good();
  with_optional["note"] = "n";
  with_optional["limit"] = nullptr;
  EXPECT_EQ(call("test_args", with_optional)["note"], "n");
}

TEST_F(Dispatch, RefusesBadArgumentsBeforeTheBodyRunsNamingCommandAndKey) {
  struct Case {
    const char* key;
    Json value;  // null with remove=true means the key is dropped
    bool remove;
  };
  // The cases cover a missing key, a wrong type, null for required text, a non-whole or quoted
  // number, byte values outside 0..255, and an integer above the signed 64-bit range.
  const Case cases[] = {
      {"name", nullptr, true},
      {"name", 5, false},
      {"name", nullptr, false},
      {"count", 1.5, false},
      {"count", "3", false},
      {"count", nullptr, true},
      {"limit", 2.5, false},
      {"note", 7, false},
      {"payload", nullptr, true},
      {"rows", Json::object(), false},
      {"bytes", {1, 256}, false},
      {"bytes", {-1}, false},
      {"count", 18446744073709551615ull, false},
  };
  for (const auto& c : cases) {
    // Each case starts again from good(), so only one key is wrong at a time.
    Json args = good();
    if (c.remove)
      args.erase(c.key);
    else
      args[c.key] = c.value;
    std::string err = call_error("test_args", args);
    EXPECT_NE(err.find("test_args"), std::string::npos) << err;
    EXPECT_NE(err.find(c.key), std::string::npos) << err;
  }
}

TEST_F(Dispatch, UnknownNamesAreRefusedIncludingOtherLetterCase) {
  EXPECT_TRUE(call("db_init").is_null());
  EXPECT_NE(call_error("DB_INIT").find("DB_INIT"), std::string::npos);
  EXPECT_NE(call_error("no_such_command").find("not found"), std::string::npos);
}

TEST_F(Dispatch, FailedCommandLeavesNoWritesAndKeepsTheLockUsable) {
  EXPECT_EQ(call_error("test_write_then_fail"), "ordinary failure");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_meta WHERE key='half'"), 0);
  EXPECT_TRUE(call("db_init").is_null());
}

TEST_F(Dispatch, FaultPoisonsTheLockForDatabaseCommandsOnly) {
  EXPECT_NE(call_error("test_fault").find("bug"), std::string::npos);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM sync_meta WHERE key='fault'"), 0);
  EXPECT_EQ(call_error("db_init"), "poisoned lock: another task failed inside");
  EXPECT_EQ(call("test_plain"), "plain");
}

TEST(CommandTableTest, RefusesDuplicateNames) {
  CommandTable t;
  t.add_plain("x", {}, [](AppContext&, const Args&) { return Json(); });
  EXPECT_THROW(t.add_plain("x", {}, [](AppContext&, const Args&) { return Json(); }),
               std::logic_error);
}

}  // namespace
}  // namespace nuvark::testing
