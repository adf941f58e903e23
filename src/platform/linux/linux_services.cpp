/*
 * Builds the Linux service set: the opener, credential store and CUPS printer system always, and
 * the GTK folder picker and print engine only with a display.
 */
#include "platform/linux/linux_services.h"

#include "platform/linux/desktop_backends.h"
#include "platform/linux/print_engine_gtk.h"
#include "platform/linux/printer_system_cups.h"

namespace nuvark::platform {

Services make_linux_services(bool with_display) {
  Services s;
  s.opener = make_gio_opener();
  s.credentials = make_secret_service_store();
  if (with_display) s.folder_picker = make_gtk_folder_picker();
  s.printers = make_cups_printer_system();
  if (with_display) s.print_engine = make_gtk_print_engine();
  return s;
}

}  // namespace nuvark::platform
