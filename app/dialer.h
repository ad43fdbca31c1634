// The modem dialer and the modem port setting: which serial port the dialer
// uses, where the setting is kept (cfgport.dat in the current directory),
// and the seam through which tests hand the dialer another serial port.
// DialNumber, ConfigureModemPort and LoadComPort themselves are declared in
// app/desk.h. DialNumber rings the telephone MORVANE_PHONE names (see
// platform/phone/phone_setting.h): the modem by default, or a softphone or a
// command given the number's dialable characters; F3's port configuration
// hangs up a call in progress before it asks for the port.
#pragma once

#include <string>
#include <string_view>

#include "platform/serial/serial_port.h"

namespace morvane {

// The setting file's name as the program writes a new one.
inline constexpr std::string_view kPortSettingFile = "cfgport.dat";

// The serial port the dialer talks to: the real devices (COM1-COM4, see
// platform/serial_port.h) unless another one was installed for this run (a
// new console's install puts the real devices back, as nullptr does).
void InstallSerialPort(SerialPort* port);
SerialPort& ModemSerialPort();

// The port number 1-4 that the first item of a setting file's text names,
// or 0 when it names none of them (empty, not a number, out of range).
int PortNumberFromSetting(std::string_view text);

// The name of the setting file in the current directory: an existing one in
// whatever letter case it was written, else "cfgport.dat".
std::string PortSettingPath();

// Writes the setting for port number 1-4 (the digit, a carriage return,
// and a line end: 4 bytes) so that the old file stays whole if the write
// fails; false with a reason in error.
bool SavePortSetting(int port_number, std::string& error);

}  // namespace morvane
