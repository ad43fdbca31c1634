// Running an outside program to its end, as a command-line tool runs one:
// no shell (its words are given as they are, the program found on PATH),
// standard input /dev/null, standard output the caller's own, and its
// standard error read line by line, each line handed over as it comes, the
// last one kept to say why it failed. It starts with no signal blocked and
// the usual ones at their defaults, and gets none of the caller's other
// open files.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace morvane {

struct ProgramEnd {
  bool started = false;
  bool not_found = false;       // not started: no such program on PATH
  std::string not_started;      // not started: why ("not found on PATH", the system's reason)
  int status = -1;              // its exit status, or -1 when a signal ended it
  int signal = 0;               // the signal that ended it
  std::string last_error_line;  // the last line of its standard error that is not blank
  bool Succeeded() const { return started && status == 0; }
};

// Each line of standard error, without its line end.
using ErrorLine = std::function<void(const std::string& line)>;

// The longest line of standard error kept; the rest of a longer one is dropped.
constexpr std::size_t kLongestErrorLine = 4096;

// words: the program and its arguments (not empty).
ProgramEnd RunProgram(const std::vector<std::string>& words, const ErrorLine& error_line);

}  // namespace morvane
