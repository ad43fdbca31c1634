// The ncursesw terminal. Divisions: the state the signal handlers may touch
// and the restore they run; colours, keys and the restore string; drawing by
// difference and the too-small notice; input (decoded keys, mouse reports,
// the window size); opening and restoring; the Terminal calls.
#include "platform/ncurses_terminal.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cell_style.h"
#include "platform/key_decoder.h"


namespace morvane {
namespace {

// ---- state the signal handlers may touch (async-signal-safe only) --------

volatile sig_atomic_t g_active = 0;   // a terminal is in program mode
volatile sig_atomic_t g_hangup = 0;   // SIGHUP arrived
int g_tty_fd = -1;
termios g_saved_termios{};
bool g_have_termios = false;
char g_restore[512];
std::size_t g_restore_len = 0;
// A window smaller than the screen is asked at start to grow (CSI 8 ; rows ;
// cols t); the size it was given, and the request that gives the old size
// back, which is sent only while the window still has the size asked for:
// a window the user has resized since is left alone.
int g_grown_rows = 0, g_grown_cols = 0;  // 0: nothing was asked
char g_size_back[32];
std::size_t g_size_back_len = 0;

void WriteAll(int fd, const char* data, std::size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone or refuses: nothing more to do
    data += n;
    len -= static_cast<std::size_t>(n);
  }
}

void AskOldSizeBack(int fd) {
  if (g_grown_rows == 0) return;
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row == g_grown_rows && ws.ws_col == g_grown_cols) {
    WriteAll(fd, g_size_back, g_size_back_len);
  }
  g_grown_rows = g_grown_cols = 0;
}

// The prepared restore: mouse reports and bracketed paste off, cursor shape
// and visibility back, attributes off, keypad mode off, the normal screen
// back, the old window size, the saved line settings, and pending input
// thrown away.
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

// Bracketed paste: the terminal marks pasted text (CSI 200 ~ ... CSI 201 ~).
constexpr std::string_view kPasteOn = "\033[?2004h";
constexpr std::string_view kPasteOff = "\033[?2004l";

constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGSEGV, SIGBUS,
                                 SIGFPE, SIGILL,  SIGABRT, SIGTRAP, SIGSYS};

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

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

const char* Capability(const char* name) {
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

NcursesTerminal* g_instance = nullptr;
bool g_atexit_registered = false;

void RestoreAtExit() {
  if (g_instance != nullptr) g_instance->Restore();
}

enum class CursorShape { Underline, HalfBlock, Block };

CursorShape ShapeOf(const CursorState& c) {
  const int height = c.stop_line > 7 ? 14 : 8;
  const double start = static_cast<double>(c.start_line) / height;
  if (start < 0.25) return CursorShape::Block;
  if (start > 0.7) return CursorShape::Underline;
  return CursorShape::HalfBlock;
}

}  // namespace

struct NcursesTerminal::Impl {
  FILE* file = nullptr;
  int fd = -1;
  SCREEN* screen = nullptr;
  bool active = false;
  bool hung_up = false;
  int hangup_polls = 0;
  ColorDepth mode = ColorDepth::Mono;
  bool mouse = false;
  bool drag_reports = false;
  bool cursor_shape_known = false;  // DECSCUSR (the Ss capability)
  bool linux_console = false;       // the Linux console's own cursor sizes

  // What the terminal shows now (cells with the pointer already applied).
  ScreenCells shown{};
  bool shown_valid = false;
  int shown_visibility = -1;
  int shown_shape = -1;
  CursorState shown_cursor;
  int layout_rows = -1, layout_cols = -1;
  int top = 0, left = 0;
  bool too_small = false;

  // The last screen handed over, for redrawing after a resize.
  ScreenCells last{};
  CursorState last_cursor;
  int last_pointer_row = 0, last_pointer_column = 0;
  bool have_last = false;
  // The pointer's look, and the cell it was last drawn in (-1 none).
  int pointer_fg = -2, pointer_bg = -2;
  bool pointer_look_changed = false;
  int drawn_pointer_index = -1;

  std::vector<std::pair<int, NamedKey>> runtime_keys;
  // The library hands over a lone ESC only once its escape delay has
  // passed without more (set_escdelay below), so it is Escape at once.
  KeyDecoder decoder{0};
  std::vector<KeyEvent> decoded;
  std::deque<InputEvent> pending;
  int buttons = 0;

  // The colour pair of a style: pair 0 is white on black, so the pair
  // number 7 holds black on black.
  int PairFor(const CellStyle& style) const {
    int combo = 0;
    if (mode == ColorDepth::Sixteen) combo = style.foreground + 16 * style.background;
    if (mode == ColorDepth::Eight) combo = style.foreground + 8 * style.background;
    if (combo == 7) return 0;
    if (combo == 0) return 7;
    return combo;
  }

  void SetUpColors() {
    const char* no_color = std::getenv("NO_COLOR");
    if ((no_color != nullptr && *no_color != '\0') || !has_colors()) {
      mode = ColorDepth::Mono;
      return;
    }
    if (start_color() != OK) {
      mode = ColorDepth::Mono;
      return;
    }
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      mode = ColorDepth::Sixteen;
      for (int combo = 0; combo < 128; ++combo) {
        if (combo == 7) continue;
        init_extended_pair(combo == 0 ? 7 : combo, combo & 15, combo >> 4);
      }
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      mode = ColorDepth::Eight;
      for (int combo = 0; combo < 64; ++combo) {
        if (combo == 7) continue;
        init_extended_pair(combo == 0 ? 7 : combo, combo & 7, combo >> 3);
      }
    } else {
      mode = ColorDepth::Mono;
    }
  }

  void DefineKeys() {
    struct CtrlKey {
      const char* cap;
      const char* sequence;
      NamedKey key;
    };
    static constexpr CtrlKey kCtrlKeys[] = {
        {"kLFT5", "\033[1;5D", NamedKey::CtrlLeft}, {"kRIT5", "\033[1;5C", NamedKey::CtrlRight},
        {"kHOM5", "\033[1;5H", NamedKey::CtrlHome}, {"kEND5", "\033[1;5F", NamedKey::CtrlEnd},
        {"kPRV5", "\033[5;5~", NamedKey::CtrlPgUp}, {"kNXT5", "\033[6;5~", NamedKey::CtrlPgDn}};
    int next_code = 0x2000;
    for (const CtrlKey& k : kCtrlKeys) {
      if (const char* s = Capability(k.cap)) {
        const int code = key_defined(s);
        if (code > 0) runtime_keys.emplace_back(code, k.key);
      }
      const int code = key_defined(k.sequence);
      if (code > 0) {
        runtime_keys.emplace_back(code, k.key);
      } else if (code == 0 && define_key(k.sequence, next_code) == OK) {
        runtime_keys.emplace_back(next_code++, k.key);
      }
    }
    struct PlainKey {
      const char* sequence;
      int code;
    };
    static constexpr PlainKey kPlainKeys[] = {
        {"\033[1~", KEY_HOME}, {"\033[4~", KEY_END}, {"\033[H", KEY_HOME}, {"\033[F", KEY_END},
        {"\033OH", KEY_HOME},  {"\033OF", KEY_END},  {"\033[7~", KEY_HOME}, {"\033[8~", KEY_END}};
    for (const PlainKey& k : kPlainKeys) {
      if (key_defined(k.sequence) == 0) define_key(k.sequence, k.code);
    }
  }

  void PrepareRestoreString() {
    std::string r;
    if (mouse) r += "\033[?1002l\033[?1006l\033[?1000l";
    r += kPasteOff;
    if (cursor_shape_known) r += "\033[0 q";
    if (linux_console) r += "\033[?0c";
    if (const char* s = Capability("cnorm")) r += s;
    if (const char* s = Capability("sgr0")) r += s;
    if (const char* s = Capability("rmkx")) r += s;
    if (const char* s = Capability("rmcup")) r += s;
    g_restore_len = std::min(r.size(), sizeof g_restore);
    std::memcpy(g_restore, r.data(), g_restore_len);
  }

  NamedKey MapKeyCode(int code) const {
    if (code >= KEY_F(1) && code <= KEY_F(10)) {
      return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (code - KEY_F(1)));
    }
    switch (code) {
      case KEY_UP: case KEY_SR: return NamedKey::Up;
      case KEY_DOWN: case KEY_SF: return NamedKey::Down;
      case KEY_LEFT: case KEY_SLEFT: return NamedKey::Left;
      case KEY_RIGHT: case KEY_SRIGHT: return NamedKey::Right;
      case KEY_HOME: case KEY_A1: case KEY_SHOME: return NamedKey::Home;
      case KEY_END: case KEY_C1: case KEY_SEND: return NamedKey::End;
      case KEY_PPAGE: case KEY_A3: case KEY_SPREVIOUS: return NamedKey::PgUp;
      case KEY_NPAGE: case KEY_C3: case KEY_SNEXT: return NamedKey::PgDn;
      case KEY_IC: case KEY_SIC: return NamedKey::Ins;
      case KEY_DC: case KEY_SDC: return NamedKey::Del;
      case KEY_BTAB: return NamedKey::BackTab;
      case KEY_BACKSPACE: return NamedKey::Backspace;
      case KEY_ENTER: return NamedKey::Enter;
      default: break;
    }
    for (const auto& [c, k] : runtime_keys) {
      if (c == code) return k;
    }
    return NamedKey::None;
  }

  // The look of a cell; pointer: the mouse pointer is over it. Without
  // colours the pointer shows as the opposite of the cell's own reversal,
  // whatever colours its look would give, so that it is always seen.
  cchar_t MakeCell(ScreenCell cell, bool pointer) const {
    CellStyle style;
    if (pointer && mode == ColorDepth::Mono) {
      style = StyleOf(cell, mode);
      style.reverse = !style.reverse;
      if (pointer_bg != -1) style.blink = false;
    } else {
      style = StyleOf(pointer ? PointerCell(cell, pointer_fg, pointer_bg) : cell, mode);
    }
    attr_t attrs = A_NORMAL;
    if (style.bold) attrs |= A_BOLD;
    if (style.blink) attrs |= A_BLINK;
    if (style.reverse) attrs |= A_REVERSE;
    int pair = PairFor(style);
    wchar_t text[2] = {static_cast<wchar_t>(style.glyph), L'\0'};
    cchar_t cc{};
    setcchar(&cc, text, attrs, static_cast<short>(pair), &pair);
    return cc;
  }

  void Relayout() {
    int rows = 0, cols = 0;
    getmaxyx(stdscr, rows, cols);
    if (rows == layout_rows && cols == layout_cols) return;
    layout_rows = rows;
    layout_cols = cols;
    too_small = rows < kScreenRows || cols < kScreenColumns;
    top = too_small ? 0 : (rows - kScreenRows) / 2;
    left = too_small ? 0 : (cols - kScreenColumns) / 2;
    shown_valid = false;
    wbkgdset(stdscr, ' ');
    werase(stdscr);
    clearok(stdscr, TRUE);
  }

  void SetVisibility(int visibility) {
    if (visibility == shown_visibility) return;
    curs_set(visibility);
    shown_visibility = visibility;
  }

  void Render() {
    if (!active || !have_last) return;
    Relayout();
    if (too_small) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "Morvane needs a terminal of at least 80 x 25; this one is %d x %d.",
                    layout_cols, layout_rows);
      // Wrapped at blanks to the window's width, as many lines as it has.
      const std::string_view notice(text);
      const std::size_t width = static_cast<std::size_t>(std::max(layout_cols, 1));
      werase(stdscr);
      std::size_t pos = 0;
      for (int row = 0; row < layout_rows && pos < notice.size(); ++row) {
        std::size_t len = std::min(width, notice.size() - pos);
        if (pos + len < notice.size() && notice[pos + len] != ' ') {
          const std::size_t blank = notice.rfind(' ', pos + len);
          if (blank != std::string_view::npos && blank > pos) len = blank - pos;
        }
        mvwaddnstr(stdscr, row, 0, notice.data() + pos, static_cast<int>(len));
        pos += len;
        while (pos < notice.size() && notice[pos] == ' ') ++pos;
      }
      SetVisibility(0);
      wnoutrefresh(stdscr);
      doupdate();
      return;
    }
    const int pointer_index =
        (last_pointer_row >= 1 && last_pointer_row <= kScreenRows && last_pointer_column >= 1 &&
         last_pointer_column <= kScreenColumns)
            ? (last_pointer_row - 1) * kScreenColumns + (last_pointer_column - 1)
            : -1;
    cchar_t run[kScreenColumns];
    bool changed = !shown_valid;
    // When the pointer moves or changes its look, the cells it is in and was
    // in are drawn again whatever they hold: a look may leave a cell's
    // colours as they are, and without colours the pointer is its own look.
    const bool redraw_pointer = pointer_index != drawn_pointer_index || pointer_look_changed;
    const int pointer_row = pointer_index >= 0 ? pointer_index / kScreenColumns : -1;
    const int drawn_row = drawn_pointer_index >= 0 ? drawn_pointer_index / kScreenColumns : -1;
    auto is_pointer_cell = [&](int index) {
      return redraw_pointer && index >= 0 && (index == pointer_index || index == drawn_pointer_index);
    };
    for (int r = 0; r < kScreenRows; ++r) {
      const int base = r * kScreenColumns;
      if (shown_valid && r != pointer_row && r != drawn_row &&
          std::memcmp(&last[base], &shown[base], kScreenColumns * sizeof(ScreenCell)) == 0) {
        continue;  // the row is shown as it is
      }
      auto effective = [&](int col) {
        ScreenCell cell = last[base + col];
        if (base + col == pointer_index) cell = PointerCell(cell, pointer_fg, pointer_bg);
        return cell;
      };
      auto current = [&](int col) {
        return shown_valid && !is_pointer_cell(base + col) && effective(col) == shown[base + col];
      };
      int c = 0;
      while (c < kScreenColumns) {
        if (current(c)) {
          ++c;
          continue;
        }
        const int start = c;
        int n = 0;
        while (c < kScreenColumns && !current(c)) {
          shown[base + c] = effective(c);
          run[n++] = MakeCell(last[base + c], base + c == pointer_index);
          ++c;
        }
        mvwadd_wchnstr(stdscr, top + r, left + start, run, n);
        changed = true;
      }
    }
    shown_valid = true;
    drawn_pointer_index = pointer_index;
    pointer_look_changed = false;
    const CursorState& cur = last_cursor;
    if (!changed && cur == shown_cursor) return;  // nothing to send
    shown_cursor = cur;
    const bool on_screen = cur.row >= 1 && cur.row <= kScreenRows && cur.column >= 1 &&
                           cur.column <= kScreenColumns;
    if (cur.visible && on_screen) {
      wmove(stdscr, top + cur.row - 1, left + cur.column - 1);
      SetVisibility(1);
    } else {
      SetVisibility(0);
    }
    wnoutrefresh(stdscr);
    doupdate();
    if ((cursor_shape_known || linux_console) && cur.visible) {
      const CursorShape shape = ShapeOf(cur);
      const int code = static_cast<int>(shape);
      if (code != shown_shape) {
        char seq[16];
        int len = 0;
        if (linux_console) {
          // Underline, lower half, full block.
          static constexpr int kSize[] = {2, 4, 6};
          len = std::snprintf(seq, sizeof seq, "\033[?%dc", kSize[code]);
        } else {
          // A terminal has no half block: it shows as a block.
          len = std::snprintf(seq, sizeof seq, "\033[%d q",
                              shape == CursorShape::Underline ? 3 : 1);
        }
        WriteAll(fd, seq, static_cast<std::size_t>(len));
        shown_shape = code;
      }
    }
  }

  bool TerminalGone() const {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) return errno != EINTR;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  }

  // Hands over the next waiting event. While the window is too small
  // for the screen, keys and mouse reports are thrown away: the user
  // cannot see what they would act on.
  bool TakePending(InputEvent& event) {
    if (too_small && !pending.empty()) CatchUpWithWindowSize();
    while (!pending.empty()) {
      event = pending.front();
      pending.pop_front();
      if (!too_small || event.type == InputEvent::Type::Hangup) return true;
    }
    return false;
  }

  // The library learns of a new window size only at a later read, often
  // after a key typed once the window has grown: that key must not be
  // thrown away for a size the window no longer has.
  void CatchUpWithWindowSize() {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return;
    if (ws.ws_row == layout_rows && ws.ws_col == layout_cols) return;
    resize_term(ws.ws_row, ws.ws_col);
    Relayout();
    Render();
  }

  void QueueDecoded() {
    for (const KeyEvent& key : decoded) {
      InputEvent e;
      e.type = InputEvent::Type::Key;
      e.key = key;
      pending.push_back(e);
    }
    decoded.clear();
  }

  // Asks a window smaller than the screen to grow to it, never to shrink
  // in either direction.
  void AskToGrow() {
    const int rows = std::max(layout_rows, kScreenRows);
    const int cols = std::max(layout_cols, kScreenColumns);
    char seq[32];
    const int len = std::snprintf(seq, sizeof seq, "\033[8;%d;%dt", rows, cols);
    const int back = std::snprintf(g_size_back, sizeof g_size_back, "\033[8;%d;%dt",
                                   layout_rows, layout_cols);
    g_size_back_len = static_cast<std::size_t>(back);
    g_grown_rows = rows;
    g_grown_cols = cols;
    WriteAll(fd, seq, static_cast<std::size_t>(len));
  }

  bool MouseEventFromReport(InputEvent& event) {
    MEVENT me{};
    if (getmouse(&me) != OK) return false;
    const mmask_t b = me.bstate;
    static constexpr struct {
      mmask_t pressed, released, clicked;
      int bit;
    } kButtons[] = {{BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED, 1},
                    {BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED, 2},
                    {BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED, 4}};
    bool known = (b & REPORT_MOUSE_POSITION) != 0;
    bool click_release = false;
    for (const auto& btn : kButtons) {
      if (b & btn.pressed) buttons |= btn.bit, known = true;
      if (b & btn.released) buttons &= ~btn.bit, known = true;
      if (b & btn.clicked) buttons |= btn.bit, known = click_release = true;
    }
    if (!known) return false;  // the wheel and the like
    int col = me.x - left, row = me.y - top;
    col = std::clamp(col, 0, kScreenColumns - 1);
    row = std::clamp(row, 0, kScreenRows - 1);
    event.type = InputEvent::Type::Mouse;
    event.mouse = MouseEvent{8 * col, 8 * row, buttons};
    if (click_release) {
      // A click reported whole: the press now, the release next.
      InputEvent release = event;
      buttons &= ~7;
      release.mouse.buttons = buttons;
      pending.push_back(release);
    }
    return true;
  }
};

NcursesTerminal::NcursesTerminal() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<NcursesTerminal> NcursesTerminal::Open(std::string& error) {
  if (g_instance != nullptr) {
    error = "The terminal is already in use by this program.";
    return nullptr;
  }
  // Only the character type follows the user's locale; numbers keep the C form.
  auto utf8 = [] { return std::string_view(nl_langinfo(CODESET)) == "UTF-8"; };
  if (std::setlocale(LC_CTYPE, "") == nullptr || !utf8()) {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr || !utf8()) {
      error =
          "Morvane needs a UTF-8 locale to show its screen, and none is available "
          "(set LANG, for example LANG=C.UTF-8).";
      return nullptr;
    }
  }
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("Morvane needs a terminal: /dev/tty cannot be opened (") +
            std::strerror(errno) + ").";
    return nullptr;
  }
  std::unique_ptr<NcursesTerminal> t(new NcursesTerminal());
  Impl& m = *t->impl_;
  m.fd = fd;
  g_have_termios = ::tcgetattr(fd, &g_saved_termios) == 0;
  m.file = ::fdopen(fd, "r+");
  if (m.file == nullptr) {
    ::close(fd);
    error = "Morvane cannot use the terminal (/dev/tty).";
    return nullptr;
  }
  // Our handlers go in first, so that the library leaves SIGINT and SIGTERM to us.
  InstallSignalHandlers();
  m.screen = newterm(nullptr, m.file, m.file);
  if (m.screen == nullptr) {
    std::fclose(m.file);
    const char* term = std::getenv("TERM");
    error = std::string("Morvane cannot drive this terminal (TERM=") +
            (term != nullptr ? term : "unset") + ").";
    return nullptr;
  }
  set_term(m.screen);
  if (Capability("cup") == nullptr || Capability("clear") == nullptr) {
    // A terminal that cannot address the cursor or clear itself cannot
    // show the screen.
    delscreen(m.screen);
    if (g_have_termios) ::tcsetattr(fd, TCSANOW, &g_saved_termios);
    std::fclose(m.file);
    const char* term = std::getenv("TERM");
    error = std::string("Morvane cannot drive this terminal (TERM=") +
            (term != nullptr ? term : "unset") +
            "): it cannot move the cursor or clear the screen.";
    return nullptr;
  }
  g_tty_fd = fd;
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
  m.mouse = mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, &old) != 0;
  if (m.mouse) {
    mouseinterval(0);
    doupdate();  // the library's own mouse mode goes out before ours
    WriteAll(fd, "\033[?1002h", 8);
  }
  WriteAll(fd, kPasteOn.data(), kPasteOn.size());
  m.DefineKeys();
  m.PrepareRestoreString();
  g_active = 1;
  g_hangup = 0;
  g_instance = t.get();
  if (!g_atexit_registered) {
    std::atexit(RestoreAtExit);
    g_atexit_registered = true;
  }
  m.Relayout();
  if (m.too_small) m.AskToGrow();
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
  g_active = 0;
  if (!m.hung_up && !g_hangup) {
    if (m.mouse) {
      WriteAll(m.fd, "\033[?1002l", 8);
      mousemask(0, nullptr);
    }
    WriteAll(m.fd, kPasteOff.data(), kPasteOff.size());
    curs_set(1);
    endwin();
    if (m.cursor_shape_known) WriteAll(m.fd, "\033[0 q", 5);
    if (m.linux_console) WriteAll(m.fd, "\033[?0c", 5);
    AskOldSizeBack(m.fd);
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
  if (g_have_termios) ::tcsetattr(m.fd, TCSANOW, &g_saved_termios);
  g_tty_fd = -1;
  delscreen(m.screen);
  m.screen = nullptr;
  std::fclose(m.file);
  m.file = nullptr;
  m.fd = -1;
}

void NcursesTerminal::Present(const ScreenCells& cells, const CursorState& cursor,
                              int pointer_row, int pointer_column) {
  Impl& m = *impl_;
  if (!m.active || m.hung_up) return;
  m.last = cells;
  m.last_cursor = cursor;
  m.last_pointer_row = pointer_row;
  m.last_pointer_column = pointer_column;
  m.have_last = true;
  m.Render();
}

// Input: the library decodes the keys its terminal description names and
// the mouse reports; everything else reaches the key decoder as characters,
// which reads each escape sequence to its end, also when it comes over
// several reads, so that none becomes typed text.
bool NcursesTerminal::Poll(InputEvent& event, int timeout_ms) {
  Impl& m = *impl_;
  auto hangup = [&] {
    if (!m.hung_up) {
      m.hung_up = true;
      Restore();
    }
    // Whoever keeps asking after the terminal went away will never get an
    // answer: end the program rather than loop.
    if (++m.hangup_polls > 1000) std::_Exit(128 + SIGHUP);
    event = InputEvent{};
    event.type = InputEvent::Type::Hangup;
    return true;
  };
  if (m.TakePending(event)) return true;
  if (m.hung_up || g_hangup || !m.active) return hangup();

  const std::int64_t deadline = timeout_ms < 0 ? -1 : NowMs() + timeout_ms;
  int quick_errors = 0;
  for (;;) {
    if (g_hangup) return hangup();
    if (m.TakePending(event)) return true;
    // Wait for input until the caller's time is up, or until an unfinished
    // escape sequence is due to be settled, whichever comes first.
    const std::int64_t now = NowMs();
    int wait = deadline < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(deadline - now, 0));
    if (const std::int64_t due = m.decoder.Deadline(); due >= 0) {
      const int until_due = static_cast<int>(std::max<std::int64_t>(due - now, 0));
      wait = wait < 0 ? until_due : std::min(wait, until_due);
    }
    wtimeout(stdscr, wait);
    wint_t wch = 0;
    errno = 0;
    const int r = wget_wch(stdscr, &wch);
    if (r == ERR) {
      if (g_hangup) return hangup();
      const std::int64_t later = NowMs();
      if (wait < 0 || later < now + wait) {
        // Back early without input: a signal, or the terminal has gone away.
        if (m.TerminalGone() || ++quick_errors > 1000) return hangup();
        continue;
      }
      // Nothing more has come: settle what has waited long enough.
      m.decoder.Settle(later, m.decoded);
      m.QueueDecoded();
      if (m.TakePending(event)) return true;
      if (deadline >= 0 && later >= deadline) return false;
      continue;
    }
    quick_errors = 0;
    if (r == KEY_CODE_YES) {
      const int code = static_cast<int>(wch);
      if (code == KEY_RESIZE) {
        m.Relayout();
        m.Render();
        continue;
      }
      if (code == KEY_MOUSE) {
        if (!m.MouseEventFromReport(event)) continue;
        if (m.too_small) m.CatchUpWithWindowSize();
        if (!m.too_small) return true;
        continue;
      }
      const NamedKey k = m.MapKeyCode(code);
      if (k == NamedKey::None) continue;  // a key the PC keyboard does not have
      m.decoder.Feed(RawInput::Key(k), NowMs(), m.decoded);
    } else {
      m.decoder.Feed(RawInput::Char(static_cast<char32_t>(wch)), NowMs(), m.decoded);
    }
    m.QueueDecoded();
  }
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

void NcursesTerminal::Bell() {
  if (impl_->active && !impl_->hung_up) beep();
}

}  // namespace morvane
