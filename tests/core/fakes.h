// Test helpers for the command logic tests; the stand-ins for the OS
// facilities live beside their interfaces, in platform/testing/.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/testing/fake_credential_store.h"
#include "platform/testing/fake_folder_picker.h"
#include "platform/testing/fake_opener.h"

namespace nuvark::testing {

using platform::testing::FakeCredentialStore;
using platform::testing::FakeOpener;
using platform::testing::FakePicker;

// Sets (or unsets, with nullopt) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace nuvark::testing
