// Implementation of printer::with_time_limit (included by print_flow.h).
#pragma once

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "printer/texts.h"

namespace nuvark::printer {

// "প্রিন্টিং সিস্টেম {n} সেকেন্ডে সাড়া দেয়নি।" with the limit in Bengali digits.
std::string system_timeout_text(std::chrono::milliseconds limit);

// Runs `fn` on a detached thread and waits at most `limit`. An exception thrown by `fn` becomes a
// failed Result carrying its message, or kInternal when it is not a std::exception.
template <typename T>
Result<T> with_time_limit(std::chrono::milliseconds limit, std::function<Result<T>()> fn) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::optional<Result<T>> value;
  };
  // The state sits in a shared_ptr held by both sides. A worker that finishes after the wait gave
  // up therefore still writes into live memory, and its late result is dropped.
  auto st = std::make_shared<State>();
  std::thread([st, fn = std::move(fn)]() mutable {
    std::optional<Result<T>> v;
    try {
      v.emplace(fn());
    } catch (const std::exception& e) {
      v.emplace(Result<T>::fail(e.what()));
    } catch (...) {
      v.emplace(Result<T>::fail(text::kInternal));
    }
    std::lock_guard<std::mutex> l(st->m);
    st->value = std::move(v);
    st->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> l(st->m);
  // The predicate covers spurious wakeups and also a result stored before the wait began.
  if (!st->cv.wait_for(l, limit, [&] { return st->value.has_value(); }))
    return Result<T>::fail(system_timeout_text(limit));
  return std::move(*st->value);
}

}  // namespace nuvark::printer
