// File writes into the export folders and at full paths, parent folders,
// opening folders, files and links.
#include <fstream>
#include <sstream>

#include "backup/paths.h"
#include "fakes.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

namespace fs = std::filesystem;

// Each byte becomes a number from 0 to 255; going through unsigned char keeps bytes above 0x7F
// positive.
Json bytes_of(const std::string& s) {
  Json a = Json::array();
  for (unsigned char c : s) a.push_back(c);
  return a;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Each test runs with USERPROFILE unset and with a FakeOpener. The tests read the opener's calls
// as (kind, path) pairs, and set its error to make the next open fail with that text.
class Files : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    profile_ = std::make_unique<ScopedEnv>("USERPROFILE", std::nullopt);
    opener_ = std::make_shared<FakeOpener>();
    ctx_.os.opener = opener_;
  }
  void TearDown() override {
    profile_.reset();
    StoreTest::TearDown();
  }
  std::unique_ptr<ScopedEnv> profile_;
  std::shared_ptr<FakeOpener> opener_;
};

// Refused names: empty and blank names, dot names, forward and back slashes, absolute paths,
// control characters including DEL, and a C1 control character. Both writers must give the same
// refusal.
TEST_F(Files, FileNamesThatCouldLeaveTheFolderOrHideCharactersAreRefused) {
  const char* bad[] = {"",          "   ",     ".",           "..",         " .. ",
                       "a/b",       "../x",    "/etc/passwd", "a\\b",       "a\nb.pdf",
                       "tab\there", "nul\x01", "del\x7f",     "c1\xC2\x85x"};
  for (const char* name : bad) {
    EXPECT_EQ(call_error("pdf_write_file", {{"filename", name}, {"bytes", {1, 2}}}),
              "অবৈধ ফাইল নাম।")
        << name;
    EXPECT_EQ(call_error("backup_write_file", {{"filename", name}, {"content", "x"}}),
              "অবৈধ ফাইল নাম।")
        << name;
  }
  // The refusal comes before the folder of either kind is created.
  EXPECT_FALSE(fs::exists(dir_ / "pdf"));
  EXPECT_FALSE(fs::exists(dir_ / "backups"));
}

TEST_F(Files, ExportsGoToTheTrimmedNameInTheFolderOfTheirKind) {
  call("pdf_set_dir", {{"folderPath", (dir_ / "chosen pdf").string()}});
  // Names are trimmed, and a name may start with "..". The PDF goes to the chosen folder, while
  // the Excel and backup files go to their default folders under dir_. The PDF bytes include NUL
  // and 0xFF, so content must be written unchanged.
  struct Case {
    const char* command;
    Json args;
    fs::path expected;
    std::string content;
  } cases[] = {
      {"pdf_write_file",
       {{"filename", "  রসিদ ১.pdf "}, {"bytes", bytes_of(std::string("%PDF\x00\xff", 6))}},
       dir_ / "chosen pdf" / backup::path_from_text("রসিদ ১.pdf"),
       std::string("%PDF\x00\xff", 6)},
      {"excel_write_file",
       {{"filename", "..report.xlsx"}, {"bytes", bytes_of("PK")}},
       dir_ / "excel" / "..report.xlsx",
       "PK"},
      {"backup_write_file",
       {{"filename", "backup.json"}, {"content", "{\"a\":\"আ\"}"}},
       dir_ / "backups" / "backup.json",
       "{\"a\":\"আ\"}"},
  };
  for (const auto& c : cases) {
    // Each write answers the path it wrote, in path_text form.
    EXPECT_EQ(call(c.command, c.args), backup::path_text(c.expected)) << c.command;
    EXPECT_EQ(read_text(c.expected), c.content) << c.command;
  }
}

// The shorter second write must leave no tail of the first.
TEST_F(Files, WritingAnExistingFileReplacesIt) {
  call("backup_write_file", {{"filename", "b.txt"}, {"content", "a long first version"}});
  call("backup_write_file", {{"filename", "b.txt"}, {"content", "short"}});
  EXPECT_EQ(read_text(dir_ / "backups" / "b.txt"), "short");
}

// A folder standing where the file should go makes the write fail. The error is the kind's own
// wording followed by the system's text, which is EISDIR for the PDF case.
TEST_F(Files, WriteFailuresCarryTheKindsWordingAndTheSystemText) {
  fs::create_directories(dir_ / "pdf" / "taken.pdf");  // a folder in the file's place
  std::string err = call_error("pdf_write_file", {{"filename", "taken.pdf"}, {"bytes", {1}}});
  EXPECT_EQ(err, "PDF লেখা যায়নি: " + std::error_code(EISDIR, std::generic_category()).message());
  fs::create_directories(dir_ / "excel" / "taken.xlsx");
  EXPECT_TRUE(
      starts_with(call_error("excel_write_file", {{"filename", "taken.xlsx"}, {"bytes", {1}}}),
                  "Excel লেখা যায়নি: "));
  fs::create_directories(dir_ / "backups" / "taken.txt");
  EXPECT_TRUE(
      starts_with(call_error("backup_write_file", {{"filename", "taken.txt"}, {"content", ""}}),
                  "ফাইল লেখা যায়নি: "));

  std::ofstream(dir_ / "blocker") << "x";
  // A valid folder is saved first. The settings file is then rewritten by hand to point under the
  // plain file.
  call("pdf_set_dir", {{"folderPath", (dir_ / "ok").string()}});
  // The saved folder now sits under a file: it cannot be created.
  std::ofstream(dir_ / "desktop_settings.json")
      << R"({"pdf_dir": ")" + (dir_ / "blocker" / "pdf").string() + R"("})";
  EXPECT_TRUE(starts_with(call_error("pdf_write_file", {{"filename", "a.pdf"}, {"bytes", {1}}}),
                          "ফোল্ডার তৈরি করা যায়নি: "));
}

// Blank and relative paths are refused before anything is written. A valid path is trimmed and its
// missing parents are created, and a second write replaces the file.
TEST_F(Files, WritingAtAFullPathNeedsAnAbsolutePathAndCreatesParents) {
  for (const char* bad : {"", "rel.txt", "sub/rel.txt", "  "}) {
    EXPECT_EQ(call_error("backup_write_bytes_at", {{"fullPath", bad}, {"bytes", {65}}}),
              "সঠিক ফাইল পাথ দিন।")
        << bad;
    EXPECT_EQ(call_error("backup_write_file_at", {{"fullPath", bad}, {"content", "A"}}),
              "সঠিক ফাইল পাথ দিন।")
        << bad;
  }
  // A refused relative path must leave nothing in the working directory.
  EXPECT_FALSE(fs::exists("rel.txt"));
  const fs::path target = dir_ / "backups" / "deep" / "er" / "f.bin";
  EXPECT_EQ(call("backup_write_bytes_at",
                 {{"fullPath", " " + target.string() + " "}, {"bytes", {0, 66}}}),
            target.string());
  EXPECT_EQ(read_text(target), std::string("\0B", 2));
  EXPECT_EQ(call("backup_write_file_at", {{"fullPath", target.string()}, {"content", "txt"}}),
            target.string());
  EXPECT_EQ(read_text(target), "txt");
  // 256 does not fit in a byte; the error names the bytes argument.
  EXPECT_NE(call_error("backup_write_bytes_at", {{"fullPath", target.string()}, {"bytes", {256}}})
                .find("bytes"),
            std::string::npos);
}

// Writes at a full path are allowed only inside the backup folder, the PDF folder in effect or the
// Excel folder. The path is checked after ".." steps and folder links are resolved.
TEST_F(Files, WritingAtAFullPathStaysInsideTheExportFolders) {
  const std::string refused =
      "এই পাথে লেখা যাবে না — শুধু ব্যাকআপ, PDF বা Excel ফোল্ডারের ভেতরে লেখা যায়।";
  call("pdf_set_dir", {{"folderPath", (dir_ / "chosen pdf").string()}});
  fs::create_directories(dir_ / "backups");
  fs::create_directories(dir_ / "elsewhere");
  // A folder link inside the backup folder that leads out of it, and a file
  // link in the place of the file.
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "backups" / "out");
  fs::create_symlink(dir_ / "elsewhere" / "victim.txt", dir_ / "backups" / "evil.txt");
  // Refused paths include the backup folder itself, with and without a trailing slash; escapes
  // through ".."; the outward folder link; and the default PDF folder after another one was
  // chosen.
  const fs::path outside[] = {
      dir_ / "outside.txt",
      dir_ / "desktop_settings.json",
      dir_ / "pos.sqlite",
      dir_ / "backups" / ".." / "escaped.txt",
      dir_ / "backups" / "new" / ".." / ".." / "escaped.txt",
      dir_ / "backups" / "out" / "f.txt",
      dir_ / "backups",
      dir_ / "backups" / "",
      dir_ / "pdf" / "f.pdf",  // the default PDF folder is no longer the one in effect
      "/etc/nuvark-test.txt",
  };
  for (const auto& p : outside) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(call_error("backup_write_file_at", {{"fullPath", p.string()}, {"content", "x"}}),
              refused);
    EXPECT_EQ(call_error("backup_write_bytes_at", {{"fullPath", p.string()}, {"bytes", {1}}}),
              refused);
  }
  // Refused writes create nothing, not even the missing "new" parent.
  EXPECT_FALSE(fs::exists(dir_ / "outside.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "escaped.txt"));
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_FALSE(fs::exists(dir_ / "backups" / "new"));
  EXPECT_FALSE(fs::exists(dir_ / "pdf"));

  // The link in the file's place passes the folder check but is not followed.
  EXPECT_TRUE(starts_with(
      call_error("backup_write_file_at",
                 {{"fullPath", (dir_ / "backups" / "evil.txt").string()}, {"content", "x"}}),
      "ফাইল লেখা যায়নি: "));
  // The link's target must stay absent, which shows the file link was not followed.
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "victim.txt"));

  // Inside each folder in effect, at any depth: written.
  const fs::path inside[] = {dir_ / "backups" / "a.json", dir_ / "chosen pdf" / "sub" / "r.pdf",
                             dir_ / "excel" / "x.xlsx", dir_ / "backups" / "sub" / ".." / "b.json"};
  for (const auto& p : inside) {
    SCOPED_TRACE(p.string());
    EXPECT_EQ(call("backup_write_file_at", {{"fullPath", p.string()}, {"content", "ok"}}),
              p.string());
    EXPECT_EQ(read_text(p), "ok");
  }
}

// A trailing slash is ignored, a bare name has an empty parent, and the root or a blank path has
// none.
TEST_F(Files, ParentFolderOfAPath) {
  struct Case {
    const char* path;
    const char* parent;  // null: the path has no parent
  } cases[] = {{"/a/b/c.txt", "/a/b"}, {"  /a/b.txt ", "/a"}, {"/a/b/", "/a"}, {"/a", "/"},
               {"name.txt", ""},       {"x/y", "x"},          {"/", nullptr},  {"", nullptr},
               {"   ", nullptr}};
  for (const auto& c : cases) {
    if (c.parent)
      EXPECT_EQ(call("backup_parent_dir", {{"filePath", c.path}}), c.parent) << c.path;
    else
      EXPECT_EQ(call_error("backup_parent_dir", {{"filePath", c.path}}), "ফোল্ডার খুঁজে পাওয়া যায়নি।")
          << c.path;
  }
}

// Relative and missing paths fail before the opener is asked. The path is trimmed, and the
// opener's error text follows the failure wording.
TEST_F(Files, RevealChecksTheFileBeforeAskingTheFileManager) {
  EXPECT_EQ(call_error("backup_reveal_file", {{"filePath", "rel.pdf"}}), "সঠিক ফাইল পাথ দিন।");
  const fs::path gone = dir_ / "gone.pdf";
  std::ofstream(gone) << "x";
  fs::remove(gone);
  EXPECT_EQ(call_error("backup_reveal_file", {{"filePath", gone.string()}}), "ফাইল পাওয়া যায়নি।");
  EXPECT_TRUE(opener_->calls.empty());

  const fs::path here = dir_ / "here.pdf";
  std::ofstream(here) << "x";
  EXPECT_TRUE(call("backup_reveal_file", {{"filePath", " " + here.string()}}).is_null());
  ASSERT_EQ(opener_->calls.size(), 1u);
  EXPECT_EQ(opener_->calls[0], std::make_pair(std::string("reveal"), here.string()));
  opener_->error = "no file manager";
  EXPECT_EQ(call_error("backup_reveal_file", {{"filePath", here.string()}}),
            "ফাইল দেখানো যায়নি: no file manager");
}

// A relative folder is refused. A valid one is trimmed and created before the opener is asked to
// show it.
TEST_F(Files, OpenFolderCreatesItFirst) {
  EXPECT_EQ(call_error("backup_open_folder", {{"folderPath", "relative"}}), "সঠিক ফোল্ডার পাথ দিন।");
  const fs::path f = dir_ / "new" / "folder";
  EXPECT_TRUE(call("backup_open_folder", {{"folderPath", f.string() + " "}}).is_null());
  EXPECT_TRUE(fs::is_directory(f));
  EXPECT_EQ(opener_->calls.back(), std::make_pair(std::string("folder"), f.string()));
  opener_->error = "no handler";
  EXPECT_EQ(call_error("backup_open_folder", {{"folderPath", f.string()}}),
            "ফোল্ডার খোলা যায়নি: no handler");
}

TEST_F(Files, OnlyLowerCaseHttpAndHttpsLinksAreOpened) {
  EXPECT_EQ(call_error("desktop_open_url", {{"url", "  "}}), "URL খালি।");
  const char* refused[] = {"HTTPS://example.com", "Http://example.com", "ftp://example.com",
                           "javascript:alert(1)", "file:///etc/passwd", "mailto:a@b.c",
                           "//example.com",       "https:/x",           "https://a.test/\nrm",
                           "example.com"};
  for (const char* url : refused)
    EXPECT_EQ(call_error("desktop_open_url", {{"url", url}}), "শুধু http/https লিংক খোলা যাবে।")
        << url;
  EXPECT_TRUE(opener_->calls.empty());

  // Surrounding spaces are trimmed before the link goes to the opener.
  call("desktop_open_url", {{"url", " https://example.com/a?b=1 "}});
  call("desktop_open_url", {{"url", "http://example.com"}});
  EXPECT_EQ(opener_->calls,
            (std::vector<std::pair<std::string, std::string>>{{"uri", "https://example.com/a?b=1"},
                                                              {"uri", "http://example.com"}}));
  opener_->error = "no browser";
  EXPECT_EQ(call_error("desktop_open_url", {{"url", "https://x.test"}}),
            "লিংক খোলা যায়নি: no browser");
}

}  // namespace
}  // namespace nuvark::testing
