// Opener: hands links, folders and files to the desktop's default handlers.
//
// Every call starts the handler and returns without waiting for it to finish.
// An error carries the system's own description of why nothing could be
// started; callers add their own wording in front. Any thread may call.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace nuvark::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // Opens `uri` (an http or https link; the caller checked the scheme) with
  // the default handler for its scheme (the web browser).
  virtual Status open_uri(const std::string& uri) = 0;
  // Opens an existing folder in the file manager.
  virtual Status open_folder(const std::filesystem::path& folder) = 0;
  // Shows an existing file selected in the file manager; when that is not
  // possible, opens the folder that holds it.
  virtual Status reveal_file(const std::filesystem::path& file) = 0;
};

}  // namespace nuvark::platform
