/*
 * Decides what a command line asks for and returns it as a plan, starting nothing itself. The
 * NoActivate ending is taken off first, so the command words are matched against what is left. A
 * contact's identifier goes through a strict digit parser and is written anew from the number, so
 * "007" becomes "[7]".
 */
#include "standins/qvapp/commands.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "launcher/main_app.h"

namespace qv::qvapp {

namespace {

// A record identifier written in decimal digits alone, 1 to 4294967295.
std::optional<std::uint32_t> ParseRecordId(std::u16string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - u'0');
    // Tested after each digit, so value fits 32 bits before the next multiplication and the 64-bit
    // sum cannot wrap, however long the text.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

CommandPlan PlanCommand(std::u16string_view commandLine) {
  using namespace qv::launcher;
  CommandPlan plan;
  if (commandLine.ends_with(kNoActivate)) {
    plan.activate = false;
    commandLine.remove_suffix(kNoActivate.size());
  }
  // The size test comes before the index, which would otherwise read past a bare command word.
  if (commandLine.starts_with(kOpenAlarmNoteCommand) &&
      commandLine.size() > kOpenAlarmNoteCommand.size() + 1 &&
      commandLine[kOpenAlarmNoteCommand.size()] == u' ') {
    const std::u16string_view path = commandLine.substr(kOpenAlarmNoteCommand.size() + 1);
    plan.reminderCommandLine = std::u16string(kViewAlarmNoteCommand) + u' ' + std::u16string(path);
  }
  if (commandLine.starts_with(kContactPhotoCommand)) {
    std::u16string_view rest = commandLine.substr(kContactPhotoCommand.size());
    if (rest.empty() || rest.front() == u' ') {
      // Only one blank goes; a second one reaches the parser and is refused.
      if (!rest.empty()) rest.remove_prefix(1);
      if (const std::optional<std::uint32_t> recordId = ParseRecordId(rest)) {
        plan.photoPickerCommandLine = BracketedRecordId(*recordId);
      } else {
        plan.photoPickerWithoutContact = true;
      }
    }
  }
  return plan;
}

}  // namespace qv::qvapp
