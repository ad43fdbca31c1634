// The command line and the environment settings, checked before the desk
// starts: each argument or setting the program does not understand is
// named in one line, with the values it takes, and the desk does not start.
#pragma once

#include <string>
#include <vector>

namespace morvane {

// Reads a variable of the environment; null when unset.
using EnvironmentReader = const char* (*)(const char* name);

// One line (without "morvane: " and without a line end) for each argument
// other than /B (any case), and for each setting whose value names nothing
// the program knows. Empty when everything is understood. --help, -h and
// --version are answered before this is asked.
std::vector<std::string> NotUnderstood(int argc, const char* const* argv, EnvironmentReader environment);

}  // namespace morvane
