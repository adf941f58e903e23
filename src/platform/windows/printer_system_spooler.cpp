// Printers through the Windows spooler. Queue entries carry the same
// attribute names as the CUPS backend so the printer records are built by one
// routine: "printer-state" 5 for a paused or offline queue, its reasons, the
// port as "device-uri" and the driver as "printer-make-and-model".
#include <windows.h>
#include <shellapi.h>
#include <winspool.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/printer_system.h"
#include "platform/windows/windows_services.h"

namespace nuvark::platform {
namespace {

// Carries only the numeric code; no system message is looked up.
std::string error_text(DWORD code) { return "spooler error " + std::to_string(code); }

// What a failed open or start of a job means to the cashier.
PrintCause open_failure_cause(DWORD code) {
  // Maps the last error of OpenPrinterW or StartDocPrinterW onto the cause shown to the cashier;
  // any code not listed becomes Other.
  switch (code) {
    case ERROR_INVALID_PRINTER_NAME:
      return PrintCause::UnknownPrinter;
    case RPC_S_SERVER_UNAVAILABLE:
    case ERROR_SERVICE_NOT_ACTIVE:
      return PrintCause::ServiceDown;
    case ERROR_PRINTER_DELETED:
      return PrintCause::UnknownPrinter;
    case ERROR_NOT_READY:
    case ERROR_PRINTER_NOT_FOUND:
      return PrintCause::Unreachable;
    default:
      return PrintCause::Other;
  }
}

// The first call only asks for the length in characters including the terminator; the second fills
// the buffer, and the resize drops the terminator: "Receipt" gives n = 8 and a 7-character name.
// An empty result means no default or a failed second call.
std::wstring default_printer() {
  DWORD n = 0;
  GetDefaultPrinterW(nullptr, &n);
  if (n == 0) return {};
  std::wstring name(n, L'\0');
  if (!GetDefaultPrinterW(name.data(), &n)) return {};
  name.resize(n > 0 ? n - 1 : 0);
  return name;
}

// Closes the printer handle on every return path of the method that owns it.
struct PrinterHandle {
  HANDLE h = nullptr;
  ~PrinterHandle() {
    if (h) ClosePrinter(h);
  }
};

class SpoolerPrinters final : public PrinterSystem {
 public:
  Result<std::vector<PrinterEntry>> list() override {
    DWORD needed = 0, count = 0;
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    // The first call only reports the buffer size; the buffer has at least one byte so data() is
    // valid even when nothing is installed.
    EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
    std::vector<BYTE> buf(needed ? needed : 1);
    if (!EnumPrintersW(flags, nullptr, 2, buf.data(), needed, &needed, &count))
      return Result<std::vector<PrinterEntry>>::fail(error_text(GetLastError()));
    const std::wstring def = default_printer();
    std::vector<PrinterEntry> out;
    // The level-2 records sit at the front of the buffer and their strings point into it, so buf
    // must outlive the loop.
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
      const PRINTER_INFO_2W& p = info[i];
      if (!p.pPrinterName) continue;
      PrinterEntry e;
      e.name = narrow(p.pPrinterName);
      e.is_default = def == p.pPrinterName;
      const bool paused = p.Status & PRINTER_STATUS_PAUSED;
      const bool offline =
          (p.Status & PRINTER_STATUS_OFFLINE) || (p.Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE);
      // A paused and offline queue gets state "5" and reasons "paused,offline"; a queue that is
      // neither gets "3" and "none".
      e.attrs["printer-state"] = (paused || offline) ? "5" : "3";
      std::string reasons = paused ? "paused" : "";
      if (offline) reasons += reasons.empty() ? "offline" : ",offline";
      e.attrs["printer-state-reasons"] = reasons.empty() ? "none" : reasons;
      if (p.pPortName) e.attrs["device-uri"] = narrow(p.pPortName);
      if (p.pDriverName) e.attrs["printer-make-and-model"] = narrow(p.pDriverName);
      // A network connection is also reported as shared, not only a queue shared from this
      // machine.
      e.attrs["printer-is-shared"] =
          ((p.Attributes & PRINTER_ATTRIBUTE_SHARED) || (p.Attributes & PRINTER_ATTRIBUTE_NETWORK))
              ? "true"
              : "false";
      out.push_back(std::move(e));
    }
    return out;
  }

  // An unknown printer name answers false rather than a failure; any other error fails.
  Result<bool> set_default(const std::string& name) override {
    if (SetDefaultPrinterW(widen(name).c_str())) return true;
    DWORD e = GetLastError();
    if (e == ERROR_INVALID_PRINTER_NAME || e == ERROR_FILE_NOT_FOUND) return false;
    return Result<bool>::fail(error_text(e));
  }

  Status open_settings_page(const std::string& name) override {
    // The printer name is quoted so names with spaces reach the printer settings dialog whole.
    std::wstring args = L"printui.dll,PrintUIEntry /e /n \"" + widen(name) + L"\"";
    auto r = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", L"rundll32.exe", args.c_str(), nullptr, SW_SHOWNORMAL));
    // ShellExecuteW answers a value of 32 or less on failure; that value is reported as the error
    // code.
    if (r <= 32) return Status::fail(error_text(static_cast<DWORD>(r)));
    return ok_status();
  }

  // The document goes to the queue as it is (RAW); the window's print path
  // renders receipts for the printer's driver instead.
  Submission submit_pdf(const std::string& name, const std::string& pdf_path,
                        const JobOptions& options) override {
    // An empty name means the default queue; with no default the job fails with NoDefault and job
    // id 0.
    std::wstring queue = name.empty() ? default_printer() : widen(name);
    if (queue.empty()) return {0, PrintCause::NoDefault, "no default printer"};
    PrinterHandle ph;
    if (!OpenPrinterW(queue.data(), &ph.h, nullptr)) {
      const DWORD e = GetLastError();
      return {0, open_failure_cause(e), error_text(e)};
    }
    // The path is taken as UTF-8, and the whole file is read before a job is started, so an
    // unreadable file leaves nothing in the queue.
    std::ifstream in(std::filesystem::u8path(pdf_path), std::ios::binary);
    if (!in) return {0, PrintCause::Other, "cannot read " + pdf_path};
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring title = widen(options.title.empty() ? "Nuvark POS" : options.title);
    wchar_t raw[] = L"RAW";
    DOC_INFO_1W doc{title.data(), nullptr, raw};
    DWORD job = StartDocPrinterW(ph.h, 1, reinterpret_cast<LPBYTE>(&doc));
    if (job == 0) {
      const DWORD e = GetLastError();
      return {0, open_failure_cause(e), error_text(e)};
    }
    DWORD written = 0;
    // Zero or negative copies count as one; each copy is one page that writes the whole file
    // again, so 3 copies send the bytes three times in one job. The loop stops at the first failed
    // call.
    const int copies = options.copies > 0 ? options.copies : 1;
    bool ok = true;
    for (int c = 0; c < copies && ok; ++c) {
      ok = StartPagePrinter(ph.h) &&
           WritePrinter(ph.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
           EndPagePrinter(ph.h);
    }
    // The error is taken before EndDocPrinter, which still runs on failure to close the document.
    DWORD e = ok ? 0 : GetLastError();
    EndDocPrinter(ph.h);
    if (!ok) return {0, PrintCause::Other, error_text(e)};
    // The job id comes from StartDocPrinterW; every failed return above carries id 0.
    return {static_cast<int>(job), PrintCause::None, {}};
  }

  Result<JobStatus> job_status(const std::string& name, int job_id) override {
    std::wstring queue = name.empty() ? default_printer() : widen(name);
    PrinterHandle ph;
    if (!OpenPrinterW(queue.data(), &ph.h, nullptr))
      return Result<JobStatus>::fail(error_text(GetLastError()));
    DWORD needed = 0;
    // A first call with no buffer asks for the needed size; zero means the spooler no longer knows
    // the job.
    GetJobW(ph.h, static_cast<DWORD>(job_id), 1, nullptr, 0, &needed);
    JobStatus st;
    if (needed == 0) {
      // The spooler forgets a job once it has printed.
      st.state = JobState::Completed;
      return st;
    }
    std::vector<BYTE> buf(needed);
    if (!GetJobW(ph.h, static_cast<DWORD>(job_id), 1, buf.data(), needed, &needed))
      return Result<JobStatus>::fail(error_text(GetLastError()));
    const auto* j = reinterpret_cast<JOB_INFO_1W*>(buf.data());
    const DWORD s = j->Status;
    // The first matching bit wins: a job flagged both error and paused is Aborted, deleted beats
    // error, and a job with none of these bits is Pending.
    if (s & (JOB_STATUS_PRINTED | JOB_STATUS_COMPLETE))
      st.state = JobState::Completed;
    else if (s & (JOB_STATUS_DELETED | JOB_STATUS_DELETING))
      st.state = JobState::Canceled;
    else if (s & JOB_STATUS_ERROR)
      st.state = JobState::Aborted;
    else if (s & JOB_STATUS_PAUSED)
      st.state = JobState::Held;
    else if (s & (JOB_STATUS_PRINTING | JOB_STATUS_SPOOLING))
      st.state = JobState::Processing;
    else
      st.state = JobState::Pending;
    // Independent of the state above: an offline, out-of-paper or blocked queue marks the printer
    // stopped.
    st.printer_stopped =
        (s & (JOB_STATUS_OFFLINE | JOB_STATUS_PAPEROUT | JOB_STATUS_BLOCKED_DEVQ)) != 0;
    // Paused wins over offline; running out of paper stops the printer but sets no queue trouble.
    if (s & JOB_STATUS_PAUSED)
      st.queue_trouble = PrintCause::Paused;
    else if (s & (JOB_STATUS_OFFLINE | JOB_STATUS_BLOCKED_DEVQ))
      st.queue_trouble = PrintCause::Unreachable;
    if (j->pStatus) st.message = narrow(j->pStatus);
    return st;
  }

  // A best-effort delete: a queue that cannot be opened or a failed SetJobW is silently ignored.
  void cancel_job(const std::string& name, int job_id) override {
    std::wstring queue = name.empty() ? default_printer() : widen(name);
    PrinterHandle ph;
    if (OpenPrinterW(queue.data(), &ph.h, nullptr))
      SetJobW(ph.h, static_cast<DWORD>(job_id), 0, nullptr, JOB_CONTROL_DELETE);
  }
};

}  // namespace

// Each call makes a new spooler backend; it holds no state between calls.
std::shared_ptr<PrinterSystem> make_spooler_printer_system() {
  return std::make_shared<SpoolerPrinters>();
}

}  // namespace nuvark::platform
