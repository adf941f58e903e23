/*
 * Builds the vault's record texts from argument objects and reads stored record texts back into
 * JSON objects, requiring each fixed member to be a text. The writers build the record by hand so
 * the members keep a fixed order: each value is dumped on its own, then appended to a buffer
 * reserved in advance, and the dumped piece is wiped. The readers parse the stored text, require
 * an object, and copy only the known members into a new object. Anything else the stored text
 * holds is dropped.
 */
#include "vault/vault.h"

#include "common/result.h"

namespace nuvark::vault {
namespace {

using platform::SecretText;
using platform::wipe;

// Compact text (indent -1). Invalid UTF-8 inside a string is replaced rather than thrown.
std::string dump(const Json& v) { return v.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Appends `piece` to `out` and wipes it. `out` was reserved large enough, so
// it never moves and leaves no copy behind.
void take(std::string& out, std::string piece) {
  out += piece;
  wipe(piece);
}

const Json& text_member(const Json& obj, const char* record, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) throw Failure(std::string(record) + ": missing field `" + key + "`");
  if (!it->is_string())
    throw Failure(std::string(record) + ": invalid type for `" + key + "`, expected a text");
  return *it;
}

Json parse_object(const std::string& text, const char* record) {
  try {
    Json j = Json::parse(text);
    if (!j.is_object()) throw Failure(std::string(record) + ": expected a JSON object");
    return j;
  } catch (const Json::exception& e) {
    throw Failure(e.what());
  }
}

}  // namespace

size_t utf16_units(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) {
    // Example: a one-byte, a three-byte and a four-byte character. Their lead bytes count 3 and
    // the four-byte lead adds 1, giving 4, which matches UTF-16's 1 + 1 + 2.
    if ((c & 0xC0) != 0x80) ++n;  // a lead byte starts a code point
    if ((c & 0xF8) == 0xF0) ++n;  // four-byte sequences need a surrogate pair
  }
  return n;
}

SecretText session_record(const Json& session) {
  const Json& token = text_member(session, "session", "token");
  const Json& saved_at = text_member(session, "session", "savedAt");
  auto user_it = session.find("user");
  // An absent user is written as null, so the stored record always has all three members.
  std::string t = dump(token), u = user_it == session.end() ? "null" : dump(*user_it),
              s = dump(saved_at);
  std::string out;
  // The fixed keys, commas and braces take 29 bytes, which fits in the 32 spare, so the appends
  // never reallocate `out`.
  out.reserve(t.size() + u.size() + s.size() + 32);
  out += "{\"token\":";
  take(out, std::move(t));
  out += ",\"user\":";
  take(out, std::move(u));
  out += ",\"savedAt\":";
  take(out, std::move(s));
  out += "}";
  return SecretText(std::move(out));
}

SecretText login_record(const Json& credentials) {
  std::string l = dump(text_member(credentials, "credentials", "login"));
  std::string p = dump(text_member(credentials, "credentials", "password"));
  std::string out;
  out.reserve(l.size() + p.size() + 32);
  out += "{\"login\":";
  take(out, std::move(l));
  out += ",\"password\":";
  take(out, std::move(p));
  out += "}";
  return SecretText(std::move(out));
}

Json read_session(const std::string& text) {
  Json j = parse_object(text, "session");
  Json out = Json::object();
  out["token"] = text_member(j, "session", "token");
  // The stored user may be missing and may be of any type; when missing it reads as null.
  out["user"] = j.contains("user") ? j["user"] : Json();
  out["savedAt"] = text_member(j, "session", "savedAt");
  return out;
}

Json read_login(const std::string& text) {
  Json j = parse_object(text, "login");
  Json out = Json::object();
  out["login"] = text_member(j, "login", "login");
  out["password"] = text_member(j, "login", "password");
  return out;
}

}  // namespace nuvark::vault
