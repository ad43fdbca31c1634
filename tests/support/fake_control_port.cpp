// The fake control port of a softphone (see fake_control_port.h).
#include "tests/support/fake_control_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace morvane::testing {

// Plays a softphone's control port on a loopback socket, with one thread that owns the connection.
// The constructor binds to port 0, so the system picks a free port, which is read back before the
// thread starts. Serve takes one client, sends the greeting, cuts the byte stream into netstrings,
// records each command and sends back what the answer function returns. The received commands are
// shared with the test's thread under a mutex, and an atomic flag tells the thread to stop.
FakeControlPort::FakeControlPort(Answer answer, std::string greeting)
    : answer_(std::move(answer)), greeting_(std::move(greeting)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
  ::listen(listener_, 4);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FakeControlPort::~FakeControlPort() {
  // The thread looks at stop_ between polls of at most 10 ms, so the join needs no wake-up. The
  // listener is closed only after it, as Serve may still be polling that descriptor.
  stop_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<nlohmann::json> FakeControlPort::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> FakeControlPort::Commands() {
  std::vector<std::string> commands;
  for (const auto& c : Received()) commands.push_back(c.value("command", ""));
  return commands;
}

// The length counts the bytes of the JSON text: {"a":1} has 7, so it is sent as 7:{"a":1}, with
// the closing comma not counted.
std::string FakeControlPort::Netstring(const std::string& json) {
  return std::to_string(json.size()) + ":" + json + ",";
}

std::string FakeControlPort::Reply(const nlohmann::json& command, bool ok, const std::string& data) {
  return Netstring(
      nlohmann::json{{"response", true}, {"ok", ok}, {"data", data}, {"token", command.value("token", "")}}
          .dump());
}

std::string FakeControlPort::Event(const std::string& type, const std::string& id, const std::string& number,
                                   const std::string& param, const std::string& direction) {
  const std::string peer = "sip:" + number + "@127.0.0.1";
  return Netstring(nlohmann::json{
      {"event", true},
      {"type", type},
      {"class", "call"},
      {"accountaor", "sip:desk@127.0.0.1"},
      {"direction", direction},
      {"peeruri", peer},
      {"id", id},
      {"param", param}}.dump());
}

std::string FakeControlPort::AsBaresip(const nlohmann::json& command) {
  const std::string name = command.value("command", "");
  const std::string number = command.value("params", "");
  if (name == "dial")
    return Reply(command, true) + Event("CALL_RINGING", "c1", number) +
           Event("CALL_ESTABLISHED", "c1", number);
  // The event goes before the reply here, the other way round from "dial", so a client must cope
  // with both orders.
  if (name == "hangup")
    return Event("CALL_CLOSED", "c1", "", "Connection reset by user") + Reply(command, true);
  return Reply(command, false, "command not found (" + name + ")\n");
}

void FakeControlPort::Send(int fd, const std::string& bytes) {
  if (!trickle) {
    // MSG_NOSIGNAL keeps a client that has already hung up from killing the test process with
    // SIGPIPE.
    [[maybe_unused]] auto sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return;
  }
  for (const char c : bytes) {
    [[maybe_unused]] auto sent = ::send(fd, &c, 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FakeControlPort::Serve() {
  int fd = -1;
  while (!stop_ && fd < 0) {
    pollfd p{listener_, POLLIN, 0};
    // The short timeout lets the loop see stop_ even when no client ever connects.
    if (::poll(&p, 1, 10) > 0) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  }
  if (fd < 0) return;
  if (!greeting_.empty()) Send(fd, greeting_);
  std::string in;
  while (!stop_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) continue;
    char buffer[4096];
    const auto got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    in.append(buffer, static_cast<std::size_t>(got));
    for (;;) {
      const auto colon = in.find(':');
      if (colon == std::string::npos) break;
      const std::size_t length = std::stoul(in.substr(0, colon));
      // A command is complete only with its comma: 7:{"a":1}, needs 1 + 1 + 7 + 1 = 10 bytes.
      // Anything less stays in the buffer for the next recv.
      if (in.size() < colon + 1 + length + 1) break;
      // With exceptions off, malformed JSON gives a discarded value, which is still recorded and
      // handed to the answer function.
      const auto command = nlohmann::json::parse(in.substr(colon + 1, length), nullptr, false);
      in.erase(0, colon + 1 + length + 1);
      {
        // The lock covers only the append, so Received can be called while a slow answer is being
        // sent.
        std::lock_guard lock(mutex_);
        received_.push_back(command);
      }
      if (answer_) Send(fd, answer_(command));
      if (close_after_answer) stop_ = true;
    }
  }
  ::close(fd);
}

}  // namespace morvane::testing
