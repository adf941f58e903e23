// CredentialStore: the operating system's secret store.
//
// A record is one secret text filed under (service, account). Reading a
// record that does not exist is not an error (nullopt), nor is erasing one.
// Errors carry the store's own description; when the store cannot be reached
// at all the text says so. Secrets are never written anywhere else. Calls
// block until the store answers; any thread may call.
#pragma once

#include <cstring>
#include <optional>
#include <string>

#include "common/result.h"

namespace nuvark::platform {

// Overwrites the whole buffer of `s` (not only its size) and empties it, so a
// secret does not linger in freed memory.
inline void wipe(std::string& s) {
  if (s.capacity() > 0) {
    s.resize(s.capacity());
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  }
  s.clear();
}

// A text that wipes itself when it goes away.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string s) : s_(std::move(s)) { wipe(s); }
  SecretText(SecretText&& o) noexcept : s_(std::move(o.s_)) { wipe(o.s_); }
  SecretText& operator=(SecretText&& o) noexcept {
    if (this != &o) {
      wipe(s_);
      s_ = std::move(o.s_);
      wipe(o.s_);
    }
    return *this;
  }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe(s_); }
  const std::string& str() const { return s_; }

 private:
  std::string s_;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual Result<std::optional<SecretText>> read(const std::string& service,
                                                 const std::string& account) = 0;
  // Creates the record or replaces the stored one. On failure the stored
  // record is left as it was.
  virtual Status write(const std::string& service, const std::string& account,
                       const std::string& secret) = 0;
  virtual Status erase(const std::string& service, const std::string& account) = 0;
};

}  // namespace nuvark::platform
