/*
 * Checks a command's incoming JSON arguments against its declared parameter list, then reads them
 * back through lenient accessors. check_args runs first and returns the error text for the first
 * missing or mistyped key. The Args accessors rely on that check having passed, and they fall back
 * to empty text, zero, null or an empty array instead of failing. Both the type tests and the
 * error wording switch on ArgType through the private helpers.
 */
#include "bridge/args.h"

#include "common/json_read.h"

namespace nuvark {
namespace {
const Json& null_json() {
  // A single static null lets json() return a reference for an absent key without handing back a
  // temporary.
  static const Json n;
  return n;
}

const char* type_name(ArgType t) {
  switch (t) {
    case ArgType::Text:
    case ArgType::OptText:
      return "a text";
    case ArgType::Int:
    case ArgType::OptInt:
      return "an integer";
    case ArgType::Any:
      return "a JSON value";
    case ArgType::ObjectList:
      return "an array";
    case ArgType::Bytes:
      return "an array of bytes (0 to 255)";
    case ArgType::Object:
      return "an object";
  }
  // Reached only when `t` holds a value that is none of the listed enumerators.
  return "a value";
}

bool matches(ArgType t, const Json& v) {
  switch (t) {
    case ArgType::Text:
      return v.is_string();
    case ArgType::OptText:
      return v.is_null() || v.is_string();
    case ArgType::Int:
      // as_int rejects numbers with a fraction or exponent and values above INT64_MAX, so 3.0 and
      // 2^63 both fail Int.
      return jsonread::as_int(v).has_value();
    case ArgType::OptInt:
      return v.is_null() || jsonread::as_int(v).has_value();
    case ArgType::Any:
      return true;
    case ArgType::ObjectList:
      return v.is_array();
    case ArgType::Bytes:
      if (!v.is_array()) return false;
      for (const auto& b : v) {
        auto n = jsonread::as_int(b);
        // Each element must be an integer in 0..255, so [0, 256] fails at 256. An empty array
        // passes.
        if (!n || *n < 0 || *n > 255) return false;
      }
      return true;
    case ArgType::Object:
      return v.is_object();
  }
  return false;
}

// Only these two types may be absent. Any still requires the key, although a present null
// satisfies it.
bool optional_type(ArgType t) { return t == ArgType::OptText || t == ArgType::OptInt; }
}  // namespace

std::string check_args(std::string_view command, const std::vector<Param>& params,
                       const Json& args) {
  // Null args pass this test. member() then finds nothing, so every required key reports as
  // missing and optional keys are skipped.
  if (!args.is_object() && !args.is_null())
    return "invalid arguments for command " + std::string(command) + ": expected an object";
  for (const auto& p : params) {
    const Json* v = jsonread::member(args, p.key);
    if (!v) {
      // An absent optional key is skipped. A present null still goes through matches(), which
      // accepts it for both optional types.
      if (optional_type(p.type)) continue;
      return "invalid args `" + p.key + "` for command `" + std::string(command) +
             "`: missing required key " + p.key;
    }
    if (!matches(p.type, *v))
      return "invalid args `" + p.key + "` for command `" + std::string(command) + "`: expected " +
             type_name(p.type);
  }
  return {};
}

std::string Args::text(std::string_view key) const { return jsonread::text(obj_, key); }

std::optional<std::string> Args::opt_text(std::string_view key) const {
  return jsonread::opt_text(obj_, key);
}

// A missing or non-integer value reads as 0.
int64_t Args::integer(std::string_view key) const { return jsonread::amount(obj_, key); }

std::optional<int64_t> Args::opt_int(std::string_view key) const {
  return jsonread::opt_int(obj_, key);
}

const Json& Args::json(std::string_view key) const {
  const Json* v = jsonread::member(obj_, key);
  return v ? *v : null_json();
}

std::vector<uint8_t> Args::bytes(std::string_view key) const {
  std::vector<uint8_t> out;
  const Json& v = json(key);
  if (!v.is_array()) return out;
  out.reserve(v.size());
  // Elements stay within 0..255 only because check_args bounded them. Any non-integer element
  // becomes 0.
  for (const auto& b : v) out.push_back(static_cast<uint8_t>(jsonread::as_int(b).value_or(0)));
  return out;
}

}  // namespace nuvark
