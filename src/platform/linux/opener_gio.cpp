// Opening links, folders and files with the desktop's default handlers.
#include <gio/gio.h>

#include "platform/linux/desktop_backends.h"

namespace nuvark::platform {
namespace {

// Bounds each FileManager1 call, so a file manager that does not answer stalls the caller for at
// most five seconds.
constexpr int kDbusTimeoutMs = 5000;

// Frees err if there is one and fails with its message, else with the fallback text.
Status fail_with(GError* err, const char* fallback) {
  std::string text = err ? err->message : fallback;
  g_clear_error(&err);
  return Status::fail(text);
}

std::string file_uri(const std::filesystem::path& p) {
  GFile* f = g_file_new_for_path(p.c_str());
  char* uri = g_file_get_uri(f);
  std::string out = uri ? uri : "";
  g_free(uri);
  g_object_unref(f);
  return out;
}

// Calls a method of the file manager's D-Bus interface with one URI.
Status file_manager_call(const char* method, const std::string& uri) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) return fail_with(err, "no session bus");
  const char* uris[] = {uri.c_str(), nullptr};
  // The arguments are an array holding the one URI plus an empty startup id, matching the (as s)
  // signature that both ShowItems and ShowFolders take.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", method, g_variant_new("(^ass)", uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, kDbusTimeoutMs, nullptr, &err);
  g_object_unref(bus);
  if (!reply) {
    if (err) g_dbus_error_strip_remote_error(err);
    return fail_with(err, "the file manager did not answer");
  }
  g_variant_unref(reply);
  return ok_status();
}

Status launch_default(const std::string& uri) {
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err))
    return fail_with(err, "no application opens this");
  return ok_status();
}

class GioOpener final : public Opener {
 public:
  Status open_uri(const std::string& uri) override { return launch_default(uri); }

  Status open_folder(const std::filesystem::path& folder) override {
    const std::string uri = file_uri(folder);
    Status opened = launch_default(uri);
    if (opened.ok()) return opened;
    // No handler for folders: a file manager on the bus may still show it.
    if (file_manager_call("ShowFolders", uri).ok()) return ok_status();
    // Both ways failed: the caller gets the default-handler error, not the D-Bus one.
    return opened;
  }

  Status reveal_file(const std::filesystem::path& file) override {
    // Selecting the file in a file manager comes first. Without one, its parent folder is opened,
    // and a bare file name with no parent falls back to the root folder.
    if (file_manager_call("ShowItems", file_uri(file)).ok()) return ok_status();
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = "/";
    return open_folder(folder);
  }
};

}  // namespace

std::shared_ptr<Opener> make_gio_opener() { return std::make_shared<GioOpener>(); }

}  // namespace nuvark::platform
