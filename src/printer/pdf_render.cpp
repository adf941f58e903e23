// HTML to a PDF file in the PDF export folder, through the same print engine
// as silent printing: the browser engine shapes Bengali conjuncts, which
// script PDF libraries do not, and the file looks like the printed receipt.
#include <filesystem>
#include <string>

#include "backup/commands.h"
#include "backup/paths.h"
#include "common/uuid.h"
#include "printer/commands.h"
#include "printer/print_flow.h"
#include "printer/print_options.h"
#include "printer/texts.h"

namespace nuvark::printer {
namespace {

namespace fs = std::filesystem;

bool ends_with_pdf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".pdf";
}

// The target file; a name without the .pdf ending gets it, so the file opens
// as what it is.
fs::path target_file(const fs::path& data_dir, const std::string& raw_name) {
  fs::path full = backup::export_file_path(data_dir, backup::FolderKind::Pdf, raw_name);
  if (!ends_with_pdf(full.filename().string()))
    full = backup::export_file_path(data_dir, backup::FolderKind::Pdf,
                                    full.filename().string() + ".pdf");
  return full;
}

void render_html_pdf(AppContext& ctx, const Args& a, Reply reply) {
  PrintJob job;
  job.html = a.text("html");
  if (backup::trim(job.html).empty()) throw Failure(text::kPdfNoContent);
  job.paper_type = a.opt_text("paperType").value_or("thermal_80");
  if (!paper_size(job.paper_type)) throw Failure(text::kPdfBadPaper);
  // The document lays out its own margins; the page is the paper itself.
  job.margin_mm = 0;
  if (auto h = a.opt_int("contentHeightMm"); h && *h > 0)
    job.content_height_mm = static_cast<double>(*h);
  const fs::path target = target_file(ctx.data_dir, a.text("filename"));

  // The engine writes to a hidden file beside the target, renamed only once
  // the whole document is written: a failed render never replaces an earlier
  // file of that name or leaves half a PDF under it.
  std::string tag = uuid_v4();
  std::erase(tag, '-');
  const fs::path partial =
      target.parent_path() / ("." + target.filename().string() + "." + tag + ".part");
  auto post = ctx.os.post_to_ui;
  run_silent_print(ctx.os, std::move(job), partial.string(), kPrintDeadline,
                   [reply, target, partial, post](Status s) {
                     std::error_code ec;
                     if (s.ok()) {
                       fs::rename(partial, target, ec);
                       if (!ec) return reply(Json(backup::path_text(target)));
                       s = Status::fail(std::string(text::kPdfWriteFailed) + " " + ec.message());
                     }
                     // After the worker is closed (queued before this), so a
                     // late write cannot bring the file back.
                     if (post)
                       post([partial] {
                         std::error_code ignored;
                         fs::remove(partial, ignored);
                       });
                     else
                       fs::remove(partial, ec);
                     reply(Result<Json>::fail(s.error()));
                   });
}

}  // namespace

void register_pdf_render_command(CommandTable& t) {
  t.add_task("pdf_render_html",
             {{"html", ArgType::Text},
              {"filename", ArgType::Text},
              {"paperType", ArgType::OptText},
              {"contentHeightMm", ArgType::OptInt}},
             render_html_pdf);
}

}  // namespace nuvark::printer
