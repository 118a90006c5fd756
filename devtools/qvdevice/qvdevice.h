// The qvdevice command line (docs/qvdevice.md): device set-up, the registry, the
// object store's databases, synthetic data and the contacts' export. The executable is a thin
// main() around RunQvdevice, so tests drive every command in-process.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/platform/time.h"

namespace qv::devtools {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Runs one command: `args` are the words after the program name. Results go to `out`;
// a failure writes one line "qvdevice: <what failed>: <reason>" to `err`. Returns the
// exit status: kExitOk, kExitFailure, or kExitUsage for bad arguments. Never throws.
// Makes the chosen device the device of this process.
int RunQvdevice(std::vector<std::string> args, std::ostream& out, std::ostream& err);

// A device-local minute written "YYYY-MM-DD hh:mm", every field checked (seconds 0); the
// form of every command that takes a time.
std::optional<platform::SystemTime> ParseLocalMinute(const std::string& text);
// The same form written back: "YYYY-MM-DD hh:mm".
std::string LocalMinuteText(const platform::SystemTime& time);

}  // namespace qv::devtools
