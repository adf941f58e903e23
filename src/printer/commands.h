// Registration of the printer commands: listing and control of the print
// queues, the print dialog, and silent HTML printing.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::printer {
// desktop_list_printers, desktop_set_default_printer,
// desktop_open_printer_properties, desktop_open_printer_preferences,
// desktop_show_print_dialog, desktop_silent_print_html, pdf_render_html
void register_printer_commands(CommandTable& t);

// pdf_render_html {html, filename, paperType?}: renders the document through
// the print engine to a PDF file in the PDF export folder and answers its
// full path. Part of register_printer_commands.
void register_pdf_render_command(CommandTable& t);
}  // namespace nuvark::printer
