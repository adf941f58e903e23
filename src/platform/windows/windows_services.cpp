/*
 * Gathers the shell opener, the Credential Manager vault and the spooler printers into one
 * Services value, declaring each factory here because each is defined in its own source file; any
 * Services member not set here keeps its default.
 */
#include "platform/windows/windows_services.h"

#include "platform/credential_store.h"
#include "platform/opener.h"
#include "platform/printer_system.h"

namespace nuvark::platform {

std::shared_ptr<Opener> make_shell_opener();
std::shared_ptr<CredentialStore> make_credential_manager_store();
std::shared_ptr<PrinterSystem> make_spooler_printer_system();

Services make_windows_services() {
  Services s;
  s.opener = make_shell_opener();
  s.credentials = make_credential_manager_store();
  s.printers = make_spooler_printer_system();
  return s;
}

}  // namespace nuvark::platform
