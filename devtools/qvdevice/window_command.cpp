/*
 * Registers the "window" commands with CLI11 and runs the one that was parsed. The constructor
 * binds the options to members, which parsing then fills, so the order is construct, parse, Run.
 * The app keeps references to those members, and this object keeps pointers to subcommands the app
 * owns, so both must live through parsing and Run.
 */
#include "devtools/qvdevice/window_command.h"

#include <optional>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/platform/errors.h"
#include "common/platform/text.h"
#include "common/platform/ui/dialogs/dialog_host.h"
#include "common/platform/windows/window_host.h"
#include "common/platform/windows/window_table.h"
#include "devtools/qvdevice/qvdevice.h"

namespace qv::devtools {

using namespace qv::platform;

WindowCommands::WindowCommands(CLI::App& app) {
  auto* window = app.add_subcommand("window", "the device's top-level windows");
  window->require_subcommand(1);
  list_ = window->add_subcommand("list", "one line per window: handle, process, class, title");
  list_->add_flag("--json", json_, "one JSON object per line");
  command_ = window->add_subcommand(
      "command", "post a command (WM_COMMAND) to the newest window of a class, as its menu does");
  command_->add_option("CLASS", className_, "the window's class, e.g. QuorvaneNoteReminder")
      ->required();
  // The range refuses 0 and, for example, 70000 while parsing. WM_COMMAND carries the identifier
  // in the low 16 bits of wParam; a larger number would spill into the notification code above
  // them.
  command_->add_option("ID", commandId_, "the command's number, e.g. 42027 (1 OK, 2 cancel)")
      ->required()
      ->check(CLI::Range(1u, 0xFFFFu));
}

bool WindowCommands::Parsed() const {
  return list_->parsed() || command_->parsed();
}

int WindowCommands::Run(std::ostream& out, std::ostream& err) {
  // If "list" was not parsed, the rest assumes "command" was, so call this only when Parsed() is
  // true.
  if (list_->parsed()) {
    for (const WindowEntry& entry : ListTopLevelWindows()) {
      if (json_) {
        const nlohmann::json line = {{"window", ToUint(entry.window)},
                                     {"process", entry.processId},
                                     {"class", ToUtf8(entry.className)},
                                     {"title", ToUtf8(entry.title)}};
        // The indent of -1 keeps each object on one line, and invalid UTF-8 is replaced where dump
        // would otherwise throw.
        out << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
      } else {
        out << ToUint(entry.window) << "  " << entry.processId << "  " << ToUtf8(entry.className)
            << "  " << ToUtf8(entry.title) << "\n";
      }
    }
    return kExitOk;
  }
  // No title is given, so the class alone selects the window.
  const HWnd window = FindWindow(ToUtf16(className_), std::nullopt);
  if (window == kNoWindow) {
    err << "qvdevice: window command: no window of class \"" << className_ << "\" runs\n";
    return kExitFailure;
  }
  // Posting only queues the message: success does not mean that the window has handled the
  // command.
  if (!PostMessage(window, WM_COMMAND, commandId_, 0)) {
    err << "qvdevice: window command: " << LastErrorText() << "\n";
    return kExitFailure;
  }
  out << "posted command " << commandId_ << " to window " << ToUint(window) << "\n";
  return kExitOk;
}

}  // namespace qv::devtools
