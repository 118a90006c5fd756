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
//
// Threading: plain functions, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::qvapp {

struct CommandPlan {
  bool activate = true;
  // The reminder manager's command line, when the command asks for a note.
  std::optional<std::u16string> reminderCommandLine;
};

CommandPlan PlanCommand(std::u16string_view commandLine);

}  // namespace qv::qvapp
