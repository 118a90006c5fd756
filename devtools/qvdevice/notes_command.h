// The "qvdevice notes" commands (docs/alarm-notes.md): make an alarm note as the main
// application would (a note file armed for its time and a record of the alarm-note
// database), and list the note files.
//
// Rules kept on purpose (tests pin each one):
//  1. notes add makes everything or nothing: a refused argument, or a step that fails,
//     leaves no note file, no record and no notification behind.
//  2. The record's notification handle names the note file's notification. The alarm
//     that writing the record schedules would start qvdevice itself, which does not
//     handle "OpenAlarmNote", so it is cleared before the record is committed.
//  3. notes list only reads the names: it never arms an unarmed note.
//
// Threading: made, parsed and run on the thread that runs qvdevice.
#pragma once

#include <ostream>
#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qv::devtools {

class NotesCommands {
 public:
  // Adds "notes" and its commands to `app`.
  explicit NotesCommands(CLI::App& app);
  NotesCommands(const NotesCommands&) = delete;
  NotesCommands& operator=(const NotesCommands&) = delete;

  // True when the parsed command line named one of them.
  bool Parsed() const;
  // Runs it on the current device (the caller has opened it); an exit status of
  // qvdevice.h. Failures are one line "qvdevice: notes ...: <reason>" on `err`.
  int Run(std::ostream& out, std::ostream& err);

 private:
  int Add(std::ostream& out, std::ostream& err);
  int List(std::ostream& out, std::ostream& err);

  CLI::App* add_ = nullptr;
  CLI::App* list_ = nullptr;
  std::string at_;
  std::string name_;
  std::string text_;
  CLI::Option* atOption_ = nullptr;
  CLI::Option* nameOption_ = nullptr;
  bool json_ = false;
};

}  // namespace qv::devtools
