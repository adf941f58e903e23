// The one stand-in for the print engine, for tests of everything above it.
// It remembers what it was asked and answers at once on the calling thread:
// Succeed writes "PDF:" and the document to the path, Fail writes part of it
// and answers `fail_text`, Never writes nothing and never answers (a document
// that never finishes loading).
#pragma once

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/print_engine.h"

namespace nuvark::platform::testing {

class FakePrintEngine : public PrintEngine {
 public:
  enum class Mode { Succeed, Fail, Never };

  void render_pdf(const std::string& l, const std::string& h, const PageSpec& p,
                  const std::string& pdf, std::function<void(RenderOutcome)> done) override {
    Mode m;
    std::string fail;
    {
      std::lock_guard<std::mutex> g(mu);
      ++renders;
      label = l;
      html = h;
      page = p;
      pdf_path = pdf;
      m = mode;
      fail = fail_text;
    }
    if (m == Mode::Never) return;
    std::ofstream(pdf, std::ios::binary) << (m == Mode::Fail ? "PDF:half" : "PDF:" + h);
    done(m == Mode::Fail ? RenderOutcome{RenderFailure::PrintFailed, fail} : RenderOutcome{});
  }
  void close_worker(const std::string& l) override {
    std::lock_guard<std::mutex> g(mu);
    closed.push_back(l);
  }
  bool show_print_dialog() override {
    std::lock_guard<std::mutex> g(mu);
    ++dialogs;
    return has_main_window;
  }

  std::mutex mu;
  Mode mode = Mode::Succeed;
  std::string fail_text = "the engine broke off";
  bool has_main_window = true;
  // What it was asked.
  int renders = 0;
  int dialogs = 0;
  std::string label, html, pdf_path;
  PageSpec page;
  std::vector<std::string> closed;
};

}  // namespace nuvark::platform::testing
