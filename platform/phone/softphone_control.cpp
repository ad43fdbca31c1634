// The softphone's control port: a non-blocking TCP client that speaks
// netstrings of JSON (see softphone_control.h).
#include "platform/phone/softphone_control.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Whole milliseconds left, 0 once the deadline has passed; the upper bound keeps the value within
// the int that poll takes.
int MsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// A field that is missing or of another type reads as empty, so odd replies raise no exception;
// TrueField treats them as false in the same way.
std::string StringField(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool TrueField(const Json& object, const char* name) {
  const auto it = object.find(name);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A reply's text without the line ends baresip puts after it.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

SoftphoneControl::SoftphoneControl(std::string host, int port, int timeout_ms)
    : host_(std::move(host)), port_(port), timeout_ms_(timeout_ms) {}

SoftphoneControl::~SoftphoneControl() { CloseSocket(); }

// Builds one netstring and makes its token the awaited one, so a reply to an earlier command no
// longer matches. The second command of an object, a hangup, is
// {"command":"hangup","token":"morvane-2"}, 40 bytes, sent as "40:" plus that text plus ",".
std::string SoftphoneControl::Command(const std::string& command, const std::string& params) {
  Json message{{"command", command}, {"token", "morvane-" + std::to_string(++tokens_)}};
  if (!params.empty()) message["params"] = params;
  awaited_token_ = message["token"].get<std::string>();
  const std::string json = message.dump();
  return std::to_string(json.size()) + ":" + json + ",";
}

void SoftphoneControl::CloseSocket() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void SoftphoneControl::Fail(std::string reason) {
  // A dial already handed over may be placing a call: ask once, without
  // waiting, that it be ended.
  if (fd_ >= 0 && !hanging_up_ && phase_ != Phase::Connecting && out_.empty()) {
    const std::string hangup = Command("hangup", "");
    [[maybe_unused]] const auto sent = ::send(fd_, hangup.data(), hangup.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  CloseSocket();
  state_ = CallState::Failed;
  reason_ = std::move(reason);
  phase_ = Phase::Done;
}

void SoftphoneControl::Dial(const std::string& number) {
  const std::string where = host_ + ":" + std::to_string(port_);
  number_ = number;
  sockaddr_storage address{};
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (::inet_pton(AF_INET, host_.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(static_cast<std::uint16_t>(port_));
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, host_.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(static_cast<std::uint16_t>(port_));
    length = sizeof *v6;
  } else {
    Fail("no address " + host_);
    return;
  }
  // Non-blocking, so connect returns at once and Exchange learns the outcome; close-on-exec, so a
  // program started later does not inherit the connection.
  fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    Fail(std::string("no socket: ") + std::strerror(errno));
    return;
  }
  // One deadline covers connecting, sending the dial and its reply together; it is not renewed
  // between these steps.
  deadline_ = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  // Queued before connecting; Exchange sends it once the socket is writable.
  out_ = Command("dial", number);
  phase_ = Phase::AwaitingReply;
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    if (errno == EINPROGRESS) {
      phase_ = Phase::Connecting;
    } else if (errno == ECONNREFUSED) {
      Fail("nothing answers at " + where);
    } else {
      Fail("cannot reach " + where + ": " + std::strerror(errno));
    }
  }
}

bool SoftphoneControl::Exchange(int wait_ms) {
  const std::string where = host_ + ":" + std::to_string(port_);
  const bool awaiting = !out_.empty() || !awaited_token_.empty();
  // While something is owed, the wait is cut to the deadline so that the time-out is noticed on
  // time. Otherwise the caller's wait stands, and a call that rings or is up has no time limit
  // here.
  if (awaiting) wait_ms = std::min(wait_ms, MsUntil(deadline_));
  pollfd p{fd_, static_cast<short>(phase_ == Phase::Connecting || !out_.empty() ? POLLOUT : POLLIN), 0};
  if (phase_ != Phase::Connecting) p.events |= POLLIN;
  const int ready = ::poll(&p, 1, std::max(wait_ms, 0));
  if (ready < 0 && errno != EINTR) {
    Fail(std::string("poll: ") + std::strerror(errno));
    return false;
  }
  if (ready > 0 && phase_ == Phase::Connecting) {
    int error = 0;
    // A non-blocking connect reports its end by becoming writable, whether it worked or not;
    // SO_ERROR tells which.
    socklen_t size = sizeof error;
    ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size);
    if (error == ECONNREFUSED) {
      Fail("nothing answers at " + where);
      return false;
    }
    if (error != 0) {
      Fail("cannot reach " + where + ": " + std::strerror(error));
      return false;
    }
    phase_ = Phase::AwaitingReply;
    // Lets the queued dial go out in this same round; input, if there is some, is left to the next
    // poll.
    p.revents = POLLOUT;
  }
  if (ready > 0 && (p.revents & POLLOUT) && !out_.empty()) {
    const auto sent = ::send(fd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      // send may take just part of the bytes; the rest stays at the front of out_ for the next
      // round.
      out_.erase(0, static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      Fail("the control port at " + where + " failed: " + std::strerror(errno));
      return false;
    }
  }
  // A hang-up or error is read like input, so messages that came before the close are still taken
  // before recv reports the end.
  if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
    char buffer[4096];
    for (;;) {
      const auto got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        in_.append(buffer, static_cast<std::size_t>(got));
        if (!TakeMessages()) return false;
        // TakeMessage closed the socket when the call ended, so fd_ must not be read again.
        if (phase_ == Phase::Done) return true;
        continue;
      }
      if (got == 0) {
        Fail("the softphone closed its control port");
        return false;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
      Fail("the control port at " + where + " failed: " + std::strerror(errno));
      return false;
    }
  }
  if (phase_ == Phase::Connecting || !out_.empty() || !awaited_token_.empty()) {
    // Checked after reading, so a reply that came in this round still counts. The seconds are
    // rounded up: 2500 ms gives (2500 + 999) / 1000 = 3.
    if (Clock::now() >= deadline_) {
      const std::string seconds = std::to_string((timeout_ms_ + 999) / 1000) + " s";
      Fail(phase_ == Phase::Connecting ? "no answer at " + where + " within " + seconds
                                       : "no reply within " + seconds);
      return false;
    }
  }
  return true;
}

bool SoftphoneControl::TakeMessages() {
  for (;;) {
    // "LEN:" then LEN bytes of JSON then ",".
    std::size_t length = 0, i = 0;
    for (; i < in_.size() && in_[i] >= '0' && in_[i] <= '9'; ++i) {
      length = length * 10 + static_cast<std::size_t>(in_[i] - '0');
      // Stops before a long run of digits can overflow length. The loop then stands on a digit
      // rather than a colon, so the check below fails the call.
      if (length > kLongestMessage) break;
    }
    if (i == in_.size()) return true;  // the length is still coming
    if (i == 0 || in_[i] != ':' || length > kLongestMessage) {
      Fail("its reply is not a netstring");
      return false;
    }
    // Digits, colon, JSON and comma must all be there: 11:{"ok":true}, has i = 2 and length 11, so
    // 15 bytes are needed and the comma is at index 14.
    if (in_.size() < i + 1 + length + 1) return true;  // the rest is still coming
    if (in_[i + 1 + length] != ',') {
      Fail("its reply is not a netstring");
      return false;
    }
    const std::string json = in_.substr(i + 1, length);
    in_.erase(0, i + 1 + length + 1);
    TakeMessage(json);
    // Done comes from a failure or from an established call being closed; just the first gives
    // false. Messages still in in_ are left unread.
    if (phase_ == Phase::Done) return state_ != CallState::Failed;
  }
}

void SoftphoneControl::TakeMessage(const std::string& text) {
  // With false as the last argument, bad JSON gives a discarded value instead of an exception.
  const Json message = Json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    Fail("its reply is not JSON");
    return;
  }
  if (TrueField(message, "response")) {
    if (StringField(message, "token") != awaited_token_) return;
    awaited_token_.clear();
    if (!TrueField(message, "ok")) {
      const std::string data = Trimmed(StringField(message, "data"));
      Fail("it refused the call" + (data.empty() ? std::string() : ": " + data));
      return;
    }
    if (phase_ == Phase::AwaitingReply) phase_ = Phase::InCall;
    return;
  }
  if (!TrueField(message, "event") || StringField(message, "class") != "call") return;
  // Events of this call only: the first outgoing call to the number names
  // the call; others (an incoming call, an earlier call closing) are not ours.
  const std::string id = StringField(message, "id");
  if (call_id_.empty()) {
    if (id.empty() || StringField(message, "direction") != "outgoing" ||
        StringField(message, "peeruri").find(number_) == std::string::npos)
      return;
    call_id_ = id;
  } else if (id != call_id_) {
    return;
  }
  const std::string type = StringField(message, "type");
  if (type == "CALL_RINGING" || type == "CALL_PROGRESS") {
    // Only from Dialing, so a late ringing event cannot take an established call back to Ringing.
    if (state_ == CallState::Dialing) state_ = CallState::Ringing;
  } else if (type == "CALL_ESTABLISHED") {
    state_ = CallState::Established;
  } else if (type == "CALL_CLOSED") {
    const std::string why = Trimmed(StringField(message, "param"));
    // The same event means two things: after CALL_ESTABLISHED the call has ended, before it the
    // call never came up and counts as failed.
    if (state_ == CallState::Established) {
      CloseSocket();
      state_ = CallState::Ended;
      reason_ = why;
      phase_ = Phase::Done;
    } else {
      CloseSocket();  // the call is gone: nothing to hang up
      Fail("the call failed" + (why.empty() ? std::string() : ": " + why));
    }
  }
}

CallState SoftphoneControl::Poll(int wait_ms) {
  if (phase_ == Phase::Idle || phase_ == Phase::Done) return state_;
  // The result can be dropped, because Fail has already put the failure into state_ and reason_.
  Exchange(wait_ms);
  return state_;
}

void SoftphoneControl::HangUp() {
  if (phase_ == Phase::Idle || phase_ == Phase::Done) return;
  // The dial not yet handed over: no call was placed, so nothing to end.
  if (phase_ == Phase::Connecting || !out_.empty()) {
    CloseSocket();
    phase_ = Phase::Done;
    state_ = CallState::Ended;
    return;
  }
  // Set before Exchange runs, since Fail reads it. The new command replaces the awaited token, so
  // a dial reply still on its way is passed over, and the hang-up gets a full time-out of its own.
  hanging_up_ = true;
  out_ = Command("hangup", "");
  deadline_ = Clock::now() + std::chrono::milliseconds(timeout_ms_);
  phase_ = Phase::InCall;
  // Until the softphone has taken the hang-up (its reply), it closes the
  // call itself, or it is given up.
  while (phase_ != Phase::Done && (!out_.empty() || !awaited_token_.empty())) {
    if (!Exchange(MsUntil(deadline_))) break;
  }
  CloseSocket();
  // A failure met while hanging up keeps its state and its reason.
  if (state_ != CallState::Failed) state_ = CallState::Ended;
  phase_ = Phase::Done;
}

}  // namespace morvane
