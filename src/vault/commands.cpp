#include "vault/commands.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "common/serial_queue.h"
#include "vault/vault.h"

namespace nuvark::vault {
namespace {

using Store = std::shared_ptr<platform::CredentialStore>;

Store store(AppContext& ctx) {
  if (!ctx.os.credentials)
    throw Failure("ভল্ট ব্যবহার করা যায়নি: এই মোডে কোনো গোপন তথ্যের ভান্ডার (Secret Service) নেই।");
  return ctx.os.credentials;
}

// The secret store may keep a call waiting on the desktop's keyring prompt
// (unlock or create a keyring) for as long as the user takes. Vault calls run
// on their own queue, in call order, so the command thread goes on serving
// the counter meanwhile. The queue is never stopped: a call still waiting on
// a prompt must not hold up the program's exit.
SerialQueue& lane() {
  static SerialQueue* q = new SerialQueue();
  return *q;
}

// Runs `work` on the vault lane and answers its value or its error.
void on_lane(Reply reply, std::function<Json()> work) {
  lane().post([reply = std::move(reply), work = std::move(work)] {
    try {
      reply(work());
    } catch (const std::exception& e) {
      reply(Result<Json>::fail(e.what()));
    } catch (...) {
      reply(Result<Json>::fail("ভল্ট ব্যবহার করা যায়নি: অজানা ত্রুটি।"));
    }
  });
}

void save(Store s, const char* account, platform::SecretText record, Reply reply) {
  const size_t units = utf16_units(record.str());
  if (units > kMaxRecordUnits)
    throw Failure("ভল্টে রাখা যায়নি: রেকর্ডটি খুব বড় (" + std::to_string(units) + " > " +
                  std::to_string(kMaxRecordUnits) + " UTF-16 একক)।");
  auto owned = std::make_shared<platform::SecretText>(std::move(record));
  on_lane(std::move(reply), [s, account, owned] {
    s->write(kService, account, owned->str()).take();
    return Json();
  });
}

// The stored record read back, or null when there is none.
Json load(platform::CredentialStore& s, const char* account, Json (*read)(const std::string&)) {
  auto found = s.read(kService, account).take();
  if (!found) return Json();
  return read(found->str());
}

void load_on_lane(Store s, const char* account, Json (*read)(const std::string&), Reply reply) {
  on_lane(std::move(reply), [s, account, read] { return load(*s, account, read); });
}

// The stored session as read ahead at start, for the page's first ask: the
// keyring's first call opens its connection and session (20-30 ms), which
// the first screen otherwise waits for. Touched only on the lane; held for
// the store it came from, and dropped by any other session call on the lane.
struct SessionAhead {
  Store from;
  std::optional<platform::SecretText> record;
};
std::optional<SessionAhead>& session_ahead() {
  static std::optional<SessionAhead> ahead;
  return ahead;
}

// Posted before a session write: the record read ahead would be stale.
void drop_session_ahead() {
  lane().post([] { session_ahead().reset(); });
}

Json load_session(const Store& s) {
  auto ahead = std::exchange(session_ahead(), std::nullopt);
  if (ahead && ahead->from == s) return ahead->record ? read_session(ahead->record->str()) : Json();
  return load(*s, kSessionAccount, read_session);
}

void clear_on_lane(Store s, const char* account, Reply reply) {
  on_lane(std::move(reply), [s, account] {
    s->erase(kService, account).take();
    return Json();
  });
}

}  // namespace

void read_session_ahead(AppContext& ctx) {
  Store s = ctx.os.credentials;
  if (!s) return;
  lane().post([s] {
    try {
      auto found = s->read(kService, kSessionAccount).take();
      session_ahead() = SessionAhead{s, std::move(found)};
    } catch (...) {
      // The page's own ask reads again and reports what went wrong.
    }
  });
}

void register_vault_commands(CommandTable& t) {
  t.add_task("vault_save_session", {{"session", ArgType::Object}},
             [](AppContext& ctx, const Args& a, Reply r) {
               Store s = store(ctx);
               drop_session_ahead();
               save(s, kSessionAccount, session_record(a.json("session")), std::move(r));
             });
  t.add_task("vault_load_session", {}, [](AppContext& ctx, const Args&, Reply r) {
    Store s = store(ctx);
    on_lane(std::move(r), [s] { return load_session(s); });
  });
  t.add_task("vault_has_session", {}, [](AppContext& ctx, const Args&, Reply r) {
    Store s = store(ctx);
    on_lane(std::move(r), [s] { return Json(!load_session(s).is_null()); });
  });
  t.add_task("vault_clear_session", {}, [](AppContext& ctx, const Args&, Reply r) {
    Store s = store(ctx);
    drop_session_ahead();
    clear_on_lane(s, kSessionAccount, std::move(r));
  });
  t.add_task("vault_save_login_credentials", {{"credentials", ArgType::Object}},
             [](AppContext& ctx, const Args& a, Reply r) {
               save(store(ctx), kLoginAccount, login_record(a.json("credentials")), std::move(r));
             });
  t.add_task("vault_load_login_credentials", {}, [](AppContext& ctx, const Args&, Reply r) {
    load_on_lane(store(ctx), kLoginAccount, read_login, std::move(r));
  });
  t.add_task("vault_clear_login_credentials", {}, [](AppContext& ctx, const Args&, Reply r) {
    clear_on_lane(store(ctx), kLoginAccount, std::move(r));
  });
}

}  // namespace nuvark::vault
