// GTK's native folder chooser.
#include <gtk/gtk.h>

#include <cstring>

#include "platform/linux/desktop_backends.h"

namespace nuvark::platform {
namespace {

// The window the call came from: the main window, else the active one.
GtkWindow* main_window() {
  // Hidden toplevels are skipped. A visible window whose widget name is "main" wins at once;
  // otherwise the first active visible window is used. If there is neither, null leaves the
  // chooser without a parent.
  GList* all = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* l = all; l; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(w))) continue;
    if (std::strcmp(gtk_widget_get_name(GTK_WIDGET(w)), "main") == 0) {
      found = w;
      break;
    }
    if (!found && gtk_window_is_active(w)) found = w;
  }
  g_list_free(all);
  return found;
}

using Done = std::function<void(PickedFolder)>;

// Accepting sets cancelled to false even when the item has no local path, which leaves path empty.
// The callback is moved out of its heap box, and the box and chooser are released before it is
// called.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  Done* done = static_cast<Done*>(data);
  PickedFolder result;
  if (response == GTK_RESPONSE_ACCEPT) {
    result.cancelled = false;
    if (GFile* f = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
      if (char* path = g_file_get_path(f)) {
        result.path = std::filesystem::path(path);
        g_free(path);
      }
      g_object_unref(f);
    }
  }
  Done call = std::move(*done);
  delete done;
  g_object_unref(dialog);
  call(std::move(result));
}

class GtkFolderPicker final : public FolderPicker {
 public:
  void pick(const std::string& title, Done done) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.c_str(), main_window(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "নির্বাচন", "বাতিল");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(chooser), TRUE);
    // The callback lives in a heap box handed over as signal data; on_response deletes it and
    // drops the chooser's reference.
    g_signal_connect(chooser, "response", G_CALLBACK(on_response), new Done(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }
};

}  // namespace

std::shared_ptr<FolderPicker> make_gtk_folder_picker() {
  return std::make_shared<GtkFolderPicker>();
}

}  // namespace nuvark::platform
