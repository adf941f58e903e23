// FolderPicker: the desktop's native folder chooser.
//
// `pick` must be called on the UI thread (Services::post_to_ui). It shows a
// chooser modal to the main window and returns at once; `done` runs exactly
// once, on the UI thread, when the user accepts or cancels.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nuvark::platform {

struct PickedFolder {
  bool cancelled = true;
  // The chosen folder; empty when the chosen item has no local path (a remote
  // location, for example). Meaningless when cancelled.
  std::optional<std::filesystem::path> path;
};

class FolderPicker {
 public:
  virtual ~FolderPicker() = default;
  virtual void pick(const std::string& title, std::function<void(PickedFolder)> done) = 0;
};

}  // namespace nuvark::platform
