// The launcher, QuorvaneNotesLauncher: started at an alarm time (or by any program) with a
// command such as "OpenAlarmNote \My Documents\...\note.pwi", it hands that command line
// on to the running main application by starting the main application's program file
// with the command line and " NoActivate", and ends without waiting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv::launcher {

// The room for AppLocation in bytes: 129 characters and the terminator. A longer value is
// not used.
inline constexpr std::size_t kAppLocationBufferBytes = 260;

// Starts the main application's program with `commandLine` + " NoActivate" when its
// window exists and the suite key names its program; otherwise starts nothing. Every
// failure is silent; the result, the program's exit code, is always 0.
int RunLauncher(std::u16string_view commandLine);

}  // namespace qv::launcher
