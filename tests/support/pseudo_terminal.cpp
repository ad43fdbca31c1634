/*
 * Gives a test a kernel pseudo-terminal as its serial line, and an environment variable that is
 * put back afterwards. The program writes to the line side by its path; ReadAll collects those
 * bytes from the master side, while Settings and StopTakingBytes work through an open of the line
 * held here. If the master cannot be set up, both descriptors stay -1 and the methods do nothing
 * or return defaults.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace morvane::testing {

ScopedSetting::ScopedSetting(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    // Copied at once, since the setenv below may invalidate the pointer. had_ tells a variable set
    // to nothing from one not set.
    old_ = old;
    had_ = true;
  }
  ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedSetting::~ScopedSetting() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

PseudoTerminal::PseudoTerminal() {
  // Without blocking, ReadAll can stop when the line is drained. The unlock must come before the
  // line side is opened.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    return;
  }
  char name[128] = {};
  if (::ptsname_r(master_, name, sizeof name) != 0) {
    ADD_FAILURE() << "ptsname: " << std::strerror(errno);
    ::close(master_);
    master_ = -1;
    return;
  }
  line_path_ = name;
  // While this stays open the settings outlive the program's own close, and StopTakingBytes gets a
  // failed write instead of a wait.
  holder_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

PseudoTerminal::~PseudoTerminal() {
  if (holder_ >= 0) ::close(holder_);
  if (master_ >= 0) ::close(master_);
}

std::string PseudoTerminal::ReadAll() {
  std::string bytes;
  if (master_ < 0) return bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // Only an interrupted read is tried again; a drained line or any other error ends the loop.
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return bytes;
}

LineSettings PseudoTerminal::Settings() const {
  LineSettings s;
  termios t{};
  const int fd = holder_ >= 0 ? holder_ : master_;
  if (fd < 0 || ::tcgetattr(fd, &t) != 0) return s;
  switch (::cfgetospeed(&t)) {
    case B300: s.baud = 300; break;
    case B1200: s.baud = 1200; break;
    case B2400: s.baud = 2400; break;
    case B9600: s.baud = 9600; break;
    case B38400: s.baud = 38400; break;
    // Tells a speed outside this list from settings that could not be read, which leave baud at 0.
    default: s.baud = -1; break;
  }
  switch (t.c_cflag & CSIZE) {
    case CS5: s.data_bits = 5; break;
    case CS6: s.data_bits = 6; break;
    case CS7: s.data_bits = 7; break;
    default: s.data_bits = 8; break;
  }
  s.parity = (t.c_cflag & PARENB) != 0;
  s.stop_bits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
  s.raw = (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_oflag & OPOST) == 0 &&
          (t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP)) == 0;
  s.local = (t.c_cflag & CLOCAL) != 0;
  s.hardware_flow = (t.c_cflag & CRTSCTS) != 0;
  s.software_flow = (t.c_iflag & (IXON | IXOFF)) != 0;
  return s;
}

void PseudoTerminal::StopTakingBytes() {
  if (holder_ < 0) return;
  // Raw first, as the program will set it: a line filled in cooked mode
  // takes more once it is switched to raw.
  termios t{};
  if (::tcgetattr(holder_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(holder_, TCSANOW, &t);
  }
  char block[1024];
  std::memset(block, 'x', sizeof block);
  // The kernel moves a pseudo-terminal's bytes between its buffers a little
  // later, which makes room again: fill until a pause frees nothing.
  for (int round = 0; round < 100; ++round) {
    while (::write(holder_, block, sizeof block) > 0) {
    }
    // Single bytes use up any space the blocks left.
    while (::write(holder_, block, 1) > 0) {
    }
    ::usleep(20'000);
    // A byte taken after the pause means room came back, so another round follows, up to 100.
    if (::write(holder_, block, 1) <= 0) return;
  }
}

void PseudoTerminal::HangUp() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the descriptor twice.
  master_ = -1;
}

}  // namespace morvane::testing
