/*
 * Commands for the three export folders (backup, PDF, Excel), the startup page, writing export
 * files, and opening files, folders and links through the platform. Folder choices live in the
 * desktop settings, which are read again from `data_dir` on each call. Every read-modify-write of
 * the settings holds `ctx.settings_mutex` so that one writer cannot overwrite another's change.
 * Folder picking runs on the UI thread and answers later through its Reply. Every other command
 * either answers at once or throws Failure with a Bengali message.
 */
#include "backup/commands.h"

#include <sys/stat.h>

#include <mutex>

#include "backup/db_copy.h"
#include "backup/paths.h"
#include "backup/settings.h"
#include "platform/folder_picker.h"
#include "platform/opener.h"

namespace nuvark::backup {
namespace {

const char* kBadFolder = "সঠিক ফোল্ডার পাথ দিন।";
const char* kBadFile = "সঠিক ফাইল পাথ দিন।";
const char* kBadName = "অবৈধ ফাইল নাম।";
const std::string kNoFolder = "ফোল্ডার তৈরি করা যায়নি: ";

// The answer of every folder command: the folder as text, and whether a chosen folder was in use
// rather than the default.
Json export_folder(const std::filesystem::path& folder, bool custom) {
  return Json{{"folderPath", path_text(folder)}, {"isCustom", custom}};
}

// `isCustom` is whether the settings hold a folder for this kind.
Json get_dir(AppContext& ctx, FolderKind k) {
  DesktopSettings s = read_settings(ctx.data_dir);
  return export_folder(folder_in_effect(ctx.data_dir, s, k), s.dir(k).has_value());
}

// The folder must be absolute and is created before it is saved, so a folder that cannot be made
// is never stored.
Json set_dir(AppContext& ctx, FolderKind k, const std::string& raw) {
  const std::string folder = trim(raw);
  if (!is_absolute_path(folder)) throw Failure(kBadFolder);
  if (auto e = make_dirs(folder); !e.empty()) throw Failure(kNoFolder + e);
  std::lock_guard<std::mutex> lock(ctx.settings_mutex);
  DesktopSettings s = read_settings(ctx.data_dir);
  s.dir(k) = folder;
  write_settings(ctx.data_dir, s).take();
  return export_folder(folder, true);
}

// The lock covers only the settings change. A failure to create the default folder is ignored, and
// the answer still names that folder.
Json reset_dir(AppContext& ctx, FolderKind k) {
  {
    std::lock_guard<std::mutex> lock(ctx.settings_mutex);
    DesktopSettings s = read_settings(ctx.data_dir);
    s.dir(k).reset();
    write_settings(ctx.data_dir, s).take();
  }
  const auto folder = default_folder(ctx.data_dir, k);
  (void)make_dirs(folder);
  return export_folder(folder, false);
}

const char* picker_title(FolderKind k) {
  switch (k) {
    case FolderKind::Backup:
      return "ব্যাকআপ ফোল্ডার নির্বাচন করুন";
    case FolderKind::Pdf:
      return "PDF সংরক্ষণ ফোল্ডার নির্বাচন করুন";
    case FolderKind::Excel:
      return "Excel সংরক্ষণ ফোল্ডার নির্বাচন করুন";
  }
  return "";
}

// With no picker or no UI poster, as in headless mode, the command fails at once. Otherwise the
// dialog opens on the UI thread and the reply comes from its callback. A cancelled pick answers
// null, and a chosen folder goes through set_dir. Exceptions from set_dir are caught inside the
// callback and become a failed reply.
void pick_dir(AppContext& ctx, FolderKind k, Reply reply) {
  auto picker = ctx.os.folder_picker;
  if (!picker || !ctx.os.post_to_ui) {
    reply(Result<Json>::fail("ফোল্ডার বেছে নেওয়ার জানালা খোলা যায়নি: এই মোডে কোনো জানালা নেই।"));
    return;
  }
  // Only a pointer to the context is captured, so the context must outlive the open dialog.
  AppContext* c = &ctx;
  ctx.os.post_to_ui([c, k, picker, reply] {
    picker->pick(picker_title(k), [c, k, reply](platform::PickedFolder chosen) {
      if (chosen.cancelled) return reply(Json());
      if (!chosen.path || chosen.path->empty())
        return reply(Result<Json>::fail("ফোল্ডার পাথ পড়া যায়নি।"));
      try {
        reply(set_dir(*c, k, chosen.path->string()));
      } catch (const std::exception& e) {
        reply(Result<Json>::fail(e.what()));
      }
    });
  });
}

// Saves into the export folder of a kind; answers the full path.
Json write_in_folder(AppContext& ctx, FolderKind k, const std::string& raw_name, const void* data,
                     size_t size, const std::string& write_error) {
  // export_file_path checks the name, creates the folder and refuses a name that would not stay
  // inside it.
  const auto full = export_file_path(ctx.data_dir, k, raw_name);
  if (auto e = write_whole_file(full, data, size); !e.empty()) throw Failure(write_error + e);
  return path_text(full);
}

const char* kOutsideExportFolders =
    "এই পাথে লেখা যাবে না — শুধু ব্যাকআপ, PDF বা Excel ফোল্ডারের ভেতরে লেখা যায়।";

// A full path the page names may only lead into one of the three export
// folders: links and ".." are resolved before the check, the check is made
// again once the missing folders exist, and a link in the file's own place
// is not followed.
Json write_at(AppContext& ctx, const std::string& raw_path, const void* data, size_t size) {
  const std::string path = trim(raw_path);
  if (!is_absolute_path(path)) throw Failure(kBadFile);
  const std::filesystem::path full(path);
  const DesktopSettings settings = read_settings(ctx.data_dir);
  std::vector<std::filesystem::path> folders;
  // The folders come from the settings as they stand now, so a folder chosen a moment ago counts.
  for (FolderKind k : {FolderKind::Backup, FolderKind::Pdf, FolderKind::Excel})
    folders.push_back(folder_in_effect(ctx.data_dir, settings, k));
  if (!full.has_filename() || !inside_any_folder(full, folders))
    throw Failure(kOutsideExportFolders);
  if (full.has_parent_path())
    if (auto e = make_dirs(full.parent_path()); !e.empty()) throw Failure(kNoFolder + e);
  if (!inside_any_folder(full, folders)) throw Failure(kOutsideExportFolders);
  if (auto e = write_whole_file(full, data, size, /*no_follow=*/true); !e.empty())
    throw Failure("ফাইল লেখা যায়নি: " + e);
  return path_text(full);
}

// An empty path or "/" alone has no parent and fails. "/a" answers "/".
Json parent_dir(const std::string& raw_path) {
  std::string p = trim(raw_path);
  // A trailing separator does not make another level: "/a/b/" has the parent "/a".
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty() || p == "/") throw Failure("ফোল্ডার খুঁজে পাওয়া যায়নি।");
  return path_text(std::filesystem::path(p).parent_path());
}

// The backup folder is created before the store is copied into it under a name made from the
// current time. The file size answers 0 when it cannot be read, rather than failing an export that
// succeeded. prune_copies then runs with `kKeepCopies` and the new file.
Json export_sqlite(AppContext& ctx) {
  const auto folder =
      folder_in_effect(ctx.data_dir, read_settings(ctx.data_dir), FolderKind::Backup);
  if (auto e = make_dirs(folder); !e.empty()) throw Failure(kNoFolder + e);
  const std::string name = copy_file_name(now());
  const auto file = folder / name;
  if (!ctx.db) throw Failure("the local store is not open");
  copy_store(*ctx.db, file).take();
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) size = 0;
  prune_copies(folder, kKeepCopies, file);
  return Json{{"filePath", path_text(file)}, {"filename", name}, {"sizeBytes", size}};
}

// Headless mode has no opener. The caller's prefix makes this failure read like the command's own
// errors.
platform::Opener& opener(AppContext& ctx, const std::string& prefix) {
  if (!ctx.os.opener) throw Failure(prefix + "no opener is available in this mode");
  return *ctx.os.opener;
}

// The file must exist according to stat before it is shown.
Json reveal_file(AppContext& ctx, const std::string& raw_path) {
  const std::string path = trim(raw_path);
  if (!is_absolute_path(path)) throw Failure(kBadFile);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw Failure("ফাইল পাওয়া যায়নি।");
  const std::string prefix = "ফাইল দেখানো যায়নি: ";
  if (auto r = opener(ctx, prefix).reveal_file(path); !r.ok()) throw Failure(prefix + r.error());
  return Json();
}

// The folder is created first, so opening an export folder that was never made still works.
Json open_folder(AppContext& ctx, const std::string& raw_path) {
  const std::string path = trim(raw_path);
  if (!is_absolute_path(path)) throw Failure(kBadFolder);
  if (auto e = make_dirs(path); !e.empty()) throw Failure(kNoFolder + e);
  const std::string prefix = "ফোল্ডার খোলা যায়নি: ";
  if (auto r = opener(ctx, prefix).open_folder(path); !r.ok()) throw Failure(prefix + r.error());
  return Json();
}

// Checks byte by byte, so it covers newlines, tabs and DEL. UTF-8 bytes, which are all 0x80 or
// above, pass.
bool has_control_char(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

Json open_url(AppContext& ctx, const std::string& raw) {
  const std::string url = trim(raw);
  if (url.empty()) throw Failure("URL খালি।");
  // Only web links leave the program; the scheme is matched exactly, in lower case.
  if ((url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) || has_control_char(url))
    throw Failure("শুধু http/https লিংক খোলা যাবে।");
  const std::string prefix = "লিংক খোলা যায়নি: ";
  if (auto r = opener(ctx, prefix).open_uri(url); !r.ok()) throw Failure(prefix + r.error());
  return Json();
}

struct KindNames {
  const char* prefix;
  FolderKind kind;
};
// Each prefix yields four commands. For example, "pdf" gives pdf_get_dir, pdf_set_dir,
// pdf_reset_dir and pdf_pick_folder, twelve in all.
const KindNames kKinds[] = {
    {"backup", FolderKind::Backup}, {"pdf", FolderKind::Pdf}, {"excel", FolderKind::Excel}};

}  // namespace

std::filesystem::path export_file_path(const std::filesystem::path& data_dir, FolderKind k,
                                       const std::string& raw_name) {
  const std::string name = trim(raw_name);
  if (!valid_file_name(name)) throw Failure(kBadName);
  const auto folder = folder_in_effect(data_dir, read_settings(data_dir), k);
  if (auto e = make_dirs(folder); !e.empty()) throw Failure(kNoFolder + e);
  const auto full = join_in_folder(folder, name);
  // An empty join means the name could not be placed inside the folder.
  if (full.empty()) throw Failure(kBadName);
  return full;
}

void register_backup_commands(CommandTable& t) {
  for (const auto& kn : kKinds) {
    const std::string p = kn.prefix;
    const FolderKind k = kn.kind;
    t.add_plain(p + "_get_dir", {}, [k](AppContext& ctx, const Args&) { return get_dir(ctx, k); });
    t.add_plain(
        p + "_set_dir", {{"folderPath", ArgType::Text}},
        [k](AppContext& ctx, const Args& a) { return set_dir(ctx, k, a.text("folderPath")); });
    t.add_plain(p + "_reset_dir", {},
                [k](AppContext& ctx, const Args&) { return reset_dir(ctx, k); });
    // The pick is a task rather than a plain command because its answer arrives only when the
    // dialog closes.
    t.add_task(p + "_pick_folder", {},
               [k](AppContext& ctx, const Args&, Reply reply) { pick_dir(ctx, k, reply); });
  }

  t.add_plain("desktop_get_startup_page", {}, [](AppContext& ctx, const Args&) {
    // The stored page is normalised on read too, so an unknown stored value still yields a normal
    // page.
    return Json(normalise_startup_page(read_settings(ctx.data_dir).startup_page));
  });
  t.add_plain("desktop_set_startup_page", {{"page", ArgType::Text}},
              [](AppContext& ctx, const Args& a) {
                // The value is normalised before the lock is taken, and the answer is the value
                // actually stored.
                const std::string page = normalise_startup_page(trim(a.text("page")));
                std::lock_guard<std::mutex> lock(ctx.settings_mutex);
                DesktopSettings s = read_settings(ctx.data_dir);
                s.startup_page = page;
                write_settings(ctx.data_dir, s).take();
                return Json(page);
              });

  // Backups arrive as text, while PDF and Excel files arrive as bytes. All three go into the
  // folder of their kind.
  t.add_plain("backup_write_file", {{"filename", ArgType::Text}, {"content", ArgType::Text}},
              [](AppContext& ctx, const Args& a) {
                const std::string content = a.text("content");
                return write_in_folder(ctx, FolderKind::Backup, a.text("filename"), content.data(),
                                       content.size(), "ফাইল লেখা যায়নি: ");
              });
  t.add_plain("pdf_write_file", {{"filename", ArgType::Text}, {"bytes", ArgType::Bytes}},
              [](AppContext& ctx, const Args& a) {
                const auto bytes = a.bytes("bytes");
                return write_in_folder(ctx, FolderKind::Pdf, a.text("filename"), bytes.data(),
                                       bytes.size(), "PDF লেখা যায়নি: ");
              });
  t.add_plain("excel_write_file", {{"filename", ArgType::Text}, {"bytes", ArgType::Bytes}},
              [](AppContext& ctx, const Args& a) {
                const auto bytes = a.bytes("bytes");
                return write_in_folder(ctx, FolderKind::Excel, a.text("filename"), bytes.data(),
                                       bytes.size(), "Excel লেখা যায়নি: ");
              });
  // Unlike the writers above, these two take a full path, which write_at confines to the export
  // folders.
  t.add_plain("backup_write_file_at", {{"fullPath", ArgType::Text}, {"content", ArgType::Text}},
              [](AppContext& ctx, const Args& a) {
                const std::string content = a.text("content");
                return write_at(ctx, a.text("fullPath"), content.data(), content.size());
              });
  t.add_plain("backup_write_bytes_at", {{"fullPath", ArgType::Text}, {"bytes", ArgType::Bytes}},
              [](AppContext& ctx, const Args& a) {
                const auto bytes = a.bytes("bytes");
                return write_at(ctx, a.text("fullPath"), bytes.data(), bytes.size());
              });
  // This one needs no context, because it only works on the text of the path.
  t.add_plain("backup_parent_dir", {{"filePath", ArgType::Text}},
              [](AppContext&, const Args& a) { return parent_dir(a.text("filePath")); });
  t.add_plain("backup_export_local_sqlite", {},
              [](AppContext& ctx, const Args&) { return export_sqlite(ctx); });
  t.add_plain("backup_reveal_file", {{"filePath", ArgType::Text}},
              [](AppContext& ctx, const Args& a) { return reveal_file(ctx, a.text("filePath")); });
  t.add_plain(
      "backup_open_folder", {{"folderPath", ArgType::Text}},
      [](AppContext& ctx, const Args& a) { return open_folder(ctx, a.text("folderPath")); });
  t.add_plain("desktop_open_url", {{"url", ArgType::Text}},
              [](AppContext& ctx, const Args& a) { return open_url(ctx, a.text("url")); });
}

}  // namespace nuvark::backup
