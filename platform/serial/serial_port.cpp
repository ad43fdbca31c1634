// The serial ports for the modem, on the devices named by the settings.
#include "platform/serial/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace morvane {

namespace {

using SteadyClock = std::chrono::steady_clock;

int RemainingMs(SteadyClock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool ValidPort(int port) { return port >= 0 && port < kSerialPortCount; }

constexpr int kLineCheckMs = 10;  // how often the modem lines are looked at

// 300 baud, 8 data bits, no parity, 1 stop bit, no flow control, raw in
// both directions, modem status lines ignored (so a missing carrier never
// holds a write back); the last close drops DTR, so a modem left off-hook by
// a program that ends hangs up.
bool ApplyModemSettings(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CLOCAL | CREAD | HUPCL;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetispeed(&t, B300) != 0 || cfsetospeed(&t, B300) != 0) return false;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

std::string SerialDevicePath(int port) {
  if (!ValidPort(port)) return {};
  const std::string setting = "MORVANE_COM" + std::to_string(port + 1);
  if (const char* value = std::getenv(setting.c_str()); value != nullptr && *value != '\0') {
    return value;
  }
  return "/dev/ttyS" + std::to_string(port);
}

DeviceSerialPort::DeviceSerialPort(int timeout_ms, ModemLines* lines)
    : timeout_ms_(timeout_ms < 0 ? 0 : timeout_ms), lines_(lines) {
  if (lines_ == nullptr) lines_ = &device_lines_;
}

DeviceSerialPort::~DeviceSerialPort() { Close(); }

bool DeviceSerialPort::Initialise(int port) {
  if (!ValidPort(port)) {
    last_error_ = "COM" + std::to_string(port + 1) + " is not a serial port (COM1 to COM4)";
    return false;
  }
  CloseOne(port);
  const std::string path = SerialDevicePath(port);
  // Non-blocking: opening never waits for a carrier, and a write never
  // waits beyond the time-out below.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error_ = path + ": " + std::strerror(errno);
    return false;
  }
  if (!isatty(fd) || !ApplyModemSettings(fd)) {
    last_error_ = path + ": not a serial line (" + std::strerror(errno) + ")";
    ::close(fd);
    return false;
  }
  fd_[port] = fd;
  stuck_[port] = false;
  return true;
}

bool DeviceSerialPort::SendByte(int port, std::uint8_t byte) {
  if (!ValidPort(port)) return true;
  if (fd_[port] < 0 && !Initialise(port)) return true;
  const int fd = fd_[port];
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms_);
  if (!ModemReady(fd, deadline)) {
    last_error_ = SerialDevicePath(port) + ": no modem answers on the line (DSR or CTS is down)";
    stuck_[port] = true;
    return true;
  }
  for (;;) {
    const ssize_t written = ::write(fd, &byte, 1);
    if (written == 1) return false;
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      last_error_ = SerialDevicePath(port) + ": " + std::strerror(errno);
      stuck_[port] = true;
      return true;
    }
    if (written < 0 && errno == EINTR) continue;
    const int wait_ms = RemainingMs(deadline);
    if (wait_ms == 0) break;
    pollfd p{fd, POLLOUT, 0};
    const int ready = ::poll(&p, 1, wait_ms);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) break;
  }
  last_error_ = SerialDevicePath(port) + ": the device did not take a byte in time";
  stuck_[port] = true;
  return true;
}

bool DeviceSerialPort::ModemReady(int fd, SteadyClock::time_point deadline) {
  for (;;) {
    ModemLineState state;
    if (!lines_->Read(fd, state)) return true;  // no modem lines to go by
    if (state.dsr && state.cts) return true;
    const int wait_ms = RemainingMs(deadline);
    if (wait_ms == 0) return false;
    ::poll(nullptr, 0, wait_ms < kLineCheckMs ? wait_ms : kLineCheckMs);
  }
}

void DeviceSerialPort::Close() {
  for (int port = 0; port < kSerialPortCount; ++port) CloseOne(port);
}

void DeviceSerialPort::CloseOne(int port) {
  const int fd = fd_[port];
  if (fd < 0) return;
  fd_[port] = -1;
  // Let what the device has taken go out (the hang-up command in
  // particular), but never wait beyond the time-out: whatever is still
  // queued then is dropped so that close() itself cannot hang on it.
  bool pending = stuck_[port];
  if (!pending) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(timeout_ms_);
    for (;;) {
      int queued = 0;
      if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) break;
      if (RemainingMs(deadline) == 0) {
        pending = true;
        break;
      }
      ::poll(nullptr, 0, 10);
    }
  }
  if (pending) tcflush(fd, TCOFLUSH);
  ::close(fd);
  stuck_[port] = false;
}

}  // namespace morvane
