// GTK's folder chooser under the virtual display: the test plays the user by
// answering the dialog that the picker shows.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/desktop_backends.h"

namespace nuvark {
namespace {

namespace fs = std::filesystem;

// Each test gets a shown main window and a new picker; open and settle run GTK's event loop
// themselves, because no gtk_main runs in the test.
class GtkFolderPicker : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no DISPLAY, or when GTK cannot start on it, the test is skipped rather than failed.
    if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr))
      GTEST_SKIP() << "needs the display of scripts/with-test-env";
    // The first test expects the dialog to be transient for this window, so it must exist and be
    // shown before the picker is made.
    main_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_widget_set_name(main_, "main");
    gtk_widget_show(main_);
    picker_ = platform::make_gtk_folder_picker();
  }
  void TearDown() override {
    if (main_) gtk_widget_destroy(main_);
  }
  // Shows the picker and waits for its dialog.
  GtkWidget* open(std::optional<platform::PickedFolder>* answer) {
    picker_->pick("ব্যাকআপ ফোল্ডার নির্বাচন করুন", [answer](platform::PickedFolder p) { *answer = p; });
    // Polls up to 500 times, 10 ms apart (about five seconds): each pass drains pending events,
    // then scans the toplevels for a visible file chooser dialog; with several, the last one in
    // the list wins. Only the list is freed, since its windows are not owned by it.
    for (int i = 0; i < 500; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      GList* all = gtk_window_list_toplevels();
      GtkWidget* found = nullptr;
      for (GList* l = all; l; l = l->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
          found = GTK_WIDGET(l->data);
      g_list_free(all);
      if (found) return found;
      g_usleep(10000);
    }
    return nullptr;
  }
  // Pumps events in 2 ms steps until the callback has set the answer, for at most 500 rounds; on
  // timeout it returns quietly, so callers assert has_value afterwards.
  void settle(std::optional<platform::PickedFolder>* answer) {
    for (int i = 0; i < 500 && !*answer; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      g_usleep(2000);
    }
  }
  GtkWidget* main_ = nullptr;
  std::shared_ptr<platform::FolderPicker> picker_;
};

TEST_F(GtkFolderPicker, ShowsAModalFolderChooserOverTheMainWindow) {
  std::optional<platform::PickedFolder> answer;
  GtkWidget* dialog = open(&answer);
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "ব্যাকআপ ফোল্ডার নির্বাচন করুন");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(main_));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  EXPECT_FALSE(answer.has_value());  // nothing answered before the user acts
  // A Cancel response stands in for the user closing the dialog; the answer should then report
  // cancelled.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  settle(&answer);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->cancelled);
}

TEST_F(GtkFolderPicker, AnAcceptedChoiceAnswersItsPath) {
  char tmpl[] = "/tmp/nuvark-pick-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::optional<platform::PickedFolder> answer;
  GtkWidget* dialog = open(&answer);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), tmpl));
  for (int i = 0; i < 100; ++i) {  // the chooser loads the folder in the background
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(5000);
  }
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  settle(&answer);
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->cancelled);
  ASSERT_TRUE(answer->path.has_value());
  // The answered path should be exactly the temporary folder chosen above.
  EXPECT_EQ(*answer->path, fs::path(tmpl));
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace nuvark
