/*
 * Registers the desktop printer commands: listing, setting the default, opening a printer's
 * properties or preferences, the print dialog, and the silent print task. Each printing-system
 * call goes through with_time_limit with the shared call limit. Errors are thrown as Failure with
 * cashier text, except in the listing, which falls back to an empty array.
 */
#include <future>

#include "platform/print_engine.h"
#include "platform/printer_system.h"
#include "printer/commands.h"
#include "printer/print_flow.h"
#include "printer/print_options.h"
#include "printer/printers.h"
#include "printer/texts.h"

namespace nuvark::printer {
namespace {

std::string with_cause(const char* text, const std::string& cause) {
  return std::string(text) + " " + cause;
}

Json list_printers(AppContext& ctx) {
  auto ps = ctx.os.printers;
  if (!ps) return Json::array();
  auto r = with_time_limit<std::vector<platform::PrinterEntry>>(system_call_limit(),
                                                                [ps] { return ps->list(); });
  // The listing never fails: no printing system, an error or a time-out is an empty list.
  if (!r.ok()) return Json::array();
  std::vector<DesktopPrinter> out;
  // Each queue entry is converted with from_queue into the bridge's printer shape.
  for (const auto& e : r.value()) out.push_back(from_queue(e));
  return to_json(out);
}

// A name that is empty after trimming is refused before any system call. An error or timeout
// reports the system's cause, while a call that ran but returned false gets a separate text.
Json set_default(AppContext& ctx, const Args& args) {
  const std::string name = trim_name(args.text("printerName"));
  if (name.empty()) throw Failure(text::kChooseName);
  auto ps = ctx.os.printers;
  if (!ps) throw Failure(with_cause(text::kSetDefaultFailed, text::kNoPrintingSystem));
  auto r = with_time_limit<bool>(system_call_limit(), [ps, name] { return ps->set_default(name); });
  if (!r.ok()) throw Failure(with_cause(text::kSetDefaultFailed, r.error()));
  if (!r.value()) throw Failure(text::kSetDefaultProblem);
  return Json();
}

// Shared by properties and preferences, which differ only in the failure text passed in.
Json open_settings(AppContext& ctx, const Args& args, const char* failure) {
  const std::string name = trim_name(args.text("printerName"));
  if (name.empty()) throw Failure(text::kChooseName);
  auto ps = ctx.os.printers;
  if (!ps) throw Failure(with_cause(failure, text::kNoPrintingSystem));
  auto r = with_time_limit<Unit>(system_call_limit(),
                                 [ps, name] { return ps->open_settings_page(name); });
  if (!r.ok()) throw Failure(with_cause(failure, r.error()));
  return Json();
}

// The dialog has to run on the UI thread. The promise is shared so the posted task can still set
// it after this call stops waiting, and a false answer reads as no app window.
Json show_print_dialog(AppContext& ctx) {
  auto engine = ctx.os.print_engine;
  auto post = ctx.os.post_to_ui;
  if (!engine || !post) throw Failure(text::kNoAppWindow);
  auto answer = std::make_shared<std::promise<bool>>();
  auto fut = answer->get_future();
  post([engine, answer] { answer->set_value(engine->show_print_dialog()); });
  if (fut.wait_for(system_call_limit()) != std::future_status::ready)
    throw Failure(with_cause(text::kDialogFailed, system_timeout_text(system_call_limit())));
  if (!fut.get()) throw Failure(text::kNoAppWindow);
  return Json();
}

}  // namespace

void register_printer_commands(CommandTable& t) {
  t.add_plain("desktop_list_printers", {},
              [](AppContext& ctx, const Args&) { return list_printers(ctx); });
  t.add_plain("desktop_set_default_printer", {{"printerName", ArgType::Text}}, set_default);
  t.add_plain("desktop_open_printer_properties", {{"printerName", ArgType::Text}},
              [](AppContext& ctx, const Args& a) {
                return open_settings(ctx, a, text::kPropertiesFailed);
              });
  t.add_plain("desktop_open_printer_preferences", {{"printerName", ArgType::Text}},
              [](AppContext& ctx, const Args& a) {
                return open_settings(ctx, a, text::kPreferencesFailed);
              });
  t.add_plain("desktop_show_print_dialog", {},
              [](AppContext& ctx, const Args&) { return show_print_dialog(ctx); });
  t.add_task(kSilentPrintCommand, {{"options", ArgType::Object}},
             [](AppContext& ctx, const Args& a, Reply reply) {
               // Bad options throw here, before run_silent_print, so the caller gets the argument
               // error and nothing prints. The job always goes to the queue under the 20 s
               // deadline.
               PrintJob job = read_print_job(a.json("options"));
               run_silent_print(
                   ctx.os, std::move(job), std::nullopt, kPrintDeadline, [reply](Status s) {
                     reply(s.ok() ? Result<Json>(Json()) : Result<Json>::fail(s.error()));
                   });
             });
  register_pdf_render_command(t);
}

}  // namespace nuvark::printer
