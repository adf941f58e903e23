/*
 * Runs one silent print on a detached thread. run_print renders the HTML to a PDF through the
 * print engine on the UI thread and waits for the engine's answer in a Slot. Unless the caller
 * wanted the PDF itself, it then submits the file to the printing system and polls the job until
 * it completes, fails or the deadline passes. Every call to the printing system is bounded by the
 * shared call limit and by the overall deadline, and a job still pending when the answer goes is
 * cancelled. Failures become cashier texts built by cause_text, render_status, failure_text and
 * system_timeout_text.
 */
#include "printer/print_flow.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "common/uuid.h"
#include "platform/print_engine.h"

namespace nuvark::printer {
namespace {

// Kept as a count of milliseconds so it can be atomic; every bounded call reads it, and only the
// test setter changes it.
std::atomic<int64_t> g_call_limit_ms{kSystemCallLimit.count()};

// The take-once result of the engine's part: the first answer counts.
struct Slot {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Status> value;

  // Only the first put is kept, so a late or repeated engine callback after the caller has
  // answered is dropped without effect.
  void put(Status s) {
    std::lock_guard<std::mutex> l(m);
    if (value) return;
    value.emplace(std::move(s));
    cv.notify_all();
  }
  // Returns nullopt when the deadline passes before any put; the predicate also covers a put that
  // happened before the wait began.
  std::optional<Status> wait_until(Clock::time_point deadline) {
    std::unique_lock<std::mutex> l(m);
    cv.wait_until(l, deadline, [&] { return value.has_value(); });
    return value;
  }
};

// Gives the time left in whole milliseconds and never goes negative: a deadline already past gives
// 0.
std::chrono::milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// Each status read gets the smaller of the call limit and the time left, so with 4 s left and a 10
// s limit the read is bounded by 4 s.
std::chrono::milliseconds limit_until(Clock::time_point deadline) {
  return std::min(system_call_limit(), remaining(deadline));
}

// Makes a fresh name for each print, used both as the engine worker's label and as the temporary
// PDF's file name.
std::string worker_label() {
  std::string id = uuid_v4();
  std::erase(id, '-');
  return "nuvark-print-" + id;
}

std::string failed(std::string_view cause) {
  return std::string(text::kFailed) + " " + std::string(cause);
}

// Submission is bounded by the earlier of the deadline and now plus one call limit. If that bound
// was the deadline, the answer is the plain timeout; otherwise the system was slow. For example,
// 20 s left with a 10 s limit gives limit = now + 10 s, which is before the deadline, so the
// answer is the start-failed text naming the limit. A refused submission carries its cause, and an
// accepted one is followed with a 150 ms poll.
Status submit_and_follow(const std::shared_ptr<platform::PrinterSystem>& ps, const PrintJob& job,
                         const std::string& pdf, Clock::time_point deadline) {
  const std::string printer = job.printer_name;
  const Clock::time_point limit = std::min(deadline, Clock::now() + system_call_limit());
  std::optional<platform::Submission> sub =
      submit_in_time(ps, printer, pdf, queue_options(job), limit);
  if (!sub) {
    if (limit >= deadline) return Status::fail(text::kTimeout);
    return Status::fail(std::string(text::kStartFailed) + " " +
                        system_timeout_text(system_call_limit()));
  }
  if (!sub->ok())
    return Status::fail(std::string(text::kStartFailed) + " " +
                        cause_text(sub->cause, sub->detail));
  return follow_job(ps, printer, sub->job_id, deadline, std::chrono::milliseconds(150));
}

// Swaps each ASCII digit for the Bengali digit at the same index and passes every other character
// through, so "2.5" keeps its dot.
std::string bengali_digits(std::string_view ascii) {
  static const char* const kDigits[] = {"০", "১", "২", "৩", "৪", "৫", "৬", "৭", "৮", "৯"};
  std::string out;
  for (char c : ascii) {
    if (c >= '0' && c <= '9')
      out += kDigits[c - '0'];
    else
      out += c;
  }
  return out;
}

}  // namespace

std::chrono::milliseconds system_call_limit() {
  return std::chrono::milliseconds(g_call_limit_ms.load());
}
void set_system_call_limit_for_tests(std::chrono::milliseconds limit) {
  g_call_limit_ms.store(limit.count());
}

// A negative limit reads as 0. Adding 99 ms before truncating to tenths rounds up: 2500 ms gives
// 2.5, 2501 ms gives 2.6, 999 ms gives 1.0, and 10000 ms gives 10.
std::string system_timeout_text(std::chrono::milliseconds limit) {
  const long long ms = std::max<long long>(limit.count(), 0);
  // Whole seconds as they are; anything else to a tenth, rounded up.
  std::string secs = ms % 1000 == 0 ? std::to_string(ms / 1000)
                                    : std::to_string((ms + 99) / 1000) + "." +
                                          std::to_string(((ms + 99) / 100) % 10);
  return "প্রিন্টিং সিস্টেম " + bengali_digits(secs) + " সেকেন্ডে সাড়া দেয়নি।";
}

// Causes with their own text return it and ignore detail. None and Other fall through to the
// generic text, which gets the system's detail in parentheses only when there is some.
std::string cause_text(platform::PrintCause cause, std::string_view detail) {
  using platform::PrintCause;
  switch (cause) {
    case PrintCause::ServiceDown:
      return text::kCauseServiceDown;
    case PrintCause::NoPrinter:
      return text::kCauseNoPrinter;
    case PrintCause::NoDefault:
      return text::kCauseNoDefault;
    case PrintCause::UnknownPrinter:
      return text::kCauseUnknownPrinter;
    case PrintCause::Paused:
      return text::kCausePaused;
    case PrintCause::Unreachable:
      return text::kCauseUnreachable;
    case PrintCause::NotAccepting:
      return text::kCauseNotAccepting;
    case PrintCause::None:
    case PrintCause::Other:
      break;
  }
  if (detail.empty()) return text::kCauseOther;
  return std::string(text::kCauseOther) + " (" + std::string(detail) + ")";
}

// The submit runs on a detached thread so a hung printing system cannot hold the caller past
// `until`. Wait is shared so it outlives whichever side finishes last, and the thread copies every
// argument for the same reason.
std::optional<platform::Submission> submit_in_time(
    const std::shared_ptr<platform::PrinterSystem>& ps, const std::string& printer,
    const std::string& pdf, const platform::JobOptions& options, Clock::time_point until) {
  struct Wait {
    std::mutex m;
    std::condition_variable cv;
    std::optional<platform::Submission> got;
    bool given_up = false;
  };
  auto w = std::make_shared<Wait>();
  std::thread([w, ps, printer, pdf, options] {
    platform::Submission sub;
    // An exception from the submit becomes an Other cause instead of escaping the detached thread,
    // where it would end the program.
    try {
      sub = ps->submit_pdf(printer, pdf, options);
    } catch (...) {
      sub = platform::Submission{0, platform::PrintCause::Other, "submission failed"};
    }
    // The waiter sets given_up while still holding this mutex from its last predicate check. The
    // thread therefore sees either a waiter that will take the result or one that has already
    // answered, never a gap between the two.
    std::unique_lock<std::mutex> l(w->m);
    if (w->given_up) {
      l.unlock();
      // Answered already: this receipt must not come out.
      if (sub.ok()) {
        try {
          ps->cancel_job(printer, sub.job_id);
        } catch (...) {
        }
      }
      return;
    }
    w->got = std::move(sub);
    w->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> l(w->m);
  if (!w->cv.wait_until(l, until, [&] { return w->got.has_value(); })) {
    w->given_up = true;
    return std::nullopt;
  }
  return std::move(w->got);
}

// PrintFailed puts the detail, or "unknown", inside failure_text. A value outside the listed
// enumerators also reads as cancelled.
Status render_status(const platform::RenderOutcome& r) {
  using platform::RenderFailure;
  auto with = [&](const char* t) {
    return Status::fail(r.detail.empty() ? std::string(t) : std::string(t) + " " + r.detail);
  };
  switch (r.failure) {
    case RenderFailure::None:
      return ok_status();
    case RenderFailure::Closed:
      return Status::fail(text::kCancelled);
    case RenderFailure::ContentLoad:
      return with(text::kContentLoad);
    case RenderFailure::OutputFile:
      return with(text::kSettingsCreate);
    case RenderFailure::PrintFailed:
      return Status::fail(failure_text(r.detail.empty() ? "unknown" : r.detail));
  }
  return Status::fail(text::kCancelled);
}

std::string failure_text(std::string_view code) {
  return std::string(text::kFailedOpen) + " " + std::string(code) + text::kFailedClose;
}

// Each status read is bounded by limit_until; a read that fails or times out simply leads to the
// next poll.
Status follow_job(const std::shared_ptr<platform::PrinterSystem>& ps, const std::string& printer,
                  int job_id, Clock::time_point deadline, std::chrono::milliseconds poll) {
  using platform::JobState;
  using platform::PrintCause;
  // The cancel is best effort with its own short bound (at most 3 s, or the call limit if
  // shorter). Its result is ignored because the failure answer follows regardless.
  auto cancel = [&] {
    (void)with_time_limit<Unit>(std::min(system_call_limit(), std::chrono::milliseconds(3000)),
                                [ps, printer, job_id]() -> Status {
                                  ps->cancel_job(printer, job_id);
                                  return ok_status();
                                });
  };
  // Keeps the queue trouble from the latest successful read, so the timeout branch can still
  // report an unreachable printer when the last reads failed.
  PrintCause trouble = PrintCause::None;
  for (;;) {
    // A failed or slow read is retried until the deadline.
    Result<platform::JobStatus> r = with_time_limit<platform::JobStatus>(
        limit_until(deadline), [ps, printer, job_id] { return ps->job_status(printer, job_id); });
    if (r.ok()) {
      const platform::JobStatus& st = r.value();
      trouble = st.queue_trouble;
      switch (st.state) {
        case JobState::Completed:
          return ok_status();
        case JobState::Canceled:
          return Status::fail(failed(text::kCauseJobCanceled));
        case JobState::Aborted:
          return Status::fail(failed(text::kCauseJobAborted));
        case JobState::Stopped:
          cancel();
          return Status::fail(
              failed(trouble != PrintCause::None ? cause_text(trouble) : text::kCauseJobStopped));
        case JobState::Held:
          cancel();
          return Status::fail(failed(text::kCauseJobHeld));
        case JobState::Pending:
        case JobState::Processing:
        case JobState::Unknown:
          if (st.printer_stopped || trouble == PrintCause::Paused) {
            // A paused or halted queue keeps the job and would print it when
            // resumed, long after the cashier was told it failed.
            cancel();
            return Status::fail(
                failed(cause_text(trouble != PrintCause::None ? trouble : PrintCause::Paused)));
          }
          break;
      }
    }
    // Stops when one more poll would reach the deadline: with 100 ms left and a 150 ms poll, it
    // cancels now instead of sleeping past the deadline.
    if (Clock::now() + poll >= deadline) {
      // Still not printed when the answer goes: withdrawn, whatever its
      // state, so it cannot come out when the printer comes back.
      cancel();
      if (trouble == PrintCause::Unreachable) return Status::fail(failed(text::kCauseUnreachable));
      return Status::fail(text::kTimeout);
    }
    std::this_thread::sleep_for(poll);
  }
}

namespace {

// Blocks its own thread until the answer is known. With pdf_output set, the file is written there,
// no folder is made and the queue is never involved.
void run_print(const std::shared_ptr<platform::PrintEngine>& engine,
               const std::shared_ptr<platform::PrinterSystem>& printers,
               const platform::PostToUi& post, const PrintJob& job,
               const std::optional<std::string>& pdf_output, std::chrono::milliseconds limit,
               const std::function<void(Status)>& done) {
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string label = worker_label();
  std::string dir;
  std::string pdf;
  if (pdf_output) {
    pdf = *pdf_output;
  } else {
    // A private folder: receipts carry customers' names and amounts.
    std::error_code ec;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    std::string tmpl = (tmp / "nuvark-print-XXXXXX").string();
    // mkdtemp creates the folder and rewrites the trailing XXXXXX in place, so tmpl then names the
    // new folder. A failure answers at once, before anything is rendered.
    if (ec || !mkdtemp(tmpl.data())) {
      done(Status::fail(std::string(text::kEngineStart) + " " + text::kNoTempFolder));
      return;
    }
    dir = tmpl;
    pdf = dir + "/" + label + ".pdf";
  }
  auto slot = std::make_shared<Slot>();
  const std::string html = with_script_blocking_csp(job.html);
  const platform::PageSpec page = page_spec(job);
  // The posted task holds copies and the shared Slot, so a render that answers after the deadline
  // only writes into a Slot nobody reads.
  post([engine, label, html, page, pdf, slot] {
    engine->render_pdf(label, html, page, pdf,
                       [slot](platform::RenderOutcome r) { slot->put(render_status(r)); });
  });
  std::optional<Status> rendered = slot->wait_until(deadline);
  Status result = ok_status();
  if (!rendered)
    result = Status::fail(text::kTimeout);
  else if (!rendered->ok())
    result = *rendered;
  else if (!pdf_output)
    result = submit_and_follow(printers, job, pdf, deadline);
  // The worker is closed in every case; the temporary PDF goes with it
  // (on the UI thread, after any writing the worker was still doing).
  post([engine, label, dir] {
    engine->close_worker(label);
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  });
  // done runs right after the cleanup is posted, not after the cleanup has run.
  done(std::move(result));
}

}  // namespace

// Missing services are answered synchronously with the matching error. Otherwise the work moves to
// a detached thread that holds its own copies of the service pointers.
void run_silent_print(const platform::Services& os, PrintJob job,
                      std::optional<std::string> pdf_output, std::chrono::milliseconds limit,
                      std::function<void(Status)> done) {
  if (!os.post_to_ui || !os.print_engine) {
    done(Status::fail(std::string(text::kEngineStart) + " " + text::kNoWindowMode));
    return;
  }
  if (!pdf_output && !os.printers) {
    done(Status::fail(std::string(text::kEngineStart) + " " + text::kNoPrintingSystem));
    return;
  }
  auto engine = os.print_engine;
  auto printers = os.printers;
  auto post = os.post_to_ui;
  std::thread([engine, printers, post, job = std::move(job), pdf_output = std::move(pdf_output),
               limit, done = std::move(done)]() {
    // A background task never lets an exception end the program: whatever
    // goes wrong is the call's error answer.
    bool answered = false;
    // Lets only the first Status through, so an exception thrown after run_print already answered
    // does not call done twice.
    auto answer = [&](Status s) {
      if (answered) return;
      answered = true;
      done(std::move(s));
    };
    try {
      run_print(engine, printers, post, job, pdf_output, limit, answer);
    } catch (const std::exception& e) {
      std::cerr << "nuvark-pos: silent print failed: " << e.what() << "\n";
      answer(Status::fail(std::string(text::kEngineStart) + " " + text::kInternal));
    } catch (...) {
      answer(Status::fail(std::string(text::kEngineStart) + " " + text::kInternal));
    }
  }).detach();
}

}  // namespace nuvark::printer
