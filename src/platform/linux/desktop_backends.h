// Linux backends of the opener, the folder picker and the credential store.
#pragma once

#include <memory>

#include "platform/credential_store.h"
#include "platform/folder_picker.h"
#include "platform/opener.h"

namespace nuvark::platform {

// GIO default handlers; files are revealed over the org.freedesktop.FileManager1
// D-Bus interface (ShowItems), else their folder is opened.
std::shared_ptr<Opener> make_gio_opener();
// GTK's native folder chooser, modal to the main window. Needs GTK initialised.
std::shared_ptr<FolderPicker> make_gtk_folder_picker();
// The Secret Service (libsecret), records filed under the attributes
// "service" and "account".
std::shared_ptr<CredentialStore> make_secret_service_store();

}  // namespace nuvark::platform
