// Starting an outside program without a shell: its words given as they
// are, the program found on PATH, standard input /dev/null, its standard
// error into a pipe whose reading end (never waiting) is handed back. It
// starts with no signal blocked and the usual ones at their defaults, and
// gets none of the caller's other open files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace morvane {

struct StartOptions {
  bool output_to_null = false;  // standard output /dev/null (else the caller's own)
  bool own_session = false;     // in a session of its own, away from the terminal
};

struct StartedProgram {
  pid_t pid = -1;
  int error_fd = -1;     // the reading end of its standard error, O_NONBLOCK
  bool no_pipe = false;  // not started: the pipe could not be made
};

// words: the program and its arguments (not empty). 0 when started, else
// the system's error number (ENOENT: no such program on PATH).
int StartProgram(const std::vector<std::string>& words, const StartOptions& options, StartedProgram& started);

}  // namespace morvane
