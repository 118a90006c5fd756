#include "standins/qvapp/commands.h"

#include "launcher/main_app.h"

namespace qv::qvapp {

CommandPlan PlanCommand(std::u16string_view commandLine) {
  using namespace qv::launcher;
  CommandPlan plan;
  if (commandLine.ends_with(kNoActivate)) {
    plan.activate = false;
    commandLine.remove_suffix(kNoActivate.size());
  }
  if (commandLine.starts_with(kOpenAlarmNoteCommand) &&
      commandLine.size() > kOpenAlarmNoteCommand.size() + 1 &&
      commandLine[kOpenAlarmNoteCommand.size()] == u' ') {
    const std::u16string_view path = commandLine.substr(kOpenAlarmNoteCommand.size() + 1);
    plan.reminderCommandLine = std::u16string(kViewAlarmNoteCommand) + u' ' + std::u16string(path);
  }
  return plan;
}

}  // namespace qv::qvapp
