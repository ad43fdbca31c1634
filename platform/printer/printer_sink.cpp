// Printer 1 as a file, a device or a command: output offered without
// blocking, one job per printing run, and the command's end and standard
// error collected when they come.
#include "platform/printer/printer_sink.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Handed to posix_spawn in StartCommand, so the command runs with this program's environment, PATH
// included.
extern char** environ;

namespace morvane {
namespace {

// How much of a command's standard error is kept: more than any first line.
constexpr std::size_t kErrorsKept = 1024;

// The regular-file test is needed because a directory with search permission passes the X_OK check
// too.
bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// With SIGPIPE ignored, writing to a pipe nobody reads returns EPIPE, which Offer can report; the
// signal's default action would end the whole program.
void IgnoreBrokenPipes() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

void SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Leaves -1 in the caller's variable, so a second call does nothing and a number the system has
// reused is not closed by mistake.
void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

// Only the first word counts, cut at a blank or a shell operator: "lp;date" is looked up as "lp".
// A word with a slash is tested as a path, any other in each PATH directory until one has it.
bool CommandExists(std::string_view command) {
  std::size_t b = command.find_first_not_of(" \t");
  if (b == std::string_view::npos) return false;
  std::size_t e = command.find_first_of(" \t;|&<>", b);
  const std::string word(command.substr(b, e == std::string_view::npos ? e : e - b));
  // An operator in first place, as in "|lp", gives e == b and so an empty word.
  if (word.empty()) return false;
  if (word.find('/') != std::string::npos) return IsExecutableFile(word);
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    std::string candidate(dirs.substr(0, colon));
    // An empty PATH entry means the current directory, as it does to a shell: "/bin::/usr/bin"
    // also tries "./lp".
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(word);
    if (IsExecutableFile(candidate)) return true;
    if (colon == std::string_view::npos) return false;
    dirs.remove_prefix(colon + 1);
  }
}

// "/usr/bin/lp -d office" with the title "Tax (May)" becomes "/usr/bin/lp -d office -t 'Tax  May
// '": each parenthesis turns into a blank.
std::string WithJobTitle(std::string_view command, std::string_view title) {
  std::string out(command);
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t b = command.find_first_not_of(" \t", at);
    if (b == std::string_view::npos) break;
    // After the last word find_first_of gives npos, which min turns into the end of the command.
    const std::size_t e = std::min(command.find_first_of(" \t", b), command.size());
    words.push_back(command.substr(b, e - b));
    at = e;
  }
  if (words.empty()) return out;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole word is kept.
  const std::string_view program = words[0].substr(words[0].rfind('/') + 1);
  // A command line with more than one command (";", "|", ...) is left alone.
  if (program != "lp" || command.find_first_of(";|&<>$`'\"\\") != std::string_view::npos) return out;
  // The rfind at position 0 is a prefix test, which also finds a title joined to its option, as in
  // "-tLabels".
  for (const std::string_view w : words)
    if (w == "-t" || w.rfind("-t", 0) == 0) return out;
  // The title ends up between single quotes in a line that /bin/sh parses, so a quote must not get
  // through. The filter works on bytes: a two-byte UTF-8 letter becomes two blanks.
  std::string plain;
  for (const char c : title) {
    const bool fits = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == ' ' || c == '.' || c == ',' || c == ':' || c == '-';
    plain += fits ? c : ' ';
  }
  return out + " -t '" + (plain.empty() ? std::string("Morvane") : plain) + "'";
}

// Kept as given until StartCommand uses and clears it; a job that goes to a file never reads it.
void PrinterSink::SetJobTitle(std::string_view title) { title_.assign(title); }

// An empty MORVANE_PRINTER counts as unset.
std::string PrinterSink::TargetFromEnvironment() {
  const char* setting = std::getenv("MORVANE_PRINTER");
  if (setting != nullptr && *setting != '\0') return setting;
  if (CommandExists("lp")) return "|lp";
  return "printer.txt";
}

PrinterSink::PrinterSink(std::string target) : target_(std::move(target)) { IgnoreBrokenPipes(); }

// EndJob leaves the error pipe open so that the reason for a failure can still be read, hence the
// separate close.
PrinterSink::~PrinterSink() {
  EndJob();
  CloseFd(errors_fd_);
}

// During a job the answer comes from failed_ without touching the target. Otherwise a file is
// really opened, which creates it when it is missing.
bool PrinterSink::Ready() {
  if (open_) return !failed_;
  if (IsCommand()) return CommandExists(std::string_view(target_).substr(1));
  const int fd = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Keeps the first reason until OpenJob clears it, so a follow-up error cannot hide the cause.
void PrinterSink::Fail(std::string reason) {
  if (failed_) return;
  failed_ = true;
  reason_ = std::move(reason);
}

// ForgetCommand must come before errors_ is cleared, since it may still append the old command's
// last output, and before StartCommand overwrites child_ and errors_fd_. A job that cannot start
// still counts as open: Offer gives -1 and does not try again until EndJob has been called.
void PrinterSink::OpenJob() {
  ReapFinished();
  ForgetCommand();
  open_ = true;
  failed_ = false;
  reason_.clear();
  errors_.clear();
  if (IsCommand()) {
    StartCommand();
    return;
  }
  // Never blocking, also after the open: a device that is not there, or
  // that takes nothing now, cannot hold the program up.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) Fail("cannot open " + target_ + ": " + std::strerror(errno));
}

// Each way out through Fail leaves fd_ at -1; Offer tests failed_ before it writes, so that value
// never reaches write.
void PrinterSink::StartCommand() {
  const std::string command =
      WithJobTitle(std::string_view(target_).substr(1), title_.empty() ? "Morvane" : title_);
  title_.clear();  // the next job's own, or the default
  // Tested here because /bin/sh itself starts well even when the program is missing, and the
  // failure would show only later as an exit status.
  if (!CommandExists(command)) {
    Fail("the printer command is not found: " + command);
    return;
  }
  int input[2];
  int errors[2];
  // O_CLOEXEC keeps the parent's ends out of the command, which would otherwise hold its own input
  // open and never see it end. The copies that dup2 makes as 0 and 2 do not carry the flag.
  if (::pipe2(input, O_CLOEXEC) != 0) {
    Fail(std::string("cannot start the printer command: ") + std::strerror(errno));
    return;
  }
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    Fail(std::string("cannot start the printer command: ") + std::strerror(errno));
    ::close(input[0]);
    ::close(input[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  // What the command says (a spooler's request id, say) must not reach the
  // screen; what it says on standard error is kept to tell why it failed.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for the
  // command and its signal mask is emptied. Neither takes effect without the flags set below.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  // argv wants char* without const, hence the writable local copies.
  char sh[] = "/bin/sh";
  char dash_c[] = "-c";
  std::string cmd = command;
  char* argv[] = {sh, dash_c, cmd.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(input[0]);
  ::close(errors[1]);
  // The command's ends are closed by now in either case. Had the parent kept input[0], a command
  // that stopped reading would not cause EPIPE; had it kept errors[1], ReadErrors would never meet
  // the end.
  if (rc != 0) {
    ::close(input[1]);
    ::close(errors[0]);
    // posix_spawn returns the error number instead of setting errno.
    Fail(std::string("cannot start the printer command: ") + std::strerror(rc));
    return;
  }
  fd_ = input[1];
  errors_fd_ = errors[0];
  // Affects this side only: the command's ends of the two pipes still block as programs expect.
  SetNonBlocking(fd_);
  SetNonBlocking(errors_fd_);
  child_ = pid;
  ended_ = false;
  status_ = 0;
}

// If 10000 bytes are offered and the pipe has room for 4096, the first write takes 4096, the
// second gives EAGAIN, and 4096 is returned; the caller still holds the other 5904. A failure
// after some bytes were taken shows as -1 on the next call.
std::ptrdiff_t PrinterSink::Offer(std::string_view bytes) {
  if (!open_) OpenJob();
  // Emptying the error pipe first lets a command that is stuck writing messages get back to
  // reading its input.
  ReadErrors();
  if (failed_) return -1;
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + taken, bytes.size() - taken);
    if (n > 0) {
      taken += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // full for now
    if (n < 0 && errno == EPIPE) {
      Fail("the printer command stopped taking output");
    } else {
      // A write that returns 0 sets no errno, so EIO is reported for it.
      Fail("cannot write " + target_ + ": " + std::strerror(n < 0 ? errno : EIO));
    }
    // What was taken before the refusal stays taken.
    return taken > 0 ? static_cast<std::ptrdiff_t>(taken) : -1;
  }
  return static_cast<std::ptrdiff_t>(taken);
}

// Closing the pipe tells the command that its input is complete. child_ stays set so that JobState
// can follow the command to its end.
void PrinterSink::EndJob() {
  if (!open_) return;
  open_ = false;
  CloseFd(fd_);
}

// A command that exits with status 1 fails the job even while it is open; one that exits with 0
// leaves it kWorking until EndJob.
PrinterJobState PrinterSink::JobState() {
  CheckCommand();
  const bool command_failed = ended_ && !(WIFEXITED(status_) && WEXITSTATUS(status_) == 0);
  if (open_) return failed_ || command_failed ? PrinterJobState::kFailed : PrinterJobState::kWorking;
  if (child_ > 0 && !ended_) return PrinterJobState::kWorking;
  return failed_ || command_failed ? PrinterJobState::kFailed : PrinterJobState::kDone;
}

// The sources are tried from most to least telling: first error line, signal, exit status, then
// reason_. A first line that is blank is passed over.
std::string PrinterSink::FailureText() {
  CheckCommand();
  std::string_view said = errors_;
  said = said.substr(0, std::min(said.find('\n'), said.size()));
  if (!said.empty() && said.back() == '\r') said.remove_suffix(1);
  if (said.find_first_not_of(" \t") != std::string_view::npos) return std::string(said);
  // How a failed command ended says more than the refused write it caused
  // (a command that exits at once leaves the next write with a broken pipe).
  if (ended_ && WIFSIGNALED(status_))
    return "the printer command was ended by signal " + std::to_string(WTERMSIG(status_));
  if (ended_ && WIFEXITED(status_) && WEXITSTATUS(status_) != 0)
    return "the printer command ended with status " + std::to_string(WEXITSTATUS(status_));
  if (failed_) return reason_;
  return {};
}

// Goes on reading once kErrorsKept is reached and drops the surplus, because a full pipe would
// block the command.
void PrinterSink::ReadErrors() {
  while (errors_fd_ >= 0) {
    char buffer[4096];
    const ssize_t n = ::read(errors_fd_, buffer, sizeof buffer);
    if (n > 0) {
      // With 1000 bytes kept and 500 just read, room is 24 and only 24 are appended.
      const std::size_t room = kErrorsKept - std::min(kErrorsKept, errors_.size());
      errors_.append(buffer, std::min(room, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    CloseFd(errors_fd_);  // the end of it, or an error
  }
}

void PrinterSink::CheckCommand() {
  ReadErrors();
  // A collected process must not be waited for again, since the system may give its number to
  // another one.
  if (child_ <= 0 || ended_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(child_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == child_) {
    ended_ = true;
    status_ = status;
    ReadErrors();  // what it wrote before it ended is all there now
  } else if (r < 0) {
    ended_ = true;  // not ours to wait for any more; nothing known against it
    status_ = 0;
  }
}

// A command still running moves to unfinished_, so that ReapFinished can collect it later and it
// does not stay behind as a zombie.
void PrinterSink::ForgetCommand() {
  CheckCommand();
  if (child_ > 0 && !ended_) unfinished_.push_back(child_);
  child_ = -1;
  ended_ = false;
  status_ = 0;
  CloseFd(errors_fd_);
}

void PrinterSink::ReapFinished() {
  std::erase_if(unfinished_, [](pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // A result of 0 means still running and keeps the entry; an error means there is nothing left
    // to collect.
    return r == pid || r < 0;
  });
}

}  // namespace morvane
