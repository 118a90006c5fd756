/*
 * Drives the real dialog through a recording host, with scripted answers in place of the file
 * dialog and message boxes. The operations, the parts and the message box handler all append to
 * the one list calls_, so a test can check the order of steps across them; boxes_ keeps the full
 * requests for captions and icons. A typical test opens the dialog, chooses a page, sets controls,
 * clicks, and then compares what Take returns. SetUp must connect the recorders before the dialog
 * opens, because opening already makes a call.
 */
#include "tools/app/tools_dialog.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "common/platform/registry/registry.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_template.h"
#include "common/platform/ui/dialogs/recording_host.h"
#include "common/platform/ui/menu/menu_resource.h"
#include "resources/tools/tools_resources.h"
#include "standins/hvfiledlg/scripted_file_dialog.h"
#include "testing/temp_device.h"
#include "tools/app/recorded_operations.h"

namespace qv::tools {
namespace {

using namespace qv::platform;
using standins::testing::ScriptedDialog;
using testing::Calls;
using testing::RecordedOperations;

// Turns each request to the program into a line of text and does nothing else. The list is
// borrowed, and has to be set before the first call.
class RecordedParts final : public ToolsDialogParts {
 public:
  void CloseMainApplication() override { calls->push_back("close main application"); }
  void SetWaitCursor(bool on) override { calls->push_back(on ? "wait on" : "wait off"); }
  void PaintActionButton(CustomDraw&, std::u16string_view caption) override {
    calls->push_back("paint " + ToUtf8(caption));
  }
  Calls* calls = nullptr;
};

class ToolsDialogTest : public qv::testing::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    operations_.calls = &calls_;
    parts_.calls = &calls_;
    // The handler records a box twice: in full in boxes_, and as a "box ..." line in calls_, where
    // its place among the other steps can be checked.
    previousBoxes_ = SetMessageBoxHandler([this](const MessageBoxRequest& request) {
      boxes_.push_back(request);
      calls_.push_back("box " + ToUtf8(request.text));
      // Answers are used up from the front. With none left a box gets IDOK, which the dialog does
      // not take as Yes, so a question without a scripted answer counts as refused.
      const int answer = answers_.empty() ? IDOK : answers_.front();
      if (!answers_.empty()) answers_.erase(answers_.begin());
      return answer;
    });
  }
  void TearDown() override {
    // The installed handler captures this fixture, so the earlier one must be back before the
    // fixture is destroyed.
    SetMessageBoxHandler(std::move(previousBoxes_));
    DeviceTest::TearDown();
  }

  // Static because it supplies host_ while the fixture is still being constructed. EXPECT is used
  // since ASSERT cannot return from a function that has a result; a failed parse then yields an
  // empty template.
  static DialogTemplate Template() {
    std::optional<DialogTemplate> parsed =
        ParseDialogTemplate(ToolsDialogText(kToolsDialogTemplate));
    EXPECT_TRUE(parsed.has_value());
    return parsed.value_or(DialogTemplate{});
  }

  void Open() {
    host_.Attach(dialog_);
    host_.Open();
    // Opening records the request to close the main application. Dropping it lets each test
    // compare only the steps it causes itself.
    calls_.clear();
  }
  void ChoosePage(ToolsPage page) {
    // Relies on the ToolsPage values being equal to the list indexes: kReset is 2, and " Reset to
    // Defaults" is the third string.
    ASSERT_TRUE(host_.Choose(kActionList, static_cast<int>(page)));
  }
  // Call this after ChoosePage, because entering Backup or Reset sets the ticks anew.
  void Tick(bool links, bool settings, bool colors) {
    host_.CheckDlgButton(kLinksBox, links);
    host_.CheckDlgButton(kSettingsBox, settings);
    host_.CheckDlgButton(kColorsBox, colors);
  }
  static std::u16string LastFolder() { return ReadLastFolder(); }
  // Hands over the steps so far and leaves the list empty, so the next comparison starts fresh.
  Calls Take() { return std::exchange(calls_, {}); }

  // Declaration order matters here: dialog_ keeps references to operations_, parts_ and host_, so
  // it is built after them and destroyed before them.
  Calls calls_;
  RecordedOperations operations_;
  RecordedParts parts_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<int> answers_;
  MessageBoxHandler previousBoxes_;
  RecordingHost host_{Template()};
  ToolsDialog dialog_{host_, operations_, parts_,
                      ParseMenu(ToolsMenuText(kToolsMenu)).value_or(Menu{})};
};

TEST_F(ToolsDialogTest, OpensOnTheBackupPageWithTheLastFolderAndClosesTheMainApplication) {
  // The folder has to exist, or the dialog would open with an empty field.
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\Backups"));
  WriteLastFolder(u"\\My Documents\\Backups");
  // Opened by hand, because Open would clear the very call that is checked next.
  host_.Attach(dialog_);
  host_.Open();

  EXPECT_EQ(calls_, (Calls{"close main application"}));
  EXPECT_EQ(host_.initFlags(), SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  ASSERT_TRUE(host_.menuBar().has_value());
  // Exit ends the dialog here, and the checks below read the controls from the host afterwards.
  EXPECT_TRUE(host_.ChooseMenu(kExitCommand));
  EXPECT_TRUE(host_.ended());

  ASSERT_EQ(host_.GetCount(kActionList), 3);
  EXPECT_EQ(host_.GetItemText(kActionList, 0), u" Backup");
  EXPECT_EQ(host_.GetItemText(kActionList, 1), u" Restore");
  EXPECT_EQ(host_.GetItemText(kActionList, 2), u" Reset to Defaults");
  EXPECT_EQ(host_.GetCurSel(kActionList), 0);
  EXPECT_EQ(host_.GetText(kActionCaption), u"Select action");
  EXPECT_EQ(host_.GetText(kFolderField), u"\\My Documents\\Backups");
}

TEST_F(ToolsDialogTest, ALastFolderThatIsGoneShowsAnEmptyField) {
  // The directory is deliberately not created, so the stored path fails the existence check.
  WriteLastFolder(u"\\My Documents\\Gone");
  Open();
  EXPECT_EQ(host_.GetText(kFolderField), u"");
}

TEST_F(ToolsDialogTest, EachPageShowsItsControlsTextsAndTicks) {
  struct Case {
    ToolsPage page;
    const char16_t* heading;
    const char16_t* linksText;
    bool folderShown;
    bool boxesShown;
    bool ticked;
    bool restoreShown;
    const char16_t* action;  // null: hidden
  };
  // The order of the rows matters. Restore does not relabel the links box, so its row expects the
  // text left by the Reset row before it. Backup comes last, which shows that it undoes what the
  // other two pages changed.
  const Case cases[] = {
      {ToolsPage::kReset, u"Select items to Reset to default", u"Links (Remove all links)", false,
       true, false, false, u"Reset selected items"},
      {ToolsPage::kRestore, u"Tap to restore selected item", u"Links (Remove all links)", false,
       false, false, true, nullptr},
      {ToolsPage::kBackup, u"Select items to Backup", u"Links", true, true, true, false,
       u"Backup selected items"},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.page));
    ChoosePage(c.page);
    EXPECT_EQ(dialog_.page(), c.page);
    EXPECT_EQ(host_.GetText(kPageHeading), c.heading);
    EXPECT_EQ(host_.GetText(kLinksBox), c.linksText);
    for (const int id : {kFolderButton, kSelectedCaption, kFolderField}) {
      EXPECT_EQ(host_.IsControlVisible(id), c.folderShown) << id;
    }
    for (const int id : {kLinksBox, kSettingsBox, kColorsBox}) {
      EXPECT_EQ(host_.IsControlVisible(id), c.boxesShown) << id;
      // ShowPage leaves the ticks alone on the Restore page, so they are compared only where the
      // boxes can be seen.
      if (c.boxesShown) {
        EXPECT_EQ(host_.IsDlgButtonChecked(id), c.ticked) << id;
      }
    }
    for (const int id : {kRestoreLinksButton, kRestoreSettingsButton, kRestoreColorsButton}) {
      EXPECT_EQ(host_.IsControlVisible(id), c.restoreShown) << id;
    }
    EXPECT_EQ(host_.IsControlVisible(kActionButton), c.action != nullptr);
    if (c.action != nullptr) {
      EXPECT_EQ(host_.GetText(kActionButton), c.action);
    }
  }
  // No page but Backup writes the folder button's text, and the other two labels are set once at
  // opening, so all three must have survived the switching.
  EXPECT_EQ(host_.GetText(kFolderButton), u"Select backup folder...");
  EXPECT_EQ(host_.GetText(kSettingsBox), u"User Settings");
  EXPECT_EQ(host_.GetText(kColorsBox), u"Colors");
}

TEST_F(ToolsDialogTest, BackupRunsColoursSettingsLinksIntoTheFolderAndReports) {
  struct Case {
    const char* name;
    // Result codes the recorded operations return; 0 is success.
    int colors, settings, links;
    // In order: links backed up, links unresolved, linked files not found. {5, 2, 1} gives "5
    // links backed up, 2 unresolved, 1 linked files not found".
    LinksBackupCounts counts;
    std::u16string report;
  };
  // A zero count of unresolved links or missing files drops out of the report, while the number
  // backed up stays even at 0, as {0, 0, 4} shows. A failed links backup prints its code, #6, in
  // place of the counts. The failing rows also show that one failed item does not stop the others.
  const Case cases[] = {
      {"all well",
       0,
       0,
       0,
       {5, 0, 0},
       u"Backup results:\n\nColors:  Success\nSettings:  Success\nLinks:  Success\n"
       u"(5 links backed up)"},
      {"settings failed",
       0,
       1,
       0,
       {5, 2, 1},
       u"Backup results:\n\nColors:  Success\nSettings: Error in backup\nLinks:  Success\n"
       u"(5 links backed up, 2 unresolved, 1 linked files not found)"},
      {"only unresolved",
       1,
       0,
       0,
       {3, 2, 0},
       u"Backup results:\n\nColors:  Error in backup\nSettings:  Success\nLinks:  Success\n"
       u"(3 links backed up, 2 unresolved)"},
      {"only files missing",
       0,
       0,
       0,
       {0, 0, 4},
       u"Backup results:\n\nColors:  Success\nSettings:  Success\nLinks:  Success\n"
       u"(0 links backed up, 4 linked files not found)"},
      {"links failed",
       0,
       0,
       6,
       {0, 0, 0},
       u"Backup results:\n\nColors:  Success\nSettings:  Success\nLinks:  Error in backup (#6)"},
  };
  Open();
  // Set after opening, because opening fills the field from the stored folder.
  host_.SetText(kFolderField, u"\\My Documents");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    operations_.colorsResult = c.colors;
    operations_.settingsResult = c.settings;
    operations_.linksResult = c.links;
    operations_.linkCounts = c.counts;
    boxes_.clear();
    ASSERT_TRUE(host_.Click(kActionButton));
    const Calls calls = Take();
    // Three operations, the wait cursor going on and off around the links alone, and one box for
    // the report.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], "backup colors \\My Documents\\QuorvaneColors.qvc");
    EXPECT_EQ(calls[1], "backup settings \\My Documents\\QuorvaneSettings.qvs");
    EXPECT_EQ(calls[2], "wait on");
    EXPECT_EQ(calls[3], "backup links \\My Documents\\QuorvaneLinks.qvl");
    EXPECT_EQ(calls[4], "wait off");
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, c.report);
    EXPECT_EQ(boxes_[0].caption, u"Quorvane Tools");
    // The icon is the same for each row, including those with a failed item.
    EXPECT_EQ(boxes_[0].type, MB_ICONINFORMATION);
  }
  EXPECT_EQ(LastFolder(), u"\\My Documents");
}

TEST_F(ToolsDialogTest, BackupOfSomeItemsKeepsTheirOrderAndAFolderWithItsBackslash) {
  Open();
  // The trailing backslash must not be doubled when the file name is added, so the path expected
  // below is \Storage Card\QuorvaneColors.qvc.
  host_.SetText(kFolderField, u"\\Storage Card\\");
  // Settings are left out, and must be missing from both the calls and the report. Colors still
  // run before links.
  Tick(true, false, true);
  ASSERT_TRUE(host_.Click(kActionButton));
  EXPECT_EQ(Take(), (Calls{"backup colors \\Storage Card\\QuorvaneColors.qvc", "wait on",
                           "backup links \\Storage Card\\QuorvaneLinks.qvl", "wait off",
                           "box Backup results:\n\nColors:  Success\nLinks:  Success\n"
                           "(0 links backed up)"}));
}

TEST_F(ToolsDialogTest, BackupRefusesAnEmptyFolderFirstThenNoItems) {
  Open();
  // A known value, stored after opening, that the refused backup must leave in place.
  WriteLastFolder(u"\\Windows");
  host_.SetText(kFolderField, u"");
  // With the folder empty and nothing ticked, both refusals apply; the single box shows that the
  // folder is checked first.
  Tick(false, false, false);
  ASSERT_TRUE(host_.Click(kActionButton));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].text,
            u"Invalid folder chosen.  Please select a folder for backup or restore.");
  EXPECT_EQ(boxes_[0].type, MB_ICONHAND);
  EXPECT_EQ(LastFolder(), u"\\Windows");

  // The boxes are still unticked, so with a folder given the second click gets as far as the check
  // of the items.
  host_.SetText(kFolderField, u"\\My Documents");
  ASSERT_TRUE(host_.Click(kActionButton));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1].text, u"Please select items for backup.");
  EXPECT_EQ(boxes_[1].type, MB_ICONINFORMATION);
  // The folder is remembered before the items are looked at.
  EXPECT_EQ(LastFolder(), u"\\My Documents");
  EXPECT_EQ(Take(), (Calls{"box Invalid folder chosen.  Please select a folder for backup or "
                           "restore.",
                           "box Please select items for backup."}));
}

TEST_F(ToolsDialogTest, TheCategoryQuestionIsAMessageBoxWhoseAnswerGoesThrough) {
  Open();
  host_.SetText(kFolderField, u"\\My Documents");
  Tick(false, false, true);
  // Makes the recorded operations put their category question during the backup.
  operations_.askCategoryColors = true;
  // The first answer goes to the question, the second to the report box.
  answers_ = {IDNO, IDOK};
  ASSERT_TRUE(host_.Click(kActionButton));
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[0].text, u"Include?");
  EXPECT_EQ(boxes_[0].type, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes_[0].caption, u"Quorvane Tools");
  const Calls calls = Take();
  ASSERT_GE(calls.size(), 3u);
  // The recorded operation notes the answer it was given, so this line shows that IDNO reached it
  // as false.
  EXPECT_EQ(calls[2], "asked: no");
}

TEST_F(ToolsDialogTest, ResetAsksFirstAndEndsWithTheRestartMessage) {
  Open();
  ChoosePage(ToolsPage::kReset);
  // Entering the Reset page has cleared the boxes, so this click is refused before the question is
  // asked.
  ASSERT_TRUE(host_.Click(kActionButton));
  EXPECT_EQ(Take(), (Calls{"box Please select items for reset."}));

  const std::string question =
      "box Are you sure that you want to reset all of the chosen Quorvane settings to their "
      "default values?";
  const std::string finished =
      "box Finished.  Please re-start Quorvane to complete the reset operation.";
  Tick(false, true, true);
  answers_ = {IDNO};
  ASSERT_TRUE(host_.Click(kActionButton));
  // After No the question stands alone: no operation ran and no closing message appeared.
  EXPECT_EQ(Take(), (Calls{question}));
  EXPECT_EQ(boxes_.back().type, MB_YESNO | MB_ICONQUESTION);

  Tick(false, false, true);
  answers_ = {IDYES};
  ASSERT_TRUE(host_.Click(kActionButton));
  EXPECT_EQ(Take(), (Calls{question, "reset flags colors", finished}));

  // Removing links is a call of its own. The flags reset still runs ahead of it, here with no item
  // named.
  Tick(true, false, false);
  answers_ = {IDYES};
  ASSERT_TRUE(host_.Click(kActionButton));
  EXPECT_EQ(Take(), (Calls{question, "reset flags", "remove links", finished}));
}

TEST_F(ToolsDialogTest, RestoreClosesTheMainApplicationAsksForTheArchiveAndTellsTheOutcome) {
  // One row is one click on a restore button, with the archive the file dialog returns and the
  // code the operation gives back.
  struct Case {
    int button;
    const char16_t* archive;
    int result;
    // The steps expected between closing the main application and the outcome box.
    std::vector<std::string> calls;
    const char16_t* title;
    const char16_t* pattern;
    const char16_t* outcome;
    std::uint32_t icon;
  };
  const std::string warning =
      "box Please note that restoration of links may take several minutes if you have a large "
      "contacts and/or links database.\nPress OK to continue the restore of links and please "
      "wait for the process to complete.";
  // Each item has a success row and a failure row. The failure codes differ, 6, 2 and 4, yet only
  // zero or not zero decides the text and the icon. The warning and the wait cursor belong to
  // links alone, and the cursor goes off after a failure too.
  const Case cases[] = {
      {kRestoreLinksButton,
       u"\\My Documents\\QuorvaneLinks.qvl",
       0,
       {warning, "wait on", "restore links \\My Documents\\QuorvaneLinks.qvl clearing", "wait off"},
       u"Select Quorvane Links File",
       u"*.qvl",
       u"Quorvane links restored.",
       MB_ICONINFORMATION},
      {kRestoreLinksButton,
       u"\\My Documents\\QuorvaneLinks.qvl",
       6,
       {warning, "wait on", "restore links \\My Documents\\QuorvaneLinks.qvl clearing", "wait off"},
       u"Select Quorvane Links File",
       u"*.qvl",
       u"Error.  Unable to restore links.",
       MB_ICONHAND},
      {kRestoreSettingsButton,
       u"\\My Documents\\QuorvaneSettings.qvs",
       0,
       {"restore settings \\My Documents\\QuorvaneSettings.qvs"},
       u"Select Quorvane Settings File",
       u"*.qvs",
       u"Quorvane settings restored.",
       MB_ICONINFORMATION},
      {kRestoreSettingsButton,
       u"\\My Documents\\QuorvaneSettings.qvs",
       2,
       {"restore settings \\My Documents\\QuorvaneSettings.qvs"},
       u"Select Quorvane Settings File",
       u"*.qvs",
       u"Error.  Unable to restore settings.",
       MB_ICONHAND},
      {kRestoreColorsButton,
       u"\\My Documents\\QuorvaneColors.qvc",
       0,
       {"restore colors \\My Documents\\QuorvaneColors.qvc"},
       u"Select Quorvane Colors File",
       u"*.qvc",
       u"Quorvane colors restored.",
       MB_ICONINFORMATION},
      {kRestoreColorsButton,
       u"\\My Documents\\QuorvaneColors.qvc",
       4,
       {"restore colors \\My Documents\\QuorvaneColors.qvc"},
       u"Select Quorvane Colors File",
       u"*.qvc",
       u"Error.  Unable to restore colors.",
       MB_ICONHAND},
  };
  Open();
  ChoosePage(ToolsPage::kRestore);
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.outcome));
    // A click runs only one of the three operations, so all of them can be given the same result.
    operations_.linksResult = operations_.settingsResult = operations_.colorsResult = c.result;
    // Made anew for each row, so its list of requests holds this click alone.
    ScriptedDialog files(std::u16string(c.archive));
    boxes_.clear();
    ASSERT_TRUE(host_.Click(c.button));
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_EQ(files.requests[0].title, c.title);
    EXPECT_EQ(files.requests[0].appTitle, u"Quorvane Toolbox");
    // Written as a number because the dialog's own constant is local to its source file.
    EXPECT_EQ(files.requests[0].flags, 0x00001000u);
    ASSERT_EQ(files.requests[0].filters.size(), 1u);
    EXPECT_EQ(files.requests[0].filters[0].pattern, c.pattern);
    // The closing request comes first, ahead of even the links warning, and the outcome box last.
    Calls expected{"close main application"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    expected.push_back("box " + ToUtf8(c.outcome));
    EXPECT_EQ(Take(), expected);
    EXPECT_EQ(boxes_.back().type, c.icon);
  }
}

TEST_F(ToolsDialogTest, TheRestoreFolderStartsAtTheLastFolderAndFollowsTheChosenArchive) {
  // Old must exist, since a restore passes over a stored folder that is gone.
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\Old"));
  ASSERT_TRUE(CreateDirectory(u"\\My Documents\\New"));
  WriteLastFolder(u"\\My Documents\\Old");
  Open();
  ChoosePage(ToolsPage::kRestore);
  {
    ScriptedDialog files(std::u16string(u"\\My Documents\\New\\QuorvaneSettings.qvs"));
    ASSERT_TRUE(host_.Click(kRestoreSettingsButton));
    ASSERT_EQ(files.requests.size(), 1u);
    // No archive has been chosen yet in this run, so the stored folder is offered.
    EXPECT_EQ(files.requests[0].initialFolder, u"\\My Documents\\Old");
  }
  // Cut from the chosen path just after its last backslash, which is therefore kept.
  EXPECT_EQ(dialog_.restoreFolder(), u"\\My Documents\\New\\");
  {
    // Cancelled: nothing runs and the folder stays.
    ScriptedDialog files(std::nullopt);
    // Discards the steps of the first restore, so the check below sees only the cancelled one.
    Take();
    ASSERT_TRUE(host_.Click(kRestoreColorsButton));
    ASSERT_EQ(files.requests.size(), 1u);
    // The folder of the first archive now wins, although the stored folder still exists.
    EXPECT_EQ(files.requests[0].initialFolder, u"\\My Documents\\New\\");
    EXPECT_EQ(Take(), (Calls{"close main application"}));
  }
  // The restore folder is never stored.
  EXPECT_EQ(LastFolder(), u"\\My Documents\\Old");
}

TEST_F(ToolsDialogTest, BrowsingPicksAFolderIntoTheField) {
  Open();
  ScriptedDialog files(std::u16string(u"\\Storage Card\\Backups"));
  ASSERT_TRUE(host_.Click(kFolderButton));
  ASSERT_EQ(files.requests.size(), 1u);
  EXPECT_EQ(files.requests[0].flags, 0x00401000u);
  EXPECT_TRUE(files.requests[0].ChoosesFolder());
  // Browsing passes no filter, as it asks for a folder and not a file.
  EXPECT_TRUE(files.requests[0].filters.empty());
  EXPECT_EQ(host_.GetText(kFolderField), u"\\Storage Card\\Backups");
}

TEST_F(ToolsDialogTest, EveryWayOfClosingStoresTheFolderField) {
  // 0 is Done, 1 is Exit on the menu bar, 2 is the window's close button.
  for (const int way : {0, 1, 2}) {
    SCOPED_TRACE(way);
    // Each way ends its dialog, so each pass gets a host and a dialog of its own; the recorders
    // are shared.
    RecordingHost host(Template());
    ToolsDialog dialog(host, operations_, parts_,
                       ParseMenu(ToolsMenuText(kToolsMenu)).value_or(Menu{}));
    host.Attach(dialog);
    host.Open();
    // A different name in each pass, such as "\Folder 1", so that a value stored by the pass
    // before cannot satisfy the check. The folders do not exist, which closing does not mind.
    const std::u16string folder = u"\\Folder " + ToUtf16(std::to_string(way));
    host.SetText(kFolderField, folder);
    ASSERT_TRUE(way == 0 ? host.Done() : way == 1 ? host.ChooseMenu(kExitCommand) : host.Close());
    EXPECT_TRUE(host.ended());
    EXPECT_EQ(LastFolder(), folder);
  }
}

TEST_F(ToolsDialogTest, TheActionButtonIsPaintedWithItsCaption) {
  Open();
  CustomDraw draw;
  draw.id = kActionButton;
  draw.stage = CDDS_ITEMPREPAINT;
  EXPECT_EQ(host_.Draw(draw), CDRF_SKIPDEFAULT);
  // The caption is read from the button at each painting, so the second drawing must show the text
  // of the new page.
  ChoosePage(ToolsPage::kReset);
  host_.Draw(draw);
  EXPECT_EQ(Take(), (Calls{"paint Backup selected items", "paint Reset selected items"}));
}

}  // namespace
}  // namespace qv::tools
