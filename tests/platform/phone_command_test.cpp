// The telephone command: its words as the program gets them (never through
// a shell), and what a missing or failing command tells. MORVANE_PHONE's
// reading and the dialable number are here too.
#include "platform/phone/phone_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/phone/phone_setting.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Gives up after ten seconds and then returns Dialing, so a command that hangs fails the caller's
// comparison instead of blocking the test run.
CallState PollToEnd(PhoneCommand& phone) {
  const auto end = Clock::now() + std::chrono::seconds(10);
  CallState state = phone.Poll(0);
  while (state == CallState::Dialing && Clock::now() < end) state = phone.Poll(20);
  return state;
}

// GoogleTest builds a new fixture for each test, so each has its own directory. Scripts made
// within one test share the args file, where the last run replaces what an earlier one wrote.
class PhoneCommandTest : public ::testing::Test {
 protected:
  // A command of the test's own: writes each argument it gets, ended by a
  // NUL byte, to args; then writes stderr_text to standard error and exits
  // with status.
  std::string Recorder(const std::string& stderr_text = "", int status = 0,
                       const std::string& name = "recorder") {
    const fs::path script = dir / name;
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // before anything runs it. stderr_text becomes the format of the shell's printf inside single
    // quotes: "\\n" arrives there as \n and is printed as a line break, and the text must hold no
    // single quote or stray percent sign.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                          << Args().string() << "'\nprintf '" << stderr_text << "' >&2\nexit " << status
                          << "\n";
    // Includes the execute permission, without which the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  fs::path Args() const { return dir / "args"; }
  std::vector<std::string> RecordedArgs() const {
    std::ifstream in(Args(), std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    // Each NUL ends an argument rather than parting two, so empty arguments survive: "a", NUL, NUL
    // reads back as "a" and "".
    for (std::size_t at = 0; at < all.size();) {
      const auto end = all.find('\0', at);
      args.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    return args;
  }

  testing::TempDirectory dir{"morvane-phone-command"};
};

TEST_F(PhoneCommandTest, TheNumberGoesAsOneArgumentThatNoShellSees) {
  // Holds spaces, a command separator, both forms of command substitution, wildcards and quotes. A
  // shell would split it or run the touch; passed directly, it has to come back byte for byte.
  const std::string hostile = "+1 555;touch PWNED $(touch PWNED) `touch PWNED` *#?&'\"";
  // The placeholder is replaced inside a word and more than once in a word, and the word count
  // stays the same. The script's own path is not among the recorded arguments.
  PhoneCommand phone({Recorder(), "--share", "tel:{number}", "{number}{number}"});
  phone.Dial(hostile);
  EXPECT_EQ(PollToEnd(phone), CallState::Established);
  EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{"--share", "tel:" + hostile, hostile + hostile}));
  // A touch that did run would leave its file in the working directory of the process, so that is
  // checked as well as the test's directory.
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_FALSE(fs::exists(dir / "PWNED"));
}

TEST_F(PhoneCommandTest, AMissingOrFailingCommandFailsTheCallWithItsFirstLineOfStandardError) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string reason;
  } cases[] = {
      {"missing",
       {(dir / "no-such-dialer").string(), "{number}"},
       (dir / "no-such-dialer").string() + ": command not found"},
      {"not on the path",
       {"morvane-no-such-dialer", "{number}"},
       "morvane-no-such-dialer: command not found"},
      {"says why",
       {Recorder("no phone paired\\033[2J\\r\\nsecond line\\n", 1, "says-why")},
       "no phone paired\x1b[2J"},
      {"says nothing", {Recorder("", 3, "says-nothing")}, ""},
  };
  // This reason contains the script's path, known only once Recorder has run in the initializer
  // above. The index has to follow the "says nothing" row if rows are added or moved.
  cases[3].reason = cases[3].words[0] + " exited with status 3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhoneCommand phone(c.words);
    // A program that cannot be found is reported like one that fails: through Poll and Reason
    // after dialing.
    phone.Dial("5550199");
    EXPECT_EQ(PollToEnd(phone), CallState::Failed);
    EXPECT_EQ(phone.Reason(), c.reason);
  }
}

TEST_F(PhoneCommandTest, HangingUpEndsACommandThatStillRuns) {
  // The sleep far outlasts the five-second bound below, so a HangUp that waited for the command to
  // finish by itself would fail the test.
  PhoneCommand phone({"sleep", "30"});
  phone.Dial("5550199");
  EXPECT_EQ(phone.Poll(50), CallState::Dialing);
  const auto started = Clock::now();
  phone.HangUp();
  EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
  // A call the user hangs up is Ended, not Failed, although its command never finished.
  EXPECT_EQ(phone.Poll(0), CallState::Ended);
}

// ---- MORVANE_PHONE and the number -----------------------------------------

TEST(PhoneSettingTest, EachValueChoosesItsTelephone) {
  using Kind = PhoneSetting::Kind;
  // Rows for the modem and for commands still carry the default host and port, since those are
  // compared for every row without an error.
  struct Case {
    const char* value;
    Kind kind;
    std::string host;
    int port;
    std::vector<std::string> words;
    bool error;
  } cases[] = {
      {nullptr, Kind::Modem, "127.0.0.1", 4444, {}, false},
      {"", Kind::Modem, "127.0.0.1", 4444, {}, false},
      {"modem", Kind::Modem, "127.0.0.1", 4444, {}, false},
      {"baresip", Kind::Softphone, "127.0.0.1", 4444, {}, false},
      {"baresip:127.0.0.1:5555", Kind::Softphone, "127.0.0.1", 5555, {}, false},
      {"baresip:localhost:4445", Kind::Softphone, "127.0.0.1", 4445, {}, false},
      {"baresip:[::1]:4444", Kind::Softphone, "::1", 4444, {}, false},
      {"baresip:127.0.0.1", Kind::Softphone, "127.0.0.1", 4444, {}, true},
      {"baresip:127.0.0.1:0", Kind::Softphone, "127.0.0.1", 4444, {}, true},
      {"baresip:127.0.0.1:99999", Kind::Softphone, "127.0.0.1", 4444, {}, true},
      {"baresip:phone.example:4444", Kind::Softphone, "127.0.0.1", 4444, {}, true},
      {"xdg-open tel:{number}", Kind::Command, "127.0.0.1", 4444, {"xdg-open", "tel:{number}"}, false},
      {"kdeconnect-cli -n 'My Phone'  --share tel:{number}",
       Kind::Command,
       "127.0.0.1",
       4444,
       {"kdeconnect-cli", "-n", "My Phone", "--share", "tel:{number}"},
       false},
      {R"(dial "a \"b\"" c\ d $HOME)",
       Kind::Command,
       "127.0.0.1",
       4444,
       {"dial", "a \"b\"", "c d", "$HOME"},
       false},
      {"dial 'open", Kind::Command, "127.0.0.1", 4444, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    const PhoneSetting s = ParsePhoneSetting(c.value);
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(!s.error.empty(), c.error) << s.error;
    // After an error only the kind and the presence of a message count; the host, port and words
    // in those rows are not compared.
    if (c.error) continue;
    EXPECT_EQ(s.host, c.host);
    EXPECT_EQ(s.port, c.port);
    EXPECT_EQ(s.words, c.words);
  }
}

TEST(PhoneSettingTest, OnlyDialableCharactersAreDialed) {
  // Digits, plus, star and hash stay; spaces, brackets, hyphens and letters go. When nothing
  // dialable is left, the result is an empty string.
  EXPECT_EQ(DialableNumber("1 (800) 555-0102    "), "18005550102");
  EXPECT_EQ(DialableNumber("+49 30 123456 *31# ext"), "+4930123456*31#");
  EXPECT_EQ(DialableNumber("$(rm -rf ~);`id`|&<>'\"\\"), "");
  EXPECT_EQ(DialableNumber(std::string(20, ' ')), "");
}

TEST(PhoneSettingTest, TheNumberIsAppendedWhenNoWordHoldsItsPlace) {
  EXPECT_EQ(CommandWords({"dial"}, "555"), (std::vector<std::string>{"dial", "555"}));
  // The number itself contains the placeholder, to show that inserted text is not searched again:
  // "tel:{number}" becomes "tel:5{number}" and stays so.
  EXPECT_EQ(CommandWords({"dial", "tel:{number};x={number}"}, "5{number}"),
            (std::vector<std::string>{"dial", "tel:5{number};x=5{number}"}));
}

}  // namespace
}  // namespace morvane
