// The stand-in for the printing system, for tests of everything above it.
// Answers what a test sets (after `delay` / `submit_delay`), names each call
// in `calls`, and plays the job statuses in order, repeating the last.
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/printer_system.h"

namespace nuvark::platform::testing {

struct FakePrinterSystem : PrinterSystem {
  std::mutex m;
  std::chrono::milliseconds delay{0};
  Result<std::vector<PrinterEntry>> listing = std::vector<PrinterEntry>{};
  Result<bool> default_result = true;
  Status page_result = ok_status();
  Submission submit_result{7, PrintCause::None, ""};
  std::chrono::milliseconds submit_delay{0};
  std::vector<Result<JobStatus>> statuses;  // one per poll; the last repeats
  size_t polls = 0;
  std::vector<std::string>
      calls;  // "list", "default:NAME", "page:NAME", "submit:NAME", "cancel:ID"
  JobOptions submitted;
  std::string submitted_pdf;
  bool pdf_existed = false;

  void note(std::string c) {
    std::lock_guard<std::mutex> l(m);
    calls.push_back(std::move(c));
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> l(m);
    return calls;
  }
  Result<std::vector<PrinterEntry>> list() override {
    std::this_thread::sleep_for(delay);
    note("list");
    return listing;
  }
  Result<bool> set_default(const std::string& name) override {
    std::this_thread::sleep_for(delay);
    note("default:" + name);
    return default_result;
  }
  Status open_settings_page(const std::string& name) override {
    note("page:" + name);
    return page_result;
  }
  Submission submit_pdf(const std::string& name, const std::string& pdf,
                        const JobOptions& o) override {
    std::this_thread::sleep_for(submit_delay);
    note("submit:" + name);
    submitted = o;
    submitted_pdf = pdf;
    pdf_existed = std::filesystem::exists(pdf);
    return submit_result;
  }
  Result<JobStatus> job_status(const std::string&, int) override {
    std::lock_guard<std::mutex> l(m);
    if (statuses.empty()) return Result<JobStatus>::fail("no status");
    const size_t i = std::min(polls++, statuses.size() - 1);
    return statuses[i];
  }
  void cancel_job(const std::string&, int id) override { note("cancel:" + std::to_string(id)); }
};

}  // namespace nuvark::platform::testing
