// qvfind-cli: Find's real search engine with a console search form, for scripts,
// acceptance tests and benchmarks.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qv::find {

// Runs one search as `qvfind-cli ARGS...` would (without the program name): hits on
// `out`, one per line, in arrival order; errors as one line on `err`. When `errIsTerminal`
// (a person is watching standard error), a finished search ends with one more line on
// `err`: the number of hits and the time taken. Returns the exit status: 0 after the
// search finished, 2 for bad arguments, 1 when the device cannot be opened or the engine
// fails.
int RunFindCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool errIsTerminal = false);

}  // namespace qv::find
