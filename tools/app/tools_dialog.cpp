/*
 * Turns control events into page switches, file-dialog requests and calls to the backup, reset and
 * restore runners. OnCommand is the hub: the action list picks the page, page_ then decides what
 * the single action button does, and the restore buttons lead straight to Restore. Outcomes return
 * to the user through Tell. OnInitDialog has to run before any of this, since it fills the list
 * and shows the first page. The folder field itself holds the backup folder between events, while
 * restoreFolder_ serves restores alone.
 */
#include "tools/app/tools_dialog.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "common/files/ask_open_path.h"
#include "common/platform/files.h"
#include "common/platform/message_box.h"
#include "standins/hvfiledlg/hvfiledlg.h"

namespace qv::tools {
namespace {

using namespace qv::platform;

// How the file dialog is asked for each use.
inline constexpr std::uint32_t kBrowseFolderFlags = 0x00401000;
inline constexpr std::uint32_t kRestoreFileFlags = 0x00001000;

struct RestoreChoice {
  int button;
  RestoreItem item;
  const char16_t* filterName;
  const char16_t* pattern;
  const char16_t* title;
};

// OnCommand finds a row by its button, Restore by its item, and ShowPage walks the rows to show or
// hide the buttons. Each RestoreItem passed to Restore needs a row here, because Restore uses the
// row it finds without a fallback.
constexpr std::array<RestoreChoice, 3> kRestoreChoices{{
    {kRestoreLinksButton, RestoreItem::kLinks, u"Quorvane Links (*.qvl)", u"*.qvl",
     u"Select Quorvane Links File"},
    {kRestoreSettingsButton, RestoreItem::kSettings, u"Quorvane Settings (*.qvs)", u"*.qvs",
     u"Select Quorvane Settings File"},
    {kRestoreColorsButton, RestoreItem::kColors, u"Quorvane Colors (*.qvc)", u"*.qvc",
     u"Select Quorvane Colors File"},
}};

constexpr char16_t kLinksRestoreWarning[] =
    u"Please note that restoration of links may take several minutes if you have a large "
    u"contacts and/or links database.\nPress OK to continue the restore of links and please "
    u"wait for the process to complete.";

// The folder field is read through a buffer of kMaxPath characters.
std::u16string FieldText(const DialogHost& host, int id) {
  std::u16string text = host.GetText(id);
  // The last place in such a buffer belongs to the terminating null, so a text of kMaxPath
  // characters or more is cut to kMaxPath - 1.
  if (text.size() >= kMaxPath) text.resize(kMaxPath - 1);
  return text;
}

// Asks the file-dialog library for a path; the path, or nothing when the user chose none.
std::optional<std::u16string> AskForPath(HWnd owner, const char16_t* filter,
                                         const char16_t* initialFolder, const char16_t* title,
                                         std::uint32_t flags) {
  return files::AskOpenPath(owner, filter, initialFolder, title, flags, kToolsTitle);
}

}  // namespace

ToolsDialog::ToolsDialog(DialogHost& host, ToolsOperations& operations, ToolsDialogParts& parts,
                         Menu menuBar)
    : host_(host), operations_(operations), parts_(parts), menuBar_(std::move(menuBar)) {}

void ToolsDialog::OnInitDialog() {
  host_.InitDialog(SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  host_.CreateMenuBar(SHCMBF_HIDESIPBUTTON, menuBar_);
  host_.SetWindowText(kMessageCaption);
  // OnCommand maps list indexes to pages, so the list is emptied first and the order of the
  // strings matters: 0 is Backup, 1 Restore, 2 Reset.
  host_.ResetContent(kActionList);
  for (const char16_t* action : {u" Backup", u" Restore", u" Reset to Defaults"}) {
    host_.AddString(kActionList, action);
  }
  host_.SetCurSel(kActionList, 0);
  // Shown by a direct call, so the first page does not depend on the selection above raising
  // CBN_SELCHANGE.
  ShowPage(ToolsPage::kBackup);
  host_.SetText(kActionCaption, u"Select action");
  host_.SetText(kSettingsBox, u"User Settings");
  host_.SetText(kColorsBox, u"Colors");
  const std::u16string lastFolder = ReadLastFolder();
  host_.SetText(kFolderField, PathExists(lastFolder) ? lastFolder : u"");
  parts_.CloseMainApplication();
}

bool ToolsDialog::OnCommand(int id, int code) {
  // Each notification from the list counts as handled, but only a changed selection switches the
  // page.
  if (id == kActionList) {
    if (code == CBN_SELCHANGE) {
      const int index = host_.GetCurSel(kActionList);
      ShowPage(index == 1   ? ToolsPage::kRestore
               : index == 2 ? ToolsPage::kReset
                            : ToolsPage::kBackup);
    }
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case kFolderButton:
      Browse();
      return true;
    case kActionButton:
      // On the Restore page the button is hidden; a click arriving there runs nothing and is still
      // reported as handled.
      if (page_ == ToolsPage::kReset) {
        Reset();
      } else if (page_ == ToolsPage::kBackup) {
        Backup();
      }
      return true;
    case IDOK:
    case IDCANCEL:
    case kExitCommand:
      Close();
      return true;
    default:
      break;
  }
  // The restore buttons are matched through the table, so they need no cases in the switch. An id
  // found in neither place is left to the caller.
  for (const RestoreChoice& choice : kRestoreChoices) {
    if (choice.button == id) {
      Restore(choice.item);
      return true;
    }
  }
  return false;
}

std::uint32_t ToolsDialog::OnCustomDraw(CustomDraw& draw) {
  if (draw.id != kActionButton) return CDRF_DODEFAULT;
  parts_.PaintActionButton(draw, host_.GetText(kActionButton));
  return CDRF_SKIPDEFAULT;
}

bool ToolsDialog::OnClose() {
  Close();
  return true;
}

bool ToolsDialog::OnMessage(Message& message) {
  if (message.message != WM_CLOSE) return false;
  Close();
  return true;
}

// Entering Backup or Reset overwrites the ticks the user had set; entering Restore leaves ticks
// and box labels as they were, because the boxes are hidden.
void ToolsDialog::ShowPage(ToolsPage page) {
  page_ = page;
  const bool backup = page == ToolsPage::kBackup;
  const bool restore = page == ToolsPage::kRestore;
  host_.SetText(kPageHeading, backup    ? u"Select items to Backup"
                              : restore ? u"Tap to restore selected item"
                                        : u"Select items to Reset to default");
  if (backup) {
    host_.SetText(kLinksBox, u"Links");
    host_.SetText(kFolderButton, u"Select backup folder...");
  } else if (!restore) {
    host_.SetText(kLinksBox, u"Links (Remove all links)");
  }
  for (const int id : {kFolderButton, kSelectedCaption, kFolderField}) {
    host_.ShowControl(id, backup);
  }
  for (const int id : {kLinksBox, kSettingsBox, kColorsBox}) {
    host_.ShowControl(id, !restore);
    // Backup starts with everything ticked and Reset with nothing, so a reset touches only what
    // the user ticks.
    if (!restore) host_.CheckDlgButton(id, backup);
  }
  for (const RestoreChoice& choice : kRestoreChoices)
    host_.ShowControl(choice.button, restore);
  host_.ShowControl(kActionButton, !restore);
  if (!restore) {
    host_.SetText(kActionButton, backup ? u"Backup selected items" : u"Reset selected items");
    // The caption is painted through OnCustomDraw, so the button has to be drawn again to show the
    // new text.
    host_.Invalidate(kActionButton);
  }
}

void ToolsDialog::Browse() {
  const std::optional<std::u16string> folder =
      AskForPath(host_.Window(), nullptr, nullptr, nullptr, kBrowseFolderFlags);
  if (folder) host_.SetText(kFolderField, *folder);
}

void ToolsDialog::Backup() {
  const std::u16string folder = FieldText(host_, kFolderField);
  if (folder.empty()) {
    Tell(u"Invalid folder chosen.  Please select a folder for backup or restore.", MB_ICONHAND);
    return;
  }
  // Stored before the ticks are checked, so the folder is kept even when nothing is ticked. An
  // empty field has already returned above and leaves the stored folder alone.
  WriteLastFolder(folder);
  const ItemChoice items = Ticked();
  if (!items.Any()) {
    Tell(u"Please select items for backup.", MB_ICONINFORMATION);
    return;
  }
  const BackupOutcome outcome = RunBackup(
      folder, items, operations_,
      [this](std::u16string_view question) { return AskCategoryColors(question); },
      [this](bool on) { parts_.SetWaitCursor(on); });
  // The icon stays the same when an item failed; the failure is told in the report text.
  Tell(outcome.report, MB_ICONINFORMATION);
}

void ToolsDialog::Reset() {
  const ItemChoice items = Ticked();
  if (!items.Any()) {
    Tell(u"Please select items for reset.", MB_ICONINFORMATION);
    return;
  }
  if (Tell(u"Are you sure that you want to reset all of the chosen Quorvane settings to their "
           u"default values?",
           MB_YESNO | MB_ICONQUESTION) != IDYES) {
    return;
  }
  RunReset(items, operations_);
  Tell(kResetFinishedText, MB_ICONINFORMATION);
}

void ToolsDialog::Restore(RestoreItem item) {
  // This comes before the file dialog, so the request is made even when the user then cancels.
  parts_.CloseMainApplication();
  if (restoreFolder_.empty()) {
    std::u16string lastFolder = ReadLastFolder();
    if (PathExists(lastFolder)) restoreFolder_ = std::move(lastFolder);
  }
  const RestoreChoice* choice = nullptr;
  for (const RestoreChoice& each : kRestoreChoices) {
    if (each.item == item) choice = &each;
  }
  const std::u16string filter = standins::BuildFilterList({{choice->filterName, choice->pattern}});
  const std::optional<std::u16string> chosen = AskForPath(
      host_.Window(), filter.c_str(), restoreFolder_.empty() ? nullptr : restoreFolder_.c_str(),
      choice->title, kRestoreFileFlags);
  if (!chosen) return;
  const std::u16string& archive = *chosen;
  if (const std::size_t slash = archive.rfind(u'\\'); slash != std::u16string::npos) {
    // The backslash stays: \My Documents\New\a.qvs has its last one at index 17, so 18 characters
    // are kept, giving \My Documents\New\. A path without a backslash leaves the folder unchanged.
    restoreFolder_ = archive.substr(0, std::min(slash + 1, kMaxPath - 1));
  }
  if (item == RestoreItem::kLinks) {
    // The box offers only OK and its answer is ignored, so the restore follows in any case. The
    // wait cursor goes on after the box is dismissed.
    Tell(kLinksRestoreWarning, MB_ICONINFORMATION);
    parts_.SetWaitCursor(true);
  }
  const int result = RunRestore(item, archive, operations_, [this](std::u16string_view question) {
    return AskCategoryColors(question);
  });
  if (item == RestoreItem::kLinks) parts_.SetWaitCursor(false);
  Tell(RestoreOutcomeText(item, result), result == 0 ? MB_ICONINFORMATION : MB_ICONHAND);
}

void ToolsDialog::Close() {
  // The text is stored without a check for existence; OnInitDialog makes that check when the
  // dialog next opens.
  WriteLastFolder(FieldText(host_, kFolderField));
  host_.EndDialog(IDOK);
}

ItemChoice ToolsDialog::Ticked() const {
  // The values are positional, so their order must follow the fields of ItemChoice: links,
  // settings, colors.
  return ItemChoice{host_.IsDlgButtonChecked(kLinksBox), host_.IsDlgButtonChecked(kSettingsBox),
                    host_.IsDlgButtonChecked(kColorsBox)};
}

int ToolsDialog::Tell(std::u16string_view text, std::uint32_t type) {
  return MessageBox(host_.Window(), text, kMessageCaption, type);
}

bool ToolsDialog::AskCategoryColors(std::u16string_view question) {
  return Tell(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace qv::tools
