#include "printer/print_flow.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/uuid.h"
#include "platform/print_engine.h"

namespace nuvark::printer {
namespace {

std::atomic<int64_t> g_call_limit_ms{kSystemCallLimit.count()};

// The take-once result of the engine's part: the first answer counts.
struct Slot {
  std::mutex m;
  std::condition_variable cv;
  std::optional<Status> value;

  void put(Status s) {
    std::lock_guard<std::mutex> l(m);
    if (value) return;
    value.emplace(std::move(s));
    cv.notify_all();
  }
  std::optional<Status> wait_until(Clock::time_point deadline) {
    std::unique_lock<std::mutex> l(m);
    cv.wait_until(l, deadline, [&] { return value.has_value(); });
    return value;
  }
};

std::chrono::milliseconds remaining(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

std::chrono::milliseconds limit_until(Clock::time_point deadline) {
  return std::min(system_call_limit(), remaining(deadline));
}

std::string worker_label() {
  std::string id = uuid_v4();
  std::erase(id, '-');
  return "nuvark-print-" + id;
}

std::string cause(const char* what, const platform::JobStatus& st) {
  std::string c = what;
  if (!st.printer_reasons.empty() && st.printer_reasons != "none") c += " [" + st.printer_reasons + "]";
  if (!st.message.empty()) c += " " + st.message;
  return c;
}

Status submit_and_follow(const std::shared_ptr<platform::PrinterSystem>& ps, const PrintJob& job,
                         const std::string& pdf, Clock::time_point deadline) {
  const std::string printer = job.printer_name;
  const platform::JobOptions opts = queue_options(job);
  Result<int> id = with_time_limit<int>(limit_until(deadline), [ps, printer, pdf, opts] {
    return ps->submit_pdf(printer, pdf, opts);
  });
  if (!id.ok()) return Status::fail(std::string(text::kStartFailed) + " " + id.error());
  return follow_job(ps, printer, id.value(), deadline, std::chrono::milliseconds(150));
}

}  // namespace

std::chrono::milliseconds system_call_limit() {
  return std::chrono::milliseconds(g_call_limit_ms.load());
}
void set_system_call_limit_for_tests(std::chrono::milliseconds limit) {
  g_call_limit_ms.store(limit.count());
}

std::string failure_text(std::string_view code) {
  return std::string(text::kFailedOpen) + " " + std::string(code) + text::kFailedClose;
}

Status follow_job(const std::shared_ptr<platform::PrinterSystem>& ps, const std::string& printer,
                  int job_id, Clock::time_point deadline, std::chrono::milliseconds poll) {
  using platform::JobState;
  auto cancel = [&] {
    (void)with_time_limit<Unit>(std::min(system_call_limit(), std::chrono::milliseconds(3000)),
                                [ps, printer, job_id]() -> Status {
                                  ps->cancel_job(printer, job_id);
                                  return ok_status();
                                });
  };
  JobState last = JobState::Unknown;
  for (;;) {
    // A failed or slow read is retried until the deadline.
    Result<platform::JobStatus> r = with_time_limit<platform::JobStatus>(
        limit_until(deadline), [ps, printer, job_id] { return ps->job_status(printer, job_id); });
    if (r.ok()) {
      const platform::JobStatus& st = r.value();
      last = st.state;
      switch (st.state) {
        case JobState::Completed:
          return ok_status();
        case JobState::Canceled:
          return Status::fail(failure_text(cause("job-canceled", st)));
        case JobState::Aborted:
          return Status::fail(failure_text(cause("job-aborted", st)));
        case JobState::Stopped:
          cancel();
          return Status::fail(failure_text(cause("job-stopped", st)));
        case JobState::Held:
          cancel();
          return Status::fail(failure_text(cause("job-held", st)));
        case JobState::Pending:
        case JobState::Processing:
        case JobState::Unknown:
          if (st.printer_stopped) {
            // A paused queue keeps the job and would print it when resumed,
            // long after the cashier was told it failed.
            cancel();
            return Status::fail(failure_text(cause("printer-stopped", st)));
          }
          break;
      }
    }
    if (Clock::now() + poll >= deadline) {
      // A job that has not started is withdrawn; one that is printing is left to finish.
      if (last != JobState::Processing) cancel();
      return Status::fail(text::kTimeout);
    }
    std::this_thread::sleep_for(poll);
  }
}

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
    const Clock::time_point deadline = Clock::now() + limit;
    const std::string label = worker_label();
    std::string dir;
    std::string pdf;
    if (pdf_output) {
      pdf = *pdf_output;
    } else {
      // A private folder: receipts carry customers' names and amounts.
      std::string tmpl = (std::filesystem::temp_directory_path() / "nuvark-print-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) {
        done(Status::fail(std::string(text::kSettingsCreate) + " " + std::strerror(errno)));
        return;
      }
      dir = tmpl;
      pdf = dir + "/" + label + ".pdf";
    }
    auto slot = std::make_shared<Slot>();
    const std::string html = with_script_blocking_csp(job.html);
    const platform::PageSpec page = page_spec(job);
    post([engine, label, html, page, pdf, slot] {
      engine->render_pdf(label, html, page, pdf, [slot](Status s) { slot->put(std::move(s)); });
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
    done(std::move(result));
  }).detach();
}

}  // namespace nuvark::printer
