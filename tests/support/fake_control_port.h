// A softphone's control port for tests, on 127.0.0.1 at a free port: it
// takes one connection, reads the netstrings of JSON sent to it and answers
// each with the bytes a test's function gives (well-formed replies and
// events, or garbage, half a netstring, nothing). Bytes can also be sent as
// soon as the connection is taken. Everything received is kept.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace morvane::testing {

class FakeControlPort {
 public:
  using Answer = std::function<std::string(const nlohmann::json& command)>;

  // answer: the bytes sent back for each command; greeting: sent on connect.
  explicit FakeControlPort(Answer answer, std::string greeting = {});
  ~FakeControlPort();
  FakeControlPort(const FakeControlPort&) = delete;
  FakeControlPort& operator=(const FakeControlPort&) = delete;

  int Port() const { return port_; }
  std::string Setting() const { return "baresip:127.0.0.1:" + std::to_string(port_); }
  // The commands received so far, in order.
  std::vector<nlohmann::json> Received();
  // The "command" of each, in order.
  std::vector<std::string> Commands();
  // Bytes sent one at a time with a short pause between them.
  bool trickle = false;
  // The connection is closed once the first answer is sent.
  bool close_after_answer = false;

  // A netstring holding json.
  static std::string Netstring(const std::string& json);
  // baresip's reply to command (ok or not, with its data).
  static std::string Reply(const nlohmann::json& command, bool ok, const std::string& data = "");
  // A call event of baresip's: type, the call's id, the far end and param.
  static std::string Event(const std::string& type, const std::string& id, const std::string& number,
                           const std::string& param = "", const std::string& direction = "outgoing");
  // baresip's answers when the far end takes every call at once: "dial" is
  // taken, rings and is established; "hangup" closes the call.
  static std::string AsBaresip(const nlohmann::json& command);

 private:
  void Serve();
  void Send(int fd, const std::string& bytes);

  Answer answer_;
  std::string greeting_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<nlohmann::json> received_;
  std::thread thread_;
};

}  // namespace morvane::testing
