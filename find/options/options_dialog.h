// The behaviour of Find's options dialog (template 625 of the resource library): three
// radio buttons for SearchType, a check box for SearchCase and a button that clears the
// history. The presenter speaks to the dialog through a DialogHost: the Qt host in the
// program, the recording host in tests.
//
// Rules kept on purpose:
//  1. Opening loads the options again from the registry, so the in-memory history and
//     current string are replaced by the stored ones.
//  2. A SearchType outside 0 to 2 is shown as 0 (radio 1010) and so saved as 0 on Done.
//     With no radio checked at Done, SearchType stays as it was.
//  3. Clearing the history changes only the record in memory; the registry follows on
//     Done, which always saves.
//  4. There is no cancel path: IDCANCEL and every other command are left unhandled, and
//     the dialog ends only through Done (IDOK), with result 0. (Closing the window from
//     outside ends it as the host decides, without saving.)
//
// Threading: the presenter, its host and the options belong to the user-interface
// thread; the dialog is modal and cannot be opened while a search runs.
#pragma once

#include <cstdint>

#include "common/platform/ui/dialogs/dialog_host.h"
#include "find/options/search_options.h"

namespace qv::find {

inline constexpr int kOptionsDialogTemplate = 625;

// Controls of the dialog.
inline constexpr int kRadioTextCategoriesNotes = 1010;  // SearchType 0
inline constexpr int kRadioTextCategories = 1011;       // SearchType 1
inline constexpr int kRadioNotesOnly = 1012;            // SearchType 2
inline constexpr int kCheckCaseSensitive = 1013;        // SearchCase, checked = 1
inline constexpr int kButtonClearHistory = 1004;

class OptionsDialog final : public platform::DialogPresenter {
 public:
  // Both must outlive the presenter.
  OptionsDialog(SearchOptions& options, platform::DialogHost& host)
      : options_(options), host_(host) {}

  // WM_INITDIALOG (rules 1, 2).
  void OnInitDialog() override;
  // WM_COMMAND; true when the presenter handled it (rules 3, 4).
  bool OnCommand(int id, int code) override;

 private:
  void Done();

  SearchOptions& options_;
  platform::DialogHost& host_;
  bool menuBar_ = false;
};

}  // namespace qv::find
