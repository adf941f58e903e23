// The stand-in for the folder picker, for tests of everything above it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/folder_picker.h"

namespace nuvark::platform::testing {

// Answers every pick with `answer` at once; remembers the titles asked for.
class FakePicker : public FolderPicker {
 public:
  void pick(const std::string& title, std::function<void(PickedFolder)> done) override {
    titles.push_back(title);
    done(answer);
  }
  PickedFolder answer;
  std::vector<std::string> titles;
};

}  // namespace nuvark::platform::testing
