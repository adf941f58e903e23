// The dashboard snapshot: the shop's figures computed from the local store
// when the server cannot be reached. Members are camelCase; all numbers are
// 64-bit integers and sums saturate instead of overflowing.
#pragma once

#include <sqlite3.h>

#include "common/json.h"

namespace nuvark::db {

// Today and the six graph months follow the current UTC date.
Json dashboard_snapshot(sqlite3* db);

}  // namespace nuvark::db
