// The behaviour of Find's options dialog (template 625 of the resource library): three
// radio buttons for SearchType, a check box for SearchCase and a button that clears the
// history. The presenter speaks to the dialog through OptionsDialogHost, which the Qt
// dialog implements and tests replace with a fake.
//
// Rules kept on purpose:
//  1. Opening loads the options again from the registry, so the in-memory history and
//     current string are replaced by the stored ones.
//  2. A SearchType outside 0 to 2 is shown as 0 (radio 1010) and so saved as 0 on Done.
//     With no radio checked at Done, SearchType stays as it was.
//  3. Clearing the history changes only the record in memory; the registry follows on
//     Done, which always saves.
//  4. There is no cancel path: IDCANCEL and every other command are left unhandled, and
//     the dialog ends only through Done (IDOK), with result 0.
//
// Threading: the presenter, its host and the options belong to the user-interface
// thread; the dialog is modal and cannot be opened while a search runs.
#pragma once

#include <cstdint>

#include "find/options/search_options.h"

namespace qv::find {

inline constexpr int kOptionsDialogTemplate = 625;

// Controls of the dialog.
inline constexpr int kRadioTextCategoriesNotes = 1010;  // SearchType 0
inline constexpr int kRadioTextCategories = 1011;       // SearchType 1
inline constexpr int kRadioNotesOnly = 1012;            // SearchType 2
inline constexpr int kCheckCaseSensitive = 1013;        // SearchCase, checked = 1
inline constexpr int kButtonClearHistory = 1004;

// SHInitDialog flags.
inline constexpr std::uint32_t SHIDIF_DONEBUTTON = 0x0001;
inline constexpr std::uint32_t SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
inline constexpr std::uint32_t SHIDIF_SIPDOWN = 0x0008;
// SHCreateMenuBar flags.
inline constexpr std::uint32_t SHCMBF_EMPTYBAR = 0x0001;

// The dialog window as the presenter sees it.
class OptionsDialogHost {
 public:
  virtual ~OptionsDialogHost() = default;
  // SHInitDialog: SHIDIF_ flags for the dialog's size, Done button and input panel.
  virtual void InitDialog(std::uint32_t flags) = 0;
  // SHCreateMenuBar for the dialog with SHCMBF_ flags; false when no bar was made.
  virtual bool CreateMenuBar(std::uint32_t flags) = 0;
  // Destroys the bar made by CreateMenuBar.
  virtual void DestroyMenuBar() = 0;
  // CheckRadioButton: checks `check` and clears the other buttons from first to last.
  virtual void CheckRadioButton(int first, int last, int check) = 0;
  // CheckDlgButton / IsDlgButtonChecked for radio buttons and check boxes.
  virtual void CheckDlgButton(int id, bool checked) = 0;
  virtual bool IsDlgButtonChecked(int id) = 0;
  // EndDialog: closes the modal dialog, which returns `result`.
  virtual void EndDialog(int result) = 0;
};

class OptionsDialog {
 public:
  // Both must outlive the presenter.
  OptionsDialog(SearchOptions& options, OptionsDialogHost& host) : options_(options), host_(host) {}

  // WM_INITDIALOG (rules 1, 2).
  void OnInitDialog();
  // WM_COMMAND with a control or command id; true when the presenter handled it
  // (rules 3, 4).
  bool OnCommand(int id);

 private:
  void Done();

  SearchOptions& options_;
  OptionsDialogHost& host_;
  bool menuBar_ = false;
};

}  // namespace qv::find
