#include "platform/linux/linux_services.h"

#include "platform/linux/desktop_backends.h"

namespace nuvark::platform {

Services make_linux_services(bool with_display) {
  Services s;
  s.opener = make_gio_opener();
  s.credentials = make_secret_service_store();
  if (with_display) s.folder_picker = make_gtk_folder_picker();
  return s;
}

}  // namespace nuvark::platform
