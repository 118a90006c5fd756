// qvtools as a command: the dialog's backup, restore and reset for scripts and timers,
// with the dialog's own texts on standard output and nothing on the screen.
//
//   qvtools --backup FOLDER [--items colors,settings,links] [--category-colors yes|no]
//   qvtools --restore FILE --item links|settings|colors [--category-colors yes|no]
//   qvtools --reset ITEMS --yes
//
// Rules kept on purpose (tools_command_test pins each one):
//  1. Exit status 0 when every item succeeded, 1 when any failed, 2 for bad arguments;
//     an argument error is one line on standard error and runs nothing.
//  2. The category-colour question is answered by --category-colors, No when missing.
//  3. A reset without --yes refuses and changes nothing.
//  4. FOLDER and FILE are device paths ("\My Documents\Backups") or host paths inside
//     the device or its storage card folder; any other host path is an argument error.
//  5. The main application is asked to close first, as the dialog does when it opens.
//     LastFolder, the dialog's memory, is left alone.
//
// Threading: the program's one thread.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/app/tools_actions.h"

namespace qv::tools {

inline constexpr int kCommandOk = 0;
inline constexpr int kCommandFailed = 1;
inline constexpr int kCommandUsage = 2;

// True when the arguments (without the program name) ask for the command rather than
// the dialog: any argument that is not empty.
bool WantsCommand(const std::vector<std::string>& args);

// What the command needs around it. `ready` is asked once the arguments are good and
// before anything runs (the device is there); false ends the command with 1, its reason
// written to the stream. `closeMainApplication` is called next (rule 5).
struct CommandContext {
  ToolsOperations& operations;
  std::function<bool(std::ostream& err)> ready;
  std::function<void()> closeMainApplication;
};

int RunToolsCommand(const std::vector<std::string>& args, const CommandContext& context,
                    std::ostream& out, std::ostream& err);

}  // namespace qv::tools
