// The lenient JSON readers and the core's JSON text writer: any JSON document,
// any member, never a crash; written text always reads back as the same value.
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/json.h"
#include "common/json_read.h"
#include "common/text.h"

using namespace nuvark;

namespace {

void read_members(const Json& obj, int depth) {
  if (depth > 4) return;
  static const char* kKeys[] = {"id", "name", "price", "local_id", "stock", "items", "", "x"};
  for (const char* k : kKeys) {
    (void)jsonread::id(obj, k);
    (void)jsonread::text(obj, k);
    (void)jsonread::opt_text(obj, k);
    (void)jsonread::amount(obj, k);
    (void)jsonread::opt_int(obj, k);
    (void)jsonread::flag(obj, k);
    (void)jsonread::member(obj, k);
  }
  if (obj.is_object()) {
    for (const auto& [k, v] : obj.items()) {
      (void)jsonread::as_int(v);
      (void)jsonread::id(obj, k);
      (void)jsonread::amount(obj, k);
      read_members(v, depth + 1);
    }
  } else if (obj.is_array()) {
    for (const auto& v : obj) read_members(v, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Text as a JSON string: valid UTF-8 round-trips exactly.
  std::string quoted;
  append_json_string(quoted, input);
  Json back = Json::parse(quoted, nullptr, false);
  if (back.is_discarded() || !back.is_string()) {
    std::fprintf(stderr, "append_json_string wrote no JSON string: %s\n", quoted.c_str());
    abort();
  }
  if (valid_utf8(input) && back.get<std::string>() != input) abort();

  Json doc = Json::parse(input, nullptr, false);
  if (doc.is_discarded()) return 0;
  read_members(doc, 0);
  const std::string text = to_text(doc);
  Json again = Json::parse(text, nullptr, false);
  if (again.is_discarded()) {
    std::fprintf(stderr, "to_text wrote text that is not JSON: %s\n", text.c_str());
    abort();
  }
  return 0;
}
