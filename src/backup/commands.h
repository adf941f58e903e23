// Registration of the export-folder, settings and file commands.
#pragma once

#include "bridge/dispatcher.h"

namespace nuvark::backup {
// backup_/pdf_/excel_ get, set, reset and pick of the export folders; the
// start page; file writes, backup_parent_dir, backup_export_local_sqlite,
// backup_open_folder, backup_reveal_file and desktop_open_url.
void register_backup_commands(CommandTable& t);
}  // namespace nuvark::backup
