// The ncursesw terminal: opening the controlling terminal in program mode
// (UTF-8 locale, colours, keys, mouse and paste reporting, the restore that
// every way out runs), putting it back, and the Terminal calls. The output
// is in ncurses_output.cpp, the input in ncurses_input.cpp, the restore
// from signal handlers in terminal_restore.cpp.
#include "platform/terminal/ncurses_terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/terminal/mouse_setting.h"
#include "platform/terminal/ncurses_terminal_impl.h"
#include "platform/terminal/terminal_charset.h"
#include "platform/terminal/terminal_restore.h"

namespace morvane {

const char* Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

namespace {

// Bracketed paste: the terminal marks pasted text (CSI 200 ~ ... CSI 201 ~).
constexpr std::string_view kPasteOn = "\033[?2004h";
constexpr std::string_view kPasteOff = "\033[?2004l";

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

NcursesTerminal* g_instance = nullptr;
bool g_atexit_registered = false;

void RestoreAtExit() {
  if (g_instance != nullptr) g_instance->Restore();
}

// What a signal handler writes to put the terminal back: mouse reports and
// bracketed paste off, cursor shape and visibility back, attributes off,
// keypad mode off, the normal screen back.
std::string RestoreString(const NcursesTerminal::Impl& m) {
  std::string r;
  if (m.mouse) r += "\033[?1002l\033[?1006l\033[?1000l";
  r += kPasteOff;
  if (m.cursor_shape_known) r += "\033[0 q";
  if (m.linux_console) r += "\033[?0c";
  if (const char* s = Capability("cnorm")) r += s;
  if (const char* s = Capability("sgr0")) r += s;
  if (const char* s = Capability("rmkx")) r += s;
  if (const char* s = Capability("rmcup")) r += s;
  return r;
}

// Asks a window smaller than the screen to grow to it, never to shrink in
// either direction.
void AskToGrow(NcursesTerminal::Impl& m) {
  const int rows = std::max(m.layout_rows, kScreenRows);
  const int cols = std::max(m.layout_cols, kScreenColumns);
  char seq[32];
  const int len = std::snprintf(seq, sizeof seq, "\033[8;%d;%dt", rows, cols);
  terminal_restore::RememberGrowRequest(rows, cols, m.layout_rows, m.layout_cols);
  terminal_restore::WriteAll(m.fd, seq, static_cast<std::size_t>(len));
}

// The terminal to work on, opened for reading and writing: the controlling
// terminal (/dev/tty), so that redirected standard streams do no harm; and
// when there is none (started by setsid, su -c, a service manager) but
// standard input and output are one terminal, that terminal, as other
// full-screen programs do. Returns -1 with a message when there is neither.
int OpenTerminalDevice(std::string& error) {
  const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) return tty;
  const int tty_errno = errno;
  struct stat in {
  }, out{};
  if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 && ::fstat(STDIN_FILENO, &in) == 0 &&
      ::fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev) {
    // Its own descriptor, open for both directions, whatever the standard
    // streams were opened for.
    if (const char* name = ::ttyname(STDOUT_FILENO)) {
      const int fd = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) return fd;
    }
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd >= 0 && (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) return fd;
    if (fd >= 0) ::close(fd);
  }
  error = std::string(
              "needs a terminal to show its screen: standard input and output are not one, and "
              "there is no controlling terminal (/dev/tty: ") +
          std::strerror(tty_errno) + ").";
  return -1;
}

}  // namespace

NcursesTerminal::NcursesTerminal() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<NcursesTerminal> NcursesTerminal::Open(std::string& error) {
  if (g_instance != nullptr) {
    error = "The terminal is already in use by this program.";
    return nullptr;
  }
  const int fd = OpenTerminalDevice(error);
  if (fd < 0) return nullptr;
  // The screen goes out as UTF-8: a locale of another set is refused.
  if (!SettleUtf8Locale(fd, error)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<NcursesTerminal> t(new NcursesTerminal());
  Impl& m = *t->impl_;
  m.fd = fd;
  m.size_by_looking = ::tcgetsid(fd) != ::getsid(0);
  terminal_restore::SaveLineSettings(fd);
  m.file = ::fdopen(fd, "r+");
  if (m.file == nullptr) {
    ::close(fd);
    error = "cannot use the terminal.";
    return nullptr;
  }
  // Our handlers go in first, so that the library leaves SIGINT and SIGTERM to us.
  terminal_restore::InstallSignalHandlers();
  m.screen = newterm(nullptr, m.file, m.file);
  if (m.screen == nullptr) {
    std::fclose(m.file);
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive this terminal (TERM=") + (term != nullptr ? term : "unset") + ").";
    return nullptr;
  }
  set_term(m.screen);
  if (Capability("cup") == nullptr || Capability("clear") == nullptr) {
    // A terminal that cannot address the cursor or clear itself cannot
    // show the screen.
    delscreen(m.screen);
    terminal_restore::RestoreLineSettings(fd);
    std::fclose(m.file);
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive this terminal (TERM=") + (term != nullptr ? term : "unset") +
            "): it cannot move the cursor or clear the screen.";
    return nullptr;
  }
  m.active = true;
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(KeyDecoder::kEscapeDelayMs);
  m.SetUpColors();
  m.cursor_shape_known = Capability("Ss") != nullptr;
  if (const char* term = std::getenv("TERM")) {
    m.linux_console = !m.cursor_shape_known && std::string_view(term).starts_with("linux");
  }
  mmask_t old = 0;
  m.mouse = MouseWantedFromEnvironment() && mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, &old) != 0;
  if (m.mouse) {
    mouseinterval(0);
    doupdate();  // the library's own mouse mode goes out before ours
    terminal_restore::WriteAll(fd, "\033[?1002h");
  }
  terminal_restore::WriteAll(fd, kPasteOn);
  m.DefineKeys();
  terminal_restore::Arm(fd, RestoreString(m));
  g_instance = t.get();
  if (!g_atexit_registered) {
    std::atexit(RestoreAtExit);
    g_atexit_registered = true;
  }
  m.Relayout();
  if (m.too_small) AskToGrow(m);
  return t;
}

NcursesTerminal::~NcursesTerminal() {
  Restore();
  if (g_instance == this) g_instance = nullptr;
}

void NcursesTerminal::Restore() {
  Impl& m = *impl_;
  if (!m.active) return;
  m.active = false;
  const bool hung_up = m.hung_up || terminal_restore::HungUp();
  terminal_restore::Disarm();
  if (!hung_up) {
    if (m.mouse) {
      terminal_restore::WriteAll(m.fd, "\033[?1002l");
      mousemask(0, nullptr);
    }
    terminal_restore::WriteAll(m.fd, kPasteOff);
    curs_set(1);
    endwin();
    if (m.cursor_shape_known) terminal_restore::WriteAll(m.fd, "\033[0 q");
    if (m.linux_console) terminal_restore::WriteAll(m.fd, "\033[?0c");
    terminal_restore::AskOldSizeBack(m.fd);
    // Let reports already on their way arrive, then throw them away, so
    // that nothing reaches the shell.
    const std::int64_t until = NowMs() + 150;
    for (;;) {
      pollfd p{m.fd, POLLIN, 0};
      const std::int64_t left = until - NowMs();
      if (left <= 0 || ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left, 30))) <= 0) {
        break;
      }
      if ((p.revents & POLLIN) == 0) break;
      char discard[256];
      if (::read(m.fd, discard, sizeof discard) <= 0) break;
    }
    ::tcflush(m.fd, TCIFLUSH);
  } else {
    endwin();
  }
  terminal_restore::RestoreLineSettings(m.fd);
  delscreen(m.screen);
  m.screen = nullptr;
  std::fclose(m.file);
  m.file = nullptr;
  m.fd = -1;
}

void NcursesTerminal::Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
                              int pointer_column) {
  Impl& m = *impl_;
  if (!m.active || m.hung_up) return;
  // Row by row, so that the draw compares only the rows that changed.
  for (int r = 0; r < kScreenRows; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * kScreenColumns;
    if (std::memcmp(&m.last[base], &cells[base], kScreenColumns * sizeof(ScreenCell)) == 0) continue;
    std::memcpy(&m.last[base], &cells[base], kScreenColumns * sizeof(ScreenCell));
    m.rows_changed |= 1u << r;
  }
  m.last_cursor = cursor;
  m.last_pointer_row = pointer_row;
  m.last_pointer_column = pointer_column;
  m.have_last = true;
  m.Render();
}

void NcursesTerminal::SetPointerLook(int fg, int bg) {
  Impl& m = *impl_;
  if (fg == m.pointer_fg && bg == m.pointer_bg) return;
  m.pointer_fg = fg;
  m.pointer_bg = bg;
  m.pointer_look_changed = true;
}

bool NcursesTerminal::HasColors() const { return impl_->mode != ColorDepth::Mono; }

bool NcursesTerminal::HasMouse() const { return impl_->mouse; }

int NcursesTerminal::EndAskedStatus() const { return impl_->end_status; }

void NcursesTerminal::Bell() {
  if (impl_->active && !impl_->hung_up) beep();
}

}  // namespace morvane
