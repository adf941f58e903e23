// The page's side of the command bridge, whatever the web view: messages
// arrive as JSON text {name, args, secret}, run one at a time in arrival order
// on a command thread through the dispatcher, and are answered as JSON text
// (or an error text) on the UI thread. A backend gives only its primitives:
// running a function on the UI thread, handing over each message, and
// delivering each answer to the page.
//
// Only the program's own top frame holds the secret of the current page
// load; a message without it (another frame, an old page) is refused before
// anything runs.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "bridge/context.h"
#include "bridge/dispatcher.h"
#include "common/serial_queue.h"

namespace nuvark {

class PageBridge {
 public:
  // `ok`: `text` is the result as JSON text; else `text` is the error text.
  struct Answer {
    bool ok = false;
    std::string text;
  };
  using AnswerFn = std::function<void(Answer)>;

  inline static const char* const kRefused = "commands are not available here";

  // Installs `post_to_ui` in ctx.os for the commands, until shutdown().
  PageBridge(const CommandTable& table, AppContext& ctx, platform::PostToUi post_to_ui);
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // A fresh secret for a page that is starting to load. 64 hexadecimal
  // digits from the system's random source. The secret of the page shown so
  // far (the last one used) keeps working only until the new page first
  // speaks: a load that fails or is stopped leaves the old page in place,
  // and it must not lose the bridge. Secrets never used are forgotten.
  std::string new_page_secret();

  // One message from the page, as the page sent it. `answer` runs exactly
  // once, on the UI thread (through the post function), unless the bridge
  // was shut down first.
  void receive(std::string message, AnswerFn answer);

  // At exit, after the UI loop has ended: runs the calls already received to
  // the end, then takes the UI poster away from the commands. Idempotent.
  void shutdown();

 private:
  void run(const std::string& message, AnswerFn answer);
  // Whether `s` may call now; the first use of the current secret retires the previous one.
  bool admit(const std::string& s);

  AppContext& ctx_;
  Dispatcher dispatcher_;
  platform::PostToUi post_;
  std::mutex mu_;
  std::string secret_;
  bool secret_used_ = false;
  std::string previous_;  // the page shown until the new one speaks
  bool down_ = false;
  std::unique_ptr<SerialQueue> queue_;
};

}  // namespace nuvark
