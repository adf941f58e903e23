// One silent print from start to end: render the document to a PDF in the
// print engine, submit the PDF to the print queue, and answer from the job's
// real state. The engine alone would report success for a job the queue
// rejects or never prints, so the queue is asked directly.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/print_engine.h"
#include "platform/printer_system.h"
#include "platform/services.h"
#include "printer/print_options.h"

namespace nuvark::printer {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kPrintDeadline{20000};
inline constexpr std::chrono::milliseconds kSystemCallLimit{10000};

// Runs `job` and calls `done` exactly once, from a thread of its own, within
// `deadline` (plus the time the engine needs to close). With `pdf_output` the
// PDF is the result and no queue is involved.
void run_silent_print(const platform::Services& os, PrintJob job,
                      std::optional<std::string> pdf_output, std::chrono::milliseconds deadline,
                      std::function<void(Status)> done);

// Follows a submitted job until it completes, fails or the deadline passes.
// A job that cannot print now (the queue is paused, the job was stopped or
// held), and any job still not done at the deadline (a printer that cannot be
// reached keeps it "processing"), is cancelled before the answer, so a
// receipt the cashier was told failed never comes out later. The failure
// text names the cause in Bengali.
Status follow_job(const std::shared_ptr<platform::PrinterSystem>& ps, const std::string& printer,
                  int job_id, Clock::time_point deadline, std::chrono::milliseconds poll);

// "প্রিন্ট ব্যর্থ হয়েছে (কোড: CODE) — প্রিন্টার অনলাইন আছে কিনা দেখুন।"
std::string failure_text(std::string_view code);

// The print engine's outcome in the user's words (the system's description
// follows where the text ends in a colon).
Status render_status(const platform::RenderOutcome& r);

// The cashier's words for a cause of the printing system; `detail` (the
// system's own text) is added only for a cause without words of its own.
std::string cause_text(platform::PrintCause cause, std::string_view detail = {});

// Submits the PDF within the time left. A submission that has not answered
// when the time is up is given up, and should it still go through later,
// the job is cancelled at once: nothing is printed after the answer.
// Nullopt when the time ran out.
std::optional<platform::Submission> submit_in_time(
    const std::shared_ptr<platform::PrinterSystem>& ps, const std::string& printer,
    const std::string& pdf, const platform::JobOptions& options, Clock::time_point until);

// The time limit of each call to the printing system (10 s; tests shorten it).
std::chrono::milliseconds system_call_limit();
void set_system_call_limit_for_tests(std::chrono::milliseconds limit);

// Runs `fn` with the time limit; a call that does not return in time answers
// an error (the call itself is left to finish on its own thread).
template <typename T>
Result<T> with_time_limit(std::chrono::milliseconds limit, std::function<Result<T>()> fn);

}  // namespace nuvark::printer

#include "printer/time_limit_impl.h"
