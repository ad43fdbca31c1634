/*
 * Sends printer output to a file, a device or a shell command, and gives a slow command a limited
 * time to take it. The first Write opens a job by opening the target for appending or by spawning
 * the command with a pipe as its input; fd_ then marks the job as open. Once a write fails,
 * failed_ refuses the rest of that job. EndJob closes the descriptor and waits briefly for the
 * command; one that is still running goes to unfinished_, which the next OpenJob checks. SIGPIPE
 * is ignored from the constructor on, so a command that stops reading shows up as a failed write.
 */
#include "platform/printer_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

extern char** environ;

namespace morvane {
namespace {

// How long a command may take to accept a piece of output, and to finish
// after its job ends, before the program goes on without it.
constexpr int kWriteWaitMs = 5000;
constexpr int kFinishWaitMs = 2000;

// The steady clock keeps the deadlines right when the system time is changed.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

void IgnoreBrokenPipes() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace

// For "lp -d office" only "lp" is looked up; the arguments are not checked.
bool CommandExists(std::string_view command) {
  std::size_t b = command.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  std::size_t e = command.find_first_of(" \t;|&<>", b);
  const std::string word(command.substr(b, e == std::string_view::npos ? e : e - b));
  if (word.empty()) return false;
  if (word.find('/') != std::string::npos) return IsExecutableFile(word);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    // An empty entry in PATH stands for the current directory.
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(word);
    if (IsExecutableFile(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

std::string PrinterSink::TargetFromEnvironment() {
  const char* setting = std::getenv("MORVANE_PRINTER");
  if (setting != nullptr && *setting != '\0') return setting;
  if (CommandExists("lp")) return "|lp";
  return "printer.txt";
}

PrinterSink::PrinterSink(std::string target) : target_(std::move(target)) { IgnoreBrokenPipes(); }

PrinterSink::~PrinterSink() { EndJob(); }

bool PrinterSink::Ready() {
  if (fd_ >= 0) return !failed_;
  if (IsCommand()) return CommandExists(std::string_view(target_).substr(1));
  const int fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC,
                        0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// On failure fd_ stays -1, so the next Write tries to open the job afresh.
bool PrinterSink::OpenJob() {
  ReapFinished();
  failed_ = false;
  if (!IsCommand()) {
    // O_NONBLOCK only for the open itself, so that a device that is not
    // there cannot hold the program up.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    const int flags = ::fcntl(fd_, F_GETFL);
    // From here on writes to a file or device block, so the deadline in Write serves commands
    // only.
    if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    return true;
  }
  const std::string command = target_.substr(1);
  if (!CommandExists(command)) return false;
  int pipe_fds[2];
  // O_CLOEXEC keeps the write end out of the command, which would otherwise never see the end of
  // its input.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  // What the command says (a spooler's request id, say) must not reach the screen.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The command would inherit the ignored SIGPIPE across exec, so it is given the default action
  // and an empty signal mask.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string cmd = command;
  char* argv[] = {sh, dash_c, cmd.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[0]);
  if (rc != 0) {
    ::close(pipe_fds[1]);
    return false;
  }
  fd_ = pipe_fds[1];
  child_ = pid;
  const int flags = ::fcntl(fd_, F_GETFL);
  // Without this a full pipe would hold write up, and Write could not keep to its deadline.
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  return true;
}

// The deadline covers the whole call, not each piece: after 3000 ms spent waiting, 2000 ms are
// left for the rest. On false, part of the bytes may already have been taken.
bool PrinterSink::Write(std::string_view bytes) {
  if (fd_ < 0 && !OpenJob()) return false;
  if (failed_) return false;
  const std::int64_t deadline = NowMs() + kWriteWaitMs;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const std::int64_t left = deadline - NowMs();
      if (left > 0) {
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
        continue;
      }
    }
    failed_ = true;  // broken pipe, a full disk, a command that stopped reading
    return false;
  }
  return true;
}

// The pipe is closed before the wait because a command that reads to the end of its input cannot
// finish sooner. Clearing failed_ lets the next job start fresh.
void PrinterSink::EndJob() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  failed_ = false;
  if (child_ > 0) {
    const std::int64_t deadline = NowMs() + kFinishWaitMs;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(child_, &status, WNOHANG);
      // Any error but EINTR means there is no such child to collect, so waiting longer is
      // pointless.
      if (r == child_ || (r < 0 && errno != EINTR)) break;
      if (NowMs() >= deadline) {
        unfinished_.push_back(child_);  // collected at a later job
        break;
      }
      ::poll(nullptr, 0, 10);
    }
    child_ = -1;
  }
}

void PrinterSink::ReapFinished() {
  for (std::size_t i = 0; i < unfinished_.size();) {
    int status = 0;
    const pid_t r = ::waitpid(unfinished_[i], &status, WNOHANG);
    if (r == unfinished_[i] || r < 0) {
      // Erasing moves the next entry to index i, so i advances only when an entry stays.
      unfinished_.erase(unfinished_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace morvane
