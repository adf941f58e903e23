// Printer commands and silent-print logic, with fake printing system and
// print engine: options, name cleaning, listings, the print flow and the
// job following.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include "bridge/dispatcher.h"
#include "fakes.h"
#include "platform/print_engine.h"
#include "platform/testing/fake_print_engine.h"
#include "platform/testing/fake_printer_system.h"
#include "platform/printer_system.h"
#include "printer/commands.h"
#include "printer/print_flow.h"
#include "printer/print_options.h"
#include "printer/printers.h"
#include "printer/texts.h"

namespace nuvark::printer {
namespace {

using namespace std::chrono_literals;
using platform::JobState;
using platform::JobStatus;

// ---------------------------------------------------------------- options

TEST(PrintOptions, OnlyHtmlGivesTheDefaults) {
  // read_print_job turns the command's JSON options into a PrintJob. With only html given, every
  // other field takes its default: no printer name, thermal_80 paper, portrait, 2 mm margin, one
  // copy and scale 1.0.
  PrintJob j = read_print_job({{"html", "<p>x</p>"}});
  EXPECT_EQ(j.html, "<p>x</p>");
  EXPECT_EQ(j.printer_name, "");
  EXPECT_EQ(j.paper_type, "thermal_80");
  EXPECT_FALSE(j.landscape);
  EXPECT_DOUBLE_EQ(j.margin_mm, 2);
  EXPECT_EQ(j.copies, 1);
  EXPECT_DOUBLE_EQ(j.scale, 1.0);
  // page_spec derives the engine's page from the job. The default thermal_80 gives 80.01 mm by
  // 296.926 mm, compared within 1e-9 because both are computed doubles.
  platform::PageSpec p = page_spec(j);
  EXPECT_NEAR(*p.paper_width_mm, 80.01, 1e-9);
  EXPECT_NEAR(*p.paper_height_mm, 296.926, 1e-9);
  EXPECT_FALSE(p.color);
  EXPECT_FALSE(p.two_sided);
  // Nulls count as absent.
  PrintJob n = read_print_job({{"html", ""},
                               {"copies", nullptr},
                               {"marginMm", nullptr},
                               {"paperType", nullptr},
                               {"landscape", nullptr}});
  // Each null field falls back to the same default a missing key would give, so callers may send
  // null for "not set".
  EXPECT_EQ(n.copies, 1);
  EXPECT_DOUBLE_EQ(n.margin_mm, 2);
  EXPECT_EQ(n.paper_type, "thermal_80");
}

// Each row gives one option and the page values it must produce. Copies are clamped to 1..10, so 0
// and -3 give 1 and 25 gives 10. scalePercent is divided by 100 and clamped to 0.5..1.5, so 10
// gives 0.5, 400 gives 1.5 and 87.5 gives 0.875. marginMm is clamped to 0..25.
TEST(PrintOptions, ClampsAndExactMatches) {
  struct Case {
    Json options;
    int copies;
    double scale, margin;
    bool color, two_sided, has_paper;
  };
  // colorMode and duplex match only exactly: "Color" and "Two_Sided" leave the page monochrome and
  // one-sided. Paper types outside the known set, even "A4" in capitals, give no paper size at
  // all.
  const Case cases[] = {
      {{{"copies", 0}}, 1, 1.0, 2, false, false, true},
      {{{"copies", -3}}, 1, 1.0, 2, false, false, true},
      {{{"copies", 25}}, 10, 1.0, 2, false, false, true},
      {{{"copies", 10}}, 10, 1.0, 2, false, false, true},
      {{{"scalePercent", 10}}, 1, 0.5, 2, false, false, true},
      {{{"scalePercent", 400}}, 1, 1.5, 2, false, false, true},
      {{{"scalePercent", 87.5}}, 1, 0.875, 2, false, false, true},
      {{{"marginMm", -1}}, 1, 1.0, 0, false, false, true},
      {{{"marginMm", 40}}, 1, 1.0, 25, false, false, true},
      {{{"marginMm", 3.5}}, 1, 1.0, 3.5, false, false, true},
      {{{"colorMode", "color"}, {"duplex", "two_sided"}}, 1, 1.0, 2, true, true, true},
      {{{"colorMode", "Color"}, {"duplex", "Two_Sided"}}, 1, 1.0, 2, false, false, true},
      {{{"paperType", "A4"}}, 1, 1.0, 2, false, false, false},
      {{{"paperType", "letter"}}, 1, 1.0, 2, false, false, false},
  };
  // html is added to every row because read_print_job rejects options without it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    Json o = c.options;
    o["html"] = "x";
    PrintJob j = read_print_job(o);
    platform::PageSpec p = page_spec(j);
    EXPECT_EQ(p.copies, c.copies);
    EXPECT_DOUBLE_EQ(p.scale, c.scale);
    EXPECT_DOUBLE_EQ(p.margin_mm, c.margin);
    EXPECT_EQ(p.color, c.color);
    EXPECT_EQ(p.two_sided, c.two_sided);
    EXPECT_EQ(p.paper_width_mm.has_value(), c.has_paper);
    // The queue's media string is empty exactly when page_spec has no paper width, so the two
    // derivations must agree on which paper types are known.
    EXPECT_EQ(queue_options(j).media.empty(), !c.has_paper);
  }
}

// Each paper type maps to a page width and to the media name the print queue gets.
TEST(PrintOptions, PaperSizesAndQueueOptions) {
  struct Case {
    const char* paper;
    double width_mm;
    const char* media;
  };
  // Thermal rolls become custom media with both sides rounded to two decimals: 57.9882 gives
  // 57.99, and the default height 296.926 gives 296.93. a4 uses the named size instead.
  const Case cases[] = {
      {"thermal_58", 57.9882, "Custom.57.99x296.93mm"},
      {"thermal_80", 80.01, "Custom.80.01x296.93mm"},
      {"a4", 210.058, "A4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper);
    PrintJob j = read_print_job({{"html", "x"}, {"paperType", c.paper}, {"copies", 3}});
    EXPECT_NEAR(*page_spec(j).paper_width_mm, c.width_mm, 1e-9);
    platform::JobOptions o = queue_options(j);
    EXPECT_EQ(o.media, c.media);
    // Copies are rendered into the document; the queue prints it once.
    EXPECT_EQ(o.copies, 1);
    EXPECT_EQ(page_spec(j).copies, 3);
    // With no duplex or colorMode given, the queue options default to one-sided monochrome.
    EXPECT_EQ(o.sides, "one-sided");
    EXPECT_EQ(o.color_mode, "monochrome");
  }
  // two_sided maps to long-edge duplex in the queue options.
  PrintJob duplex =
      read_print_job({{"html", "x"}, {"duplex", "two_sided"}, {"colorMode", "color"}});
  EXPECT_EQ(queue_options(duplex).sides, "two-sided-long-edge");
  EXPECT_EQ(queue_options(duplex).color_mode, "color");
}

// A measured contentHeightMm sets the roll length to the content times the scale, plus a margin on
// each side, plus 2 mm. For example, 100 mm at 50 % with 2 mm margins gives 50 + 4 + 2 = 56.
TEST(PrintOptions, RollPaperIsAsLongAsTheMeasuredContent) {
  struct Case {
    Json options;
    double height_mm;
    const char* media;
  };
  // The result is clamped to 40..3000 mm. A missing or negative measure falls back to the paper
  // type's own height, and a4 ignores the measure entirely.
  const Case cases[] = {
      // 120 mm of content, 2 mm margins on each side, 2 mm slack.
      {{{"paperType", "thermal_80"}, {"contentHeightMm", 120}}, 126, "Custom.80.01x126.00mm"},
      {{{"paperType", "thermal_58"}, {"contentHeightMm", 90.5}, {"marginMm", 0}},
       92.5,
       "Custom.57.99x92.50mm"},
      {{{"paperType", "thermal_80"}, {"contentHeightMm", 100}, {"scalePercent", 50}},
       56,
       "Custom.80.01x56.00mm"},
      // A very short slip, and a runaway measure, stay within bounds.
      {{{"paperType", "thermal_80"}, {"contentHeightMm", 5}}, 40, "Custom.80.01x40.00mm"},
      {{{"paperType", "thermal_80"}, {"contentHeightMm", 1e9}}, 3000, "Custom.80.01x3000.00mm"},
      // Nothing measured (or nonsense): the paper type's own length.
      {{{"paperType", "thermal_80"}}, 296.926, "Custom.80.01x296.93mm"},
      {{{"paperType", "thermal_80"}, {"contentHeightMm", -4}}, 296.926, "Custom.80.01x296.93mm"},
      // A4 is a sheet, never cut.
      {{{"paperType", "a4"}, {"contentHeightMm", 120}}, 296.926, "A4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    Json o = c.options;
    o["html"] = "x";
    PrintJob j = read_print_job(o);
    // A tolerance of 1e-3 absorbs the floating-point error from scaling and adding the margins.
    EXPECT_NEAR(*page_spec(j).paper_height_mm, c.height_mm, 1e-3);
    EXPECT_EQ(queue_options(j).media, c.media);
  }
}

// Each option must have its exact JSON type. copies must be an integer within 32 bits, so 2.5, a
// string and 2^31 are refused. Booleans, numbers and strings are never coerced, and html must be
// present as a string.
TEST(PrintOptions, WrongTypesAreRejectedBeforePrinting) {
  const Json bad[] = {
      {{"html", "x"}, {"copies", 2.5}},
      {{"html", "x"}, {"copies", 2147483648LL}},
      {{"html", "x"}, {"copies", -2147483649LL}},
      {{"html", "x"}, {"copies", "2"}},
      {{"html", "x"}, {"landscape", "yes"}},
      {{"html", "x"}, {"marginMm", "2"}},
      {{"html", "x"}, {"scalePercent", true}},
      {{"html", "x"}, {"printerName", 5}},
      {{"html", "x"}, {"paperType", Json::array()}},
      {{"printerName", "P"}},
      {{"html", nullptr}},
      {{"html", 7}},
  };
  // Any refusal must throw Failure whose text starts with the command's invalid-argument prefix.
  // rfind with position 0 is a starts-with test.
  for (const auto& o : bad) {
    SCOPED_TRACE(o.dump());
    try {
      read_print_job(o);
      // Reached only when read_print_job returned without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(std::string(f.what()).rfind(
                    "invalid args `options` for command `desktop_silent_print_html`", 0),
                0u)
          << f.what();
    }
  }
  // The 32-bit bounds themselves are accepted (and clamped).
  EXPECT_EQ(read_print_job({{"html", "x"}, {"copies", 2147483647}}).copies, 10);
  // -2^31 is still inside the 32-bit range, so it passes type checking and is then clamped up to
  // one copy.
  EXPECT_EQ(read_print_job({{"html", "x"}, {"copies", -2147483648LL}}).copies, 1);
}

// clean_printer_name removes the listed labels, the English ones and the Bengali ones, wherever
// they occur, then trims surrounding whitespace.
TEST(PrintOptions, PrinterNameCleaning) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Matching is by case-sensitive substring, not by whole word. "Defaultprinter" loses its prefix,
  // but "(system)" and "default" in lower case stay. In the last row, removing the inner
  // "(System)" joins "(Sys" and "tem)" into a new "(System)", which is kept because each label is
  // removed in a single pass.
  const Case cases[] = {
      {"POS-80 (System) ডিফল্ট", "POS-80"},
      {"Default", ""},
      {"(সিস্টেম)", ""},
      {"  EPSON TM-T20 (ম্যানুয়াল) ", "EPSON TM-T20"},
      {"Defaultprinter", "printer"},
      {"POS (system)", "POS (system)"},  // case-sensitive
      {"default POS", "default POS"},
      {"ডিফল্ট ডিফল্ট Kitchen", "Kitchen"},
      {"(Sys(System)tem)", "(System)"},  // one pass per label: what the removal joins stays
  };
  for (const auto& c : cases) EXPECT_EQ(clean_printer_name(c.in), c.out) << c.in;
  // read_print_job applies the same cleaning to printerName, so the flow only ever sees the
  // cleaned name.
  EXPECT_EQ(read_print_job({{"html", "x"}, {"printerName", "POS-80 (System) ডিফল্ট"}}).printer_name,
            "POS-80");
}

// with_script_blocking_csp inserts a Content-Security-Policy meta tag with script-src 'none' into
// the HTML before it is rendered.
TEST(PrintOptions, ScriptBlockingPolicyGoesIntoTheHead) {
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\"";
  struct Case {
    const char* in;
    const char* before;  // the text the policy must follow directly
  };
  // The tag goes directly after the opening head tag, matched in any case and with attributes.
  // Without a head it goes after the doctype, and otherwise at the very start. A header element is
  // not taken for head, even when a real head tag follows it.
  const Case cases[] = {
      {"<!DOCTYPE html><html><head><title>t</title></head><body></body></html>", "<head>"},
      {"<html><HEAD lang=bn><title>t</title></HEAD></html>", "<HEAD lang=bn>"},
      {"<!doctype html><html><body><header>h</header></body></html>", "<!doctype html>"},
      {"<p>bare</p>", ""},
      {"<header>x</header><head></head>", "<head>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The test locates the inserted tag by its opening text, so each input is assumed to contain
    // no such meta tag already.
    const std::string out = with_script_blocking_csp(c.in);
    const size_t at = out.find(meta);
    ASSERT_NE(at, std::string::npos);
    const std::string before = c.before;
    // The text just before the tag must equal the expected "before". The size guard keeps substr
    // from underflowing when the tag is at the very start and "before" is empty.
    EXPECT_EQ(out.substr(0, at).size() >= before.size()
                  ? out.substr(at - before.size(), before.size())
                  : "",
              before);
    EXPECT_NE(out.find("script-src 'none'"), std::string::npos);
    // Nothing of the document is lost.
    std::string rest = out;
    // Cutting out the tag, from its start through its first '>', must give back the input exactly.
    // This proves that nothing else in the document was altered.
    rest.erase(at, out.find('>', at) + 1 - at);
    EXPECT_EQ(rest, c.in);
  }
}

// ---------------------------------------------------------------- listings

TEST(WindowsListing, SampleOutputs) {
  // Sample listing text: a JSON array of printer objects with PascalCase fields, one of them with
  // a null driver.
  const std::string two =
      R"([{"Name":"POS-80","Default":true,"WorkOffline":false,"PrinterStatus":3,"Shared":false,)"
      R"("PortName":"USB001","DriverName":"POS-80 Driver"},)"
      R"({"Name":"Office","Default":false,"WorkOffline":true,"Shared":true,"PortName":"IP_10.0.0.5","DriverName":null}])";
  // Whitespace and CR LF around the JSON are ignored before parsing.
  auto list = parse_windows_listing("  \r\n" + two + "\r\n");
  ASSERT_EQ(list.size(), 2u);
  // to_json gives seven snake_case keys. is_online is the inverse of WorkOffline, and status_text
  // follows is_online.
  EXPECT_EQ(to_json(list[0]), Json({{"name", "POS-80"},
                                    {"is_default", true},
                                    {"is_online", true},
                                    {"is_shared", false},
                                    {"port_name", "USB001"},
                                    {"driver_name", "POS-80 Driver"},
                                    {"status_text", text::kStatusOnline}}));
  // A null DriverName stays null in the output, and WorkOffline true marks the printer offline.
  EXPECT_EQ(to_json(list[1]), Json({{"name", "Office"},
                                    {"is_default", false},
                                    {"is_online", false},
                                    {"is_shared", true},
                                    {"port_name", "IP_10.0.0.5"},
                                    {"driver_name", nullptr},
                                    {"status_text", text::kStatusOffline}}));

  struct Case {
    std::string output;
    std::vector<std::string> names;
  };
  // A single printer may come as a bare object rather than an array. Empty text, non-JSON text,
  // JSON with trailing text, and a bare number all yield no printers, not an error.
  const Case cases[] = {
      // One printer: a bare object.
      {R"({"Name":"Solo","Default":true})", {"Solo"}},
      {"", {}},
      {"   \n", {}},
      {"Get-CimInstance : access denied", {}},
      {R"([{"Name":"A"}] trailing)", {}},
      {R"([{"Name":"A"},5,"text",null,{"Name":7},{"NoName":"x"},{"Name":"B"}])", {"A", "B"}},
      {R"(42)", {}},
      {"[]", {}},
  };
  // Inside an array, elements that are not objects, or lack a string Name, are skipped while the
  // valid ones keep their order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto got = parse_windows_listing(c.output);
    std::vector<std::string> names;
    for (const auto& p : got) names.push_back(p.name);
    EXPECT_EQ(names, c.names);
  }
}

// Rules for the individual fields of one listed printer.
TEST(WindowsListing, FieldRules) {
  struct Case {
    const char* element;
    bool online, shared, is_default;
    Json port;
  };
  // A port starting with two backslashes marks the printer shared whatever Shared says, while a
  // single backslash does not. Booleans must be real JSON booleans, so "true" or 1 count as false.
  // A null WorkOffline means online, and a non-string PortName becomes null.
  const Case cases[] = {
      // A network path makes a printer shared even when Shared is false.
      {R"({"Name":"N","Shared":false,"PortName":"\\\\server\\pos"})", true, true, false,
       "\\\\server\\pos"},
      {R"({"Name":"N","PortName":"\\x"})", true, false, false, "\\x"},
      {R"({"Name":"N","PortName":"\\\\"})", true, true, false, "\\\\"},
      {R"({"Name":"N","WorkOffline":null})", true, false, false, nullptr},
      {R"({"Name":"N","WorkOffline":"true","Default":"true","Shared":1})", true, false, false,
       nullptr},
      {R"({"Name":"N","PortName":5})", true, false, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    // Each element is parsed on its own, as a bare object.
    auto got = parse_windows_listing(c.element);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].is_online, c.online);
    EXPECT_EQ(got[0].is_shared, c.shared);
    EXPECT_EQ(got[0].is_default, c.is_default);
    EXPECT_EQ(to_json(got[0])["port_name"], c.port);
    EXPECT_EQ(got[0].status_text, c.online ? text::kStatusOnline : text::kStatusOffline);
  }
  // Names are kept as reported, invalid UTF-8 replaced.
  auto odd = parse_windows_listing("{\"Name\":\" Caf\xE9 \"}");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].name, " Caf\xEF\xBF\xBD ");
}

// utf8_replace_invalid keeps valid UTF-8 and replaces each bad stretch with U+FFFD.
TEST(WindowsListing, Utf8Replacement) {
  struct Case {
    std::string in, out;
  };
  const std::string r = "\xEF\xBF\xBD";
  // A truncated sequence gives one replacement even when an ASCII byte follows it. Overlong forms,
  // surrogates and code points above U+10FFFF give one replacement per byte, for example four for
  // the four-byte F4 90 sequence. A valid four-byte character passes unchanged.
  const Case cases[] = {
      {"plain", "plain"},
      {"বাংলা", "বাংলা"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE0\xA6", r},  // truncated three-byte sequence: one replacement
      {"\xE0\xA6"
       "x",
       r + "x"},
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_replace_invalid(c.in), c.out) << c.in;
}

// from_queue maps a print-queue entry with CUPS attributes onto the same DesktopPrinter shape as
// the Windows listing.
TEST(QueueMapping, CupsAttributesToDesktopPrinter) {
  struct Case {
    std::map<std::string, std::string> attrs;
    bool online, shared;
    Json port, driver;
  };
  // A printer-state of 5, or reasons containing offline-report or paused, mean offline, while a
  // mere warning reason leaves it online. printer-is-shared "true" marks it shared. A network
  // device-uri scheme also marks it shared, and the scheme check ignores case (IPPS), while usb
  // and file do not. A missing device-uri or make-and-model gives null port and driver.
  const Case cases[] = {
      {{{"printer-state", "3"},
        {"printer-state-reasons", "none"},
        {"printer-is-shared", "false"},
        {"device-uri", "usb://EPSON/TM-T20"},
        {"printer-make-and-model", "Epson TM-T20"}},
       true,
       false,
       "usb://EPSON/TM-T20",
       "Epson TM-T20"},
      {{{"printer-state", "5"}}, false, false, nullptr, nullptr},
      {{{"printer-state", "3"}, {"printer-state-reasons", "offline-report"}},
       false,
       false,
       nullptr,
       nullptr},
      {{{"printer-state", "4"}, {"printer-state-reasons", "media-low-warning,paused"}},
       false,
       false,
       nullptr,
       nullptr},
      {{{"printer-state-reasons", "cover-open-warning"}}, true, false, nullptr, nullptr},
      {{{"printer-is-shared", "true"}, {"device-uri", "file:///dev/null"}},
       true,
       true,
       "file:///dev/null",
       nullptr},
      {{{"printer-is-shared", "false"}, {"device-uri", "IPPS://printer.local/ipp"}},
       true,
       true,
       "IPPS://printer.local/ipp",
       nullptr},
      {{{"device-uri", "socket://10.0.0.9:9100"}}, true, true, "socket://10.0.0.9:9100", nullptr},
      {{{"device-uri", "usb://x"}}, true, false, "usb://x", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Json(c.attrs).dump());
    // The entry's fields are the queue name, the default flag and the attribute map, so name and
    // is_default come straight through.
    platform::PrinterEntry e{"Q", true, c.attrs};
    DesktopPrinter p = from_queue(e);
    Json j = to_json(p);
    EXPECT_EQ(j["name"], "Q");
    EXPECT_EQ(j["is_default"], true);
    EXPECT_EQ(j["is_online"], c.online);
    EXPECT_EQ(j["is_shared"], c.shared);
    EXPECT_EQ(j["port_name"], c.port);
    EXPECT_EQ(j["driver_name"], c.driver);
    EXPECT_EQ(j["status_text"], c.online ? text::kStatusOnline : text::kStatusOffline);
    // The JSON always has exactly the seven keys, with absent values written as null rather than
    // left out.
    EXPECT_EQ(j.size(), 7u);
  }
}

TEST(QueueMapping, PrinterPageUrl) {
  // cups_printer_page_url builds the local printer page address with the queue name
  // percent-encoded.
  EXPECT_EQ(cups_printer_page_url("POS-80"), "http://localhost:631/printers/POS-80");
  // A space, a slash, ?, & and # are each escaped, so the name stays a single path segment.
  EXPECT_EQ(cups_printer_page_url("Front desk/1?&#"),
            "http://localhost:631/printers/Front%20desk%2F1%3F%26%23");
  EXPECT_EQ(cups_printer_page_url("রসিদ"),
            "http://localhost:631/printers/%E0%A6%B0%E0%A6%B8%E0%A6%BF%E0%A6%A6");
}

// ---------------------------------------------------------------- fakes

JobStatus status(JobState s, bool stopped = false, std::string reasons = "none") {
  JobStatus st;
  st.state = s;
  st.printer_stopped = stopped;
  st.printer_reasons = std::move(reasons);
  return st;
}

using platform::testing::FakePrinterSystem;
using FakeEngine = platform::testing::FakePrintEngine;
using EngineMode = FakeEngine::Mode;

// Wires a fake printing system and a fake engine into an AppContext, registers the printer
// commands and dispatches them synchronously.
class PrinterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture keeps its own shared pointers to the fakes, so tests can change their answers
    // and read what they saw after SetUp.
    printers_ = std::make_shared<FakePrinterSystem>();
    engine_ = std::make_shared<FakeEngine>();
    ctx_.os.printers = printers_;
    ctx_.os.print_engine = engine_;
    // Runs UI work at once, on the calling thread.
    ctx_.os.post_to_ui = [](std::function<void()> fn) { fn(); };
    // Commands must be registered before the Dispatcher is built from the table.
    register_printer_commands(table_);
    dispatcher_ = std::make_unique<Dispatcher>(table_, ctx_);
  }
  // Some tests shorten the global system-call limit, so it is restored after each test to keep
  // later tests unaffected.
  void TearDown() override { set_system_call_limit_for_tests(kSystemCallLimit); }

  // call_sync blocks until the command answers and returns either its JSON value or its error
  // text.
  Result<Json> call(const std::string& name, const Json& args = Json::object()) {
    return dispatcher_->call_sync(name, args);
  }
  // Runs the print flow directly rather than through the dispatcher, with a deadline of its own.
  Status print(const Json& options, std::chrono::milliseconds deadline = 2s) {
    std::promise<Status> p;
    // The completion callback may fire on another thread, so the answer is handed over through a
    // promise.
    run_silent_print(ctx_.os, read_print_job(options), std::nullopt, deadline,
                     [&p](Status s) { p.set_value(std::move(s)); });
    return p.get_future().get();
  }

  AppContext ctx_;
  CommandTable table_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::shared_ptr<FakePrinterSystem> printers_;
  std::shared_ptr<FakeEngine> engine_;
};

// ---------------------------------------------------------------- commands

TEST_F(PrinterCommands, BlankNamesAreRefusedWithoutAsking) {
  // A blank or whitespace-only printer name is refused with the same text by all three commands.
  for (const char* cmd : {"desktop_set_default_printer", "desktop_open_printer_properties",
                          "desktop_open_printer_preferences"}) {
    for (const char* name : {"", "   ", "\t\n"}) {
      auto r = call(cmd, {{"printerName", name}});
      ASSERT_FALSE(r.ok()) << cmd;
      EXPECT_EQ(r.error(), text::kChooseName) << cmd;
    }
  }
  // seen() records each call that reaches the fake system. It staying empty shows the names were
  // refused before the printing system was asked.
  EXPECT_TRUE(printers_->seen().empty());
}

TEST_F(PrinterCommands, ListingNeverFails) {
  printers_->listing = std::vector<platform::PrinterEntry>{
      {"B-Queue", false, {{"printer-state", "3"}}}, {"A-Queue", true, {{"printer-state", "5"}}}};
  // The listing reports no error: the system's order is kept and queue states are mapped per
  // printer.
  auto r = call("desktop_list_printers");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 2u);
  EXPECT_EQ(r.value()[0]["name"], "B-Queue");  // the system's order is kept
  EXPECT_EQ(r.value()[1]["is_online"], false);

  // A failing printing system yields an empty array rather than an error.
  printers_->listing = Result<std::vector<platform::PrinterEntry>>::fail("cupsd is down");
  EXPECT_EQ(call("desktop_list_printers").value(), Json::array());

  // A printing system that does not answer in time gives an empty list.
  set_system_call_limit_for_tests(100ms);
  // With the limit at 100 ms and a reply delayed by 600 ms, the command gives up early. The 500 ms
  // bound shows it does not wait for the reply.
  printers_->listing = std::vector<platform::PrinterEntry>{{"Slow", false, {}}};
  printers_->delay = 600ms;
  const auto start = Clock::now();
  EXPECT_EQ(call("desktop_list_printers").value(), Json::array());
  EXPECT_LT(Clock::now() - start, 500ms);

  // Without a printing system at all the listing is also empty.
  ctx_.os.printers = nullptr;
  EXPECT_EQ(call("desktop_list_printers").value(), Json::array());
}

TEST_F(PrinterCommands, SetDefaultOutcomes) {
  // The name is trimmed before use, so "  POS 80 " reaches the system as "POS 80".
  ASSERT_TRUE(call("desktop_set_default_printer", {{"printerName", "  POS 80 "}}).ok());
  EXPECT_EQ(printers_->seen().back(), "default:POS 80");

  // A false answer from the system and a failure get different texts, and a failure carries the
  // system's own message.
  printers_->default_result = false;
  EXPECT_EQ(call("desktop_set_default_printer", {{"printerName", "Nope"}}).error(),
            text::kSetDefaultProblem);

  printers_->default_result = Result<bool>::fail("Permission denied");
  EXPECT_EQ(call("desktop_set_default_printer", {{"printerName", "P"}}).error(),
            std::string(text::kSetDefaultFailed) + " Permission denied");

  set_system_call_limit_for_tests(100ms);
  printers_->default_result = true;
  // The reply is delayed 600 ms past the 100 ms limit, so the error reports the limit that was
  // waited, written as 0.1 seconds.
  printers_->delay = 600ms;
  // The text gives the time actually waited.
  EXPECT_EQ(call("desktop_set_default_printer", {{"printerName", "P"}}).error(),
            std::string(text::kSetDefaultFailed) + " প্রিন্টিং সিস্টেম ০.১ সেকেন্ডে সাড়া দেয়নি।");
}

TEST_F(PrinterCommands, SettingsPagesAndTheirErrors) {
  ASSERT_TRUE(call("desktop_open_printer_properties", {{"printerName", " Kitchen "}}).ok());
  ASSERT_TRUE(call("desktop_open_printer_preferences", {{"printerName", "Bar"}}).ok());
  // Both settings commands trim the name and open the same printer page through the system.
  EXPECT_EQ(printers_->seen(), (std::vector<std::string>{"page:Kitchen", "page:Bar"}));
  // A failure to open the page is prefixed with the text of whichever command asked.
  printers_->page_result = Status::fail("no browser");
  EXPECT_EQ(call("desktop_open_printer_properties", {{"printerName", "K"}}).error(),
            std::string(text::kPropertiesFailed) + " no browser");
  EXPECT_EQ(call("desktop_open_printer_preferences", {{"printerName", "K"}}).error(),
            std::string(text::kPreferencesFailed) + " no browser");
  // Missing argument: the bridge rejects it.
  EXPECT_NE(call("desktop_open_printer_properties").error().find("printerName"), std::string::npos);
}

TEST_F(PrinterCommands, WithoutAWindowThePrintCommandsSaySo) {
  // Without a way to post work to the UI and without an engine, there is no window to print from.
  ctx_.os.post_to_ui = nullptr;
  ctx_.os.print_engine = nullptr;
  EXPECT_EQ(call("desktop_show_print_dialog").error(), text::kNoAppWindow);
  // The silent print reports an engine-start failure with the no-window reason.
  EXPECT_EQ(call("desktop_silent_print_html", {{"options", {{"html", "<p>x</p>"}}}}).error(),
            std::string(text::kEngineStart) + " " + text::kNoWindowMode);
  // Bad options are still reported as such.
  EXPECT_EQ(call("desktop_silent_print_html", {{"options", {{"html", "x"}, {"copies", 2.5}}}})
                .error()
                .rfind("invalid args `options`", 0),
            0u);
}

// The print dialog needs the engine's main window; when there is none, the command answers with
// the no-window text.
TEST_F(PrinterCommands, PrintDialog) {
  ASSERT_TRUE(call("desktop_show_print_dialog").ok());
  EXPECT_EQ(engine_->dialogs, 1);
  engine_->has_main_window = false;
  EXPECT_EQ(call("desktop_show_print_dialog").error(), text::kNoAppWindow);
}

TEST_F(PrinterCommands, BadOptionsPrintNothing) {
  auto r = call("desktop_silent_print_html", {{"options", {{"html", "x"}, {"copies", 2.5}}}});
  EXPECT_EQ(r.error().rfind("invalid args `options`", 0), 0u) << r.error();
  // Null options are refused with an error that names options.
  EXPECT_NE(call("desktop_silent_print_html", {{"options", nullptr}}).error().find("options"),
            std::string::npos);
  // No render label and no calls on the system show that invalid options never reach the engine or
  // the queue.
  EXPECT_TRUE(engine_->label.empty());
  EXPECT_TRUE(printers_->seen().empty());
}

// ---------------------------------------------------------------- print flow

TEST_F(PrinterCommands, SilentPrintRendersSubmitsAndFollows) {
  // The statuses are returned in order while the job is followed, ending in Completed.
  printers_->statuses = {status(JobState::Pending), status(JobState::Processing),
                         status(JobState::Completed)};
  auto r =
      call("desktop_silent_print_html", {{"options",
                                          {{"html", "<html><head></head><body>রসিদ</body></html>"},
                                           {"printerName", "POS-80 (System)"},
                                           {"copies", 2},
                                           {"paperType", "thermal_58"}}}});
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.value().is_null());
  // Each print gets a worker label made of a fixed prefix and 32 lowercase hex digits.
  EXPECT_TRUE(std::regex_match(engine_->label, std::regex("nuvark-print-[0-9a-f]{32}")));
  // The engine receives the HTML with the script-blocking policy inserted and the Bengali content
  // intact.
  EXPECT_NE(engine_->html.find("script-src 'none'"), std::string::npos);
  EXPECT_NE(engine_->html.find("রসিদ"), std::string::npos);
  // Copies go into the rendered page, and the name is cleaned of "(System)" before submission.
  EXPECT_EQ(engine_->page.copies, 2);
  EXPECT_EQ(printers_->seen(), (std::vector<std::string>{"submit:POS-80"}));
  // The PDF existed when it was submitted, and the submitted path is the one the engine wrote.
  EXPECT_TRUE(printers_->pdf_existed);
  EXPECT_EQ(printers_->submitted_pdf, engine_->pdf_path);
  EXPECT_EQ(printers_->submitted.media, "Custom.57.99x296.93mm");
  // The worker is closed and the temporary PDF is gone.
  EXPECT_EQ(engine_->closed, std::vector<std::string>{engine_->label});
  EXPECT_FALSE(std::filesystem::exists(engine_->pdf_path));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(engine_->pdf_path).parent_path()));
}

TEST_F(PrinterCommands, EngineFailureAndSilenceAreReported) {
  // A failed render returns the engine's reason through failure_text. Nothing is submitted, but
  // the worker is still closed.
  engine_->mode = EngineMode::Fail;
  Status failed = print({{"html", "x"}});
  EXPECT_EQ(failed.error(), failure_text("the engine broke off"));
  EXPECT_TRUE(printers_->seen().empty());
  EXPECT_EQ(engine_->closed.size(), 1u);

  // An engine that never answers runs until the deadline, then times out. The worker is closed on
  // this path as well.
  engine_->mode = EngineMode::Never;
  const auto start = Clock::now();
  Status silent = print({{"html", "x"}}, 300ms);
  EXPECT_EQ(silent.error(), text::kTimeout);
  // The elapsed time is at least the deadline, so the flow does not give up early.
  EXPECT_GE(Clock::now() - start, 300ms);
  EXPECT_EQ(engine_->closed.size(), 2u);
  EXPECT_EQ(engine_->closed.back(), engine_->label);
  EXPECT_TRUE(printers_->seen().empty());
}

TEST_F(PrinterCommands, SubmissionRefusedNamesTheCauseInBengali) {
  using platform::PrintCause;
  struct Case {
    PrintCause cause;
    const char* detail;
    std::string expected;
  };
  // Each refusal cause has its own text after the start-failed prefix. Only Other appends the
  // system's detail in parentheses, and for the other causes the detail is dropped.
  const Case cases[] = {
      {PrintCause::NoPrinter, "No destinations added.", text::kCauseNoPrinter},
      {PrintCause::NoDefault, "", text::kCauseNoDefault},
      {PrintCause::UnknownPrinter, "The printer or class does not exist.",
       text::kCauseUnknownPrinter},
      {PrintCause::ServiceDown, "Connection refused", text::kCauseServiceDown},
      {PrintCause::NotAccepting, "Destination \"P\" is not accepting jobs.",
       text::kCauseNotAccepting},
      {PrintCause::Paused, "", text::kCausePaused},
      {PrintCause::Unreachable, "", text::kCauseUnreachable},
      // A cause without words of its own keeps the system's text for support.
      {PrintCause::Other, "Bad request", std::string(text::kCauseOther) + " (Bad request)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    // Job id 0 together with a cause marks the submission as refused.
    printers_->submit_result = platform::Submission{0, c.cause, c.detail};
    EXPECT_EQ(print({{"html", "x"}, {"printerName", "P"}}).error(),
              std::string(text::kStartFailed) + " " + c.expected);
  }
}

TEST_F(PrinterCommands, ASubmissionThatOutlivesTheAnswerIsCancelled) {
  // The printing system takes longer to accept the job than the deadline.
  printers_->submit_delay = 600ms;
  printers_->submit_result = platform::Submission{41, platform::PrintCause::None, ""};
  const auto start = Clock::now();
  Status s = print({{"html", "x"}, {"printerName", "P"}}, 200ms);
  // The answer comes at the deadline and does not wait for the late submission.
  EXPECT_LT(Clock::now() - start, 550ms);
  // The deadline that ran out is the print's own: its text, not a time-limit
  // text naming another span.
  EXPECT_EQ(s.error(), text::kTimeout);
  // Once the late submission goes through, the job is withdrawn at once.
  for (int i = 0; i < 100 && printers_->seen().size() < 2; ++i) std::this_thread::sleep_for(10ms);
  // The loop above polls for up to a second, ten times 10 ms. The late job must then be cancelled
  // by its id right after it is submitted.
  EXPECT_EQ(printers_->seen(), (std::vector<std::string>{"submit:P", "cancel:41"}));
}

TEST_F(PrinterCommands, MissingTemporaryFolderIsAnErrorAnswer) {
  // TMPDIR points at a folder that does not exist, so the flow cannot create its temporary PDF
  // folder.
  nuvark::testing::ScopedEnv tmp("TMPDIR", "/nonexistent/nuvark-no-such-folder");
  Status s = print({{"html", "x"}});
  // This is reported as an engine-start failure with the no-temp-folder reason, before anything is
  // submitted.
  EXPECT_EQ(s.error(), std::string(text::kEngineStart) + " " + text::kNoTempFolder);
  EXPECT_TRUE(printers_->seen().empty());
}

TEST(PrintTexts, EngineOutcomesInTheUsersWords) {
  using platform::RenderFailure;
  struct Case {
    platform::RenderOutcome outcome;
    std::string text;
  };
  // render_status maps each engine failure to a user text. Closed becomes "cancelled" with no
  // detail, PrintFailed goes through failure_text, and the others append the engine's detail after
  // their own prefix.
  const Case cases[] = {
      {{RenderFailure::Closed, ""}, text::kCancelled},
      {{RenderFailure::ContentLoad, "Load request cancelled"},
       std::string(text::kContentLoad) + " Load request cancelled"},
      {{RenderFailure::OutputFile, "bad path"}, std::string(text::kSettingsCreate) + " bad path"},
      {{RenderFailure::PrintFailed, "Error printing"}, failure_text("Error printing")},
  };
  for (const auto& c : cases) EXPECT_EQ(render_status(c.outcome).error(), c.text);
  // A default-constructed outcome counts as success.
  EXPECT_TRUE(render_status({}).ok());
}

TEST(PrintTexts, TimeLimitTextGivesTheLimitInBengaliDigits) {
  // The limit is written in seconds with Bengali digits. Whole seconds have no fraction (10000
  // ms), while 200 ms and 2500 ms show one decimal.
  EXPECT_EQ(system_timeout_text(10000ms), "প্রিন্টিং সিস্টেম ১০ সেকেন্ডে সাড়া দেয়নি।");
  EXPECT_EQ(system_timeout_text(200ms), "প্রিন্টিং সিস্টেম ০.২ সেকেন্ডে সাড়া দেয়নি।");
  EXPECT_EQ(system_timeout_text(2500ms), "প্রিন্টিং সিস্টেম ২.৫ সেকেন্ডে সাড়া দেয়নি।");
}

// follow_job polls the job's status until an end state, a queue problem or the deadline. Its
// arguments are the system, the queue, the job id, the deadline and the poll interval.
TEST(FollowJob, OutcomesByJobAndQueueState) {
  using platform::PrintCause;
  struct Case {
    const char* what;
    std::vector<Result<JobStatus>> statuses;
    bool ok;
    std::string cause;  // in the failure text
    bool cancelled;
  };
  auto fail = Result<JobStatus>::fail("connection reset");
  auto paused = status(JobState::Pending, true, "paused");
  paused.queue_trouble = PrintCause::Paused;
  auto halted = status(JobState::Processing, true, "offline-report");
  halted.queue_trouble = PrintCause::Unreachable;
  // A failed status read is retried rather than ending the follow. A paused or halted queue, and a
  // stopped or held job, fail with their cause and the job is cancelled. Aborted and Canceled jobs
  // fail without another cancel.
  const Case cases[] = {
      {"completes", {status(JobState::Pending), status(JobState::Completed)}, true, "", false},
      {"a failed read is retried", {fail, status(JobState::Completed)}, true, "", false},
      {"paused queue", {paused}, false, text::kCausePaused, true},
      {"queue halted while printing", {halted}, false, text::kCauseUnreachable, true},
      {"aborted", {status(JobState::Aborted)}, false, text::kCauseJobAborted, false},
      {"cancelled", {status(JobState::Canceled)}, false, text::kCauseJobCanceled, false},
      {"job stopped", {status(JobState::Stopped)}, false, text::kCauseJobStopped, true},
      {"held", {status(JobState::Held)}, false, text::kCauseJobHeld, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fake per case keeps seen() limited to that case's calls.
    auto ps = std::make_shared<FakePrinterSystem>();
    ps->statuses = c.statuses;
    Status s = follow_job(ps, "Q", 12, Clock::now() + 2s, 5ms);
    EXPECT_EQ(s.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(s.error(), std::string(text::kFailed) + " " + c.cause);
    }
    const auto calls = ps->seen();
    // Cancellation is checked as the last call being a cancel of job 12.
    EXPECT_EQ(!calls.empty() && calls.back() == "cancel:12", c.cancelled);
  }
  // failure_text inserts the code into a fixed Bengali sentence.
  EXPECT_EQ(failure_text("x"), "প্রিন্ট ব্যর্থ হয়েছে (কোড: x) — প্রিন্টার অনলাইন আছে কিনা দেখুন।");
}

TEST(FollowJob, DeadlineWithdrawsEveryJobNotDone) {
  // A job still Pending at the deadline is cancelled, and the answer is the plain timeout text.
  auto waiting = std::make_shared<FakePrinterSystem>();
  waiting->statuses = {status(JobState::Pending)};
  EXPECT_EQ(follow_job(waiting, "Q", 3, Clock::now() + 200ms, 10ms).error(), text::kTimeout);
  EXPECT_EQ(waiting->seen(), std::vector<std::string>{"cancel:3"});

  // "Processing" is what a queue says while it keeps trying to reach a
  // printer that is off: left alone, it would print when the printer returns.
  auto processing = std::make_shared<FakePrinterSystem>();
  // A Processing job is cancelled at the deadline too.
  processing->statuses = {status(JobState::Processing)};
  EXPECT_EQ(follow_job(processing, "Q", 4, Clock::now() + 200ms, 10ms).error(), text::kTimeout);
  EXPECT_EQ(processing->seen(), std::vector<std::string>{"cancel:4"});

  // When the queue says why, the answer names it.
  auto connecting = std::make_shared<FakePrinterSystem>();
  // When the status carries a queue_trouble cause, the answer names that cause instead of the
  // plain timeout, and the job is still cancelled.
  JobStatus st = status(JobState::Processing, false, "connecting-to-device");
  st.queue_trouble = platform::PrintCause::Unreachable;
  connecting->statuses = {st};
  EXPECT_EQ(follow_job(connecting, "Q", 5, Clock::now() + 200ms, 10ms).error(),
            std::string(text::kFailed) + " " + text::kCauseUnreachable);
  EXPECT_EQ(connecting->seen(), std::vector<std::string>{"cancel:5"});
}

}  // namespace
}  // namespace nuvark::printer
