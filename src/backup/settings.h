// The desktop settings file and the export folders.
//
// desktop_settings.json in the data folder holds one JSON object with four
// members, each a text or null, written pretty-printed (two-space indent) in
// this order:
//   backup_dir    chosen backup folder, null = default
//   pdf_dir       chosen PDF folder, null = default
//   excel_dir     chosen Excel folder, null = default
//   startup_page  "sell" or "dashboard"; null means "dashboard"
// A missing or unreadable file, or one not of this shape (not an object, or a
// member of another type), reads as all null; unknown members are ignored.
// Writes replace the whole file through a temporary file in the same folder
// and a rename, so a crash never leaves a half-written file. There is no
// cache: every command reads the file afresh. Callers serialise
// read-modify-write cycles with AppContext::settings_mutex.
//
// Default folders: $USERPROFILE/Documents/Nuvark POS/{Backups,PDF,Excel} when
// USERPROFILE is set, else {backups,pdf,excel} in the data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace nuvark::backup {

enum class FolderKind { Backup, Pdf, Excel };

struct DesktopSettings {
  std::optional<std::string> backup_dir;
  std::optional<std::string> pdf_dir;
  std::optional<std::string> excel_dir;
  std::optional<std::string> startup_page;

  std::optional<std::string>& dir(FolderKind k);
  const std::optional<std::string>& dir(FolderKind k) const;
};

std::filesystem::path settings_file(const std::filesystem::path& data_dir);

// Reads the file; never fails (see above). Creates the data folder first,
// ignoring failure.
DesktopSettings read_settings(const std::filesystem::path& data_dir);
DesktopSettings parse_settings(const std::string& text);
std::string settings_text(const DesktopSettings& s);
// Writes the file atomically. The error is the system's own text.
Status write_settings(const std::filesystem::path& data_dir, const DesktopSettings& s);

std::filesystem::path default_folder(const std::filesystem::path& data_dir, FolderKind k);
// The saved folder of the kind when it is an absolute path, else the default.
// Nothing is created or checked on disk.
std::filesystem::path folder_in_effect(const std::filesystem::path& data_dir,
                                       const DesktopSettings& s, FolderKind k);

// "sell" when the text is exactly "sell", else "dashboard".
std::string normalise_startup_page(const std::optional<std::string>& page);

}  // namespace nuvark::backup
