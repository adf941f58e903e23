// The stand-in for the credential store, for tests of everything above it:
// secrets kept in memory by service and account; `error` fails every call.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/credential_store.h"

namespace nuvark::platform::testing {

// Each of the three calls takes the mutex first, then checks `error` before touching the map, so a
// set error fails the call without reading or changing any record. Records are keyed by the
// (service, account) pair, so the same account under two services is two records.
class FakeCredentialStore : public CredentialStore {
 public:
  Result<std::optional<SecretText>> read(const std::string& service,
                                         const std::string& account) override {
    std::lock_guard<std::mutex> l(mu);
    if (error) return Result<std::optional<SecretText>>::fail(*error);
    auto it = records.find({service, account});
    // A missing record is a success holding an empty optional, not a failure.
    if (it == records.end()) return std::optional<SecretText>();
    return Result<std::optional<SecretText>>(std::optional<SecretText>{SecretText{it->second}});
  }
  Status write(const std::string& service, const std::string& account,
               const std::string& secret) override {
    std::lock_guard<std::mutex> l(mu);
    if (error) return Status::fail(*error);
    // Writing a pair that already exists replaces its secret.
    records[{service, account}] = secret;
    return ok_status();
  }
  Status erase(const std::string& service, const std::string& account) override {
    std::lock_guard<std::mutex> l(mu);
    if (error) return Status::fail(*error);
    // Erasing a pair that is not there still succeeds.
    records.erase({service, account});
    return ok_status();
  }

  // Guards `records` and `error`; a test that changes either while calls run on other threads must
  // hold it too.
  std::mutex mu;
  std::map<std::pair<std::string, std::string>, std::string> records;
  std::optional<std::string> error;
};

}  // namespace nuvark::platform::testing
