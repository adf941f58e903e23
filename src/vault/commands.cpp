#include "vault/commands.h"

#include "vault/vault.h"

namespace nuvark::vault {
namespace {

platform::CredentialStore& store(AppContext& ctx) {
  if (!ctx.os.credentials)
    throw Failure("ভল্ট ব্যবহার করা যায়নি: এই মোডে কোনো গোপন তথ্যের ভান্ডার (Secret Service) নেই।");
  return *ctx.os.credentials;
}

void save(AppContext& ctx, const char* account, const platform::SecretText& record) {
  const size_t units = utf16_units(record.str());
  if (units > kMaxRecordUnits)
    throw Failure("ভল্টে রাখা যায়নি: রেকর্ডটি খুব বড় (" + std::to_string(units) + " > " +
                  std::to_string(kMaxRecordUnits) + " UTF-16 একক)।");
  store(ctx).write(kService, account, record.str()).take();
}

// The stored record read back, or null when there is none.
Json load(AppContext& ctx, const char* account, Json (*read)(const std::string&)) {
  auto found = store(ctx).read(kService, account).take();
  if (!found) return Json();
  return read(found->str());
}

Json clear(AppContext& ctx, const char* account) {
  store(ctx).erase(kService, account).take();
  return Json();
}

}  // namespace

void register_vault_commands(CommandTable& t) {
  t.add_plain("vault_save_session", {{"session", ArgType::Object}},
              [](AppContext& ctx, const Args& a) {
                save(ctx, kSessionAccount, session_record(a.json("session")));
                return Json();
              });
  t.add_plain("vault_load_session", {}, [](AppContext& ctx, const Args&) {
    return load(ctx, kSessionAccount, read_session);
  });
  t.add_plain("vault_has_session", {}, [](AppContext& ctx, const Args&) {
    return Json(!load(ctx, kSessionAccount, read_session).is_null());
  });
  t.add_plain("vault_clear_session", {},
              [](AppContext& ctx, const Args&) { return clear(ctx, kSessionAccount); });
  t.add_plain("vault_save_login_credentials", {{"credentials", ArgType::Object}},
              [](AppContext& ctx, const Args& a) {
                save(ctx, kLoginAccount, login_record(a.json("credentials")));
                return Json();
              });
  t.add_plain("vault_load_login_credentials", {}, [](AppContext& ctx, const Args&) {
    return load(ctx, kLoginAccount, read_login);
  });
  t.add_plain("vault_clear_login_credentials", {},
              [](AppContext& ctx, const Args&) { return clear(ctx, kLoginAccount); });
}

}  // namespace nuvark::vault
