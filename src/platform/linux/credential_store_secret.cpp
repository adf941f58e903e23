// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet…), through
// libsecret. Items carry two string attributes, "service" and "account", and
// are found by those alone, so an item written by another tool with the same
// attributes is the same record. Nothing is ever kept anywhere else.
#include <libsecret/secret.h>

#include "platform/linux/desktop_backends.h"

namespace nuvark::platform {
namespace {

// Static, so libsecret gets the same schema on every call. DONT_MATCH_NAME makes lookups match on
// the two attributes alone, not on the schema name, and the entry with a null name ends the
// attribute list.
const SecretSchema* schema() {
  static const SecretSchema s = {"com.nuvark.pos.Credential",
                                 SECRET_SCHEMA_DONT_MATCH_NAME,
                                 {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// Separates failures to reach the store from answers the store gave. A D-Bus error counts as
// unreachable only if it means the service is missing, could not be started, disconnected or timed
// out. Every other D-Bus code is treated as the store's own refusal.
bool unreachable(const GError* e) {
  if (e->domain == G_IO_ERROR) return true;  // no session bus at all
  if (e->domain != G_DBUS_ERROR) return false;
  switch (e->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
    case G_DBUS_ERROR_NO_REPLY:
      return true;
    default:
      return false;
  }
}

// Takes ownership of err and frees it. A null error means a call failed without one and gets a
// fixed English text. The remote D-Bus prefix is stripped from the message first, and an
// unreachable store gets a fixed prefix in front.
std::string describe(GError* err) {
  if (!err) return "the Secret Service refused the request";
  g_dbus_error_strip_remote_error(err);
  std::string text = unreachable(err)
                         ? std::string("Secret Service (কী-রিং) পাওয়া যায়নি: ") + err->message
                         : std::string(err->message);
  g_error_free(err);
  return text;
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<std::optional<SecretText>> read(const std::string& service,
                                         const std::string& account) override {
    GError* err = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &err, "service", service.c_str(),
                                                "account", account.c_str(), nullptr);
    if (err) {
      if (secret) secret_password_free(secret);
      return Result<std::optional<SecretText>>::fail(describe(err));
    }
    // No error and no secret means no matching item: an empty optional, not a failure.
    if (!secret) return std::optional<SecretText>();
    // The secret is copied into a SecretText before libsecret's buffer is freed.
    std::optional<SecretText> found{SecretText{std::string(secret)}};
    secret_password_free(secret);  // wipes libsecret's copy
    return Result<std::optional<SecretText>>(std::move(found));
  }

  Status write(const std::string& service, const std::string& account,
               const std::string& secret) override {
    GError* err = nullptr;
    // The label is only the name the store shows; the record is still found by its two attributes
    // alone.
    const std::string label = "Nuvark POS (" + account + ")";
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             secret.c_str(), nullptr, &err, "service",
                                             service.c_str(), "account", account.c_str(), nullptr);
    // Either a FALSE result or a set error is a failure; with FALSE and no error, describe falls
    // back to its fixed text.
    if (!ok || err) return Status::fail(describe(err));
    return ok_status();
  }

  Status erase(const std::string& service, const std::string& account) override {
    GError* err = nullptr;
    // FALSE without an error means there was nothing to remove: that is success.
    secret_password_clear_sync(schema(), nullptr, &err, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    if (err) return Status::fail(describe(err));
    return ok_status();
  }
};

}  // namespace

std::shared_ptr<CredentialStore> make_secret_service_store() {
  return std::make_shared<SecretServiceStore>();
}

}  // namespace nuvark::platform
