// Printer listing: the printer record the front end sees, built from the
// printing system's queue entries or from a Windows printer listing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "platform/printer_system.h"

namespace nuvark::printer {

struct DesktopPrinter {
  std::string name;
  bool is_default = false;
  bool is_online = true;
  bool is_shared = false;
  std::optional<std::string> port_name;
  std::optional<std::string> driver_name;
  std::string status_text;
};

Json to_json(const DesktopPrinter& p);
Json to_json(const std::vector<DesktopPrinter>& list);

// A queue as CUPS reports it: offline when stopped or reporting offline;
// shared when shared or reached over the network; the port is the device URI
// and the driver its make and model.
DesktopPrinter from_queue(const platform::PrinterEntry& e);

// Whether a printer-state-reasons list (comma-separated keywords, each
// possibly with a -report, -warning or -error suffix) holds `keyword`.
bool has_reason(std::string_view reasons, std::string_view keyword);

// True for device URIs that reach the printer over the network.
bool is_network_device_uri(std::string_view uri);

// The standard output of the Windows listing (Win32_Printer as compact JSON):
// a bare object for a single printer, elements without a text Name skipped,
// anything unreadable an empty list.
std::vector<DesktopPrinter> parse_windows_listing(std::string_view output);

// `bytes` as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_replace_invalid(std::string_view bytes);

}  // namespace nuvark::printer

namespace nuvark::printer {
// The queue's page in the local CUPS web interface, the name percent-encoded.
std::string cups_printer_page_url(std::string_view name);
// `s` without leading and trailing white space.
std::string trim_name(std::string_view s);
}  // namespace nuvark::printer
