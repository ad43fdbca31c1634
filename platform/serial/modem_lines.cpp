// The modem status lines read from the serial driver.
#include "platform/serial/modem_lines.h"

#include <sys/ioctl.h>
#include <termios.h>

namespace morvane {

bool DeviceModemLines::Read(int fd, ModemLineState& state) {
  int bits = 0;
  if (::ioctl(fd, TIOCMGET, &bits) != 0) return false;
  state.dsr = (bits & TIOCM_DSR) != 0;
  state.cts = (bits & TIOCM_CTS) != 0;
  return true;
}

}  // namespace morvane
