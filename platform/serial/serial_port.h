// Serial ports COM1 to COM4 for the modem. Each stands for a device named by
// the setting MORVANE_COM1 .. MORVANE_COM4 (by default /dev/ttyS0 ..
// /dev/ttyS3; a USB modem is MORVANE_COM1=/dev/ttyUSB0). A port is opened
// without becoming the controlling terminal, set to 300 baud, 8 data bits,
// no parity, 1 stop bit, raw, and takes one byte at a time. Where the device
// reports the modem lines, a byte is handed over only while DSR and CTS are
// up (a port with no modem on it takes none); where it reports none
// (pseudo-terminals, some USB adapters) bytes go at once. A byte that cannot
// be handed over within the time-out (about 2 seconds, waiting for the lines
// included) is reported as a time-out. No call waits longer than that.
//
// Ports are numbered from 0 (0 = COM1 .. 3 = COM4).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/serial/modem_lines.h"

namespace morvane {

inline constexpr int kSerialPortCount = 4;

// The device standing for port (0-3): $MORVANE_COM<port+1> when set and not
// empty, else /dev/ttyS<port>. Empty for a port outside 0-3.
std::string SerialDevicePath(int port);

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens the port afresh with the modem's line settings (300 baud, 8N1,
  // raw). False when the device is missing or refuses the settings; a send
  // on that port then times out.
  virtual bool Initialise(int port) = 0;
  // Hands one byte to the port. True when the port timed out: the device
  // cannot be opened, fails, or does not take the byte within the time-out.
  virtual bool SendByte(int port, std::uint8_t byte) = 0;
  // Lets go of every open device (bytes already taken still go out, within
  // the time-out).
  virtual void Close() = 0;
};

// The real ports, on the devices named above.
class DeviceSerialPort : public SerialPort {
 public:
  static constexpr int kDefaultTimeoutMs = 2000;

  // lines: where the modem lines are read (nullptr: from the device).
  explicit DeviceSerialPort(int timeout_ms = kDefaultTimeoutMs, ModemLines* lines = nullptr);
  ~DeviceSerialPort() override;
  DeviceSerialPort(const DeviceSerialPort&) = delete;
  DeviceSerialPort& operator=(const DeviceSerialPort&) = delete;

  bool Initialise(int port) override;
  bool SendByte(int port, std::uint8_t byte) override;
  void Close() override;

  // Plain-language reason of the last failure, naming the device.
  const std::string& LastError() const { return last_error_; }

 private:
  void CloseOne(int port);
  // False when the device reports its modem lines and DSR and CTS are not
  // both up before the deadline.
  bool ModemReady(int fd, std::chrono::steady_clock::time_point deadline);

  int timeout_ms_;
  DeviceModemLines device_lines_;  // the device's own, unless others are given
  ModemLines* lines_;
  std::array<int, kSerialPortCount> fd_{-1, -1, -1, -1};
  std::array<bool, kSerialPortCount> stuck_{};  // a send timed out: do not drain
  std::string last_error_;
};

}  // namespace morvane
