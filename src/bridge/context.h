// What a command handler may reach besides its arguments.
#pragma once

#include <filesystem>
#include <mutex>

#include "bridge/db_state.h"
#include "platform/services.h"

namespace nuvark {

struct AppContext {
  DbState* db = nullptr;           // the store; database commands get its connection
  std::filesystem::path data_dir;  // folder of pos.sqlite and desktop_settings.json
  platform::Services os;           // OS facilities; members may be null
  std::mutex settings_mutex;       // serialises settings-file writes
};

}  // namespace nuvark
