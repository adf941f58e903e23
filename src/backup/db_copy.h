// Copies of the live store into the backup folder.
//
// Copies are named "nuvark-pos-local-" + local time "%Y-%m-%d-%H%M%S" +
// ".sqlite"; the newest kKeepCopies of them are kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "bridge/db_state.h"
#include "common/clock.h"
#include "common/result.h"

namespace nuvark::backup {

inline constexpr int kCopyPagesPerStep = 200;
inline constexpr size_t kKeepCopies = 8;

std::string copy_file_name(SysTime t);

// Copies the store behind `db` to `dest` with SQLite's online backup, 200
// pages per step. The lock is taken for each step only, so other commands run
// between steps; their writes go through the same connection, which SQLite
// carries into the copy as it goes (a second connection would instead restart
// the copy after every write). The copy is built under a temporary name in
// the same folder and renamed over `dest` only when complete, so a failed
// copy never looks like a good one. `between_steps` (for tests) runs after
// each step that is not the last, without the lock.
// Errors carry the Bengali wording of the failed stage and SQLite's text.
Status copy_store(DbState& db, const std::filesystem::path& dest,
                  const std::function<void()>& between_steps = {});

// Deletes the oldest copies in `folder` until `keep` remain; only regular
// files named "nuvark-pos-local-*.sqlite" count, and `spare` is never deleted.
// Oldest means earliest last-write time (then name). Failures are ignored.
void prune_copies(const std::filesystem::path& folder, size_t keep,
                  const std::filesystem::path& spare);

}  // namespace nuvark::backup
