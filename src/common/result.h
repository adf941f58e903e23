// Result and failure types shared by every layer of the native core.
//
// Platform code and helpers return `Result<T>`: a value or one error text.
// Command handlers may instead throw `Failure` for an ordinary error result;
// the dispatcher turns it into the call's error text and does not poison the
// database lock. Any other exception that escapes a database handler is a
// fault and poisons the lock.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace nuvark {

// An ordinary, expected error with the text the caller should see.
class Failure : public std::runtime_error {
 public:
  explicit Failure(std::string text) : std::runtime_error(std::move(text)) {}
};

struct Error {
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error e) : v_(std::move(e)) {}      // NOLINT
  static Result fail(std::string text) { return Result(Error{std::move(text)}); }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(v_); }
  T& value() & { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const std::string& error() const { return std::get<1>(v_).text; }
  // The value, or throws Failure with the error text.
  T take() && {
    if (!ok()) throw Failure(error());
    return std::get<0>(std::move(v_));
  }

 private:
  std::variant<T, Error> v_;
};

struct Unit {};
using Status = Result<Unit>;
inline Status ok_status() { return Unit{}; }

}  // namespace nuvark
