// The desk program's --help and --version. They are answered before
// anything else starts, so they need no terminal, write no file and work
// with standard input and output redirected. Every other command line is
// left to the start-up, which reads only "/B".
#pragma once

#include <optional>

namespace morvane {

// When an argument is exactly "--help" or "-h" (or, failing that, "--version"),
// writes the usage (or the version) to standard output and returns the
// exit status: 0, or 1 when standard output cannot be written. Returns
// nothing, and writes nothing, for any other command line.
std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv);

}  // namespace morvane
