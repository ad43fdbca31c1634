// Dialing on the telephones MORVANE_PHONE names besides the modem: a
// softphone on a fake control port on 127.0.0.1 and a command of the test's
// own. The screens are the modem's: the hand-set box while the call is up,
// the failure report on row 24 with three bells when no call was made, the
// screen beneath as it was afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/desk.h"
#include "app/dialer.h"
#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/fake_control_port.h"
#include "tests/support/headless_console.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::FakeControlPort;
using Json = nlohmann::json;

constexpr int kDoubleFrameTopLeft = 201;

struct PhoneSetting : testing::ScopedSetting {
  explicit PhoneSetting(const std::string& value) : ScopedSetting("MORVANE_PHONE", value) {}
};

std::string PhoneField(std::string_view number) {
  std::string field(number);
  field.resize(20, ' ');
  return field;
}

// A serial port that must not be used.
class UnusedPort : public SerialPort {
 public:
  bool Initialise(int) override { return ++uses, true; }
  bool SendByte(int, std::uint8_t) override { return ++uses, true; }
  void Close() override {}
  int uses = 0;
};

class TelephoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Enter();
    TheDesk().colors = ColorScheme{};
    InstallSerialPort(&modem);
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        FastPrintAt(std::string(1, static_cast<char>(33 + (row * 7 + column * 3) % 90)), row, column,
                    (row * 16 + column) % 128);
    before = ScreenBuffer();
  }
  void TearDown() override { EXPECT_EQ(modem.uses, 0); }

  // What the terminal showed at the program's last wait.
  std::string Shown(int row, int column, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(con.terminal.shown[(row - 1) * 80 + column - 1 + i].ch);
    return text;
  }

  // The hand-set box was up with these two lines while the call waited.
  void ExpectBoxShown(const std::string& line1, const std::string& line2) const {
    EXPECT_EQ(con.terminal.shown[19 * 80 + 17].ch, kDoubleFrameTopLeft);
    EXPECT_EQ(Shown(21, 20, static_cast<int>(line1.size())), line1);
    EXPECT_EQ(Shown(22, 20, static_cast<int>(line2.size())), line2);
  }

  // No call was made: the report on row 24 ending in the text (from column
  // 30, or further left when it is long, never in the last column, where
  // printing would scroll the screen), three bells, the rest of the
  // screen as it was.
  void ExpectNoCallReport(const std::string& text) const {
    const int column = std::min(30, 80 - static_cast<int>(text.size()));
    EXPECT_EQ(con.Text(24, column, static_cast<int>(text.size())), text);
    EXPECT_EQ(con.speaker.bells, 3);
    EXPECT_FALSE(CursorNow().visible);
    const ScreenCells now = ScreenBuffer();
    for (int row = 1; row <= 25; ++row)
      for (int c = 1; c <= 80; ++c) {
        if (row == 24 && c >= column && c < column + static_cast<int>(text.size())) continue;
        const int i = (row - 1) * 80 + c - 1;
        EXPECT_TRUE(now[i] == before[i]) << "cell " << row << "," << c;
      }
  }

  // A command of the test's own: writes each argument, ended by a NUL byte,
  // to args, then stderr_text to standard error, and exits with status.
  std::string Recorder(const std::string& stderr_text = "", int status = 0) {
    const fs::path script = dir / "recorder";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                          << (dir / "args").string() << "'\nprintf '" << stderr_text << "' >&2\nexit "
                          << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  std::vector<std::string> RecordedArgs() const {
    std::ifstream in(dir / "args", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> args;
    for (std::size_t at = 0; at < all.size();) {
      const auto end = all.find('\0', at);
      args.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    return args;
  }

  testing::HeadlessConsole con;
  testing::TempDirectory dir{"morvane-telephone"};
  UnusedPort modem;
  ScreenCells before{};
};

// ---- the softphone --------------------------------------------------------

TEST_F(TelephoneTest, TheSoftphoneDialsTheDialableNumberAndAKeyHangsUp) {
  FakeControlPort port(FakeControlPort::AsBaresip);
  PhoneSetting phone(port.Setting());
  con.After(300);  // the call is up before the key
  con.Type("q");
  DialNumber(PhoneField("+1 (555) 01-99 *#x"));

  const std::vector<Json> received = port.Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]["command"], "dial");
  EXPECT_EQ(received[0]["params"], "+15550199*#");
  EXPECT_EQ(received[1]["command"], "hangup");
  ExpectBoxShown("TALK ON THE SOFTPHONE...Then Press a key", "to Hang up softphone.");
  EXPECT_TRUE(ScreenBuffer() == before);
  EXPECT_EQ(con.speaker.bells, 0);
  EXPECT_TRUE(con.terminal.script.empty());
}

// The far end ends an established call: the box goes, nothing is reported.
TEST_F(TelephoneTest, ACallTheFarEndEndsClosesTheBox) {
  FakeControlPort port([](const Json& c) {
    const std::string n = c.value("params", "");
    return FakeControlPort::Reply(c, true) + FakeControlPort::Event("CALL_ESTABLISHED", "x", n) +
           FakeControlPort::Event("CALL_CLOSED", "x", n, "Connection reset by peer");
  });
  PhoneSetting phone(port.Setting());
  DialNumber(PhoneField("5550199"));  // no key scripted: it must not wait for one
  EXPECT_TRUE(ScreenBuffer() == before);
  EXPECT_EQ(con.speaker.bells, 0);
  EXPECT_EQ(port.Commands(), std::vector<std::string>{"dial"});
}

TEST_F(TelephoneTest, ASoftphoneThatMakesNoCallGivesTheFailureReport) {
  int free_port = 0;
  { free_port = FakeControlPort(nullptr).Port(); }
  struct Case {
    const char* name;
    FakeControlPort::Answer answer;
    std::string report;
  } cases[] = {
      {"not running", nullptr,
       "CHECK YOUR SOFTPHONE... nothing answers at 127.0.0.1:" + std::to_string(free_port)},
      {"refusing", [](const Json& c) { return FakeControlPort::Reply(c, false, "no account\n"); },
       "CHECK YOUR SOFTPHONE... it refused the call: no account"},
      {"call failed",
       [](const Json& c) {
         return FakeControlPort::Reply(c, true) +
                FakeControlPort::Event("CALL_CLOSED", "x", c.value("params", ""), "486 Busy Here\x1b[2J");
       },
       "CHECK YOUR SOFTPHONE... the call failed: 486 Busy Here\\x1b[2J"},
      {"garbage", [](const Json&) { return std::string("\x1b]0;owned\x07 garbage"); },
       "CHECK YOUR SOFTPHONE... its reply is not a netstring"},
      {"half a netstring", [](const Json&) { return std::string("80:{\"response\":true,"); },
       "CHECK YOUR SOFTPHONE... no reply within 3 s"},
      {"nothing", [](const Json&) { return std::string(); }, "CHECK YOUR SOFTPHONE... no reply within 3 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HeadlessConsole fresh;
    for (int i = 0; i < 2000; ++i) ScreenBuffer()[i] = before[i];
    std::optional<FakeControlPort> port;
    std::string setting = "baresip:127.0.0.1:" + std::to_string(free_port);
    if (c.answer) {
      port.emplace(c.answer);
      setting = port->Setting();
    }
    PhoneSetting phone(setting);
    DialNumber(PhoneField("555-0199"));  // no key: it must end by itself
    EXPECT_EQ(fresh.Text(24, std::min(30, 80 - static_cast<int>(c.report.size())),
                         static_cast<int>(c.report.size())),
              c.report);
    EXPECT_EQ(fresh.speaker.bells, 3);
    EXPECT_FALSE(CursorNow().visible);
    const ScreenCells now = ScreenBuffer();
    int changed = 0;
    for (int i = 0; i < 2000; ++i) changed += now[i] == before[i] ? 0 : 1;
    EXPECT_LE(changed, static_cast<int>(c.report.size()));  // only the report's row
  }
}

TEST_F(TelephoneTest, AnUnusableSettingOrANumberWithNothingToDialIsReported) {
  {
    PhoneSetting phone("baresip:phone.example:4444");
    DialNumber(PhoneField("555-0199"));
    ExpectNoCallReport("CHECK YOUR SOFTPHONE... MORVANE_PHONE: not baresip:HOST:PORT");
  }
  for (const std::string& setting : {std::string("baresip"), Recorder()}) {
    SCOPED_TRACE(setting);
    testing::HeadlessConsole fresh;
    for (int i = 0; i < 2000; ++i) ScreenBuffer()[i] = before[i];
    PhoneSetting phone(setting);
    DialNumber(PhoneField("(ext.) - ;"));
    EXPECT_EQ(fresh.Text(24, 30, 20), "NO NUMBER TO DIAL...");
    EXPECT_EQ(fresh.speaker.bells, 3);
  }
  EXPECT_FALSE(fs::exists(dir / "args"));  // the command never ran
}

// F3 during the call hangs up first, then asks for the port.
TEST_F(TelephoneTest, FThreeDuringACallHangsUpBeforeThePortQuestion) {
  FakeControlPort port(FakeControlPort::AsBaresip);
  PhoneSetting phone(port.Setting());
  std::vector<std::string> at_question;
  TrapHotKey(3, [&] {
    try {
      ConfigureModemPort();
    } catch (const testing::ScriptExhausted&) {
      at_question = port.Commands();  // while the question waits for its digit
      throw;
    }
  });
  EnableHotKey(3);
  con.After(300);
  con.Key(scan::F3);
  EXPECT_THROW(DialNumber(PhoneField("5550199")), testing::ScriptExhausted);
  EXPECT_EQ(at_question, (std::vector<std::string>{"dial", "hangup"}));
  EXPECT_EQ(con.Text(12, 10, 56), " Enter Com port number (1 - 4) for modem configuration. ");
}

// ---- a command ------------------------------------------------------------

TEST_F(TelephoneTest, TheCommandGetsTheNumberAsOneArgumentAndTheBoxWaitsForAKey) {
  PhoneSetting phone(Recorder() + " --share 'tel:{number}' {number}");
  con.After(300);
  con.Type("q");
  DialNumber(PhoneField("+1 555 0199 *#;$(id)"));
  EXPECT_EQ(RecordedArgs(), (std::vector<std::string>{"--share", "tel:+15550199*#", "+15550199*#"}));
  ExpectBoxShown("TAKE THE CALL ON YOUR PHONE...Then Press", "a key to go on.");
  EXPECT_TRUE(ScreenBuffer() == before);
  EXPECT_EQ(con.speaker.bells, 0);
}

TEST_F(TelephoneTest, AMissingOrFailingCommandGivesTheFailureReport) {
  struct Case {
    std::string setting;
    std::string report;
  } cases[] = {
      {(dir / "no-such-dialer").string() + " {number}",
       "CHECK YOUR PHONE COMMAND... " + (dir / "no-such-dialer").string() + ": command not found"},
      {Recorder("no phone paired\\033[2J\\033]0;x\\007\\nsecond line\\n", 2),
       "CHECK YOUR PHONE COMMAND... no phone paired\\x1b[2J\\x1b]0;x\\x07"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    testing::HeadlessConsole fresh;
    for (int i = 0; i < 2000; ++i) ScreenBuffer()[i] = before[i];
    PhoneSetting phone(c.setting);
    DialNumber(PhoneField("5550199"));
    const std::string report = c.report.substr(0, 79);
    EXPECT_EQ(
        fresh.Text(24, std::min(30, 80 - static_cast<int>(report.size())), static_cast<int>(report.size())),
        report);
    EXPECT_EQ(fresh.speaker.bells, 3);
  }
}

}  // namespace
}  // namespace morvane
