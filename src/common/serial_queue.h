// A thread of its own that runs posted jobs one at a time, in the order they
// were posted. The shell's command thread and the vault's lane are both one.
//
// `stop()` lets the jobs already posted run to the end, then joins the
// thread; later posts are dropped. A queue that must never hold up the
// program's exit (a job may wait on a desktop prompt for as long as the user
// takes) is simply never stopped: allocate it once and leave it.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace nuvark {

class SerialQueue {
 public:
  SerialQueue() : thread_([this] { loop(); }) {}
  ~SerialQueue() { stop(); }
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // False when the queue was stopped and the job was dropped.
  bool post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> l(mu_);
      if (stopping_) return false;
      q_.push_back(std::move(job));
    }
    cv_.notify_one();
    return true;
  }

  // Runs what was posted so far, then ends the thread. Idempotent; must not
  // be called from a job of this queue.
  void stop() {
    {
      std::lock_guard<std::mutex> l(mu_);
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  bool on_queue_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> l(mu_);
        cv_.wait(l, [&] { return stopping_ || !q_.empty(); });
        if (q_.empty()) return;
        job = std::move(q_.front());
        q_.pop_front();
      }
      job();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts after the members it uses
};

}  // namespace nuvark
