// The credential vault: two small records of the signed-in user in the
// operating system's secret store, under the service "nuvark-pos-desktop".
//
// Records (the secret is compact JSON with the members in exactly this order):
//   account "session-v1": {"token":<text>,"user":<any JSON>,"savedAt":<text>}
//   account "login-v1":   {"login":<text>,"password":<text>}
// A record may be at most 1280 UTF-16 code units of JSON text, the most a
// Windows generic credential holds, so a record saved here also fits there.
// A missing record reads as null; erasing a missing record succeeds; a stored
// text that does not read back as its record is an error until it is
// cleared or overwritten. Buffers that held a secret are wiped after use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/json.h"
#include "platform/credential_store.h"

namespace nuvark::vault {

inline constexpr const char* kService = "nuvark-pos-desktop";
inline constexpr const char* kSessionAccount = "session-v1";
inline constexpr const char* kLoginAccount = "login-v1";
inline constexpr size_t kMaxRecordUnits = 1280;

// UTF-16 code units of a UTF-8 text (code points beyond U+FFFF count twice).
size_t utf16_units(std::string_view utf8);

// The record text of a session / login argument object. Throws Failure that
// names the member when one has the wrong type.
platform::SecretText session_record(const Json& session);
platform::SecretText login_record(const Json& credentials);

// Reads a stored record back. Throws Failure with the JSON reader's message
// when the text does not parse or lacks a member of the right type.
Json read_session(const std::string& text);
Json read_login(const std::string& text);

}  // namespace nuvark::vault
