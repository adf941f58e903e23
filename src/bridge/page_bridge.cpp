/*
 * Takes JSON text messages from the page and queues each on a SerialQueue, so they are parsed and
 * run one at a time off the UI thread. Only messages that carry the current secret, or the
 * still-valid previous one, are admitted and dispatched. Each answer is posted back through the UI
 * poster. Secrets are getrandom bytes in hex, compared without an early exit, and shutdown stops
 * the queue before clearing the poster from the context.
 */
#include "bridge/page_bridge.h"

#include <sys/random.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace nuvark {
namespace {

std::string random_hex(size_t bytes) {
  std::string raw(bytes, '\0');
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so it is called again for the rest. A negative
  // return throws.
  while (got < bytes) {
    ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
    if (n < 0) throw std::runtime_error("random source unavailable");
    got += static_cast<size_t>(n);
  }
  std::string out;
  out.reserve(bytes * 2);
  char buf[3];
  for (unsigned char c : raw) {
    // Each byte becomes two lowercase hex digits plus the terminator that buf has room for, so 32
    // bytes give 64 characters.
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

// Compares without an early exit, so the time taken says nothing about the secret.
bool same_secret(const std::string& a, const std::string& b) {
  // An empty string never matches, so an empty previous_ (none kept) admits nothing.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

PageBridge::PageBridge(const CommandTable& table, AppContext& ctx, platform::PostToUi post_to_ui)
    : ctx_(ctx), dispatcher_(table, ctx), post_(std::move(post_to_ui)) {
  // Commands reach the poster through the shared context.
  ctx_.os.post_to_ui = post_;
  queue_ = std::make_unique<SerialQueue>();
}

PageBridge::~PageBridge() { shutdown(); }

std::string PageBridge::new_page_secret() {
  std::string s = random_hex(32);
  std::lock_guard<std::mutex> l(mu_);
  // The current secret becomes the previous one only if a message already used it. An unused
  // secret is dropped, so after a chain of failed loads the last used secret still works.
  if (secret_used_) previous_ = secret_;
  secret_ = s;
  secret_used_ = false;
  return s;
}

void PageBridge::receive(std::string message, AnswerFn answer) {
  {
    std::lock_guard<std::mutex> l(mu_);
    // After shutdown the message is dropped and `answer` never runs.
    if (down_) return;
  }
  // Parsing waits for the command thread: a large message costs the UI nothing.
  queue_->post([this, message = std::move(message), answer = std::move(answer)]() mutable {
    run(message, std::move(answer));
  });
}

bool PageBridge::admit(const std::string& s) {
  std::lock_guard<std::mutex> l(mu_);
  if (same_secret(s, secret_)) {
    secret_used_ = true;
    // The first match on the current secret retires the previous one for good.
    previous_.clear();
    return true;
  }
  return same_secret(s, previous_);
}

void PageBridge::run(const std::string& message, AnswerFn answer) {
  platform::PostToUi post = post_;
  auto deliver = [post, answer](Answer a) {
    // The Answer is boxed in a shared_ptr so the posted function can be copied cheaply while the
    // text is moved out once.
    auto shared = std::make_shared<Answer>(std::move(a));
    post([answer, shared] { answer(std::move(*shared)); });
  };
  // Parsing with exceptions off turns invalid text into a discarded value instead of a throw.
  Json msg = Json::parse(message, nullptr, false);
  if (msg.is_discarded() || !msg.is_object())
    return deliver({false, "a command message is JSON text"});
  auto s = msg.find("secret");
  // The secret is checked before the name, so any unadmitted message gets kRefused whatever else
  // it holds.
  if (s == msg.end() || !s->is_string() || !admit(s->get<std::string>()))
    return deliver({false, kRefused});
  auto n = msg.find("name");
  if (n == msg.end() || !n->is_string()) return deliver({false, "a command needs a name"});
  Json args = Json::object();
  // Missing args become an empty object. Present args of any type go to the dispatcher, which
  // rejects non-objects other than null.
  if (auto a = msg.find("args"); a != msg.end()) args = std::move(*a);
  dispatcher_.call(n->get<std::string>(), args, [deliver](Result<Json> r) {
    // Serialised here, off the UI thread.
    if (r.ok())
      deliver({true, to_text(r.value())});
    else
      deliver({false, r.error()});
  });
}

void PageBridge::shutdown() {
  {
    std::lock_guard<std::mutex> l(mu_);
    if (down_) return;
    down_ = true;
  }
  // The commands still running may use the UI poster: take it away only
  // once the command thread has ended.
  queue_->stop();
  ctx_.os.post_to_ui = nullptr;
}

}  // namespace nuvark
