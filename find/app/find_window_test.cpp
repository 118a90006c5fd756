/*
 * Drives the main window through a recording host and a fake set of parts that notes each request
 * as a line of text, so order and arguments are checked by comparing lists. Opening the window in
 * the fixture already leaves lines behind; tests of later events empty the list first. The
 * temporary device lets saved options be loaded again.
 */
#include "find/app/find_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/platform/ui/dialogs/recording_host.h"
#include "testing/temp_device.h"

namespace qv::find {
namespace {

using platform::RecordingHost;
using Calls = std::vector<std::string>;

class RecordedParts : public MainWindowParts {
 public:
  bool CreateSearchForm() override { return Say("create form"); }
  void SizeSearchForm(platform::Size client) override {
    Say("size form " + std::to_string(client.cx) + "x" + std::to_string(client.cy));
  }
  void DestroySearchForm() override { Say("destroy form"); }
  void RunOptionsDialog() override { Say("options dialog"); }
  void PostClose() override { Say("post close"); }
  void PostQuit(int exitCode) override { Say("quit " + std::to_string(exitCode)); }
  bool EditorHandlesActivation(bool active) override {
    Say(active ? "editor: active" : "editor: inactive");
    return editorHandles;
  }
  void ReleaseEditor() override { Say("release editor"); }

  // Hands over the lines and leaves an empty list, so the next call returns only what happened
  // since.
  Calls Take() { return std::exchange(calls_, {}); }
  bool editorHandles = false;

 private:
  // True lets CreateSearchForm report success in one expression; with false the window would never
  // size the form on opening.
  bool Say(std::string line) {
    calls_.push_back(std::move(line));
    return true;
  }
  Calls calls_;
};

platform::DialogTemplate MainTemplate() {
  platform::DialogTemplate result;
  result.units = {160, 200};
  return result;
}

class FindMainWindowTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Attached first, so that opening the host reaches the window's OnInitDialog.
    host_.Attach(window_);
    host_.Open();
  }

  SearchOptions options_;
  RecordedParts parts_;
  RecordingHost host_{MainTemplate()};
  // Declared last because it keeps references to the three members above, which must outlive it.
  FindMainWindow window_{host_, options_, parts_};
};

TEST_F(FindMainWindowTest, OpeningMakesTheMenuBarAndAFormThatFillsTheClientArea) {
  ASSERT_TRUE(host_.menuBar().has_value());
  EXPECT_TRUE(host_.ChooseMenu(kOptionsCommand)) << "menu 109 offers the options";
  const platform::Size client = host_.ClientSize();
  const Calls expected = {
      "create form", "size form " + std::to_string(client.cx) + "x" + std::to_string(client.cy),
      "options dialog"};
  EXPECT_EQ(parts_.Take(), expected);
  EXPECT_EQ(host_.GetWindowText(), u"Quorvane Find") << "the title is string 63651";
}

TEST_F(FindMainWindowTest, OnlyTheOptionsCommandOpensTheDialog) {
  parts_.Take();
  EXPECT_FALSE(window_.OnCommand(42110, 0));
  // The id is right, but a menu choice carries code 0, so code 1 is refused.
  EXPECT_FALSE(window_.OnCommand(kOptionsCommand, 1)) << "a control's notification, not a menu";
  EXPECT_TRUE(parts_.Take().empty());
}

TEST_F(FindMainWindowTest, MinimisingClosesAndClosingSavesTheOptionsBeforeTheLoopEnds) {
  parts_.Take();
  options_.AddToHistory(u"smith");
  window_.OnMinimize();
  EXPECT_EQ(parts_.Take(), Calls{"post close"});
  EXPECT_FALSE(window_.destroyed()) << "the close request comes through the queue";

  ASSERT_TRUE(host_.Post(platform::Message{platform::WM_CLOSE, 0, 0, nullptr}));
  // Saving the options and removing the menu bar do not pass through the parts, so they are
  // missing here and checked separately below.
  const Calls expected = {"release editor", "destroy form", "quit 0"};
  EXPECT_EQ(parts_.Take(), expected);
  EXPECT_FALSE(host_.menuBar().has_value());
  // A fresh object can know "smith" only from what closing stored on the device.
  SearchOptions stored;
  stored.Load();
  EXPECT_EQ(stored.currentString(), u"smith");
  ASSERT_FALSE(stored.history().empty());
  EXPECT_EQ(stored.history().front(), u"smith");

  // A second close (the window manager's, after the posted one) does nothing more.
  host_.Close();
  // Without the destroyed flag this would record "size form 100x100" for a form that is gone.
  window_.OnSize({100, 100});
  EXPECT_TRUE(parts_.Take().empty());
}

TEST_F(FindMainWindowTest, ActivationChangesGoToTheEditorFirst) {
  parts_.Take();
  window_.OnActivate(false);
  window_.OnActivate(true);
  const Calls expected = {"editor: inactive", "editor: active"};
  EXPECT_EQ(parts_.Take(), expected);
}

TEST_F(FindMainWindowTest, ResizingResizesTheForm) {
  parts_.Take();
  window_.OnSize({300, 400});
  EXPECT_EQ(parts_.Take(), Calls{"size form 300x400"});
}

}  // namespace
}  // namespace qv::find
