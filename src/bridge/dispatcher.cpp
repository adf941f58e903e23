/*
 * CommandTable maps each unique name to a Command whose single handler matches its run mode.
 * Dispatcher::call looks up the name, validates the arguments, replaces null arguments with an
 * empty object and runs the handler by mode. A database command holds the DbState lock inside one
 * BEGIN IMMEDIATE … COMMIT transaction, which is rolled back when the command fails. Exceptions
 * other than Failure also poison the lock. Task commands get a reply wrapper that forwards only
 * the first answer, and call_sync blocks on a promise until that answer arrives.
 */
#include "bridge/dispatcher.h"

#include <future>
#include <stdexcept>

#include "common/store_error.h"
#include "db/sql.h"

namespace nuvark {

void CommandTable::add(Command c) {
  std::string name = c.name;
  // The name is copied before `c` is moved. On a duplicate, emplace leaves the map unchanged, so
  // the first registration stays and the throw reports the clash.
  if (!commands_.emplace(name, std::move(c)).second)
    throw std::logic_error("command registered twice: " + name);
}

void CommandTable::add_db(std::string name, std::vector<Param> params, DbHandler h) {
  // Only the handler that matches the Runs value is set; the other two stay empty.
  add(Command{std::move(name), std::move(params), Runs::Db, std::move(h), {}, {}});
}
void CommandTable::add_plain(std::string name, std::vector<Param> params, PlainHandler h) {
  add(Command{std::move(name), std::move(params), Runs::Plain, {}, std::move(h), {}});
}
void CommandTable::add_task(std::string name, std::vector<Param> params, TaskHandler h) {
  add(Command{std::move(name), std::move(params), Runs::Task, {}, {}, std::move(h)});
}

const Command* CommandTable::find(std::string_view name) const {
  // The transparent comparator std::less<> lets a string_view look up the map without building a
  // std::string.
  auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  // Map iteration yields the names in ascending order.
  for (const auto& [n, _] : commands_) out.push_back(n);
  return out;
}

namespace {
// The result is ignored because this runs only after a failure, and its own error could not be
// reported anyway.
void rollback(sqlite3* db) { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }

// BEGIN and COMMIT are prepared once per connection: parsing them again took
// a large block from malloc on every command, and with it glibc's merging of
// all the small blocks the previous command had freed. Empty on success, else
// the store's error text.
std::string run_kept(sqlite3* db, std::string_view sql) {
  // A Failure thrown while preparing or running becomes the returned text. Any other exception
  // passes on to the caller.
  try {
    db::Stmt s(db, sql, db::kCached);
    s.run();
    return {};
  } catch (const Failure& f) {
    return f.what();
  }
}
}  // namespace

Result<Json> Dispatcher::run_db(const Command& c, const Json& args) {
  // Without a store, every database command fails before any lock is taken.
  if (!ctx_.db) return Result<Json>::fail("the local store is not open");
  MutexLock lock(ctx_.db->mutex());
  // The check happens under the lock, so a poisoning by the previous holder is always seen.
  if (ctx_.db->poisoned()) return Result<Json>::fail(kPoisonedLock);
  sqlite3* db = ctx_.db->conn();
  // One transaction per command: a command that fails leaves the store as it was.
  if (std::string err = run_kept(db, "BEGIN IMMEDIATE"); !err.empty())
    return Result<Json>::fail(err);
  try {
    Json value = c.db(db, Args(args));
    // A failed COMMIT leaves the transaction open, so it is rolled back before the error is
    // reported.
    if (std::string msg = run_kept(db, "COMMIT"); !msg.empty()) {
      rollback(db);
      return Result<Json>::fail(msg);
    }
    return value;
  } catch (const Failure& f) {
    rollback(db);
    return Result<Json>::fail(f.what());
  } catch (const std::exception& e) {
    // Any other exception leaves the store in an unknown state, so later database commands are
    // refused.
    rollback(db);
    ctx_.db->poison();
    return Result<Json>::fail(std::string("internal error in ") + c.name + ": " + e.what());
  } catch (...) {
    rollback(db);
    ctx_.db->poison();
    return Result<Json>::fail("internal error in " + c.name);
  }
}

void Dispatcher::call(std::string_view name, const Json& args, Reply reply) {
  const Command* c = table_.find(name);
  if (!c) {
    reply(Result<Json>::fail("command " + std::string(name) + " not found"));
    return;
  }
  // The original args are checked here, so a non-object, non-null value is rejected before the
  // null-to-empty replacement below.
  if (std::string err = check_args(c->name, c->params, args); !err.empty()) {
    reply(Result<Json>::fail(err));
    return;
  }
  // Handlers always receive an object, even when the caller sent null.
  static const Json kEmpty = Json::object();
  const Json& a = args.is_null() ? kEmpty : args;
  switch (c->runs) {
    case Runs::Db:
      reply(run_db(*c, a));
      return;
    case Runs::Plain:
      // Plain commands run inline and catch only std::exception. They never touch the poison flag.
      try {
        reply(c->plain(ctx_, Args(a)));
      } catch (const std::exception& e) {
        reply(Result<Json>::fail(e.what()));
      }
      return;
    case Runs::Task: {
      // The task may outlive this call: give it its own copy of the arguments.
      auto owned = std::make_shared<Json>(a);
      // The flag is shared by every copy of answer_once, so a task that replies twice, or replies
      // and then throws, reaches `reply` only once. The `owned` capture keeps the arguments alive
      // as long as any copy exists.
      auto once = std::make_shared<std::once_flag>();
      Reply answer_once = [reply, once, owned](Result<Json> r) {
        std::call_once(*once, [&] { reply(std::move(r)); });
      };
      try {
        c->task(ctx_, Args(*owned), answer_once);
      } catch (const std::exception& e) {
        answer_once(Result<Json>::fail(e.what()));
      }
      return;
    }
  }
}

Result<Json> Dispatcher::call_sync(std::string_view name, const Json& args) {
  auto promise = std::make_shared<std::promise<Result<Json>>>();
  auto fut = promise->get_future();
  // The promise is shared because, for a task command, the reply may run on another thread after
  // call() returns. fut.get() blocks until it does.
  call(name, args, [promise](Result<Json> r) { promise->set_value(std::move(r)); });
  return fut.get();
}

}  // namespace nuvark
