// The terminal's restore from signal handlers and at the end (see
// terminal_restore.h). Everything the handlers touch is a plain global set
// up before they can run.
#include "platform/terminal/terminal_restore.h"

#include <errno.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace morvane::terminal_restore {
namespace {

volatile sig_atomic_t g_active = 0;  // a terminal is in program mode
volatile sig_atomic_t g_hangup = 0;  // SIGHUP arrived
int g_tty_fd = -1;
termios g_saved_termios{};
bool g_have_termios = false;
char g_restore[512];
std::size_t g_restore_len = 0;
// The size the window was asked to grow to (0: nothing was asked) and the
// request that gives the old size back.
int g_grown_rows = 0, g_grown_cols = 0;
char g_size_back[32];
std::size_t g_size_back_len = 0;

// The prepared restore: the restore string, the old window size, the saved
// line settings, and pending input thrown away.
void RestoreFromSignal() {
  if (!g_active) return;
  g_active = 0;
  const int fd = g_tty_fd;
  if (fd < 0) return;
  WriteAll(fd, g_restore, g_restore_len);
  AskOldSizeBack(fd);
  if (g_have_termios) ::tcsetattr(fd, TCSANOW, &g_saved_termios);
  ::tcflush(fd, TCIFLUSH);
}

void OnFatalSignal(int sig) {
  const int saved_errno = errno;
  RestoreFromSignal();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

void OnHangup(int) {
  const int saved_errno = errno;
  g_hangup = 1;
  RestoreFromSignal();  // usually fails silently: the terminal is gone
  errno = saved_errno;
}

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGBUS,
                                 SIGFPE, SIGILL,  SIGABRT, SIGTRAP, SIGSYS};

}  // namespace

void WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone or refuses: nothing more to do
    data += n;
    len -= static_cast<std::size_t>(n);
  }
}

bool SaveLineSettings(int fd) {
  g_have_termios = ::tcgetattr(fd, &g_saved_termios) == 0;
  return g_have_termios;
}

void RestoreLineSettings(int fd) {
  if (g_have_termios) ::tcsetattr(fd, TCSANOW, &g_saved_termios);
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  struct sigaction hup {};
  sigemptyset(&hup.sa_mask);
  hup.sa_handler = OnHangup;
  hup.sa_flags = 0;  // no restart: a wait for input must notice at once
  ::sigaction(SIGHUP, &hup, nullptr);
}

void Arm(int fd, std::string_view restore) {
  g_restore_len = std::min(restore.size(), sizeof g_restore);
  std::memcpy(g_restore, restore.data(), g_restore_len);
  g_tty_fd = fd;
  g_hangup = 0;
  g_active = 1;
}

void Disarm() {
  g_active = 0;
  g_tty_fd = -1;
}

bool HungUp() { return g_hangup != 0; }

void RememberGrowRequest(int rows, int cols, int old_rows, int old_cols) {
  const int len = std::snprintf(g_size_back, sizeof g_size_back, "\033[8;%d;%dt", old_rows, old_cols);
  g_size_back_len = static_cast<std::size_t>(std::max(len, 0));
  g_grown_rows = rows;
  g_grown_cols = cols;
}

void AskOldSizeBack(int fd) {
  if (g_grown_rows == 0) return;
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row == g_grown_rows && ws.ws_col == g_grown_cols) {
    WriteAll(fd, g_size_back, g_size_back_len);
  }
  g_grown_rows = g_grown_cols = 0;
}

}  // namespace morvane::terminal_restore
