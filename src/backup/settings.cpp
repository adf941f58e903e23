/*
 * Reads and writes desktop_settings.json and picks the export folders. parse_settings and
 * settings_text convert between the JSON text and DesktopSettings, walking the same key order.
 * read_settings and write_settings add the file I/O. write_settings writes a uniquely named
 * temporary file, syncs it, renames it over the target, then syncs the folder. default_folder and
 * folder_in_effect choose the folder for each export kind.
 */
#include "backup/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "backup/paths.h"
#include "common/json.h"
#include "common/uuid.h"

namespace nuvark::backup {
namespace {

// The order matches the slots arrays below, so index i names the same member when reading and
// writing.
const char* kKeys[] = {"backup_dir", "pdf_dir", "excel_dir", "startup_page"};

std::string quoted(const std::optional<std::string>& v) {
  if (!v) return "null";
  // Compact output; non-ASCII such as Bengali stays as UTF-8, and invalid UTF-8 is replaced rather
  // than making the dump throw.
  return Json(*v).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::optional<std::string>& DesktopSettings::dir(FolderKind k) {
  switch (k) {
    case FolderKind::Backup:
      return backup_dir;
    case FolderKind::Pdf:
      return pdf_dir;
    case FolderKind::Excel:
      return excel_dir;
  }
  // Reached only for a value outside the enum.
  return backup_dir;
}
const std::optional<std::string>& DesktopSettings::dir(FolderKind k) const {
  // The cast only reuses the member lookup; nothing is written through it.
  return const_cast<DesktopSettings*>(this)->dir(k);
}

std::filesystem::path settings_file(const std::filesystem::path& data_dir) {
  return data_dir / "desktop_settings.json";
}

DesktopSettings parse_settings(const std::string& text) {
  // Parsing without exceptions turns bad text into a discarded value instead of a throw.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  DesktopSettings s;
  std::optional<std::string>* slots[] = {&s.backup_dir, &s.pdf_dir, &s.excel_dir, &s.startup_page};
  for (int i = 0; i < 4; ++i) {
    auto it = j.find(kKeys[i]);
    if (it == j.end() || it->is_null()) continue;
    // {"backup_dir":"/x","pdf_dir":5} yields all defaults, losing the backup_dir already read.
    if (!it->is_string()) return {};  // not of this shape: all defaults
    *slots[i] = it->get<std::string>();
  }
  return s;
}

DesktopSettings read_settings(const std::filesystem::path& data_dir) {
  (void)make_dirs(data_dir);
  std::ifstream in(settings_file(data_dir), std::ios::binary);
  if (!in) return {};
  std::stringstream buf;
  buf << in.rdbuf();
  // Only a stream error counts; an empty file reads as empty text, which fails to parse and gives
  // defaults.
  if (in.bad()) return {};
  return parse_settings(buf.str());
}

std::string settings_text(const DesktopSettings& s) {
  const std::optional<std::string>* slots[] = {&s.backup_dir, &s.pdf_dir, &s.excel_dir,
                                               &s.startup_page};
  std::string out = "{\n";
  for (int i = 0; i < 4; ++i) {
    out += "  \"";
    out += kKeys[i];
    out += "\": " + quoted(*slots[i]);
    // The last member takes no trailing comma, keeping the output valid JSON.
    out += i < 3 ? ",\n" : "\n";
  }
  out += "}";
  return out;
}

Status write_settings(const std::filesystem::path& data_dir, const DesktopSettings& s) {
  (void)make_dirs(data_dir);
  const std::string text = settings_text(s);
  const std::filesystem::path target = settings_file(data_dir);
  // A random name lets concurrent writers avoid each other's temporary files, and O_EXCL refuses
  // one that already exists.
  const std::filesystem::path tmp = data_dir / (".desktop_settings.json." + uuid_v4() + ".tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Status::fail(errno_text(errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return Status::fail(errno_text(err));
  };
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Syncing before the rename means the final name never points at data not yet on disk.
  if (::fsync(fd) != 0) return fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Status::fail(errno_text(err));
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return Status::fail(errno_text(err));
  }
  // Make the rename itself durable.
  int dfd = ::open(data_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or synced is ignored; the new file is already in place.
  if (dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return ok_status();
}

std::filesystem::path default_folder(const std::filesystem::path& data_dir, FolderKind k) {
  // An empty USERPROFILE is treated as unset.
  if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) {
    std::filesystem::path base = std::filesystem::path(profile) / "Documents" / "Nuvark POS";
    switch (k) {
      case FolderKind::Backup:
        return base / "Backups";
      case FolderKind::Pdf:
        return base / "PDF";
      case FolderKind::Excel:
        return base / "Excel";
    }
  }
  switch (k) {
    case FolderKind::Backup:
      return data_dir / "backups";
    case FolderKind::Pdf:
      return data_dir / "pdf";
    case FolderKind::Excel:
      return data_dir / "excel";
  }
  return data_dir;
}

std::filesystem::path folder_in_effect(const std::filesystem::path& data_dir,
                                       const DesktopSettings& s, FolderKind k) {
  const auto& saved = s.dir(k);
  // A relative or empty saved path such as "docs/out" falls back to the default.
  if (saved && is_absolute_path(*saved)) return std::filesystem::path(*saved);
  return default_folder(data_dir, k);
}

std::string normalise_startup_page(const std::optional<std::string>& page) {
  // The match is exact and case-sensitive: "Sell" gives "dashboard".
  return page && *page == "sell" ? "sell" : "dashboard";
}

}  // namespace nuvark::backup
