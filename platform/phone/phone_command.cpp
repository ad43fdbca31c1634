// Running the telephone command (see phone_command.h).
#include "platform/phone/phone_command.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/phone/phone_setting.h"
#include "platform/process/start_program.h"

namespace morvane {
namespace {

// How long a command that is being hung up is given to end on SIGTERM.
constexpr auto kEndGrace = std::chrono::milliseconds(500);

}  // namespace

PhoneCommand::PhoneCommand(std::vector<std::string> words) : words_(std::move(words)) {}

PhoneCommand::~PhoneCommand() { HangUp(); }

void PhoneCommand::Fail(std::string reason) {
  state_ = CallState::Failed;
  reason_ = std::move(reason);
}

void PhoneCommand::Dial(const std::string& number) {
  const std::vector<std::string> argv_words = CommandWords(words_, number);
  // No terminal: nothing it writes reaches the screen, and it runs away
  // from the terminal in a session of its own.
  StartOptions options;
  options.output_to_null = true;
  options.own_session = true;
  StartedProgram program;
  if (const int failed = StartProgram(argv_words, options, program); failed != 0) {
    if (program.no_pipe) Fail(std::string("no pipe: ") + std::strerror(failed));
    else
      Fail(argv_words[0] + (failed == ENOENT ? std::string(": command not found")
                                             : ": " + std::string(std::strerror(failed))));
    return;
  }
  child_ = program.pid;
  error_fd_ = program.error_fd;
}

void PhoneCommand::ReadError() {
  if (error_fd_ < 0) return;
  char buffer[1024];
  for (;;) {
    const auto got = ::read(error_fd_, buffer, sizeof buffer);
    if (got > 0) {
      if (error_.size() < kKeptError) error_.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    ::close(error_fd_);  // the end of it, or a failure: no more to read
    error_fd_ = -1;
    return;
  }
}

void PhoneCommand::Finished(int status) {
  child_ = -1;
  ReadError();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    state_ = CallState::Established;
    return;
  }
  // Its first line of standard error says why; else its exit.
  std::string first = error_.substr(0, error_.find('\n'));
  if (!first.empty() && first.back() == '\r') first.pop_back();
  if (first.empty()) {
    first = WIFEXITED(status) ? words_[0] + " exited with status " + std::to_string(WEXITSTATUS(status))
                              : words_[0] + " ended by signal " + std::to_string(WTERMSIG(status));
  }
  Fail(first);
}

CallState PhoneCommand::Poll(int wait_ms) {
  if (child_ < 0) return state_;
  if (error_fd_ >= 0) {
    pollfd p{error_fd_, POLLIN, 0};
    ::poll(&p, 1, wait_ms > 0 ? wait_ms : 0);
    ReadError();
  } else if (wait_ms > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 20)));
  }
  int status = 0;
  const pid_t done = ::waitpid(child_, &status, WNOHANG);
  if (done == child_) {
    Finished(status);
  } else if (done < 0 && errno == ECHILD) {
    // Reaped by someone else: how it ended is not known; it did start.
    child_ = -1;
    state_ = CallState::Established;
  }
  return state_;
}

void PhoneCommand::HangUp() {
  if (child_ > 0) {
    ::kill(child_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kEndGrace;
    pid_t done = 0;
    while ((done = ::waitpid(child_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
    }
    child_ = -1;
    if (state_ == CallState::Dialing) state_ = CallState::Ended;
  }
  if (error_fd_ >= 0) ::close(error_fd_);
  error_fd_ = -1;
}

}  // namespace morvane
