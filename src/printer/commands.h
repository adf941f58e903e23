// Registration of the printer commands: listing and control of the print
// queues, the print dialog, and silent HTML printing.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::printer {
// desktop_list_printers, desktop_set_default_printer,
// desktop_open_printer_properties, desktop_open_printer_preferences,
// desktop_show_print_dialog, desktop_silent_print_html
void register_printer_commands(CommandTable& t);
}  // namespace nuvark::printer
