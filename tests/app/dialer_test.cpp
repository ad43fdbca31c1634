#include "app/dialer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/desk.h"
#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/fake_modem_lines.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/headless_console.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::HeadlessConsole;
using testing::PseudoTerminal;

constexpr int kDoubleFrameTopLeft = 201, kDoubleFrameBottomLeft = 200;
const std::string kHandsetText = "PICK UP PHONE HANDSET TO TALK...Then";

struct ComSetting : testing::ScopedSetting {
  ComSetting(int com, const std::string& device)
      : ScopedSetting("MORVANE_COM" + std::to_string(com), device) {}
};

std::string PhoneField(std::string_view number) {
  std::string field(number);
  field.resize(20, ' ');
  return field;
}

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A serial port that takes a given number of bytes and then times out.
class CountingPort : public SerialPort {
 public:
  explicit CountingPort(int takes) : takes_(takes) {}
  bool Initialise(int port) override {
    initialised.push_back(port);
    return true;
  }
  bool SendByte(int port, std::uint8_t byte) override {
    sent_on.push_back(port);
    if (static_cast<int>(bytes.size()) >= takes_) return true;
    bytes.push_back(static_cast<char>(byte));
    return false;
  }
  void Close() override { ++closes; }
  std::vector<int> initialised, sent_on;
  std::string bytes;
  int closes = 0;

 private:
  int takes_;
};

// Every test runs in a directory of its own, COM2 on a pseudo-terminal.
class DialerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Enter();
    TheDesk().ComPortIndex = 1;
    TheDesk().colors = ColorScheme{};
    InstallSerialPort(&port);
  }

  // What the terminal showed at the program's last wait.
  std::string Shown(int row, int column, int length) const {
    std::string text;
    for (int i = 0; i < length; ++i)
      text += static_cast<char>(con.terminal.shown[(row - 1) * 80 + column - 1 + i].ch);
    return text;
  }
  int ShownChar(int row, int column) const { return con.terminal.shown[(row - 1) * 80 + column - 1].ch; }
  int ShownAttr(int row, int column) const { return con.terminal.shown[(row - 1) * 80 + column - 1].attr; }

  // Every cell differs from its neighbours, so that any cell a box leaves
  // behind shows.
  static void PaintBusyScreen() {
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column)
        FastPrintAt(std::string(1, static_cast<char>(33 + (row * 7 + column * 3) % 90)), row, column,
                    (row * 16 + column) % 128);
  }

  // The report, over the screen as it was before the dial: the hand-set
  // box is gone again, since no call was made.
  static void ExpectTimeOutReportOnly(const HeadlessConsole& c, const ScreenCells& before) {
    EXPECT_EQ(c.Text(24, 30, 19), "CHECK YOUR MODEM...");
    const ScreenCells now = ScreenBuffer();
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (row == 24 && column >= 30 && column < 30 + 19) continue;
        const int i = (row - 1) * 80 + column - 1;
        EXPECT_TRUE(now[i] == before[i]) << "cell " << row << "," << column;
      }
    }
  }

  void ExpectModemTimeOutReport(std::int64_t started_ms, const ScreenCells& before) {
    ExpectTimeOutReportOnly(con, before);
    EXPECT_FALSE(CursorNow().visible);
    EXPECT_EQ(con.speaker.bells, 3);
    EXPECT_GE(con.clock.now_ms - started_ms, 2000);  // the pause
    // During the pause too: the report shows, the hand-set box does not.
    EXPECT_EQ(Shown(24, 30, 19), "CHECK YOUR MODEM...");
    EXPECT_NE(ShownChar(20, 18), kDoubleFrameTopLeft);
    EXPECT_NE(Shown(21, 20, static_cast<int>(kHandsetText.size())), kHandsetText);
  }

  HeadlessConsole con;
  testing::TempDirectory dir{"morvane-dialer"};
  PseudoTerminal modem;
  ComSetting com2{2, modem.LinePath()};
  DeviceSerialPort port{0};  // time-out without real waiting
};

TEST_F(DialerTest, SendsDialCommandAllTwentyCharactersReturnAndHangsUpAfterAKey) {
  for (const std::string& number :
       {PhoneField("555-1234"), std::string(20, ' '), PhoneField("1 (800) 555-0199 X12")}) {
    con.Type("q");
    DialNumber(number);
    EXPECT_EQ(modem.ReadAll(), "ATDT" + number + "\rATH") << '"' << number << '"';
  }
  EXPECT_TRUE(con.terminal.script.empty());  // each dial took its key
  EXPECT_EQ(con.speaker.bells, 0);
}

TEST_F(DialerTest, TheModemGetsTheNumberAsCodePage437Bytes) {
  // A card's text is UTF-8: the modem still gets one byte a character, as
  // it did when cards were code page 437 ("?" where that has none).
  con.Type("q");
  DialNumber("555 \xC3\x9C \xE7\x8E\x8B 1" + std::string(11, ' '));  // 555 Ü 王 1, 20 columns
  EXPECT_EQ(modem.ReadAll(), "ATDT555 \x9A ? 1" + std::string(11, ' ') + "\rATH");
}

TEST_F(DialerTest, HandsetBoxShowsWhileWaitingAndTheScreenComesBackAfterHangUp) {
  for (int row = 1; row <= 25; ++row)
    FastPrintAt(std::string(80, static_cast<char>('A' + row)), row, 1, 14 + 16 * row % 8);
  const ScreenCells before = ScreenBuffer();
  con.Type("q");
  DialNumber(PhoneField("555-1234"));

  // During the key wait: the second box from row 20, centred, width 40.
  EXPECT_EQ(ShownChar(20, 18), kDoubleFrameTopLeft);
  EXPECT_EQ(Shown(21, 20, static_cast<int>(kHandsetText.size())), kHandsetText);
  EXPECT_EQ(Shown(22, 20, 29), "Press a key to Hang up modem.");
  EXPECT_EQ(ShownChar(23, 18), kDoubleFrameBottomLeft);
  EXPECT_EQ(ShownAttr(21, 20), ColorScheme{}.TextColor);
  EXPECT_EQ(ShownAttr(21, 18), ColorScheme{}.FrameColor);
  // The first box came and went at once: row 5 is as it was.
  EXPECT_EQ(Shown(5, 1, 80), std::string(80, 'A' + 5));

  EXPECT_TRUE(ScreenBuffer() == before);
}

TEST_F(DialerTest, AMissingModemDeviceGivesTheTimeOutReport) {
  ComSetting missing(2, (dir / "no-such-modem").string());
  PaintBusyScreen();
  const ScreenCells before = ScreenBuffer();
  const auto started = con.clock.now_ms;
  DialNumber(PhoneField("555-1234"));  // no key scripted: it must not wait for one
  ExpectModemTimeOutReport(started, before);
}

TEST_F(DialerTest, AModemThatTakesNoBytesGivesTheTimeOutReport) {
  modem.StopTakingBytes();
  PaintBusyScreen();
  const ScreenCells before = ScreenBuffer();
  const auto started = con.clock.now_ms;
  DialNumber(PhoneField("555-1234"));
  ExpectModemTimeOutReport(started, before);
  EXPECT_EQ(modem.ReadAll().find("AT"), std::string::npos);
}

// A serial port whose device is there but has no modem on it: it reports
// its modem lines, and DSR and CTS stay down. Nothing is sent; the dial is
// reported as not made.
TEST_F(DialerTest, APortWithNothingAttachedGivesTheTimeOutReport) {
  testing::FakeModemLines nothing_attached;
  DeviceSerialPort bare_port(0, &nothing_attached);
  InstallSerialPort(&bare_port);
  PaintBusyScreen();
  const ScreenCells before = ScreenBuffer();
  const auto started = con.clock.now_ms;
  DialNumber(PhoneField("555-1234"));
  ExpectModemTimeOutReport(started, before);
  EXPECT_EQ(modem.ReadAll(), "");

  // The same port once a modem is on it and up: the dial goes out.
  nothing_attached.dsr = nothing_attached.cts = true;
  con.Type("q");
  DialNumber(PhoneField("555-1234"));
  EXPECT_EQ(modem.ReadAll(), "ATDT" + PhoneField("555-1234") + "\rATH");
}

TEST_F(DialerTest, ATimeOutAnywhereStopsTheDialAtOnce) {
  const std::string number = PhoneField("555-1234");
  const std::string all = "ATDT" + number + "\rATH";
  // Bytes the port takes before it times out: in the dial command, in the
  // number, at the return, and in the hang-up (after the key).
  for (const int takes : {0, 2, 4, 15, 24, 25, 27}) {
    SCOPED_TRACE(takes);
    HeadlessConsole fresh;
    PaintBusyScreen();
    const ScreenCells before = ScreenBuffer();
    TheDesk().ComPortIndex = 2;
    CountingPort counting(takes);
    InstallSerialPort(&counting);
    const bool reaches_key_wait = takes >= 25;
    if (reaches_key_wait) fresh.Type("q");
    DialNumber(number);
    EXPECT_EQ(counting.bytes, all.substr(0, takes));
    EXPECT_EQ(counting.sent_on.size(), static_cast<std::size_t>(takes + 1));  // nothing after the failure
    EXPECT_EQ(counting.initialised, std::vector<int>{2});
    EXPECT_EQ(counting.closes, 1);
    ExpectTimeOutReportOnly(fresh, before);
    EXPECT_EQ(fresh.speaker.bells, 3);
    EXPECT_TRUE(fresh.terminal.script.empty());
  }
}

TEST_F(DialerTest, AnAbandonedDialStillHangsUp) {
  CountingPort counting(1000);
  InstallSerialPort(&counting);
  bool ran = false;
  TrapHotKey(3, [&] {
    ran = true;
    throw ReturnToMainLoop{};
  });
  EnableHotKey(3);
  con.Key(scan::F3);
  con.Type("q");
  EXPECT_THROW(DialNumber(PhoneField("555-1234")), ReturnToMainLoop);
  EXPECT_TRUE(ran);
  EXPECT_EQ(counting.bytes, "ATDT" + PhoneField("555-1234") + "\rATH");
  EXPECT_EQ(counting.closes, 1);
}

// F3 while the hand-set box waits: the modem is hung up at once, before the
// port question, not once a port has been chosen.
TEST_F(DialerTest, FThreeDuringACallHangsUpBeforeThePortQuestion) {
  CountingPort counting(1000);
  InstallSerialPort(&counting);
  std::string sent_at_question;
  TrapHotKey(3, [&] {
    try {
      ConfigureModemPort();
    } catch (const testing::ScriptExhausted&) {
      sent_at_question = counting.bytes;  // while the question waits for its digit
      throw;
    }
  });
  EnableHotKey(3);
  con.Key(scan::F3);  // and no other key
  EXPECT_THROW(DialNumber(PhoneField("555-1234")), testing::ScriptExhausted);
  EXPECT_EQ(sent_at_question, "ATDT" + PhoneField("555-1234") + "\rATH");
  EXPECT_EQ(counting.bytes, sent_at_question);  // hung up once
  EXPECT_EQ(con.Text(12, 10, 56), " Enter Com port number (1 - 4) for modem configuration. ");
}

// ---- port configuration -------------------------------------------------

TEST_F(DialerTest, EachPortIsSavedAsItsFourBytesAndDialedFromTheNextDialOn) {
  PseudoTerminal lines[4];
  ComSetting settings[4] = {
      {1, lines[0].LinePath()}, {2, lines[1].LinePath()}, {3, lines[2].LinePath()}, {4, lines[3].LinePath()}};

  for (int com = 1; com <= 4; ++com) {
    SCOPED_TRACE(com);
    con.Type(std::to_string(com));
    con.After(1);  // the last key comes later: the screen shows at its wait
    con.Type("q");
    EXPECT_THROW(ConfigureModemPort(), ReturnToMainLoop);
    const std::string four_bytes{static_cast<char>('0' + com), 13, 13, 10};
    EXPECT_EQ(Contents("cfgport.dat"), four_bytes);
    EXPECT_EQ(TheDesk().ComPortIndex, com - 1);

    // The screen at the last key wait.
    EXPECT_EQ(Shown(12, 7, 25), "You have selected COM  " + std::to_string(com) + " ");
    EXPECT_EQ(ShownAttr(12, 7), 0x70);  // black on white
    EXPECT_EQ(Shown(14, 28, 24), " CONFIGURATION SAVED... ");
    EXPECT_EQ(Shown(24, 60, 17), " PRESS ANY KEY...");
    EXPECT_EQ(con.RowText(12), std::string(80, ' '));  // cleared at the end

    con.Type("q");
    DialNumber(PhoneField("555"));
    const std::string dialed = "ATDT" + PhoneField("555") + "\rATH";
    for (int other = 1; other <= 4; ++other)
      EXPECT_EQ(lines[other - 1].ReadAll(), other == com ? dialed : std::string());
  }
  EXPECT_EQ(con.speaker.bells, 0);
}

TEST_F(DialerTest, OnlyADigitOneToFourIsTakenEachOtherKeyBeepsAndAsksAgain) {
  con.Type("70a");
  con.Key(scan::Up);
  con.Type("*2q");  // "*" is what F9 types
  EXPECT_THROW(ConfigureModemPort(), ReturnToMainLoop);
  EXPECT_EQ(con.speaker.bells, 5);
  EXPECT_EQ(Contents("cfgport.dat"), "2\r\r\n");
  EXPECT_EQ(TheDesk().ComPortIndex, 1);
}

TEST_F(DialerTest, TheQuestionIsAskedInBlackOnWhiteWithTheCursorHidden) {
  EXPECT_THROW(ConfigureModemPort(), testing::ScriptExhausted);
  EXPECT_EQ(con.Text(12, 10, 56), " Enter Com port number (1 - 4) for modem configuration. ");
  EXPECT_EQ(con.Attr(12, 10), 0x70);
  EXPECT_FALSE(CursorNow().visible);
}

TEST_F(DialerTest, ConfigurationArmsItsHotKeyAgain) {
  int runs = 0;
  TrapHotKey(3, [&] { ++runs; });
  con.Type("2q");
  EXPECT_THROW(ConfigureModemPort(), ReturnToMainLoop);
  con.Key(scan::F3);
  ReadKeyNoWait();
  EXPECT_EQ(runs, 1);
}

TEST_F(DialerTest, ASettingFileInAnotherLetterCaseIsReadAndReplacedInPlace) {
  { std::ofstream("CfgPort.DAT", std::ios::binary) << "3\r\r\n"; }
  EXPECT_TRUE(LoadComPort());
  EXPECT_EQ(TheDesk().ComPortIndex, 2);
  con.Type("4q");
  EXPECT_THROW(ConfigureModemPort(), ReturnToMainLoop);
  EXPECT_EQ(Contents("CfgPort.DAT"), "4\r\r\n");
  EXPECT_FALSE(fs::exists("cfgport.dat"));
}

// A full disk (a file size limit of zero makes every write fail, also for
// the superuser).
TEST_F(DialerTest, AFailedSaveKeepsTheOldFileAndSaysSo) {
  { std::ofstream("cfgport.dat", std::ios::binary) << "2\r\r\n"; }
  con.Type("3");
  con.After(1);
  con.Type("q");
  bool returned_to_main_loop = false;
  {
    testing::FileSizeLimit full_disk(0);
    try {
      ConfigureModemPort();
    } catch (const ReturnToMainLoop&) {
      returned_to_main_loop = true;
    }
  }

  EXPECT_TRUE(returned_to_main_loop);
  EXPECT_EQ(Contents("cfgport.dat"), "2\r\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  EXPECT_NE(Shown(14, 1, 80).find(" CONFIGURATION NOT SAVED... "), std::string::npos);
  EXPECT_EQ(Shown(14, 1, 80).find("CONFIGURATION SAVED"), std::string::npos);
  EXPECT_NE(Shown(16, 1, 80).find("cfgport.dat"), std::string::npos);
  EXPECT_NE(Shown(17, 1, 80).find("COM 3 is used until the program ends"), std::string::npos);
  EXPECT_EQ(TheDesk().ComPortIndex, 2);  // this run still dials on the new port
}

TEST_F(DialerTest, AReadOnlyDirectoryKeepsTheOldFileAndSaysSo) {
  { std::ofstream("cfgport.dat", std::ios::binary) << "2\r\r\n"; }
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Run as an ordinary user in a child (the superuser may write anywhere).
  auto attempt = [&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    con.Type("3");
    con.After(1);
    con.Type("q");
    try {
      ConfigureModemPort();
    } catch (const ReturnToMainLoop&) {
    }
    const bool said_so = Shown(14, 1, 80).find("CONFIGURATION NOT SAVED") != std::string::npos;
    std::_Exit(said_so ? 0 : 1);
  };
  EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents("cfgport.dat"), "2\r\r\n");
}

// ---- the setting at start -----------------------------------------------

TEST_F(DialerTest, NoSettingFileMeansComOneWithoutAPortLine) {
  TheDesk().ComPortIndex = 3;
  TheDesk().ComPortText = "4";
  EXPECT_FALSE(LoadComPort());
  EXPECT_EQ(TheDesk().ComPortIndex, 0);
  EXPECT_EQ(TheDesk().ComPortText, "1");
}

TEST_F(DialerTest, TheSettingFileIsReadAtStart) {
  struct Case {
    std::string content;
    int index;
  } cases[] = {
      {"2\r\r\n", 1},
      {"4\r\r\n", 3},
      {"1", 0},
      {"  3,9\r\n", 2},  // leading blanks, the item ends at the comma
      {"3.4\r\n", 2},    // the number is rounded
      {"", 0},
      {"9\r\r\n", 0},
      {"0\r\r\n", 0},
      {"-2\r\n", 0},
      {"COM2\r\n", 0},
      {"\r\n2\r\n", 0},
      {std::string(5000, '7'), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.content.substr(0, 20) + "\"");
    { std::ofstream("cfgport.dat", std::ios::binary | std::ios::trunc) << c.content; }
    EXPECT_TRUE(LoadComPort());
    EXPECT_EQ(TheDesk().ComPortIndex, c.index);
    EXPECT_EQ(TheDesk().ComPortText, std::to_string(c.index + 1));
  }
}

TEST_F(DialerTest, TheSavedPortIsThePortAtTheNextStart) {
  con.Type("2q");
  EXPECT_THROW(ConfigureModemPort(), ReturnToMainLoop);
  TheDesk().ComPortIndex = 0;
  TheDesk().ComPortText = "1";
  EXPECT_TRUE(LoadComPort());
  EXPECT_EQ(TheDesk().ComPortIndex, 1);
  EXPECT_EQ(TheDesk().ComPortText, "2");
}

}  // namespace
}  // namespace morvane
