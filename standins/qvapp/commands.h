// What qvapp does with a command line it is started with or handed: the part of the main
// application's behaviour that other programs rely on, kept apart from the window.
//
// Rules kept on purpose (qvapp_test pins each one):
//  1. A command line that ends in " NoActivate" (launcher::kNoActivate, blank included) is
//     carried out without bringing the window to the front; any other brings it there.
//  2. "OpenAlarmNote", a blank and a note path (before " NoActivate") mean: start the
//     reminder manager with "ViewAlarmNote", a blank and that path. The words are matched
//     exactly, as the launcher and the notifications write them; "OpenAlarmNote" without
//     a path starts nothing.
//  3. "ContactPhoto", a blank and a contact's record identifier (decimal digits only, 1 to
//     4294967295, nothing after them) mean: start the photo picker with the identifier in
//     brackets ("[42]"), as the picker expects it. The word is matched exactly; the word
//     with a missing, malformed, zero or too large identifier starts nothing and is
//     reported as such, so a person trying the picker by hand sees why nothing came up.
//
// Threading: plain functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::qvapp {

// qvapp's own command word (rule 3): the main application starts the picker for one
// contact at a time, and this word lets a person or a script ask it to.
inline constexpr std::u16string_view kContactPhotoCommand = u"ContactPhoto";

struct CommandPlan {
  bool activate = true;
  // The reminder manager's command line, when the command asks for a note.
  std::optional<std::u16string> reminderCommandLine;
  // The photo picker's command line, when the command asks for a contact's picture.
  std::optional<std::u16string> photoPickerCommandLine;
  // The command was kContactPhotoCommand but named no contact that could be passed on.
  bool photoPickerWithoutContact = false;
};

CommandPlan PlanCommand(std::u16string_view commandLine);

}  // namespace qv::qvapp
