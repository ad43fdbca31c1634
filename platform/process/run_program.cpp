// Running an outside program to its end (see run_program.h).
#include "platform/process/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace morvane {
namespace {

// How often the program is looked at while its standard error is quiet: a
// program it started that still holds the pipe open must not keep us waiting.
constexpr int kLookMs = 100;

// Standard error in lines: at most kLongestErrorLine bytes of each are kept.
class ErrorLines {
 public:
  ErrorLines(const ErrorLine& sink, ProgramEnd& end) : sink_(sink), end_(end) {}

  void Take(const char* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      if (bytes[k] == '\n') {
        Hand();
      } else {
        if (line_.size() < kLongestErrorLine) line_ += bytes[k];
        open_ = true;
      }
    }
  }
  // A last line without its line end.
  void Finish() {
    if (open_) Hand();
  }

 private:
  void Hand() {
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (sink_) sink_(line_);
    if (line_.find_first_not_of(" \t") != std::string::npos) end_.last_error_line = line_;
    line_.clear();
    open_ = false;
  }

  const ErrorLine& sink_;
  ProgramEnd& end_;
  std::string line_;
  bool open_ = false;
};

// Reads what the pipe holds now; false at its end (or a failure).
bool ReadSome(int fd, ErrorLines& lines) {
  char buffer[4096];
  for (;;) {
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      lines.Take(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && errno == EAGAIN;
  }
}

}  // namespace

ProgramEnd RunProgram(const std::vector<std::string>& words, const ErrorLine& error_line) {
  ProgramEnd end;
  if (words.empty()) {
    end.not_started = "no program named";
    return end;
  }
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) != 0) {
    end.not_started = std::string("no pipe: ") + std::strerror(errno);
    return end;
  }
  // Only our end waits for nothing; the program writes to its end as usual.
  ::fcntl(error_pipe[0], F_SETFL, ::fcntl(error_pipe[0], F_GETFL) | O_NONBLOCK);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_pipe[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (const int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD})
    sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = -1;
  const int spawned = ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(error_pipe[1]);
  if (spawned != 0) {
    ::close(error_pipe[0]);
    end.not_found = spawned == ENOENT;
    end.not_started = end.not_found ? "not found on PATH" : std::strerror(spawned);
    return end;
  }
  end.started = true;

  ErrorLines lines(error_line, end);
  bool open = true;
  int status = 0;
  for (;;) {
    if (open) {
      pollfd p{error_pipe[0], POLLIN, 0};
      ::poll(&p, 1, kLookMs);
      open = ReadSome(error_pipe[0], lines);
    }
    const pid_t done = ::waitpid(child, &status, open ? WNOHANG : 0);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {  // reaped elsewhere: how it ended is not known
      status = 0;
      break;
    }
  }
  if (open) ReadSome(error_pipe[0], lines);  // what it wrote last
  ::close(error_pipe[0]);
  lines.Finish();
  if (WIFEXITED(status)) {
    end.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace morvane
