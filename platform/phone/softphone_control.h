// A call through a running baresip softphone, driven over its control port
// (module ctrl_tcp): commands and replies are netstrings of JSON on a TCP
// connection ("LEN:{...},"). Dial connects, sends "dial" with the number and
// waits for the reply that takes it; the call's events are read back
// (CALL_RINGING, CALL_PROGRESS, CALL_ESTABLISHED, CALL_CLOSED with its
// reason). HangUp sends "hangup". The socket never blocks: connecting,
// sending and each awaited reply are given up after the time-out, and a
// control port that sends what is not a netstring of JSON fails the call.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "platform/phone/telephone.h"

namespace morvane {

class SoftphoneControl : public Telephone {
 public:
  static constexpr int kDefaultTimeoutMs = 3000;
  // The largest netstring taken from the control port.
  static constexpr std::size_t kLongestMessage = 64 * 1024;

  SoftphoneControl(std::string host, int port, int timeout_ms = kDefaultTimeoutMs);
  ~SoftphoneControl() override;
  SoftphoneControl(const SoftphoneControl&) = delete;
  SoftphoneControl& operator=(const SoftphoneControl&) = delete;

  void Dial(const std::string& number) override;
  CallState Poll(int wait_ms) override;
  std::string Reason() const override { return reason_; }
  void HangUp() override;

 private:
  enum class Phase { Idle, Connecting, AwaitingReply, InCall, Done };
  using TimePoint = std::chrono::steady_clock::time_point;

  void Fail(std::string reason);
  void CloseSocket();
  // Sends what is still to be sent, reads what has come; false once the
  // call has failed.
  bool Exchange(int wait_ms);
  bool TakeMessages();
  void TakeMessage(const std::string& json);
  std::string Command(const std::string& command, const std::string& params);

  std::string host_;
  int port_;
  int timeout_ms_;
  int fd_ = -1;
  Phase phase_ = Phase::Idle;
  CallState state_ = CallState::Dialing;
  TimePoint deadline_{};
  std::string out_;  // bytes still to be sent
  std::string in_;   // bytes read and not yet taken
  std::string awaited_token_;
  std::string call_id_;
  std::string number_;
  std::string reason_;
  int tokens_ = 0;
  bool hanging_up_ = false;
};

}  // namespace morvane
