// The printing system: its queues and their jobs. The Linux backend talks to
// CUPS; a Windows backend would use the spooler. Every call returns within
// the backend's own time limit (a stuck print server must not hold the
// counter), and reports failures as the system's own description.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/result.h"

namespace nuvark::platform {

// One print queue as the printing system describes it: its name, whether it
// is the user's default, and its attributes under the system's own names
// (for CUPS: printer-state, printer-state-reasons, printer-is-shared,
// device-uri, printer-make-and-model, printer-type …).
struct PrinterEntry {
  std::string name;
  bool is_default = false;
  std::map<std::string, std::string> attrs;
};

// Options of a submitted job, in the printing system's own vocabulary.
struct JobOptions {
  std::string title;  // job name shown in the queue
  int copies = 1;
  std::string sides;       // "one-sided" or "two-sided-long-edge"
  std::string color_mode;  // "color" or "monochrome"
  std::string media;       // media name, or empty to leave the queue's default
};

// Why the printing system could not take or print a job. The backend names
// the cause; printer/ puts it into the words the cashier reads.
enum class PrintCause {
  None,
  Other,           // see the detail
  ServiceDown,     // the printing service is not running or does not answer
  NoPrinter,       // no printer is set up at all
  NoDefault,       // no printer named and no default printer
  UnknownPrinter,  // no printer of that name
  Paused,          // the printer is paused (stopped by someone)
  Unreachable,     // the printer cannot be reached (off, unplugged, network)
  NotAccepting,    // the queue refuses new jobs
};

// A job submitted, or why not. `detail` is the system's own description (English).
struct Submission {
  int job_id = 0;  // > 0 when submitted
  PrintCause cause = PrintCause::None;
  std::string detail;
  bool ok() const { return job_id > 0; }
};

enum class JobState { Pending, Held, Processing, Stopped, Canceled, Aborted, Completed, Unknown };

struct JobStatus {
  JobState state = JobState::Unknown;
  bool printer_stopped = false;  // the queue is paused or halted on an error
  // What keeps the job from printing, as far as the queue tells: Paused,
  // Unreachable (connecting, offline, timed out) or None.
  PrintCause queue_trouble = PrintCause::None;
  std::string printer_reasons;  // the queue's state reasons, comma separated
  std::string message;          // the queue's or job's own state message, may be empty
};

class PrinterSystem {
 public:
  virtual ~PrinterSystem() = default;
  // The queues in the order the system reports them. An error when the
  // system cannot be reached.
  virtual Result<std::vector<PrinterEntry>> list() = 0;
  // Makes `name` the user's default printer. False when the system refuses
  // (no such printer); an error when it cannot be asked.
  virtual Result<bool> set_default(const std::string& name) = 0;
  // Opens the queue's own settings page (the system's administration page)
  // in the user's browser; returns once it has been handed over.
  virtual Status open_settings_page(const std::string& name) = 0;
  // Submits a PDF file to the queue `name` ("" = the default queue). The job id.
  virtual Submission submit_pdf(const std::string& name, const std::string& pdf_path,
                                const JobOptions& options) = 0;
  virtual Result<JobStatus> job_status(const std::string& name, int job_id) = 0;
  virtual void cancel_job(const std::string& name, int job_id) = 0;
};

}  // namespace nuvark::platform
