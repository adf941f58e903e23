// The OS facilities the core uses, one interface each. The Linux backends live
// in platform/linux/; tests substitute fakes. A facility left null is not
// available in this mode (for example no window in the headless runner), and
// the commands that need it answer a clear error.
#pragma once

#include <functional>
#include <memory>

namespace nuvark::platform {

class Opener;           // platform/opener.h: default handlers, file manager
class FolderPicker;     // platform/folder_picker.h: native folder chooser
class CredentialStore;  // platform/credential_store.h: OS secret store
class PrinterSystem;    // platform/printer_system.h: printer list and control
class PrintEngine;      // platform/print_engine.h: silent HTML printing, print dialog

// Runs a function on the UI thread (the GTK main loop). Null when there is none.
using PostToUi = std::function<void(std::function<void()>)>;

struct Services {
  std::shared_ptr<Opener> opener;
  std::shared_ptr<FolderPicker> folder_picker;
  std::shared_ptr<CredentialStore> credentials;
  std::shared_ptr<PrinterSystem> printers;
  std::shared_ptr<PrintEngine> print_engine;
  PostToUi post_to_ui;
};

}  // namespace nuvark::platform
