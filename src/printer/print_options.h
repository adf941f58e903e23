// Silent print options: reading, defaults, clamps and the printer-name
// cleaning, and what they become for the print engine and the print queue.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"
#include "platform/print_engine.h"
#include "platform/printer_system.h"

namespace nuvark::printer {

// One print call, built once from the caller's options.
struct PrintJob {
  std::string html;
  std::string printer_name;  // cleaned; empty = the default printer
  std::string paper_type = "thermal_80";
  bool landscape = false;
  double margin_mm = 2;  // 0 … 25
  int copies = 1;        // 1 … 10
  std::string color_mode = "grayscale";
  std::string duplex = "one_sided";
  double scale = 1.0;  // 0.5 … 1.5
  // The laid-out height of the document, when the caller measured it: roll
  // paper is then cut as long as the content instead of a fixed length.
  std::optional<double> content_height_mm;
};

inline constexpr const char* kSilentPrintCommand = "desktop_silent_print_html";

// Reads the options object. A member of the wrong type (or copies that is not
// a 32-bit integer, or html missing) throws Failure with the bridge's
// argument error text, before anything is printed.
PrintJob read_print_job(const Json& options);

// Removes the default/system/manual labels and trims.
std::string clean_printer_name(std::string_view name);

// Paper size in inches for the known paper types, else nullopt.
struct PaperInches {
  double width;
  double height;
};
std::optional<PaperInches> paper_size(std::string_view paper_type);

// The paper of the job: a roll (58/80 mm) as long as the measured content
// plus the margins, otherwise the paper type's own size.
std::optional<PaperInches> job_paper(const PrintJob& job);

platform::PageSpec page_spec(const PrintJob& job);
// Options for the print queue. Copies are already in the rendered document,
// so the queue is asked for one.
platform::JobOptions queue_options(const PrintJob& job);

// The document with a Content-Security-Policy that forbids script, placed
// where the parser honours it (in the head) without changing the document's
// rendering mode.
std::string with_script_blocking_csp(std::string_view html);

}  // namespace nuvark::printer
