// The command table and the dispatcher: the one entry for every page call.
//
// Calls are handled one at a time in call order by whoever calls `call` (the
// shell's command thread, or the headless runner). `call` answers exactly once
// through `reply`: database and plain commands before it returns, task
// commands whenever their work ends (possibly on another thread).
#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/args.h"
#include "bridge/context.h"
#include "common/json.h"
#include "common/result.h"

namespace nuvark {

using Reply = std::function<void(Result<Json>)>;
// Handlers answer a value or throw Failure for an ordinary error.
using DbHandler = std::function<Json(sqlite3* db, const Args& args)>;
using PlainHandler = std::function<Json(AppContext& ctx, const Args& args)>;
using TaskHandler = std::function<void(AppContext& ctx, const Args& args, Reply reply)>;

enum class Runs { Db, Plain, Task };

struct Command {
  std::string name;
  std::vector<Param> params;
  Runs runs = Runs::Plain;
  DbHandler db;
  PlainHandler plain;
  TaskHandler task;
};

class CommandTable {
 public:
  // Throws std::logic_error when the name is already registered.
  void add(Command c);
  void add_db(std::string name, std::vector<Param> params, DbHandler h);
  void add_plain(std::string name, std::vector<Param> params, PlainHandler h);
  void add_task(std::string name, std::vector<Param> params, TaskHandler h);
  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Command, std::less<>> commands_;
};

class Dispatcher {
 public:
  Dispatcher(const CommandTable& table, AppContext& ctx) : table_(table), ctx_(ctx) {}
  void call(std::string_view name, const Json& args, Reply reply);
  // Waits for the answer; for the headless runner and tests.
  Result<Json> call_sync(std::string_view name, const Json& args);

 private:
  Result<Json> run_db(const Command& c, const Json& args);
  const CommandTable& table_;
  AppContext& ctx_;
};

}  // namespace nuvark
