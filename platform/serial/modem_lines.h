// The modem status lines of a serial device: DSR (data set ready: a modem
// is there and on) and CTS (clear to send: it takes data now). A seam of its
// own, so that tests can stand in line states that a pseudo-terminal cannot
// give.
#pragma once

namespace morvane {

struct ModemLineState {
  bool dsr = false;
  bool cts = false;
};

class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // The lines of the serial device open on fd. False when the device reports
  // no modem lines (pseudo-terminals, some USB adapters).
  virtual bool Read(int fd, ModemLineState& state) = 0;
};

// The lines as the device's driver reports them (TIOCMGET).
class DeviceModemLines : public ModemLines {
 public:
  bool Read(int fd, ModemLineState& state) override;
};

}  // namespace morvane
