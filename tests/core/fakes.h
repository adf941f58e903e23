// Stand-ins for the OS facilities, for the command logic tests.
#pragma once

#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/credential_store.h"
#include "platform/folder_picker.h"
#include "platform/opener.h"

namespace nuvark::testing {

// Records every call; answers `error` when it is set.
class FakeOpener : public platform::Opener {
 public:
  Status open_uri(const std::string& uri) override { return record("uri", uri); }
  Status open_folder(const std::filesystem::path& p) override { return record("folder", p.string()); }
  Status reveal_file(const std::filesystem::path& p) override { return record("reveal", p.string()); }

  std::vector<std::pair<std::string, std::string>> calls;
  std::optional<std::string> error;

 private:
  Status record(const std::string& what, const std::string& arg) {
    calls.emplace_back(what, arg);
    if (error) return Status::fail(*error);
    return ok_status();
  }
};

// Answers every pick with `answer` at once; remembers the titles asked for.
class FakePicker : public platform::FolderPicker {
 public:
  void pick(const std::string& title, std::function<void(platform::PickedFolder)> done) override {
    titles.push_back(title);
    done(answer);
  }
  platform::PickedFolder answer;
  std::vector<std::string> titles;
};

class FakeCredentialStore : public platform::CredentialStore {
 public:
  Result<std::optional<platform::SecretText>> read(const std::string& service,
                                                   const std::string& account) override {
    std::lock_guard<std::mutex> l(mu);
    if (error) return Result<std::optional<platform::SecretText>>::fail(*error);
    auto it = records.find({service, account});
    if (it == records.end()) return std::optional<platform::SecretText>();
    return Result<std::optional<platform::SecretText>>(
        std::optional<platform::SecretText>{platform::SecretText{it->second}});
  }
  Status write(const std::string& service, const std::string& account,
               const std::string& secret) override {
    std::lock_guard<std::mutex> l(mu);
    if (error) return Status::fail(*error);
    records[{service, account}] = secret;
    return ok_status();
  }
  Status erase(const std::string& service, const std::string& account) override {
    std::lock_guard<std::mutex> l(mu);
    if (error) return Status::fail(*error);
    records.erase({service, account});
    return ok_status();
  }

  std::mutex mu;
  std::map<std::pair<std::string, std::string>, std::string> records;
  std::optional<std::string> error;
};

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
