/*
 * Drives the serial port class against a pseudo-terminal that plays the modem, so that line
 * settings and bytes can be read back at the far end. Environment settings pick the device, and
 * must be in place before Initialise or the first SendByte opens it. Initialise answers true for
 * success, but SendByte answers true for a time-out, so a byte that went shows as false. A fake
 * source of modem lines takes the place of DSR and CTS, which a pseudo-terminal does not report.
 */
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/fake_modem_lines.h"
#include "tests/support/pseudo_terminal.h"

namespace morvane {
namespace {

using testing::PseudoTerminal;

// Points COM<n> at a device for the life of the object.
struct ComSetting : testing::ScopedSetting {
  // com counts from 1, while SerialDevicePath and the port's own calls count from 0: ComSetting(1,
  // ...) decides what port 0 opens.
  ComSetting(int com, const std::string& device)
      : ScopedSetting("MORVANE_COM" + std::to_string(com), device) {}
};

TEST(SerialDevicePath, DefaultsToTheFourSerialDevicesAndFollowsTheSettings) {
  // A setting left in the environment of the test run would hide the defaults checked next.
  for (int com = 1; com <= 4; ++com) ::unsetenv(("MORVANE_COM" + std::to_string(com)).c_str());
  EXPECT_EQ(SerialDevicePath(0), "/dev/ttyS0");
  EXPECT_EQ(SerialDevicePath(3), "/dev/ttyS3");
  EXPECT_EQ(SerialDevicePath(4), "");
  EXPECT_EQ(SerialDevicePath(-1), "");
  {
    ComSetting usb(1, "/dev/ttyUSB0");
    ComSetting empty(2, "");
    EXPECT_EQ(SerialDevicePath(0), "/dev/ttyUSB0");
    EXPECT_EQ(SerialDevicePath(1), "/dev/ttyS1");  // an empty setting is no setting
  }
  // The path follows the setting at each call: once usb has gone out of scope the default is back.
  EXPECT_EQ(SerialDevicePath(0), "/dev/ttyS0");
}

class SerialLineTest : public ::testing::Test {
 protected:
  PseudoTerminal modem;
  // Members are built in order, so modem has to stand before com3, which asks it for its path. The
  // tests reach this COM3 as port 2.
  ComSetting com3{3, modem.LinePath()};
  DeviceSerialPort port{0};  // no real waiting in tests
};

TEST_F(SerialLineTest, InitialiseSetsThreeHundredBaudEightNoneOneRaw) {
  ASSERT_TRUE(port.Initialise(2)) << port.LastError();
  const auto s = modem.Settings();
  EXPECT_EQ(s.baud, 300);
  EXPECT_EQ(s.data_bits, 8);
  EXPECT_FALSE(s.parity);
  EXPECT_EQ(s.stop_bits, 1);
  EXPECT_TRUE(s.raw);
  EXPECT_TRUE(s.local);
  EXPECT_FALSE(s.hardware_flow);
  EXPECT_FALSE(s.software_flow);
}

TEST_F(SerialLineTest, EveryByteValueGoesDownTheLineUnchangedAndSurvivesClose) {
  ASSERT_TRUE(port.Initialise(2));
  std::string sent;
  for (int b = 0; b < 256; ++b) {
    // Nothing is read until after Close, so closing must not throw away bytes still queued. The
    // values include 0x11 and 0x13, which software flow control would swallow, and 0x0A, which
    // output processing could turn into two bytes.
    EXPECT_FALSE(port.SendByte(2, static_cast<std::uint8_t>(b))) << b;
    sent.push_back(static_cast<char>(b));
  }
  port.Close();
  EXPECT_EQ(modem.ReadAll(), sent);
}

TEST_F(SerialLineTest, SendOpensAPortThatWasNotInitialised) {
  // With no Initialise before it, the send has to open the line and set it up too, hence the check
  // for 300 baud.
  EXPECT_FALSE(port.SendByte(2, 'A'));
  EXPECT_EQ(modem.ReadAll(), "A");
  EXPECT_EQ(modem.Settings().baud, 300);
}

TEST_F(SerialLineTest, ALineThatTakesNoBytesTimesOut) {
  ASSERT_TRUE(port.Initialise(2));
  modem.StopTakingBytes();
  EXPECT_TRUE(port.SendByte(2, 'A'));
  EXPECT_NE(port.LastError().find(modem.LinePath()), std::string::npos);
  port.Close();  // returns at once, nothing left to hang on
}

TEST_F(SerialLineTest, AHungUpLineTimesOut) {
  ASSERT_TRUE(port.Initialise(2));
  modem.HangUp();
  EXPECT_TRUE(port.SendByte(2, 'A'));
}

// Where the device reports the modem lines, a byte goes only while DSR and
// CTS are both up; where it reports none, bytes go as they come.
TEST(SerialModemLines, AByteGoesOnlyWhileDsrAndCtsAreUp) {
  struct {
    const char* what;
    bool reported, dsr, cts;
    bool sent;
  } cases[] = {
      {"a modem on the line", true, true, true, true},
      {"nothing attached", true, false, false, false},
      {"a modem that is on but busy", true, true, false, false},
      {"clear to send without a modem", true, false, true, false},
      {"no modem lines reported", false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PseudoTerminal modem;
    ComSetting com1(1, modem.LinePath());
    testing::FakeModemLines lines;
    lines.reported = c.reported;
    lines.dsr = c.dsr;
    lines.cts = c.cts;
    DeviceSerialPort port(0, &lines);
    ASSERT_TRUE(port.Initialise(0)) << port.LastError();
    // The negation is there because true means a time-out. With DSR up and CTS down, sent is false
    // and both sends must answer true.
    EXPECT_EQ(port.SendByte(0, 'A'), !c.sent);
    EXPECT_EQ(port.SendByte(0, 'T'), !c.sent);
    port.Close();
    EXPECT_EQ(modem.ReadAll(), c.sent ? "AT" : "");
    if (!c.sent) {
      EXPECT_NE(port.LastError().find("DSR or CTS"), std::string::npos);
    }
  }
}

TEST(SerialModemLines, TheSendWaitsForTheLinesWithinItsTimeOut) {
  PseudoTerminal modem;
  ComSetting com1(1, modem.LinePath());
  testing::FakeModemLines lines;
  lines.up_after = 3;  // a modem that comes up a moment after the dial starts
  DeviceSerialPort port(DeviceSerialPort::kDefaultTimeoutMs, &lines);
  EXPECT_FALSE(port.SendByte(0, 'A')) << port.LastError();
  // Three looks find the lines down and the fourth finds them up; after that the byte goes without
  // another look.
  EXPECT_EQ(lines.reads, 4);
  port.Close();
  EXPECT_EQ(modem.ReadAll(), "A");

  // Lines that stay down: the send gives up at its time-out.
  testing::FakeModemLines down;
  DeviceSerialPort short_wait(30, &down);
  EXPECT_TRUE(short_wait.SendByte(0, 'A'));
  // More than one look within the 30 ms shows that the send keeps asking until its time is up.
  EXPECT_GT(down.reads, 1);
  short_wait.Close();
  EXPECT_EQ(modem.ReadAll(), "");
}

// A pseudo-terminal reports no modem lines: bytes go to it as they come.
TEST(SerialModemLines, APseudoTerminalReportsNoModemLines) {
  PseudoTerminal modem;
  // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
  // keeps the open from waiting for a carrier.
  const int fd = ::open(modem.LinePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ModemLineState state;
  EXPECT_FALSE(DeviceModemLines().Read(fd, state));
  ::close(fd);
}

TEST(SerialPortFailures, MissingDeviceOrNonSerialFileOrBadPortTimesOut) {
  DeviceSerialPort port(0);
  {
    ComSetting missing(1, "/nonexistent/ttyMODEM");
    EXPECT_FALSE(port.Initialise(0));
    EXPECT_NE(port.LastError().find("/nonexistent/ttyMODEM"), std::string::npos);
    EXPECT_TRUE(port.SendByte(0, 'A'));
  }
  {
    // /dev/null opens without error but is no terminal, so the failure has to come from setting up
    // the line.
    ComSetting not_a_line(2, "/dev/null");
    EXPECT_FALSE(port.Initialise(1));
    EXPECT_TRUE(port.SendByte(1, 'A'));
  }
  // Ports run from 0 to 3; 4, -1 and 7 have no device behind them, whatever the settings say.
  EXPECT_FALSE(port.Initialise(4));
  EXPECT_TRUE(port.SendByte(-1, 'A'));
  EXPECT_TRUE(port.SendByte(7, 'A'));
}

}  // namespace
}  // namespace morvane
