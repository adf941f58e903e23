// Copies of the live store and their retention.
#include <fstream>
#include <regex>
#include <set>

#include "backup/db_copy.h"
#include "common/clock.h"
#include "fakes.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

namespace fs = std::filesystem;

// Opens a copy on its own and answers one number.
int64_t copy_scalar(const fs::path& file, const std::string& sql) {
  // Answers -1 when the statement cannot be prepared or yields no row, so a missing table shows up
  // as a mismatch in the expectation.
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  int64_t v = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    v = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}
std::string copy_check(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string v = "cannot read";
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Each test runs with USERPROFILE unset and writes copies under dir_/backups. TearDown clears the
// fixed clock so a time set by export_at does not reach later tests.
class DbCopy : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    profile_ = std::make_unique<ScopedEnv>("USERPROFILE", std::nullopt);
    backups_ = dir_ / "backups";
  }
  void TearDown() override {
    set_fixed_now_for_tests(std::nullopt);
    profile_.reset();
    StoreTest::TearDown();
  }
  // About `rows` × 2 kB of data, so a copy takes several steps.
  void fill(int rows) {
    // Each row stores hex of 1000 random bytes, which is 2000 characters: the 2 kB per row. Keys
    // run from k1 to k<rows>.
    sql("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " +
        std::to_string(rows) +
        ") INSERT INTO sync_meta (key, value) SELECT 'k' || x, hex(randomblob(1000)) FROM c");
  }
  Json export_at(SysTime t) {
    set_fixed_now_for_tests(t);
    return call("backup_export_local_sqlite");
  }
  std::unique_ptr<ScopedEnv> profile_;
  fs::path backups_;
};

TEST_F(DbCopy, ExportWritesACompleteCopyIntoTheBackupFolder) {
  fill(300);
  Json r = call("backup_export_local_sqlite");
  const std::string name = r["filename"];
  EXPECT_TRUE(
      std::regex_match(name, std::regex(R"(nuvark-pos-local-\d{4}-\d{2}-\d{2}-\d{6}\.sqlite)")))
      << name;
  const fs::path file = backups_ / name;
  EXPECT_EQ(r["filePath"], file.string());
  EXPECT_EQ(r["sizeBytes"].get<uint64_t>(), fs::file_size(file));
  EXPECT_EQ(copy_check(file), "ok");
  EXPECT_EQ(copy_scalar(file, "SELECT count(*) FROM sync_meta WHERE key LIKE 'k%'"), 300);
  EXPECT_EQ(names_in(backups_), std::set<std::string>{name});  // no partial or journal files
}

// Asia/Dhaka is six hours ahead of UTC. So 18:05:09 UTC on the 4th becomes 00:05:09 local on the
// 5th, and the date in the name rolls over.
TEST_F(DbCopy, CopyNameUsesLocalTime) {
  ScopedEnv tz("TZ", "Asia/Dhaka");
  tzset();
  auto t = parse_rfc3339("2025-03-04T18:05:09+00:00");
  EXPECT_EQ(backup::copy_file_name(*t), "nuvark-pos-local-2025-03-05-000509.sqlite");
  // Clears TZ and re-reads it so later tests get the default zone back.
  unsetenv("TZ");
  tzset();
}

TEST_F(DbCopy, TenExportsLeaveTheNewestEightAndNothingElseIsTouched) {
  // A folder and several files that share part of the copy name but do not match its pattern.
  // Retention must leave every one of them alone.
  fs::create_directories(backups_ / "nuvark-pos-local-folder.sqlite");
  const std::vector<std::string> others = {
      "nuvark-pos-local-notes.txt", "other.sqlite", "nuvark-pos-local-x.SQLITE",
      "nuvark-pos-local-x.sqlite.bak", "nuvark-pos-local-folder.sqlite"};
  // The exists check skips the folder made above, which cannot be opened as a file.
  for (const auto& o : others)
    if (!fs::exists(backups_ / o)) std::ofstream(backups_ / o) << "keep";
  // A copy from long ago goes first.
  const fs::path ancient = backups_ / "nuvark-pos-local-2001-01-01-000000.sqlite";
  std::ofstream(ancient) << "old";
  // Both its name and its write time are the oldest of all the copies.
  fs::last_write_time(ancient, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));

  const SysTime t0 = *parse_rfc3339("2025-06-01T10:00:00+00:00");
  std::vector<std::string> made;
  for (int i = 0; i < 10; ++i) made.push_back(export_at(t0 + std::chrono::seconds(i))["filename"]);

  std::set<std::string> expected(others.begin(), others.end());
  // There are 11 copies in all (10 new plus the ancient one). Keeping the newest 8 leaves made[2]
  // through made[9], so the ancient copy, made[0] and made[1] are removed.
  expected.insert(made.begin() + 2, made.end());
  EXPECT_EQ(names_in(backups_), expected);
}

TEST_F(DbCopy, TwoExportsInOneSecondShareANameAndTheSecondWins) {
  // 10:00:00.100 and 10:00:00.600 fall in the same second, so both exports get the same name.
  const SysTime t = *parse_rfc3339("2025-06-01T10:00:00.100+00:00");
  Json first = export_at(t);
  sql("INSERT INTO sync_meta (key, value) VALUES ('later', 'x')");
  Json second = export_at(t + std::chrono::milliseconds(500));
  EXPECT_EQ(first["filename"], second["filename"]);
  EXPECT_EQ(names_in(backups_).size(), 1u);
  // Finding the later row proves the second export replaced the first file.
  EXPECT_EQ(copy_scalar(second["filePath"].get<std::string>(),
                        "SELECT count(*) FROM sync_meta WHERE key = 'later'"),
            1);
}

TEST_F(DbCopy, WritesBetweenStepsLandInTheCopy) {
  // 1500 rows of about 2 kB is about 3 MB.
  fill(1500);  // well over 200 pages: several steps
  const fs::path file = dir_ / "copy.sqlite";
  int steps = 0;
  // The callback runs between copy steps. Only its first call changes the store, so those changes
  // happen after part of the file has already been copied.
  Status s = backup::copy_store(*state_, file, [&] {
    // The store stays usable between steps: this takes the lock itself.
    if (++steps == 1) {
      sql("INSERT INTO sync_meta (key, value) VALUES ('during', 'copy')");
      sql("DELETE FROM sync_meta WHERE key = 'k7'");
      // Duplicates the rows whose key starts with k1: k1, k10–k19, k100–k199 and k1000–k1499,
      // which is 611 rows.
      sql("INSERT INTO sync_meta (key, value) SELECT 'z' || key, value FROM sync_meta WHERE key "
          "LIKE 'k1%'");
    }
  });
  ASSERT_TRUE(s.ok()) << s.error();
  EXPECT_GT(steps, 2);
  EXPECT_EQ(copy_check(file), "ok");
  EXPECT_EQ(copy_scalar(file, "SELECT count(*) FROM sync_meta WHERE key = 'during'"), 1);
  EXPECT_EQ(copy_scalar(file, "SELECT count(*) FROM sync_meta WHERE key = 'k7'"), 0);
  // The copy must match the live count after all three changes: fill's rows +1 −1 +611.
  EXPECT_EQ(copy_scalar(file, "SELECT count(*) FROM sync_meta"),
            scalar("SELECT count(*) FROM sync_meta"));
}

TEST_F(DbCopy, APoisonedStoreIsNotCopied) {
  {
    MutexLock l(state_->mutex());
    // Poisoned under the store's own lock. The export must then fail with kPoisonedLock before any
    // file appears.
    state_->poison();
  }
  EXPECT_EQ(call_error("backup_export_local_sqlite"), kPoisonedLock);
  EXPECT_TRUE(names_in(backups_).empty());
}

TEST_F(DbCopy, AnUncreatableBackupFolderIsReported) {
  // A plain file, so a folder path beneath it can never be created.
  std::ofstream(dir_ / "file") << "x";
  call("backup_set_dir", {{"folderPath", (dir_ / "ok").string()}});
  // The settings file is rewritten directly so the saved backup folder lies beneath the plain
  // file.
  std::ofstream(dir_ / "desktop_settings.json")
      << R"({"backup_dir": ")" + (dir_ / "file" / "sub").string() + R"("})";
  EXPECT_EQ(call_error("backup_export_local_sqlite").rfind("ফোল্ডার তৈরি করা যায়নি: ", 0), 0u);
}

}  // namespace
}  // namespace nuvark::testing
