// Running an outside program to its end (see run_program.h).
#include "platform/process/run_program.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process/start_program.h"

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
  StartedProgram program;
  if (const int failed = StartProgram(words, StartOptions{}, program); failed != 0) {
    end.not_found = failed == ENOENT && !program.no_pipe;
    end.not_started = program.no_pipe      ? std::string("no pipe: ") + std::strerror(failed)
                      : end.not_found ? "not found on PATH"
                                      : std::strerror(failed);
    return end;
  }
  const int error_fd = program.error_fd;
  const pid_t child = program.pid;
  end.started = true;

  ErrorLines lines(error_line, end);
  bool open = true;
  int status = 0;
  for (;;) {
    if (open) {
      pollfd p{error_fd, POLLIN, 0};
      ::poll(&p, 1, kLookMs);
      open = ReadSome(error_fd, lines);
    }
    const pid_t done = ::waitpid(child, &status, open ? WNOHANG : 0);
    if (done == child) break;
    if (done < 0 && errno != EINTR) {  // reaped elsewhere: how it ended is not known
      status = 0;
      break;
    }
  }
  if (open) ReadSome(error_fd, lines);  // what it wrote last
  ::close(error_fd);
  lines.Finish();
  if (WIFEXITED(status)) {
    end.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace morvane
