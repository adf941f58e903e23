// pdf_render_html with a stand-in print engine: where the file goes, which
// names and arguments are refused, and that a failed render leaves neither a
// half-written file nor a damaged earlier one.
#include <fstream>
#include <mutex>
#include <sstream>

#include "backup/settings.h"
#include "fakes.h"
#include "platform/testing/fake_print_engine.h"
#include "printer/print_flow.h"
#include "printer/texts.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

namespace fs = std::filesystem;
namespace text = printer::text;

using StandInEngine = platform::testing::FakePrintEngine;

class PdfRender : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    profile_ = std::make_unique<ScopedEnv>("USERPROFILE", std::nullopt);
    engine_ = std::make_shared<StandInEngine>();
    ctx_.os.print_engine = engine_;
    ctx_.os.post_to_ui = [](std::function<void()> fn) { fn(); };
  }
  void TearDown() override {
    profile_.reset();
    StoreTest::TearDown();
  }
  // paperType is sent only when given, so the default case checks a request without the key at
  // all.
  Json render(const std::string& filename, const std::string& html = "<p>রসিদ</p>",
              std::optional<std::string> paper = std::nullopt) {
    Json args{{"html", html}, {"filename", filename}};
    if (paper) args["paperType"] = *paper;
    return call("pdf_render_html", args);
  }
  // Every file in the PDF folder, by name.
  std::vector<std::string> pdf_folder() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_ / "pdf", ec))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<ScopedEnv> profile_;
  std::shared_ptr<StandInEngine> engine_;
};

TEST_F(PdfRender, WritesTheRenderedDocumentIntoThePdfFolder) {
  // Spaces around the name are trimmed before it is joined to the pdf folder.
  const Json path =
      render("  rosid-INV-00002.pdf ", "<html><head></head><body>মোট ৳ ১২০</body></html>");
  EXPECT_EQ(path, (dir_ / "pdf" / "rosid-INV-00002.pdf").string());
  const std::string written = read_text(path.get<std::string>());
  EXPECT_EQ(written.rfind("PDF:", 0), 0u);
  EXPECT_NE(written.find("মোট ৳ ১২০"), std::string::npos);
  // Printed documents never run script.
  EXPECT_NE(written.find("script-src 'none'"), std::string::npos);
  // The engine wrote beside the target, not onto it.
  EXPECT_NE(engine_->pdf_path, path.get<std::string>());
  // The engine's own output path lies in the same folder. After the render only the final name is
  // left there, and the engine was closed exactly once.
  EXPECT_EQ(fs::path(engine_->pdf_path).parent_path(), dir_ / "pdf");
  EXPECT_EQ(pdf_folder(), std::vector<std::string>{"rosid-INV-00002.pdf"});
  EXPECT_EQ(engine_->closed.size(), 1u);
}

TEST_F(PdfRender, PaperWidthFollowsThePaperType) {
  struct Case {
    std::optional<std::string> paper;
    double width_mm;
  };
  const Case cases[] = {
      {std::nullopt, 80.0}, {"thermal_80", 80.0}, {"thermal_58", 58.0}, {"a4", 210.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paper.value_or("(none)"));
    render("r.pdf", "<p>x</p>", c.paper);
    ASSERT_TRUE(engine_->page.paper_width_mm.has_value());
    EXPECT_NEAR(*engine_->page.paper_width_mm, c.width_mm, 0.1);
    EXPECT_EQ(engine_->page.margin_mm, 0);
    EXPECT_EQ(engine_->page.copies, 1);
  }
}

TEST_F(PdfRender, ANameWithoutThePdfEndingGetsIt) {
  // ".pdf" is appended unless the name already ends with it in any letter case. "২০২৫.bak"
  // therefore becomes "২০২৫.bak.pdf".
  EXPECT_EQ(render("rosid-7"), (dir_ / "pdf" / "rosid-7.pdf").string());
  EXPECT_EQ(render("Rosid.PDF"), (dir_ / "pdf" / "Rosid.PDF").string());
  EXPECT_EQ(render("২০২৫.bak"), (dir_ / "pdf" / "২০২৫.bak.pdf").string());
}

TEST_F(PdfRender, TheChosenPdfFolderIsUsedAndMadeWhenMissing) {
  const fs::path chosen = dir_ / "দোকান" / "PDF কপি";
  backup::DesktopSettings s;
  s.pdf_dir = chosen.string();
  // A pdf_dir from the settings file replaces the default folder, and missing nested folders are
  // created.
  ASSERT_TRUE(backup::write_settings(dir_, s).ok());
  EXPECT_EQ(render("a.pdf"), (chosen / "a.pdf").string());
  EXPECT_TRUE(fs::exists(chosen / "a.pdf"));

  // A folder that cannot be made (a file stands in the way) is reported.
  std::ofstream(dir_ / "blocker") << "x";
  // "blocker" is a plain file, so no folder can be made under it and the render fails with the
  // folder-creation message.
  s.pdf_dir = (dir_ / "blocker" / "pdf").string();
  ASSERT_TRUE(backup::write_settings(dir_, s).ok());
  const std::string err =
      call_error("pdf_render_html", {{"html", "<p>x</p>"}, {"filename", "b.pdf"}});
  EXPECT_EQ(err.rfind("ফোল্ডার তৈরি করা যায়নি: ", 0), 0u) << err;
}

TEST_F(PdfRender, BadNamesAndArgumentsRenderNothing) {
  for (const char* name :
       {"", "   ", ".", "..", " .. ", "a/b.pdf", "../x.pdf", "/etc/x.pdf", "a\\b.pdf", "a\nb.pdf",
        "tab\tname.pdf", "del\x7f.pdf", "c1\xC2\x85x.pdf"}) {
    // Refused names include empty or whitespace-only ones, dot names, either kind of separator,
    // and control characters.
    EXPECT_EQ(call_error("pdf_render_html", {{"html", "<p>x</p>"}, {"filename", name}}),
              "অবৈধ ফাইল নাম।")
        << name;
  }
  EXPECT_EQ(call_error("pdf_render_html", {{"html", " \n "}, {"filename", "a.pdf"}}),
            text::kPdfNoContent);
  // Paper types match exactly: "A4" in upper case and an empty string are both refused.
  for (const char* paper : {"thermal_100", "A4", ""}) {
    EXPECT_EQ(call_error("pdf_render_html",
                         {{"html", "<p>x</p>"}, {"filename", "a.pdf"}, {"paperType", paper}}),
              text::kPdfBadPaper)
        << paper;
  }
  // Missing or mistyped arguments are refused by the bridge, naming the argument.
  EXPECT_NE(call_error("pdf_render_html", {{"filename", "a.pdf"}}).find("html"), std::string::npos);
  EXPECT_NE(
      call_error("pdf_render_html", {{"html", "<p>x</p>"}, {"filename", 12}}).find("filename"),
      std::string::npos);
  // Every refusal happens before the engine runs and before the pdf folder is created.
  EXPECT_EQ(engine_->renders, 0);
  EXPECT_FALSE(fs::exists(dir_ / "pdf"));
}

TEST_F(PdfRender, AFailedRenderKeepsTheEarlierFileAndLeavesNoPart) {
  render("rosid-1.pdf", "<p>first</p>");
  // The failing render targets the name that already exists. Its content must survive and no extra
  // file may remain.
  engine_->mode = StandInEngine::Mode::Fail;
  EXPECT_EQ(call_error("pdf_render_html", {{"html", "<p>second</p>"}, {"filename", "rosid-1.pdf"}}),
            printer::failure_text("the engine broke off"));
  EXPECT_NE(read_text(dir_ / "pdf" / "rosid-1.pdf").find("first"), std::string::npos);
  EXPECT_EQ(pdf_folder(), std::vector<std::string>{"rosid-1.pdf"});

  // A finished render that cannot take its name (a folder has it) says so.
  engine_->mode = StandInEngine::Mode::Succeed;
  // A folder that holds content sits at the target name, so the finished render cannot take it.
  // The error begins with the write-failed text, and the folder stays in place.
  fs::create_directories(dir_ / "pdf" / "taken.pdf" / "inner");
  const std::string err =
      call_error("pdf_render_html", {{"html", "<p>x</p>"}, {"filename", "taken.pdf"}});
  EXPECT_EQ(err.rfind(std::string(text::kPdfWriteFailed) + " ", 0), 0u) << err;
  EXPECT_EQ(pdf_folder(), (std::vector<std::string>{"rosid-1.pdf", "taken.pdf"}));
}

TEST_F(PdfRender, WithoutAWindowItSaysSo) {
  // With no UI poster the engine cannot start; the error joins the engine-start text and the
  // no-window text with a space, and no file is written.
  ctx_.os.post_to_ui = nullptr;
  EXPECT_EQ(call_error("pdf_render_html", {{"html", "<p>x</p>"}, {"filename", "a.pdf"}}),
            std::string(text::kEngineStart) + " " + text::kNoWindowMode);
  EXPECT_TRUE(pdf_folder().empty());
}

}  // namespace
}  // namespace nuvark::testing
