// The dialer, the modem port configuration screen and the port setting file.
// The dialer rings the telephone MORVANE_PHONE chooses: the modem on the
// configured serial port, a softphone through its control port, or a
// command that hands the number on.
#include "app/dialer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>

#include "app/desk.h"
#include "console/console.h"
#include "console/device_services.h"
#include "console/run_parts.h"
#include "platform/files/file_services.h"
#include "platform/phone/phone_command.h"
#include "platform/phone/phone_setting.h"
#include "platform/phone/softphone_control.h"
#include "platform/text/cp437.h"
#include "widgets/message_box.h"

namespace morvane {

namespace {

constexpr int kBoxWidth = 40;
constexpr int kPortHotKey = 3;  // F3, the port configuration's hot key

// The serial ports of the machine, opened as a dial needs them, and the
// port installed in their place.
struct DialerPorts {
  DeviceSerialPort ports;
  SerialPort* installed = nullptr;
};

DialerPorts& Ports() { return RunPart<DialerPorts>(); }

// The numeric value of a text the way the setting file and the key read
// take it: leading blanks skipped, an optional sign, digits and at most one
// point; whatever follows is ignored. 0 when there is no number.
double NumericValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  double sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++] == '-' ? -1 : 1;
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return sign * value;
}

// Sends each byte of text; false at the first one the port did not take.
bool SendText(SerialPort& port, int com, std::string_view text) {
  for (const char c : text)
    if (port.SendByte(com, static_cast<std::uint8_t>(c))) return false;
  return true;
}

// A dial that made no call: two bells, the text on row 24 from column 30
// (further left when it is too long for the rest of the row; never into
// column 80, where printing scrolls the screen), a bell, and a pause of 2
// seconds that a key ends.
void ReportNoCall(std::string_view text) {
  constexpr std::size_t kLongest = 79;
  if (text.size() > kLongest) text = text.substr(0, kLongest);
  Beep();
  Beep();
  MoveCursor(24, std::min(30, 80 - static_cast<int>(text.size())), 0);
  PrintText(text);
  Beep();
  Pause(2);
}

void ReportModemTimeOut() { ReportNoCall("CHECK YOUR MODEM..."); }

// How the call in progress is hung up, for the port configuration (F3):
// it hangs up before it shows, not once it is done.
struct CallInProgress {
  std::function<void()> hang_up;
};

CallInProgress& Call() { return RunPart<CallInProgress>(); }

// Names the call in progress for as long as it lives.
class CallHangUp {
 public:
  explicit CallHangUp(std::function<void()> hang_up) { Call().hang_up = std::move(hang_up); }
  ~CallHangUp() { Call().hang_up = nullptr; }
  CallHangUp(const CallHangUp&) = delete;
  CallHangUp& operator=(const CallHangUp&) = delete;
};

void HangUpCallInProgress() {
  if (auto hang_up = std::exchange(Call().hang_up, nullptr)) hang_up();
}

// Waits for one key with the hot keys served at once (the help screen and
// the desk tools open over the call; F3 hangs it up and leaves). While it
// waits, go_on is asked every poll_ms whether the call is still on; false
// when it said no before a key came. poll_ms 0: nothing to ask.
bool WaitKeyDuringCall(int poll_ms, const std::function<bool()>& go_on) {
  for (;;) {
    if (poll_ms > 0) WakeIn(poll_ms);
    WaitForInput();
    if (!ReadKeyNoWait().Empty()) return true;
    if (go_on && !go_on()) return false;
  }
}

// The box texts of the telephones that are not a modem: the modem's say
// "PICK UP PHONE HANDSET" and "Hang up modem", untrue for them.
const std::string kSoftphoneBox = "TALK ON THE SOFTPHONE...Then Press a key to Hang up softphone.";
// A command only hands the number over: the call is taken and ended on the
// telephone that got it, and a key only closes the box.
const std::string kCommandBox = "TAKE THE CALL ON YOUR PHONE...Then Press a key to go on.";
constexpr std::string_view kSoftphoneCheck = "CHECK YOUR SOFTPHONE... ";
constexpr std::string_view kCommandCheck = "CHECK YOUR PHONE COMMAND... ";
// How long one pass of the call's wait lets the telephone wait (real time),
// and how long the console waits for a key before the next pass.
constexpr int kPhonePollMs = 10;
constexpr int kKeyPollMs = 40;

// A dial on a softphone or through a command.
void DialTelephone(const PhoneSetting& setting, const std::string& field) {
  const Desk& desk = TheDesk();
  const bool softphone = setting.kind == PhoneSetting::Kind::Softphone;
  const std::string check(softphone ? kSoftphoneCheck : kCommandCheck);
  if (!setting.error.empty()) {
    ReportNoCall(ScreenSafeText(check + setting.error, 79));
    return;
  }
  const std::string number = DialableNumber(field);
  if (number.empty()) {
    ReportNoCall("NO NUMBER TO DIAL...");
    return;
  }
  std::unique_ptr<Telephone> phone;
  if (softphone) {
    phone = std::make_unique<SoftphoneControl>(setting.host, setting.port);
  } else {
    phone = std::make_unique<PhoneCommand>(setting.words);
  }

  MoveCursor(5, 10);
  MessageBox("DIALING " + number + "...Please Wait...", kBoxWidth, desk.colors);
  MoveCursor(20, 5);
  MessageBox("", kBoxWidth, desk.colors);
  MessageBox(softphone ? kSoftphoneBox : kCommandBox, kBoxWidth, desk.colors);
  RenderScreen();

  // Whatever way the dial ends (a key, F3, the far end), the call ends.
  struct EndCall {
    Telephone& phone;
    ~EndCall() { phone.HangUp(); }
  } end_call{*phone};
  const CallHangUp in_progress([&phone] { phone->HangUp(); });

  phone->Dial(number);
  CallState state = phone->Poll(0);
  const bool key =
      state != CallState::Failed && state != CallState::Ended && WaitKeyDuringCall(kKeyPollMs, [&] {
        state = phone->Poll(kPhonePollMs);
        return state != CallState::Failed && state != CallState::Ended;
      });
  phone->HangUp();
  MessageBox("", kBoxWidth, desk.colors);
  if (!key && state == CallState::Failed) ReportNoCall(ScreenSafeText(check + phone->Reason(), 79));
}

// Prints text centred on row.
void PrintCentred(int row, std::string_view text) {
  if (text.size() > 80) text = text.substr(0, 80);
  MoveCursor(row, static_cast<int>(80 - text.size()) / 2 + 1);
  PrintText(text);
}

}  // namespace

void InstallSerialPort(SerialPort* port) { Ports().installed = port; }

SerialPort& ModemSerialPort() {
  DialerPorts& p = Ports();
  return p.installed ? *p.installed : p.ports;
}

int PortNumberFromSetting(std::string_view text) {
  // The first item: leading blanks skipped, ended by a comma, carriage
  // return or line feed.
  const auto end = text.find_first_of(",\r\n");
  if (end != std::string_view::npos) text = text.substr(0, end);
  const double value = std::round(NumericValue(text));
  return value >= 1 && value <= 4 ? static_cast<int>(value) : 0;
}

std::string PortSettingPath() {
  const std::string found = FindIgnoringCase(Files(), ".", kPortSettingFile, NameSpelling::kCodePage437);
  return found.empty() ? std::string(kPortSettingFile) : DiskName(found);
}

bool SavePortSetting(int port_number, std::string& error) {
  if (port_number < 1 || port_number > 4) {
    error = "COM" + std::to_string(port_number) + " is not one of COM1 to COM4";
    return false;
  }
  const std::string bytes{static_cast<char>('0' + port_number), '\r', '\r', '\n'};
  return ReplaceFile(Files(), PortSettingPath(), bytes, error);
}

bool LoadComPort() {
  Desk& desk = TheDesk();
  if (!FileExists(kPortSettingFile)) {
    desk.ComPortText = "1";
    desk.ComPortIndex = 0;
    return false;
  }
  std::string text, error;
  // The first item lies within the first line; a stray huge file is not
  // read whole (256 bytes at most).
  Files().Read(PortSettingPath(), 255, text, error);
  // A file that names no port 1-4 (empty, damaged, "9") leaves the modem on
  // COM1, and the start-up line says so.
  const int number = PortNumberFromSetting(text);
  desk.ComPortIndex = number > 0 ? number - 1 : 0;
  desk.ComPortText = std::to_string(desk.ComPortIndex + 1);
  return true;
}

void DialNumber(const std::string& number) {
  const PhoneSetting setting = PhoneSettingOfRun();
  if (setting.kind != PhoneSetting::Kind::Modem) {
    DialTelephone(setting, number);
    return;
  }
  Desk& desk = TheDesk();
  SerialPort& port = ModemSerialPort();
  const int com = desk.ComPortIndex;

  // Whatever way the dial ends, the port is let go; when it is abandoned
  // mid-call (the F3 action unwinds through the key wait) the modem is
  // still hung up first.
  struct Line {
    SerialPort& port;
    int com;
    bool off_hook = false;
    ~Line() {
      if (off_hook) SendText(port, com, "ATH");
      port.Close();
    }
  } line{port, com};
  const CallHangUp in_progress([&line] {
    if (std::exchange(line.off_hook, false)) SendText(line.port, line.com, "ATH");
  });

  // The modem is sent the number as code page 437 bytes, as a card held
  // it before cards were Unicode ("?" for a character code page 437 lacks),
  // never the several bytes of a UTF-8 character; the box shows the same.
  const std::string bytes = Utf8TextAsCp437(number, '?');
  port.Initialise(com);
  MoveCursor(5, 10);
  MessageBox("DIALING " + bytes + "...Please Wait...", kBoxWidth, desk.colors);
  MoveCursor(20, 5);
  MessageBox("", kBoxWidth, desk.colors);
  MessageBox("PICK UP PHONE HANDSET TO TALK...Then Press a key to Hang up modem.", kBoxWidth, desk.colors);
  RenderScreen();  // the box is up before the first byte can keep us waiting

  line.off_hook = true;
  if (!SendText(port, com, "ATDT") || !SendText(port, com, bytes) || !SendText(port, com, "\r")) {
    line.off_hook = false;
    // No call was made: the hand-set box must not stay and say so.
    MessageBox("", kBoxWidth, desk.colors);
    ReportModemTimeOut();
    return;
  }
  WaitKeyDuringCall(0, nullptr);
  line.off_hook = false;
  MessageBox("", kBoxWidth, desk.colors);
  if (!SendText(port, com, "ATH")) ReportModemTimeOut();
}

void ConfigureModemPort() {
  // F3 during a call: the call ends now, not once the port is chosen.
  HangUpCallInProgress();
  int number = 0;
  for (;;) {
    ClearScreen();
    SetColors(0, 7);
    MoveCursor(12, 10, 0);
    PrintText(" Enter Com port number (1 - 4) for modem configuration. ");
    const std::string key = WaitKeys(1);
    number = key.size() == 1 && key[0] >= '0' && key[0] <= '9' ? key[0] - '0' : 0;
    if (number >= 1 && number <= 4) break;
    Beep();
  }
  MoveCursor(12, 7);
  PrintText("You have selected COM ");
  PrintInteger(number);
  TheDesk().ComPortIndex = number - 1;

  std::string error;
  if (SavePortSetting(number, error)) {
    MoveCursor(14, 28);
    PrintText(" CONFIGURATION SAVED... ");
  } else {
    PrintCentred(14, " CONFIGURATION NOT SAVED... ");
    PrintCentred(16, " " + error + " ");
    PrintCentred(17, " The old setting file is kept; COM " + std::to_string(number) +
                         " is used until the program ends. ");
  }

  MoveCursor(24, 60);
  PrintText(" PRESS ANY KEY...");
  WaitKeys(1);
  ClearScreen();
  EnableHotKey(kPortHotKey);
  throw ReturnToMainLoop{};
}

}  // namespace morvane
