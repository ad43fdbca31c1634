// Starting an outside program (see start_program.h).
#include "platform/process/start_program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

// Spawns a program with its standard error tied to a pipe, and hands the pid and the pipe's
// reading end back in started. The child's descriptors, signal mask and dispositions are first
// described in two spawn objects, then applied by a single posix_spawnp call. After a 0 return the
// caller has to close error_fd and reap pid; after a failure it holds neither.
extern char** environ;

namespace morvane {

int StartProgram(const std::vector<std::string>& words, const StartOptions& options, StartedProgram& started) {
  started = StartedProgram{};
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    started.no_pipe = true;
    // The flag sets this errno apart from a spawn error: RunProgram takes ENOENT as "not found"
    // only without it.
    return errno;
  }
  // Only our end waits for nothing; the program writes to its end as usual.
  ::fcntl(error_pipe[0], F_SETFL, ::fcntl(error_pipe[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (options.output_to_null) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
  // Has to follow the dup2, since it also closes the pipe's original writing end; the copy on 2
  // stays open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The caller's signal mask and dispositions are its own.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int s :
       {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD, SIGWINCH})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                            (options.own_session ? POSIX_SPAWN_SETSID : 0));
  const int spawned = ::posix_spawnp(&started.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(error_pipe[1]);
  if (spawned != 0) {
    // A failed spawn leaves the pid unspecified, so -1 is put back.
    started.pid = -1;
    ::close(error_pipe[0]);
    return spawned;
  }
  started.error_fd = error_pipe[0];
  return 0;
}

}  // namespace morvane
