// The error text of the store's last failure. A full disk gets a sentence the
// cashier can act on instead of SQLite's English "database or disk is full";
// every command runs in one transaction, so such a failure saved nothing.
#pragma once

#include <sqlite3.h>

#include <string>

namespace nuvark {

inline constexpr const char* kDiskFullText =
    "ডিস্কে জায়গা নেই — কিছুই সংরক্ষণ হয়নি। কম্পিউটারের জায়গা খালি করে আবার চেষ্টা করুন।";

inline bool is_disk_full(int code) { return (code & 0xff) == SQLITE_FULL; }

inline std::string store_error_text(sqlite3* db) {
  if (db && is_disk_full(sqlite3_extended_errcode(db))) return kDiskFullText;
  return db ? sqlite3_errmsg(db) : "out of memory";
}

}  // namespace nuvark
