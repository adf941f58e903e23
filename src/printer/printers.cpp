/*
 * Converts printer listings into DesktopPrinter records and their JSON. from_queue reads a
 * printing-system entry's attributes, and parse_windows_listing reads a JSON listing of Windows
 * printers. Both set online state, sharing, port, driver and status text. Helpers repair UTF-8
 * before the Windows listing is parsed, match state reasons, build a printer page URL and trim
 * names.
 */
#include "printer/printers.h"

#include <algorithm>
#include <cctype>

#include "printer/texts.h"

namespace nuvark::printer {

// Absent port and driver names are written as JSON null rather than left out.
Json to_json(const DesktopPrinter& p) {
  Json j = Json::object();
  j["name"] = p.name;
  j["is_default"] = p.is_default;
  j["is_online"] = p.is_online;
  j["is_shared"] = p.is_shared;
  j["port_name"] = p.port_name ? Json(*p.port_name) : Json();
  j["driver_name"] = p.driver_name ? Json(*p.driver_name) : Json();
  j["status_text"] = p.status_text;
  return j;
}

Json to_json(const std::vector<DesktopPrinter>& list) {
  Json a = Json::array();
  for (const auto& p : list) a.push_back(to_json(p));
  return a;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

const std::string* attr(const platform::PrinterEntry& e, const char* key) {
  auto it = e.attrs.find(key);
  return it == e.attrs.end() ? nullptr : &it->second;
}

}  // namespace

// Each comma-separated entry is trimmed of spaces and loses one trailing -report, -warning or
// -error before an exact compare. So "media-empty-warning, offline-report" matches "offline", but
// "offline-ish" does not. An empty list yields one empty entry.
bool has_reason(std::string_view reasons, std::string_view keyword) {
  size_t start = 0;
  while (start <= reasons.size()) {
    size_t end = reasons.find(',', start);
    if (end == std::string_view::npos) end = reasons.size();
    std::string_view r = reasons.substr(start, end - start);
    while (!r.empty() && r.front() == ' ') r.remove_prefix(1);
    while (!r.empty() && r.back() == ' ') r.remove_suffix(1);
    for (std::string_view suffix : {"-report", "-warning", "-error"}) {
      // The size check keeps a bare "-error" from being reduced to nothing.
      if (r.size() > suffix.size() && r.substr(r.size() - suffix.size()) == suffix) {
        r.remove_suffix(suffix.size());
        break;
      }
    }
    if (r == keyword) return true;
    start = end + 1;
  }
  return false;
}

// Two leading backslashes count as network. Otherwise the scheme before the first colon is
// compared case-insensitively, so "IPP:" counts while "usb:" or a string without a colon does not.
bool is_network_device_uri(std::string_view uri) {
  if (uri.size() >= 2 && uri[0] == '\\' && uri[1] == '\\') return true;
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = lower(uri.substr(0, colon));
  static const char* const kNetwork[] = {"ipp", "ipps", "http",  "https", "socket",
                                         "lpd", "smb",  "dnssd", "mdns",  "beh"};
  for (const char* s : kNetwork)
    if (scheme == s) return true;
  return false;
}

// Missing attributes leave the matching fields at their defaults. A printer is shared when
// printer-is-shared is "true" in any case, or when its device URI is a network one.
DesktopPrinter from_queue(const platform::PrinterEntry& e) {
  DesktopPrinter p;
  p.name = e.name;
  p.is_default = e.is_default;
  const std::string* state = attr(e, "printer-state");
  const std::string* reasons = attr(e, "printer-state-reasons");
  // printer-state 5 is "stopped": paused by an operator or halted on an error.
  const bool offline =
      (state && *state == "5") ||
      (reasons && (has_reason(*reasons, "offline") || has_reason(*reasons, "paused")));
  p.is_online = !offline;
  const std::string* uri = attr(e, "device-uri");
  const std::string* shared = attr(e, "printer-is-shared");
  p.is_shared = (shared && lower(*shared) == "true") || (uri && is_network_device_uri(*uri));
  if (uri) p.port_name = *uri;
  if (const std::string* model = attr(e, "printer-make-and-model")) p.driver_name = *model;
  p.status_text = offline ? text::kStatusOffline : text::kStatusOnline;
  return p;
}

// Copies well-formed UTF-8 unchanged and writes U+FFFD for each bad piece. A byte that cannot
// start a sequence (a stray continuation byte, C0, C1, F5 and above) is replaced on its own.
std::string utf8_replace_invalid(std::string_view s) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int need = 0;
    // Narrowing the second byte's range for E0, ED, F0 and F4 rejects overlong forms, surrogates
    // and code points above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    // Take the longest valid prefix; an incomplete one becomes one U+FFFD.
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < n) {
      const unsigned char b = byte(j);
      const unsigned char blo = got == 0 ? lo : 0x80, bhi = got == 0 ? hi : 0xBF;
      if (b < blo || b > bhi) break;
      ++j;
      ++got;
    }
    // A cut-short sequence gives up its lead and good continuation bytes as one U+FFFD, and
    // scanning resumes at the offending byte: E2 82 41 becomes U+FFFD then "A".
    if (got == need)
      out.append(s.substr(i, j - i));
    else
      out += kReplacement;
    i = j;
  }
  return out;
}

namespace {

std::string_view trim_ws(std::string_view s) {
  auto ws = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

// Elements without a string Name are dropped. A flag counts only when it is a real JSON true, so a
// missing key or "true" as text reads as false.
std::optional<DesktopPrinter> from_windows_element(const Json& e) {
  if (!e.is_object()) return std::nullopt;
  auto name = e.find("Name");
  if (name == e.end() || !name->is_string()) return std::nullopt;
  auto boolean = [&](const char* key) {
    auto it = e.find(key);
    return it != e.end() && it->is_boolean() && it->get<bool>();
  };
  auto opt_string = [&](const char* key) -> std::optional<std::string> {
    auto it = e.find(key);
    if (it != e.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
  };
  DesktopPrinter p;
  p.name = name->get<std::string>();
  p.is_default = boolean("Default");
  const bool offline = boolean("WorkOffline");
  p.is_online = !offline;
  p.port_name = opt_string("PortName");
  p.driver_name = opt_string("DriverName");
  const bool network_path =
      p.port_name && p.port_name->size() >= 2 && p.port_name->compare(0, 2, "\\\\") == 0;
  p.is_shared = boolean("Shared") || network_path;
  p.status_text = offline ? text::kStatusOffline : text::kStatusOnline;
  return p;
}

}  // namespace

// The parse is asked not to throw, so a malformed listing yields an empty list. A bare scalar is
// wrapped like an object and then dropped by from_windows_element.
std::vector<DesktopPrinter> parse_windows_listing(std::string_view output) {
  const std::string decoded = utf8_replace_invalid(output);
  const std::string_view body = trim_ws(decoded);
  Json parsed = Json::parse(body.begin(), body.end(), nullptr, false);
  std::vector<Json> elements;
  if (!parsed.is_discarded() && parsed.is_array()) {
    elements.assign(parsed.begin(), parsed.end());
  } else if (!parsed.is_discarded()) {
    // One printer: the listing is a bare object instead of an array.
    elements.push_back(std::move(parsed));
  } else {
    return {};
  }
  std::vector<DesktopPrinter> out;
  for (const auto& e : elements)
    if (auto p = from_windows_element(e)) out.push_back(std::move(*p));
  return out;
}

}  // namespace nuvark::printer

namespace nuvark::printer {

// Every byte other than letters, digits and - _ . ~ is percent-encoded in uppercase hex, so "HP
// LaserJet" becomes "HP%20LaserJet".
std::string cups_printer_page_url(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "http://localhost:631/printers/";
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// Only the ends are trimmed and inner spaces stay, so "  HP  1 " becomes "HP  1".
std::string trim_name(std::string_view s) {
  auto ws = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && ws(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && ws(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace nuvark::printer
