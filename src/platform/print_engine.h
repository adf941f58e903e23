// The HTML print engine: renders a complete HTML document to a PDF file
// without a dialog, in a hidden worker that has no command bridge and runs no
// script, and opens the print dialog for the main window's page.
//
// Every member must be called on the UI thread (Services::post_to_ui); the
// completion callbacks run there too.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/result.h"

namespace nuvark::platform {

// How one document is laid out on paper.
struct PageSpec {
  std::optional<double> paper_width_mm;  // both set, or both unset (engine default paper)
  std::optional<double> paper_height_mm;
  bool landscape = false;
  double margin_mm = 2;  // all four sides
  double scale = 1.0;    // 0.5 … 1.5
  int copies = 1;
  bool color = false;
  bool two_sided = false;
};

// Why a render did not finish. The engine names the cause and adds the
// system's own description; printer/ puts it into the user's words.
enum class RenderFailure {
  None,
  Closed,       // the worker was closed, or its page process ended, before it answered
  ContentLoad,  // the document could not be loaded
  OutputFile,   // the output file could not be named or opened
  PrintFailed,  // the toolkit's printing reported a failure
};

struct RenderOutcome {
  RenderFailure failure = RenderFailure::None;
  std::string detail;  // the system's description, may be empty
  bool ok() const { return failure == RenderFailure::None; }
};

class PrintEngine {
 public:
  virtual ~PrintEngine() = default;
  // Loads `html` into a new hidden worker named `label` and prints it to the
  // PDF file `pdf_path`. `done` runs once with the outcome, unless the worker
  // is closed first (then it runs with Closed). A document that never
  // finishes loading never calls `done`: the caller keeps the deadline.
  virtual void render_pdf(const std::string& label, const std::string& html, const PageSpec& page,
                          const std::string& pdf_path, std::function<void(RenderOutcome)> done) = 0;
  // Closes the worker `label` if it is still open.
  virtual void close_worker(const std::string& label) = 0;
  // Opens the print dialog for the page of the main window. False when there
  // is no main window. Returns once the dialog has been scheduled.
  virtual bool show_print_dialog() = 0;
};

}  // namespace nuvark::platform
