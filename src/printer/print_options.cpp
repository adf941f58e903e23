/*
 * Turns the caller's JSON options into a PrintJob, rejecting wrongly typed members with a Failure
 * and clamping numbers into range. From that one job it derives the engine's page spec and the
 * queue's options, both through job_paper so the roll length agrees. It also places a
 * script-blocking Content-Security-Policy meta tag into the HTML before rendering.
 */
#include "printer/print_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/json_read.h"
#include "common/result.h"

namespace nuvark::printer {
namespace {

// Roll paper cut to the content: never shorter than a short slip, never
// longer than a few metres.
constexpr double kMinRollMm = 40;
constexpr double kMaxRollMm = 3000;

// Throws, so any failed check ends the whole read; the message names the command and the offending
// member.
[[noreturn]] void reject(const std::string& detail) {
  throw Failure(std::string("invalid args `options` for command `") + kSilentPrintCommand +
                "`: " + detail);
}

// The member, or nullptr when absent or null.
const Json* given(const Json& obj, const char* key) {
  // A JSON null is treated like a missing member, so null means the default is used.
  const Json* v = jsonread::member(obj, key);
  return v && !v->is_null() ? v : nullptr;
}

std::optional<std::string> text_member(const Json& obj, const char* key) {
  const Json* v = given(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) reject(std::string("`") + key + "` must be a text");
  return v->get<std::string>();
}

std::optional<double> number_member(const Json& obj, const char* key) {
  const Json* v = given(obj, key);
  if (!v) return std::nullopt;
  if (!v->is_number()) reject(std::string("`") + key + "` must be a number");
  return v->get<double>();
}

}  // namespace

// Only html is required, and it is read without given, so an explicit null html is rejected as not
// a text. Out-of-range numbers are brought into range without error: marginMm 40 becomes 25,
// copies 0 becomes 1 and 50 becomes 10, and scalePercent 200 becomes a scale of 1.5.
PrintJob read_print_job(const Json& options) {
  if (!options.is_object()) reject("expected an object");
  PrintJob job;
  const Json* html = jsonread::member(options, "html");
  if (!html) reject("missing required key html");
  if (!html->is_string()) reject("`html` must be a text");
  job.html = html->get<std::string>();

  job.printer_name = clean_printer_name(text_member(options, "printerName").value_or(""));
  if (auto v = text_member(options, "paperType")) job.paper_type = *v;
  if (const Json* v = given(options, "landscape")) {
    if (!v->is_boolean()) reject("`landscape` must be a boolean");
    job.landscape = v->get<bool>();
  }
  if (auto v = number_member(options, "marginMm")) job.margin_mm = std::clamp(*v, 0.0, 25.0);
  if (const Json* v = given(options, "copies")) {
    auto n = jsonread::as_int(*v);
    // Values outside 32 bits are rejected rather than clamped.
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
      reject("`copies` must be an integer in the 32-bit range");
    job.copies = static_cast<int>(std::clamp<int64_t>(*n, 1, 10));
  }
  if (auto v = text_member(options, "colorMode")) job.color_mode = *v;
  if (auto v = text_member(options, "duplex")) job.duplex = *v;
  if (auto v = number_member(options, "scalePercent"))
    job.scale = std::clamp(*v, 50.0, 150.0) / 100.0;
  // A non-positive or non-finite height is ignored, which keeps the fixed roll length.
  if (auto v = number_member(options, "contentHeightMm"); v && std::isfinite(*v) && *v > 0)
    job.content_height_mm = std::min(*v, kMaxRollMm);
  return job;
}

// Erases every occurrence of each label anywhere in the name, resuming the search at the erase
// point so repeats go too, then trims the ends. For example, "HP LaserJet (System)" becomes "HP
// LaserJet".
std::string clean_printer_name(std::string_view name) {
  std::string s(name);
  for (std::string_view label : {"(সিস্টেম)", "(System)", "(ম্যানুয়াল)", "ডিফল্ট", "Default"}) {
    for (size_t at = s.find(label); at != std::string::npos; at = s.find(label, at))
      s.erase(at, label.size());
  }
  auto ws = [](unsigned char c) { return std::isspace(c) != 0; };
  size_t b = 0, e = s.size();
  while (b < e && ws(s[b])) ++b;
  while (e > b && ws(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::optional<PaperInches> paper_size(std::string_view paper_type) {
  if (paper_type == "thermal_58") return PaperInches{2.283, 11.69};
  if (paper_type == "thermal_80") return PaperInches{3.15, 11.69};
  if (paper_type == "a4") return PaperInches{8.27, 11.69};
  return std::nullopt;
}

// A4, an unknown type or an unmeasured height keep the paper type's own size. Otherwise the length
// is content × scale + both margins + 2 mm, clamped to 40–3000 mm: 100 mm at scale 1 with 2 mm
// margins gives 106 mm, about 4.17 in. The width never changes.
std::optional<PaperInches> job_paper(const PrintJob& job) {
  auto size = paper_size(job.paper_type);
  if (!size || job.paper_type == "a4" || !job.content_height_mm) return size;
  // A little slack so rounding never pushes the last line onto a second page.
  const double mm = *job.content_height_mm * job.scale + 2 * job.margin_mm + 2;
  size->height = std::clamp(mm, kMinRollMm, kMaxRollMm) / 25.4;
  return size;
}

// An unknown paper type leaves the PageSpec's own paper size untouched. Colour and two-sided are
// on only for the exact values "color" and "two_sided".
platform::PageSpec page_spec(const PrintJob& job) {
  platform::PageSpec p;
  if (auto size = job_paper(job)) {
    p.paper_width_mm = size->width * 25.4;
    p.paper_height_mm = size->height * 25.4;
  }
  p.landscape = job.landscape;
  p.margin_mm = job.margin_mm;
  p.scale = job.scale;
  p.copies = job.copies;
  p.color = job.color_mode == "color";
  p.two_sided = job.duplex == "two_sided";
  return p;
}

platform::JobOptions queue_options(const PrintJob& job) {
  platform::JobOptions o;
  o.title = "Nuvark POS";
  o.copies = 1;
  o.sides = job.duplex == "two_sided" ? "two-sided-long-edge" : "one-sided";
  o.color_mode = job.color_mode == "color" ? "color" : "monochrome";
  if (job.paper_type == "a4") {
    o.media = "A4";
  } else if (auto size = job_paper(job)) {
    char buf[64];
    // An 80 mm roll cut to 106 mm gives "Custom.80.01x106.00mm". An unknown paper type leaves
    // media unset.
    std::snprintf(buf, sizeof buf, "Custom.%.2fx%.2fmm", size->width * 25.4, size->height * 25.4);
    o.media = buf;
  }
  return o;
}

namespace {

// Position of `needle` in `hay`, ignoring ASCII case; npos when absent.
size_t find_ci(std::string_view hay, std::string_view needle, size_t from = 0) {
  // A plain scan that compares each window byte by byte after lowercasing; a start past the end
  // finds nothing.
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                                    std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// The tag goes after the first real head tag, else after a leading doctype, else at the very
// start. For "<html><HEAD lang=x><title>", it goes right after "<HEAD lang=x>".
std::string with_script_blocking_csp(std::string_view html) {
  static constexpr std::string_view kMeta =
      "<meta http-equiv=\"Content-Security-Policy\" "
      "content=\"script-src 'none'; object-src 'none'; base-uri 'none'\">";
  size_t insert_at = 0;
  // After the opening <head …> tag (not <header>).
  for (size_t at = find_ci(html, "<head"); at != std::string_view::npos;
       at = find_ci(html, "<head", at + 1)) {
    const size_t after = at + 5;
    // Requiring '>' or whitespace after "<head" skips "<header".
    if (after < html.size() &&
        (html[after] == '>' || std::isspace(static_cast<unsigned char>(html[after])))) {
      const size_t close = html.find('>', after);
      if (close != std::string_view::npos) insert_at = close + 1;
      // The first real head ends the search even with no closing '>'; the doctype fallback then
      // applies.
      break;
    }
  }
  if (insert_at == 0) {
    // No head: right after a leading doctype, so the rendering mode stays.
    size_t start = 0;
    while (start < html.size() && std::isspace(static_cast<unsigned char>(html[start]))) ++start;
    if (find_ci(html.substr(start), "<!doctype") == 0) {
      const size_t close = html.find('>', start);
      if (close != std::string_view::npos) insert_at = close + 1;
    }
  }
  std::string out;
  out.reserve(html.size() + kMeta.size());
  out.append(html.substr(0, insert_at));
  out.append(kMeta);
  out.append(html.substr(insert_at));
  return out;
}

}  // namespace nuvark::printer
