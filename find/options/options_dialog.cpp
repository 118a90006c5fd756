/*
 * Moves the search options between the stored profile and the dialog's controls. Opening loads the
 * record and sets the controls from it; the radio buttons and the check box are read back only in
 * Done, so tapping them leaves the record as it was until then. Clearing the history is the one
 * command that changes the record at once.
 */
#include "find/options/options_dialog.h"

#include "common/platform/message_box.h"

namespace qv::find {

using platform::SHCMBF_EMPTYBAR;
using platform::SHIDIF_DONEBUTTON;
using platform::SHIDIF_SIPDOWN;
using platform::SHIDIF_SIZEDLGFULLSCREEN;

void OptionsDialog::OnInitDialog() {
  host_.InitDialog(SHIDIF_DONEBUTTON | SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_SIPDOWN);
  menuBar_ = host_.CreateMenuBar(SHCMBF_EMPTYBAR, platform::Menu());
  options_.Load();

  int radio = kRadioTextCategoriesNotes;  // also for a SearchType out of range
  if (options_.searchType() == kSearchTextCategories) {
    radio = kRadioTextCategories;
  } else if (options_.searchType() == kSearchNotesOnly) {
    radio = kRadioNotesOnly;
  }
  host_.CheckRadioButton(kRadioTextCategoriesNotes, kRadioNotesOnly, radio);
  // Non-zero values other than 1 also show as checked, and Done then writes kCaseSensitive: a
  // stored 7 comes back as 1.
  host_.CheckDlgButton(kCheckCaseSensitive, options_.searchCase() != kCaseInsensitive);
}

bool OptionsDialog::OnCommand(int id, int /*code*/) {
  switch (id) {
    case kButtonClearHistory:
      options_.ClearHistory();
      return true;
    case platform::IDOK:
      Done();
      return true;
    default:
      return false;
  }
}

void OptionsDialog::Done() {
  // The flag is cleared with the bar, so the bar is destroyed at most once for each successful
  // creation.
  if (menuBar_) {
    host_.DestroyMenuBar();
    menuBar_ = false;
  }
  if (host_.IsDlgButtonChecked(kRadioTextCategoriesNotes)) {
    options_.SetSearchType(kSearchTextCategoriesNotes);
  } else if (host_.IsDlgButtonChecked(kRadioTextCategories)) {
    options_.SetSearchType(kSearchTextCategories);
  } else if (host_.IsDlgButtonChecked(kRadioNotesOnly)) {
    options_.SetSearchType(kSearchNotesOnly);
  }
  options_.SetSearchCase(host_.IsDlgButtonChecked(kCheckCaseSensitive) ? kCaseSensitive
                                                                       : kCaseInsensitive);
  options_.Save();
  host_.EndDialog(0);
}

}  // namespace qv::find
