/*
 * Makes time-stamped copy names, copies the live SQLite store into a file with SQLite's online
 * backup API, and deletes surplus copies. copy_store builds the copy in a hidden ".<name>.partial"
 * file beside the target. It holds the store's mutex only around each backup call. It switches the
 * copy out of WAL mode, closes it and renames it into place. On any failure it closes and deletes
 * the partial file. prune_copies counts only files whose names follow copy_file_name's prefix and
 * extension.
 */
#include "backup/db_copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include "backup/paths.h"

namespace nuvark::backup {

// The fields are zero-padded and run from year down to second, so names sort in time order within
// one time zone; two copies made in the same second get the same name.
std::string copy_file_name(SysTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d-%H%M%S", &local);
  return std::string("nuvark-pos-local-") + buf + ".sqlite";
}

Status copy_store(DbState& db, const std::filesystem::path& dest,
                  const std::function<void()>& between_steps) {
  // Keeping the partial file in the target's own folder keeps the rename below on one file system.
  // Its leading dot means it lacks the copy prefix, so prune_copies never counts it.
  const std::filesystem::path partial =
      dest.parent_path() / ("." + dest.filename().string() + ".partial");
  std::error_code ec;
  // A partial file left by an earlier failed run is deleted so the copy starts from an empty file.
  std::filesystem::remove(partial, ec);

  sqlite3* out = nullptr;
  int rc =
      sqlite3_open_v2(partial.c_str(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open may still hand back a handle that carries the error text; otherwise only the
    // generic text for the code exists.
    std::string msg = out ? sqlite3_errmsg(out) : sqlite3_errstr(rc);
    sqlite3_close_v2(out);
    std::filesystem::remove(partial, ec);
    return Status::fail("ব্যাকআপ ফাইল তৈরি করা যায়নি: " + msg);
  }
  // Every failure after the open goes through here, so no partial file outlives a failed copy;
  // removal errors are ignored.
  auto discard = [&](std::string text) {
    sqlite3_close_v2(out);
    std::filesystem::remove(partial, ec);
    return Status::fail(std::move(text));
  };

  sqlite3_backup* b = nullptr;
  {
    MutexLock lock(db.mutex());
    if (db.poisoned()) return discard(kPoisonedLock);
    // Only the "main" database is copied on both sides; the source connection is read, hence the
    // lock.
    b = sqlite3_backup_init(out, "main", db.conn(), "main");
  }
  if (!b) return discard(std::string("SQLite ব্যাকআপ শুরু করা যায়নি: ") + sqlite3_errmsg(out));

  std::string error;
  int busy_rounds = 0;
  for (;;) {
    {
      MutexLock lock(db.mutex());
      if (db.poisoned()) {
        error = kPoisonedLock;
        break;
      }
      // Each step copies up to kCopyPagesPerStep pages; the lock is dropped before the pause so
      // waiting commands can use the connection.
      rc = sqlite3_backup_step(b, kCopyPagesPerStep);
    }
    // Finishing leaves the loop before between_steps, so the hook never runs after the last step.
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
      // Repeated after the pause; a copy that stays blocked for ten seconds gives up.
      if (++busy_rounds > 2000) {
        error = std::string("SQLite ব্যাকআপ সম্পন্ন হয়নি: ") + sqlite3_errstr(rc);
        break;
      }
    } else if (rc != SQLITE_OK) {
      error = std::string("SQLite ব্যাকআপ সম্পন্ন হয়নি: ") + sqlite3_errmsg(out);
      break;
    } else {
      // Progress resets the count, so the limit applies only to consecutive blocked steps.
      busy_rounds = 0;
    }
    if (between_steps) between_steps();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    MutexLock lock(db.mutex());
    // finish runs on every path, error or not, because it frees the backup object; it also touches
    // the source, hence the lock.
    rc = sqlite3_backup_finish(b);
  }
  // An error already recorded by the loop is kept over finish's code, so the first failure is the
  // one reported.
  if (error.empty() && rc != SQLITE_OK)
    error = std::string("SQLite ব্যাকআপ সম্পন্ন হয়নি: ") + sqlite3_errmsg(out);
  if (!error.empty()) return discard(error);
  // The copy carries the live store's WAL mode; a backup file should be one
  // self-contained file that opens without creating -wal and -shm beside it.
  sqlite3_exec(out, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  // A failed close means the copy may not be fully written, so it is discarded rather than
  // renamed.
  rc = sqlite3_close_v2(out);
  out = nullptr;
  if (rc != SQLITE_OK)
    return discard(std::string("SQLite ব্যাকআপ সম্পন্ন হয়নি: ") + sqlite3_errstr(rc));
  std::filesystem::rename(partial, dest, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    return Status::fail("ব্যাকআপ ফাইল তৈরি করা যায়নি: " + os_text(ec));
  }
  return ok_status();
}

void prune_copies(const std::filesystem::path& folder, size_t keep,
                  const std::filesystem::path& spare) {
  struct Entry {
    std::filesystem::file_time_type mtime;
    std::filesystem::path path;
  };
  std::vector<Entry> copies;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const auto& p = it->path();
    const std::string name = p.filename().string();
    if (name.rfind("nuvark-pos-local-", 0) != 0 || p.extension() != ".sqlite") continue;
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    auto t = it->last_write_time(e2);
    if (e2) continue;
    copies.push_back({t, p});
  }
  // With, say, 8 copies and keep 8 this returns before sorting, so nothing is deleted.
  if (copies.size() <= keep) return;
  // Oldest first; equal times fall back to the name, which for these names also follows time.
  std::sort(copies.begin(), copies.end(), [](const Entry& a, const Entry& b) {
    return a.mtime != b.mtime ? a.mtime < b.mtime : a.path < b.path;
  });
  size_t left = copies.size();
  for (const auto& c : copies) {
    if (left <= keep) break;
    // spare is skipped but still counted in `left`: with 10 copies, keep 8 and spare the oldest,
    // the next two oldest go and 8 remain, spare among them.
    if (c.path == spare) continue;
    std::error_code e3;
    // `left` drops only on a real deletion, so a file that cannot be removed makes the loop move
    // on to a newer one.
    if (std::filesystem::remove(c.path, e3)) --left;
  }
}

}  // namespace nuvark::backup
