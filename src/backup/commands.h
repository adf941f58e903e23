// Registration of the export-folder, settings and file commands.
#pragma once

#include <filesystem>
#include <string>

#include "backup/settings.h"
#include "bridge/dispatcher.h"

namespace nuvark::backup {
// backup_/pdf_/excel_ get, set, reset and pick of the export folders; the
// start page; file writes, backup_parent_dir, backup_export_local_sqlite,
// backup_open_folder, backup_reveal_file and desktop_open_url.
void register_backup_commands(CommandTable& t);

// Where a file named `raw_name` goes in the export folder of kind `k`: the
// name is trimmed and must be a plain file name that stays in the folder,
// which is created when missing. Throws Failure with the user's text
// ("অবৈধ ফাইল নাম।", or why the folder could not be made).
std::filesystem::path export_file_path(const std::filesystem::path& data_dir, FolderKind k,
                                       const std::string& raw_name);
}  // namespace nuvark::backup
