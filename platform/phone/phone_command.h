// A call handed to a command: the program that MORVANE_PHONE names (the
// desktop's tel: handler through xdg-open, a paired mobile phone through
// kdeconnect-cli) is run without a shell, its words given as they are, the
// number one of them. It gets no terminal: standard input and output are
// /dev/null and it runs in a session of its own, so that nothing it writes
// reaches the screen; its standard error is kept to say why it failed. The
// call is handed over once the command exits 0; a command that cannot be
// started or exits otherwise fails the call. Hanging up ends a command that
// is still running.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/phone/telephone.h"

namespace morvane {

class PhoneCommand : public Telephone {
 public:
  // The most of its standard error that is kept.
  static constexpr std::size_t kKeptError = 4096;

  // words: the command and its arguments, {number} where the number goes
  // (see CommandWords in phone_setting.h).
  explicit PhoneCommand(std::vector<std::string> words);
  ~PhoneCommand() override;
  PhoneCommand(const PhoneCommand&) = delete;
  PhoneCommand& operator=(const PhoneCommand&) = delete;

  void Dial(const std::string& number) override;
  CallState Poll(int wait_ms) override;
  std::string Reason() const override { return reason_; }
  void HangUp() override;

 private:
  void ReadError();
  void Finished(int status);
  void Fail(std::string reason);

  std::vector<std::string> words_;
  pid_t child_ = -1;
  int error_fd_ = -1;
  std::string error_;  // its standard error so far
  CallState state_ = CallState::Dialing;
  std::string reason_;
};

}  // namespace morvane
