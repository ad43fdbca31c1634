// The softphone's control port client against a fake control port on
// 127.0.0.1: the commands it sends, the call states it reads back, and what
// it makes of a port that answers garbage, half a netstring or nothing.
#include "platform/phone/softphone_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/fake_control_port.h"

namespace morvane {
namespace {

using testing::FakeControlPort;
using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Kept short because several cases wait it out in full. The client's reasons tell it in whole
// seconds, so 300 ms reads as "1 s" below.
constexpr int kTimeoutMs = 300;

// Polls until the call leaves state from (or gives up after 5 s).
CallState PollWhile(SoftphoneControl& phone, CallState from) {
  // The 5 s are only a guard, far above kTimeoutMs: a call stuck in one state then fails the
  // caller's check instead of hanging the test.
  const auto end = Clock::now() + std::chrono::seconds(5);
  CallState state = phone.Poll(0);
  while (state == from && Clock::now() < end) state = phone.Poll(10);
  return state;
}

// Passes over the states on the way, such as Ringing, but stops at Failed and Ended too, since a
// call does not come back from them. A test that wants Established thus gets Failed back at once
// and can go on to check the reason.
CallState PollUntil(SoftphoneControl& phone, CallState wanted) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  CallState state = phone.Poll(0);
  while (state != wanted && state != CallState::Failed && state != CallState::Ended && Clock::now() < end)
    state = phone.Poll(10);
  return state;
}

TEST(SoftphoneControlTest, DialsRingsIsEstablishedAndHangsUp) {
  // Byte by byte, a netstring's length, body and comma come in separate pieces, so the client has
  // to keep what it has until the message is whole.
  for (const bool trickle : {false, true}) {  // whole messages, or byte by byte
    SCOPED_TRACE(trickle);
    FakeControlPort port(FakeControlPort::AsBaresip);
    port.trickle = trickle;
    SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
    // The plus, star and hash must reach the softphone as they are; params is compared with the
    // same text below.
    phone.Dial("+5550199*#");
    EXPECT_EQ(PollUntil(phone, CallState::Established), CallState::Established);
    phone.HangUp();
    const std::vector<Json> received = port.Received();
    // An assertion, not an expectation, because the lines after it index both entries.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0]["command"], "dial");
    EXPECT_EQ(received[0]["params"], "+5550199*#");
    EXPECT_EQ(received[1]["command"], "hangup");
    // Each command needs a token of its own, so that a reply can be matched to the command it
    // answers.
    EXPECT_NE(received[0]["token"], received[1]["token"]);
    // The call is over by the time HangUp returns: a poll that does not wait already tells Ended.
    EXPECT_EQ(phone.Poll(0), CallState::Ended);
  }
}

TEST(SoftphoneControlTest, RingingIsReadBackBeforeTheCallIsTaken) {
  // The reply and the event go back as one piece of text. The event repeats the number from the
  // dial command, which ties it to this call.
  FakeControlPort port([](const Json& c) {
    return FakeControlPort::Reply(c, true) +
           FakeControlPort::Event("CALL_RINGING", "x", c.value("params", ""));
  });
  SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
  phone.Dial("5550199");
  // PollWhile returns the first state after Dialing, so this also shows that nothing came between
  // Dialing and Ringing.
  EXPECT_EQ(PollWhile(phone, CallState::Dialing), CallState::Ringing);
  // Ringing for longer than the time-out is no failure: the reply came.
  const auto end = Clock::now() + std::chrono::milliseconds(2 * kTimeoutMs);
  while (Clock::now() < end) EXPECT_EQ(phone.Poll(10), CallState::Ringing);
}

TEST(SoftphoneControlTest, TheFarEndEndingAnEstablishedCallEndsIt) {
  // All three messages come in one answer, so a single poll may take the call through Established
  // to Ended. The test therefore waits for Ended alone and does not insist on seeing Established.
  FakeControlPort port([](const Json& c) {
    const std::string n = c.value("params", "");
    return FakeControlPort::Reply(c, true) + FakeControlPort::Event("CALL_ESTABLISHED", "x", n) +
           FakeControlPort::Event("CALL_CLOSED", "x", n, "Connection reset by peer");
  });
  SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
  phone.Dial("5550199");
  EXPECT_EQ(PollUntil(phone, CallState::Ended), CallState::Ended);
  // After an established call the softphone's reason stands bare; a call closed before that gets
  // "the call failed: " in front, as in the busy case further down.
  EXPECT_EQ(phone.Reason(), "Connection reset by peer");
}

// Events that are not of this call leave it as it is: an incoming call, an
// earlier call of the softphone closing, another class of event.
TEST(SoftphoneControlTest, OnlyTheEventsOfItsOwnCallCount) {
  // The old call's closing comes even before the reply to the dial, and the incoming one carries
  // the very number dialled, so neither timing nor number alone is enough to tell the calls apart.
  FakeControlPort port([](const Json& c) {
    const std::string n = c.value("params", "");
    return FakeControlPort::Event("CALL_CLOSED", "old", "5550100", "Connection reset by user") +
           FakeControlPort::Reply(c, true) +
           FakeControlPort::Event("CALL_CLOSED", "in", n, "busy", "incoming") +
           FakeControlPort::Netstring(R"({"event":true,"class":"other","type":"CALL_CLOSED","id":"x"})") +
           FakeControlPort::Event("CALL_RINGING", "mine", n);
  });
  SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
  phone.Dial("5550199");
  // Any stray closing taken for this call's would end the wait with Failed or Ended in place of
  // Ringing.
  EXPECT_EQ(PollWhile(phone, CallState::Dialing), CallState::Ringing);
}

TEST(SoftphoneControlTest, ARefusedOrFailedCallFailsWithTheSoftphonesReason) {
  // The two ways to fail before the call is taken: a reply that says no, with no event after it,
  // and a good reply followed by a closing. The newline at the end of "no account" must not reach
  // the reason.
  struct Case {
    const char* name;
    FakeControlPort::Answer answer;
    std::string reason;
  } cases[] = {
      {"refused", [](const Json& c) { return FakeControlPort::Reply(c, false, "no account\n"); },
       "it refused the call: no account"},
      {"busy",
       [](const Json& c) {
         const std::string n = c.value("params", "");
         return FakeControlPort::Reply(c, true) + FakeControlPort::Event("CALL_RINGING", "x", n) +
                FakeControlPort::Event("CALL_CLOSED", "x", n, "486 Busy Here");
       },
       "the call failed: 486 Busy Here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeControlPort port(c.answer);
    SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
    phone.Dial("5550199");
    EXPECT_EQ(PollUntil(phone, CallState::Established), CallState::Failed);
    EXPECT_EQ(phone.Reason(), c.reason);
  }
}

// A control port that answers garbage, half a netstring or nothing fails
// the call, and never later than its time-out.
TEST(SoftphoneControlTest, AControlPortThatDoesNotSpeakNetstringsOfJsonFailsTheCall) {
  // What counts is how soon each fault shows. "50:" promises 50 bytes and 21 follow, so only the
  // time-out can end the wait; "2:{}X" is wrong as soon as X stands where the comma belongs; the
  // eleven-digit length is refused outright, not waited for. "7:[1,2,3]," is a sound netstring and
  // sound JSON, but not an object. The binary case gives its size because a plain literal would be
  // cut at the zero byte.
  struct Case {
    const char* name;
    std::string answer;
    std::string reason;
  } cases[] = {
      {"garbage", "HTTP/1.1 400 Bad Request\r\n\r\n", "its reply is not a netstring"},
      {"half a netstring", "50:{\"response\":true,\"ok\"", "no reply within 1 s"},
      {"nothing", "", "no reply within 1 s"},
      {"no comma", "2:{}X", "its reply is not a netstring"},
      {"no length", ":{},", "its reply is not a netstring"},
      {"too long", "99999999999:{", "its reply is not a netstring"},
      {"not JSON", "5:hello,", "its reply is not JSON"},
      {"not an object", "7:[1,2,3],", "its reply is not JSON"},
      {"binary", std::string("3:\0\x1b\xff,", 7), "its reply is not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeControlPort port([&](const Json&) { return c.answer; });
    SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
    const auto started = Clock::now();
    phone.Dial("5550199");
    EXPECT_EQ(PollUntil(phone, CallState::Established), CallState::Failed);
    EXPECT_EQ(phone.Reason(), c.reason);
    // The extra second is slack for a slow machine; the limit covers the connection as well as the
    // wait for a reply.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kTimeoutMs + 1000));
    phone.HangUp();  // nothing left to end: at once
  }
}

TEST(SoftphoneControlTest, GarbageBeforeAnyCommandFailsTheCall) {
  // The second argument is sent without waiting for a command. Its first byte is no digit, so it
  // cannot begin a netstring.
  FakeControlPort port(nullptr, "\x1b[2J hello\n");
  SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
  phone.Dial("5550199");
  EXPECT_EQ(PollUntil(phone, CallState::Established), CallState::Failed);
  EXPECT_EQ(phone.Reason(), "its reply is not a netstring");
}

TEST(SoftphoneControlTest, NothingListeningIsToldAtOnce) {
  // The number was in use a moment ago and has no listener now, so a connection to it is refused,
  // not left hanging.
  int free_port = 0;
  { free_port = FakeControlPort(nullptr).Port(); }  // listened on, then closed
  SoftphoneControl phone("127.0.0.1", free_port, kTimeoutMs);
  phone.Dial("5550199");
  EXPECT_EQ(PollUntil(phone, CallState::Established), CallState::Failed);
  EXPECT_EQ(phone.Reason(), "nothing answers at 127.0.0.1:" + std::to_string(free_port));
}

TEST(SoftphoneControlTest, AControlPortThatClosesFailsTheCall) {
  FakeControlPort port([](const Json& c) { return FakeControlPort::Reply(c, true); });
  // The reply itself is good and would leave the call at Dialing; only the closed connection turns
  // it into a failure.
  port.close_after_answer = true;
  SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
  phone.Dial("5550199");
  EXPECT_EQ(PollUntil(phone, CallState::Established), CallState::Failed);
  EXPECT_EQ(phone.Reason(), "the softphone closed its control port");
}

// A hang-up to a softphone that no longer reads is given up after the
// time-out, not waited for.
TEST(SoftphoneControlTest, AHangUpThatIsNotAnsweredIsGivenUp) {
  // An empty answer sends nothing back, so the dial succeeds and the hang-up alone is left without
  // a reply.
  FakeControlPort port([](const Json& c) {
    if (c.value("command", "") == "hangup") return std::string();
    const std::string n = c.value("params", "");
    return FakeControlPort::Reply(c, true) + FakeControlPort::Event("CALL_ESTABLISHED", "x", n);
  });
  SoftphoneControl phone("127.0.0.1", port.Port(), kTimeoutMs);
  phone.Dial("5550199");
  ASSERT_EQ(PollUntil(phone, CallState::Established), CallState::Established);
  const auto started = Clock::now();
  phone.HangUp();
  EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kTimeoutMs + 1000));
  // Giving up on the reply does not mean skipping the command: the hang-up still reached the
  // softphone.
  EXPECT_EQ(port.Commands(), (std::vector<std::string>{"dial", "hangup"}));
}

}  // namespace
}  // namespace morvane
