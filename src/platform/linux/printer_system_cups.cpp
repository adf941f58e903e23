// Print queues through libcups: listing (cupsGetDests2), the user's default
// (cupsSetDests2, as lpoptions -d does), job submission (cupsPrintFile2) and
// job and queue state (IPP Get-Job-Attributes / Get-Printer-Attributes).
#include "platform/linux/printer_system_cups.h"

#include <cups/cups.h>
#include <gio/gio.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "printer/printers.h"

namespace nuvark::platform {
namespace {

// Connect limit in milliseconds for httpConnect2; kIoSeconds bounds each wait for data.
constexpr int kConnectMs = 10000;
constexpr double kIoSeconds = 10.0;

// One connection per call, with time limits on connecting and on every read.
class Connection {
 public:
  // Connects to the configured CUPS server and IPP port with the default encryption, blocking up
  // to the connect limit. A failed connect leaves http_ null, which the bool operator reports. The
  // timeout callback returns 0, so a read that stalls past the limit gives up instead of waiting
  // again.
  Connection() {
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectMs, nullptr);
    if (http_)
      httpSetTimeout(
          http_, kIoSeconds, [](http_t*, void*) { return 0; }, nullptr);
  }
  ~Connection() {
    if (http_) httpClose(http_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  http_t* get() const { return http_; }
  explicit operator bool() const { return http_ != nullptr; }

 private:
  http_t* http_ = nullptr;
};

// The last CUPS error text, or a fixed fallback when that text is missing or empty.
std::string last_error() {
  const char* e = cupsLastErrorString();
  return e && *e ? e : "CUPS error";
}

std::string not_reachable() {
  return std::string("CUPS সার্ভারে সংযোগ করা যায়নি (") + cupsServer() + ")";
}

// The destinations; frees them on destruction.
struct Dests {
  cups_dest_t* list = nullptr;
  int count = 0;
  ~Dests() {
    if (list) cupsFreeDests(count, list);
  }
};

// Reads the destinations. An error when the scheduler did not answer.
Result<bool> read_dests(http_t* http, Dests& d) {
  d.count = cupsGetDests2(http, &d.list);
  // No queue at all is an answer ("not found"), not a failure.
  if (d.count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
      cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
    return Result<bool>::fail(last_error());
  return true;
}

// Joins the string values of a multi-valued attribute with commas, skipping null values; a missing
// attribute gives an empty string. For example, reasons paused and offline become
// "paused,offline".
std::string join_values(ipp_attribute_t* a) {
  std::string out;
  if (!a) return out;
  for (int i = 0; i < ippGetCount(a); ++i) {
    const char* v = ippGetString(a, i, nullptr);
    if (!v) continue;
    if (!out.empty()) out += ",";
    out += v;
  }
  return out;
}

// Maps IPP job-state enums one to one; any other value is Unknown.
JobState job_state(int s) {
  switch (s) {
    case IPP_JSTATE_PENDING:
      return JobState::Pending;
    case IPP_JSTATE_HELD:
      return JobState::Held;
    case IPP_JSTATE_PROCESSING:
      return JobState::Processing;
    case IPP_JSTATE_STOPPED:
      return JobState::Stopped;
    case IPP_JSTATE_CANCELED:
      return JobState::Canceled;
    case IPP_JSTATE_ABORTED:
      return JobState::Aborted;
    case IPP_JSTATE_COMPLETED:
      return JobState::Completed;
    default:
      return JobState::Unknown;
  }
}

std::string job_uri(int job_id) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                   "/jobs/%d", job_id);
  return uri;
}

// What the queue's state says about a job that waits: paused by someone, or
// a device that cannot be reached (the backend keeps connecting and retrying).
PrintCause queue_trouble(const JobStatus& st) {
  using printer::has_reason;
  const std::string& r = st.printer_reasons;
  // The checks run in order. Paused wins over every unreachable sign, and the state message is
  // searched only when neither a reason nor the stopped state has decided.
  if (has_reason(r, "paused")) return PrintCause::Paused;
  if (has_reason(r, "connecting-to-device") || has_reason(r, "offline") ||
      has_reason(r, "timed-out") || has_reason(r, "shutdown"))
    return PrintCause::Unreachable;
  // Halted on an error of the device without saying which.
  if (st.printer_stopped) return PrintCause::Unreachable;
  // The network backends keep retrying a device that does not answer and
  // say so only in the state message ("The printer may not exist or is
  // unavailable at this time.", "Unable to connect …; will retry …").
  static const char* const kNoDevice[] = {"unavailable",      "not responding", "unable to connect",
                                          "unable to locate", "will retry",     "offline"};
  std::string m = st.message;
  // The message is lowercased before matching, so "Unable to connect …" matches the key "unable to
  // connect".
  for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* k : kNoDevice)
    if (m.find(k) != std::string::npos) return PrintCause::Unreachable;
  return PrintCause::None;
}

class CupsPrinterSystem final : public PrinterSystem {
 public:
  // Each call opens its own connection. Each destination's options are copied into attrs, with a
  // missing value stored as empty text.
  Result<std::vector<PrinterEntry>> list() override {
    Connection c;
    if (!c) return Result<std::vector<PrinterEntry>>::fail(not_reachable());
    Dests d;
    if (auto r = read_dests(c.get(), d); !r.ok())
      return Result<std::vector<PrinterEntry>>::fail(r.error());
    std::vector<PrinterEntry> out;
    for (int i = 0; i < d.count; ++i) {
      const cups_dest_t& dest = d.list[i];
      // Instances are saved option sets of a queue, not printers of their own.
      if (dest.instance) continue;
      PrinterEntry e;
      e.name = dest.name;
      e.is_default = dest.is_default != 0;
      for (int k = 0; k < dest.num_options; ++k)
        e.attrs[dest.options[k].name] = dest.options[k].value ? dest.options[k].value : "";
      out.push_back(std::move(e));
    }
    return out;
  }

  // Returns false, not an error, when no destination has that name. Otherwise it clears every
  // default flag, marks this one, and saves the whole list as the user's destinations. errno is
  // cleared first so a failed save shows a system error if one was set, else the CUPS text.
  Result<bool> set_default(const std::string& name) override {
    Connection c;
    if (!c) return Result<bool>::fail(not_reachable());
    Dests d;
    if (auto r = read_dests(c.get(), d); !r.ok()) return r;
    cups_dest_t* dest = cupsGetDest(name.c_str(), nullptr, d.count, d.list);
    if (!dest) return false;
    for (int i = 0; i < d.count; ++i) d.list[i].is_default = 0;
    dest->is_default = 1;
    errno = 0;
    if (cupsSetDests2(c.get(), d.count, d.list) != 0) {
      const int err = errno;
      return Result<bool>::fail(err ? std::strerror(err) : last_error());
    }
    return true;
  }

  // Opens the queue's page from printer::cups_printer_page_url with the desktop's default handler
  // for that URL.
  Status open_settings_page(const std::string& name) override {
    const std::string url = printer::cups_printer_page_url(name);
    GError* err = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &err)) {
      std::string msg = err ? err->message : "no handler for web links";
      g_clear_error(&err);
      return Status::fail(msg);
    }
    return ok_status();
  }

  // Every failure returns job id 0 with a cause. An empty name means the default queue, and a
  // named queue must be in the list before submitting. Options always carry document-format and
  // copies; sides, color mode and media are added only when set.
  Submission submit_pdf(const std::string& name, const std::string& pdf_path,
                        const JobOptions& o) override {
    Connection c;
    if (!c) return {0, PrintCause::ServiceDown, not_reachable()};
    Dests d;
    if (auto r = read_dests(c.get(), d); !r.ok()) return {0, PrintCause::ServiceDown, r.error()};
    // With no destinations at all the cause is NoPrinter; the text is whatever CUPS last reported.
    if (d.count == 0) return {0, PrintCause::NoPrinter, last_error()};
    std::string queue = name;
    if (queue.empty()) {
      cups_dest_t* def = cupsGetDest(nullptr, nullptr, d.count, d.list);
      if (!def) return {0, PrintCause::NoDefault, "no default destination"};
      queue = def->name;
    } else if (!cupsGetDest(queue.c_str(), nullptr, d.count, d.list)) {
      return {0, PrintCause::UnknownPrinter, "no destination named " + queue};
    }
    cups_option_t* opts = nullptr;
    int n = 0;
    n = cupsAddOption("document-format", "application/pdf", n, &opts);
    n = cupsAddOption("copies", std::to_string(o.copies).c_str(), n, &opts);
    if (!o.sides.empty()) n = cupsAddOption("sides", o.sides.c_str(), n, &opts);
    if (!o.color_mode.empty())
      n = cupsAddOption("print-color-mode", o.color_mode.c_str(), n, &opts);
    if (!o.media.empty()) n = cupsAddOption("media", o.media.c_str(), n, &opts);
    const int id =
        cupsPrintFile2(c.get(), queue.c_str(), pdf_path.c_str(), o.title.c_str(), n, opts);
    cupsFreeOptions(n, opts);
    // A positive id is the new job. Otherwise the last IPP status picks the cause;
    // not-accepting-jobs, for example, gives NotAccepting.
    if (id > 0) return {id, PrintCause::None, {}};
    switch (cupsLastError()) {
      case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return {0, PrintCause::NotAccepting, last_error()};
      case IPP_STATUS_ERROR_NOT_FOUND:
        return {0, PrintCause::UnknownPrinter, last_error()};
      case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return {0, PrintCause::ServiceDown, last_error()};
      default:
        return {0, PrintCause::Other, last_error()};
    }
  }

  // Sends two requests on one connection: first the job's state, printer URI and printer-state
  // message, then the queue's state, reasons and message. Only a failure of the first request
  // fails the call; if the second fails, the printer fields keep their defaults.
  Result<JobStatus> job_status(const std::string& name, int job_id) override {
    Connection c;
    if (!c) return Result<JobStatus>::fail(not_reachable());
    JobStatus st;
    std::string printer_uri;
    {
      ipp_t* req = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
      ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr,
                   job_uri(job_id).c_str());
      ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                   cupsUser());
      static const char* const kWanted[] = {"job-state", "job-state-reasons", "job-printer-uri",
                                            "job-printer-state-message"};
      ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr,
                    kWanted);
      ipp_t* resp = cupsDoRequest(c.get(), req, "/");
      // A missing reply or any status above the success range fails the call.
      if (!resp || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        if (resp) ippDelete(resp);
        return Result<JobStatus>::fail(last_error());
      }
      if (ipp_attribute_t* a = ippFindAttribute(resp, "job-state", IPP_TAG_ENUM))
        st.state = job_state(ippGetInteger(a, 0));
      if (ipp_attribute_t* a = ippFindAttribute(resp, "job-printer-uri", IPP_TAG_URI))
        printer_uri = ippGetString(a, 0, nullptr);
      if (ipp_attribute_t* a = ippFindAttribute(resp, "job-printer-state-message", IPP_TAG_TEXT))
        if (const char* m = ippGetString(a, 0, nullptr)) st.message = m;
      ippDelete(resp);
    }
    if (printer_uri.empty() && !name.empty()) {
      char uri[HTTP_MAX_URI];
      httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", name.c_str());
      printer_uri = uri;
    }
    if (!printer_uri.empty()) {
      ipp_t* req = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
      ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   printer_uri.c_str());
      static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                            "printer-state-message"};
      ippAddStrings(req, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                    kWanted);
      if (ipp_t* resp = cupsDoRequest(c.get(), req, "/")) {
        if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-state", IPP_TAG_ENUM))
          st.printer_stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
        st.printer_reasons =
            join_values(ippFindAttribute(resp, "printer-state-reasons", IPP_TAG_KEYWORD));
        if (ipp_attribute_t* a = ippFindAttribute(resp, "printer-state-message", IPP_TAG_TEXT))
          if (const char* m = ippGetString(a, 0, nullptr); m && *m) st.message = m;
        ippDelete(resp);
      }
    }
    // Worked out last, so it sees both the job's and the queue's fields.
    st.queue_trouble = queue_trouble(st);
    return st;
  }

  // Best effort: a failed connection or a refused cancel is not reported to the caller.
  void cancel_job(const std::string&, int job_id) override {
    Connection c;
    if (!c) return;
    ipp_t* req = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, job_uri(job_id).c_str());
    ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (ipp_t* resp = cupsDoRequest(c.get(), req, "/")) ippDelete(resp);
  }
};

}  // namespace

std::shared_ptr<PrinterSystem> make_cups_printer_system() {
  return std::make_shared<CupsPrinterSystem>();
}

}  // namespace nuvark::platform
