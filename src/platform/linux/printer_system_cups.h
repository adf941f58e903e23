// The CUPS backend of the printing system.
#pragma once

#include <memory>

#include "platform/printer_system.h"

namespace nuvark::platform {
// Talks to the scheduler libcups is configured for (CUPS_SERVER, client.conf).
// Every request gives up after 10 seconds.
std::shared_ptr<PrinterSystem> make_cups_printer_system();
}  // namespace nuvark::platform
