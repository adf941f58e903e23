// Export folders, the start page and the settings file behind them.
#include <fstream>
#include <sstream>
#include <thread>

#include "backup/settings.h"
#include "fakes.h"
#include "test_support.h"

namespace nuvark::testing {
namespace {

namespace fs = std::filesystem;

// Creates any missing parent folders first, so a test can place the settings file or a plain file
// anywhere under dir_; binary mode keeps the text byte for byte, and an empty string leaves an
// empty file.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Runs every folder test with USERPROFILE given std::nullopt, so the defaults come from dir_
// unless a test sets the variable itself; profile_ is released before the base TearDown, the
// reverse of SetUp's order.
class FolderSettings : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    profile_ = std::make_unique<ScopedEnv>("USERPROFILE", std::nullopt);
  }
  void TearDown() override {
    profile_.reset();
    StoreTest::TearDown();
  }
  // The settings file sits directly in dir_, beside the store's own files.
  fs::path settings() { return dir_ / "desktop_settings.json"; }
  std::unique_ptr<ScopedEnv> profile_;
};

TEST_F(FolderSettings, DefaultsFollowTheProfileFolderAndCreateNothing) {
  {
    // The block limits this profile to the first half; once it ends, the defaults move to the
    // lower-case folders under dir_. Reading a folder must create no directory and no settings
    // file.
    ScopedEnv env("USERPROFILE", (dir_ / "profile").string());
    const fs::path docs = dir_ / "profile" / "Documents" / "Nuvark POS";
    EXPECT_EQ(call("backup_get_dir"),
              (Json{{"folderPath", (docs / "Backups").string()}, {"isCustom", false}}));
    EXPECT_EQ(call("pdf_get_dir")["folderPath"], (docs / "PDF").string());
    EXPECT_EQ(call("excel_get_dir")["folderPath"], (docs / "Excel").string());
    EXPECT_FALSE(fs::exists(dir_ / "profile"));
  }
  EXPECT_EQ(call("backup_get_dir")["folderPath"], (dir_ / "backups").string());
  EXPECT_EQ(call("pdf_get_dir")["folderPath"], (dir_ / "pdf").string());
  EXPECT_EQ(call("excel_get_dir")["folderPath"], (dir_ / "excel").string());
  EXPECT_FALSE(fs::exists(dir_ / "backups"));
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(FolderSettings, SetTrimsCreatesAndSavesOnlyItsKind) {
  const fs::path chosen = dir_ / "my pdf" / "nested";
  // A leading blank and a trailing blank and tab are trimmed, the trimmed path is created with its
  // missing parents, and the answer reports that path.
  Json r = call("pdf_set_dir", {{"folderPath", "  " + chosen.string() + " \t"}});
  EXPECT_EQ(r, (Json{{"folderPath", chosen.string()}, {"isCustom", true}}));
  EXPECT_TRUE(fs::is_directory(chosen));
  // The file always holds the four keys in this order with two-space indentation and no final
  // newline; kinds never set are written as null.
  EXPECT_EQ(read_text(settings()),
            "{\n"
            "  \"backup_dir\": null,\n"
            "  \"pdf_dir\": \"" +
                chosen.string() +
                "\",\n"
                "  \"excel_dir\": null,\n"
                "  \"startup_page\": null\n"
                "}");
  EXPECT_EQ(call("pdf_get_dir"), r);
  EXPECT_EQ(call("backup_get_dir")["isCustom"], false);
}

TEST_F(FolderSettings, SetRefusesRelativeOrUncreatableFoldersAndKeepsTheSettings) {
  // Empty, blank, relative, dot-relative and tilde paths all give the same fixed message, and none
  // of them writes the settings file.
  for (const char* bad : {"", "   ", "relative/dir", "./x", "~/x"}) {
    EXPECT_EQ(call_error("excel_set_dir", {{"folderPath", bad}}), "সঠিক ফোল্ডার পাথ দিন।") << bad;
  }
  EXPECT_FALSE(fs::exists(settings()));
  // A plain file used as a parent makes directory creation fail; the error must begin with the
  // fixed prefix and carry some further detail after it.
  write_text(dir_ / "plain-file", "x");
  std::string err =
      call_error("backup_set_dir", {{"folderPath", (dir_ / "plain-file" / "sub").string()}});
  EXPECT_EQ(err.rfind("ফোল্ডার তৈরি করা যায়নি: ", 0), 0u) << err;
  EXPECT_GT(err.size(), std::string("ফোল্ডার তৈরি করা যায়নি: ").size());
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(FolderSettings, SavedRelativeFolderFallsBackToTheDefaultButCountsAsCustom) {
  // A saved relative path is not used, so the default folder is shown, but isCustom is still true
  // because a value was saved; the absolute pdf path is shown unchanged.
  write_text(settings(), R"({"backup_dir": "rel/dir", "pdf_dir": "/abs/pdf"})");
  EXPECT_EQ(call("backup_get_dir"),
            (Json{{"folderPath", (dir_ / "backups").string()}, {"isCustom", true}}));
  EXPECT_EQ(call("pdf_get_dir"), (Json{{"folderPath", "/abs/pdf"}, {"isCustom", true}}));
}

TEST_F(FolderSettings, ResetClearsOnlyItsKindAndCreatesTheDefault) {
  // Reset writes null for its own kind only, keeps the other three keys, drops the unknown "extra"
  // key on rewrite and creates the default folder.
  write_text(
      settings(),
      R"({"backup_dir":"/b","pdf_dir":"/p","excel_dir":"/e","startup_page":"sell","extra":1})");
  EXPECT_EQ(call("backup_reset_dir"),
            (Json{{"folderPath", (dir_ / "backups").string()}, {"isCustom", false}}));
  EXPECT_TRUE(fs::is_directory(dir_ / "backups"));
  EXPECT_EQ(read_text(settings()),
            "{\n  \"backup_dir\": null,\n  \"pdf_dir\": \"/p\",\n"
            "  \"excel_dir\": \"/e\",\n  \"startup_page\": \"sell\"\n}");
  EXPECT_EQ(call("desktop_get_startup_page"), "sell");
}

TEST_F(FolderSettings, UnreadableFilesMeanDefaultsAndTheNextChangeRewritesThem) {
  // Each text is unusable as a whole: invalid JSON, a non-object, a member of the wrong type, or
  // an empty file. A bad pdf_dir also discards the valid excel_dir, so every kind reads as default
  // and the start page reads as dashboard; the next change rewrites the file from those defaults.
  const char* broken[] = {"{not json",
                          "[]",
                          "\"text\"",
                          R"({"pdf_dir": 5, "excel_dir": "/e"})",
                          R"({"startup_page": true})",
                          ""};
  for (const char* text : broken) {
    SCOPED_TRACE(text);
    write_text(settings(), text);
    EXPECT_EQ(call("pdf_get_dir"),
              (Json{{"folderPath", (dir_ / "pdf").string()}, {"isCustom", false}}));
    EXPECT_EQ(call("excel_get_dir")["isCustom"], false);
    EXPECT_EQ(call("desktop_get_startup_page"), "dashboard");
    EXPECT_EQ(call("desktop_set_startup_page", {{"page", "sell"}}), "sell");
    EXPECT_EQ(read_text(settings()),
              "{\n  \"backup_dir\": null,\n  \"pdf_dir\": null,\n"
              "  \"excel_dir\": null,\n  \"startup_page\": \"sell\"\n}");
  }
}

TEST_F(FolderSettings, StartupPageIsSellOnlyForExactlySell) {
  // Only "sell" after trimming, in lower case, is stored as sell; every other value, case variants
  // and the empty string included, becomes dashboard. A missing page member is an error that names
  // it.
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"sell", "sell"},         {"  sell\n", "sell"},       {"Sell", "dashboard"},
               {"SELL", "dashboard"},    {"dashboard", "dashboard"}, {"", "dashboard"},
               {"sell now", "dashboard"}};
  for (const auto& c : cases) {
    EXPECT_EQ(call("desktop_set_startup_page", {{"page", c.given}}), c.stored) << c.given;
    EXPECT_EQ(call("desktop_get_startup_page"), c.stored) << c.given;
  }
  EXPECT_NE(call_error("desktop_set_startup_page", Json::object()).find("page"), std::string::npos);
}

TEST_F(FolderSettings, PathsThatAreNotUtf8AreShownWithReplacementCharacters) {
  // A byte that is not valid UTF-8 still names a real folder, which is created, while the answer
  // shows U+FFFD in its place.
  const std::string raw = (dir_ /
                           "bad\xff"
                           "name")
                              .string();
  Json r = call("backup_set_dir", {{"folderPath", raw}});
  EXPECT_TRUE(fs::is_directory(raw));
  EXPECT_EQ(r["folderPath"], (dir_ / "bad\xEF\xBF\xBDname").string());
}

TEST_F(FolderSettings, WritesReplaceTheFileWholeAndLeaveNoTemporaryFiles) {
  call("desktop_set_startup_page", {{"page", "sell"}});
  call("pdf_set_dir", {{"folderPath", (dir_ / "p").string()}});
  // After two writes, only the settings file, the folder p and files whose names start with
  // pos.sqlite may remain in dir_; any other name, such as a temporary file, fails the test.
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "desktop_settings.json" || name == "p" || name.rfind("pos.sqlite", 0) == 0)
        << "left behind: " << name;
  }
}

TEST_F(FolderSettings, AFailedSettingsWriteIsReportedWithTheSystemText) {
  // A directory at the settings path makes the write fail with exactly the generic text for
  // EISDIR; a reset fails too, with some message, and leaves the directory in place.
  fs::create_directories(settings());  // a folder where the file should be
  std::string err = call_error("desktop_set_startup_page", {{"page", "sell"}});
  EXPECT_EQ(err, std::error_code(EISDIR, std::generic_category()).message());
  err = call_error("backup_reset_dir");
  EXPECT_FALSE(err.empty());
  EXPECT_TRUE(fs::is_directory(settings()));
}

TEST_F(FolderSettings, ConcurrentChangesOfDifferentKindsAreAllKept) {
  // Each change is a read-modify-write of the whole file; without serialising
  // them one thread's write would drop the other's key.
  const fs::path p = dir_ / "p", e = dir_ / "e";
  // Each thread sets 40 folders of its own kind; both last values, index 39, must survive the
  // interleaved writes.
  std::thread a([&] {
    for (int i = 0; i < 40; ++i)
      call("pdf_set_dir", {{"folderPath", (p / std::to_string(i)).string()}});
  });
  std::thread b([&] {
    for (int i = 0; i < 40; ++i)
      call("excel_set_dir", {{"folderPath", (e / std::to_string(i)).string()}});
  });
  a.join();
  b.join();
  EXPECT_EQ(call("pdf_get_dir")["folderPath"], (p / "39").string());
  EXPECT_EQ(call("excel_get_dir")["folderPath"], (e / "39").string());
}

// Adds a FakePicker and a post_to_ui that counts each post and runs the function at once on the
// calling thread, so a pick finishes inside the call.
class FolderPick : public FolderSettings {
 protected:
  void SetUp() override {
    FolderSettings::SetUp();
    picker_ = std::make_shared<FakePicker>();
    ctx_.os.folder_picker = picker_;
    ctx_.os.post_to_ui = [this](std::function<void()> fn) {
      ++posted_;
      fn();
    };
  }
  std::shared_ptr<FakePicker> picker_;
  int posted_ = 0;
};

TEST_F(FolderPick, ChosenFolderIsSavedOnTheUiThreadWithTheKindsTitle) {
  const fs::path chosen = dir_ / "chosen";
  // The picker answers with this folder and without cancelling; the cancel test below sets the
  // first value to true.
  picker_->answer = {false, chosen};
  EXPECT_EQ(call("excel_pick_folder"), (Json{{"folderPath", chosen.string()}, {"isCustom", true}}));
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_EQ(call("excel_get_dir")["folderPath"], chosen.string());
  call("backup_pick_folder");
  call("pdf_pick_folder");
  // Each pick posts exactly once, and the picker records each kind's title in call order.
  EXPECT_EQ(posted_, 3);
  EXPECT_EQ(picker_->titles, (std::vector<std::string>{"Excel সংরক্ষণ ফোল্ডার নির্বাচন করুন",
                                                       "ব্যাকআপ ফোল্ডার নির্বাচন করুন",
                                                       "PDF সংরক্ষণ ফোল্ডার নির্বাচন করুন"}));
}

TEST_F(FolderPick, CancelAnswersNullAndChangesNothing) {
  picker_->answer = {true, std::nullopt};
  EXPECT_TRUE(call("pdf_pick_folder").is_null());
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(FolderPick, AChoiceWithoutALocalPathIsAnError) {
  // A choice that is not cancelled but has no path gives a fixed error and saves nothing.
  picker_->answer = {false, std::nullopt};
  EXPECT_EQ(call_error("backup_pick_folder"), "ফোল্ডার পাথ পড়া যায়নি।");
  EXPECT_FALSE(fs::exists(settings()));
}

TEST_F(FolderPick, WithoutAWindowThePickersAnswerAClearError) {
  // Without post_to_ui the pick fails before the picker opens, so no title is recorded and the
  // error contains a fixed word.
  ctx_.os.post_to_ui = nullptr;
  std::string err = call_error("pdf_pick_folder");
  EXPECT_NE(err.find("জানালা"), std::string::npos) << err;
  EXPECT_TRUE(picker_->titles.empty());
}

}  // namespace
}  // namespace nuvark::testing
