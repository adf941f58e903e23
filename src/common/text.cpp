/*
 * Unicode-aware white-space removal and trimming, ASCII lower-casing, UTF-8 validation and JSON
 * string quoting. Every walk over UTF-8 goes through utf8_seq, which decodes one sequence and
 * returns 0 for malformed bytes. Each caller chooses what a malformed byte means:
 * remove_whitespace copies it, trim_whitespace treats it as a non-space character, valid_utf8
 * fails. append_json_string uses valid_utf8 to decide between its own fast writer and the JSON
 * library.
 */
#include "common/text.h"

#include "common/json.h"

namespace nuvark {
namespace {

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the well-formed UTF-8 sequence at s[i] (its code point in `cp`),
// or 0 when the bytes there are not one.
size_t utf8_seq(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t n;
  char32_t min;
  // Lead bytes 0xC0 and 0xC1 are left out because they could only start an overlong two-byte form,
  // and 0xF5 and above would give code points past U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of s is malformed, so nothing is read past the end.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The per-length minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800, so it
  // returns 0.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::string remove_whitespace(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = utf8_seq(s, i, cp);
    // A malformed byte is copied alone and the scan resyncs at the next byte.
    if (n == 0) {
      out += s[i++];
      continue;
    }
    if (!is_space(cp)) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string trim_whitespace(std::string_view s) {
  // Find the first and last non-space code points.
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = utf8_seq(s, i, cp);
    // A malformed byte counts as one non-space character, so trimming stops at it and keeps it.
    if (n == 0) n = 1, cp = 0xFFFD;
    if (!is_space(cp)) {
      if (begin == s.size()) begin = i;
      end = i + n;
    }
    i += n;
  }
  // Empty or all-space input leaves begin at s.size() and end at 0, which gives an empty string.
  return begin >= end ? std::string() : std::string(s.substr(begin, end - begin));
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp;
    size_t n = utf8_seq(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_json_string(std::string& out, std::string_view s) {
  bool plain = true;
  bool ascii = true;
  // One pass decides whether escaping is needed and whether any byte is non-ASCII, so pure ASCII
  // never pays for validation.
  for (unsigned char c : s) {
    if (c < 0x20 || c == '"' || c == '\\') plain = false;
    if (c >= 0x80) ascii = false;
  }
  if (!ascii && !valid_utf8(s)) {
    // Rare: let the JSON library apply its replacement of broken sequences.
    out += to_text(Json(std::string(s)));
    return;
  }
  out += '"';
  if (plain) {
    // Without control bytes, quotes or backslashes the text is copied in one append.
    out.append(s);
  } else {
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : s) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
    }
  }
  out += '"';
}

}  // namespace nuvark
