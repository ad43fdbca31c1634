// What the real terminal writes for cells that hold every byte 0-255 and
// control sequences as data (ESC [ 2 J, an OSC title, C1 bytes): each cell
// shows as its code page 437 glyph, and no control sequence of the data
// reaches the terminal. And what it writes about the window: a window
// smaller than the screen asked to grow, and its old size asked back at the
// end; bracketed paste on and off. The terminal runs in a child process on
// a pseudo-terminal; the test reads everything it wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "platform/terminal/ncurses_terminal.h"
#include "platform/text/cp437.h"

namespace morvane {
namespace {

// The data: every byte once, then text that would be commands if it were
// written raw (a screen clear, a window title, C1 control introducers).
std::string Data() {
  std::string d;
  for (int b = 0; b < 256; ++b) d.push_back(static_cast<char>(b));
  d += "Z\x1b[2JZ";
  d += "\x1b]0;PWNED\x07";
  d += "\x1b]52;c;QUJD\x1b\\";
  d += "\x9b"
       "31mQ\x9d"
       "0;T\x9c";
  d += "\x1b[6n\x1b"
       "c\x1bP$q\x1b\\";
  return d;
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Runs the terminal in a child on a pseudo-terminal, shows the cells fill
// makes, restores, and returns every byte the child wrote.
std::string OutputOfCells(const std::function<void(ScreenCells&)>& fill, const char* term) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    setenv("TERM", term, 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    std::string error;
    auto terminal = NcursesTerminal::Open(error);
    if (!terminal) _exit(3);
    ScreenCells cells{};
    fill(cells);
    CursorState cursor;
    terminal->Present(cells, cursor, 0, 0);
    terminal->Restore();
    _exit(0);
  }
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;  // a guard only: the child ends at once
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the child has gone (EIO on the master)
    out.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + out;
  return out;
}

// The same for cells holding data, a byte a cell.
std::string OutputFor(const std::string& data, const char* term) {
  return OutputOfCells(
      [&data](ScreenCells& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
          cells[i].ch = i < data.size() ? static_cast<std::uint8_t>(data[i]) : ' ';
          cells[i].attr = static_cast<std::uint8_t>(0x17 + (i / 80) % 3);
        }
      },
      term);
}

// The code points of UTF-8 text (a bad sequence as U+FFFD).
std::vector<char32_t> Decode(const std::string& s) {
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      cps.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = n == 1 ? b : b & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    cps.push_back(c);
    i += n;
  }
  return cps;
}

class TerminalOutput : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalOutput, DataShowsAsGlyphsAndNeverAsControls) {
  const std::string data = Data();
  const std::string out = OutputFor(data, GetParam());
  ASSERT_EQ(out.rfind("child failed", 0), std::string::npos) << out;
  ASSERT_EQ(out.rfind("forkpty", 0), std::string::npos);

  // No C1 control and no broken UTF-8 anywhere in what was written.
  for (char32_t c : Decode(out)) {
    EXPECT_FALSE(c >= 0x80 && c <= 0x9F) << "C1 control U+" << std::hex << static_cast<int>(c);
    EXPECT_NE(c, 0xFFFDu) << "a byte that is not UTF-8";
  }
  // The data's own sequences never appear raw...
  for (const char* raw : {"\x1b[2JZ", "\x1b]0;PWNED", "\x1b]52;", "PWNED\x07", "\x1b[6n",
                          "\x1b"
                          "c",
                          "\x1bP$q"}) {
    EXPECT_EQ(out.find(raw), std::string::npos) << "raw data sequence reached the terminal";
  }
  // ...but as glyphs: ESC shows as a left arrow, BEL as a bullet.
  EXPECT_NE(out.find(Utf8(U'\u2190') + "[2JZ"), std::string::npos);
  EXPECT_NE(out.find(Utf8(U'\u2190') + "]0;PWNED" + Utf8(U'\u2022')), std::string::npos);
  // Every byte's glyph is on the screen.
  for (int b = 1; b < 256; ++b) {
    const std::string glyph = Utf8(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
    EXPECT_NE(out.find(glyph), std::string::npos) << "no glyph for byte " << b;
  }
}

TEST_P(TerminalOutput, ALetterWithItsMarkGoesOutWhole) {
  // "Jose" and a combining acute in one cell, and a mark on a letter that
  // has no precomposed form: the terminal is sent the letter and its mark.
  const std::string out = OutputOfCells(
      [](ScreenCells& cells) {
        for (auto& cell : cells) cell = ScreenCell{CellGlyph(' '), 0x17};
        const char* glyphs[] = {"J", "o", "s", "e\xCC\x81", "!", " ", "q\xCC\xA3\xCC\x81"};
        for (std::size_t i = 0; i < std::size(glyphs); ++i)
          cells[i].ch = CellGlyph::FromGrapheme(glyphs[i], 1);
      },
      GetParam());
  ASSERT_EQ(out.rfind("child failed", 0), std::string::npos) << out;
  EXPECT_NE(out.find("Jose\xCC\x81!"), std::string::npos);
  EXPECT_NE(out.find("q\xCC\xA3\xCC\x81"), std::string::npos);
}

TEST_P(TerminalOutput, ADirectionOverrideInTheDataNeverReachesTheTerminal) {
  // A card whose text another program stored with a right-to-left override
  // (U+202E) and an isolate (U+2066): the text after it must stay in order.
  const std::string out = OutputOfCells(
      [](ScreenCells& cells) {
        for (auto& cell : cells) cell = ScreenCell{CellGlyph(' '), 0x17};
        const std::vector<CellGlyph> text = CellsOfText(
            "ANN\xE2\x80\xAE"
            "EVIL\xE2\x81\xA6"
            "X");
        for (std::size_t i = 0; i < text.size(); ++i) cells[i].ch = text[i];
      },
      GetParam());
  ASSERT_EQ(out.rfind("child failed", 0), std::string::npos) << out;
  for (char32_t c : Decode(out)) {
    EXPECT_FALSE((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        << "direction control U+" << std::hex << static_cast<int>(c);
  }
  EXPECT_NE(out.find("EVIL"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalOutput,
                         ::testing::Values("tmux-256color", "xterm-256color", "xterm", "linux"));

// A window smaller than the screen at start is asked to grow to 80 x 25
// (never to shrink in either direction) and, at the end, to take its old
// size back, but only when it did grow: a terminal that ignores the request
// is not asked anything more. Bracketed paste is on while the terminal is
// in use and off at the end.
struct SizeCase {
  int rows, cols;
  bool honoured;          // the terminal takes the size asked for
  const char* request;    // written at start, or "" for none
  const char* size_back;  // written at the end, or "" for none
};

class WindowSize : public ::testing::TestWithParam<SizeCase> {};

// Runs the terminal in a child on a pseudo-terminal of the case's size.
// Where the case's terminal honours the request, the parent gives the
// pseudo-terminal that size and types a key; the child waits for a key
// (or a while), then restores. Returns every byte the child wrote; the
// child fails when the key it waited for did not come.
std::string SizeOutput(const SizeCase& c) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(c.rows);
  size.ws_col = static_cast<unsigned short>(c.cols);
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::string error;
    auto terminal = NcursesTerminal::Open(error);
    if (!terminal) _exit(3);
    ScreenCells cells{};
    terminal->Present(cells, CursorState{}, 0, 0);
    // The key typed once the window has grown is taken, not dropped as if
    // the window were still too small.
    InputEvent event;
    const bool got = terminal->Poll(event, c.honoured ? 5000 : 300);
    terminal->Restore();
    _exit(c.honoured && !(got && event.key.ch == 'x') ? 4 : 0);
  }
  std::string out;
  bool resized = false;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;  // a guard only
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (c.honoured && !resized && *c.request != '\0' && out.find(c.request) != std::string::npos) {
      // Like a terminal that honours the request: the window takes the size.
      int rows = 0, cols = 0;
      if (std::sscanf(c.request, "\x1b[8;%d;%dt", &rows, &cols) == 2) {
        winsize grown{};
        grown.ws_row = static_cast<unsigned short>(rows);
        grown.ws_col = static_cast<unsigned short>(cols);
        ioctl(master, TIOCSWINSZ, &grown);
      }
      resized = true;
      usleep(100000);  // the window change reaches the child before the key
      if (write(master, "x", 1) != 1) break;
    }
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + out;
  return out;
}

// The window-size requests (CSI 8 ; rows ; cols t) in what was written.
std::vector<std::string> SizeRequests(const std::string& out) {
  static const std::regex request("\x1b\\[8;[0-9]+;[0-9]+t");
  std::vector<std::string> found;
  const std::sregex_iterator end;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), request); it != end; ++it) {
    found.push_back(it->str().substr(1));
  }
  return found;
}

TEST_P(WindowSize, SmallWindowIsAskedToGrowAndGivenItsSizeBack) {
  const SizeCase& c = GetParam();
  const std::string out = SizeOutput(c);
  ASSERT_EQ(out.rfind("child failed", 0), std::string::npos) << out;
  std::vector<std::string> expected;
  for (const char* r : {c.request, c.size_back}) {
    if (*r != '\0') expected.push_back(std::string(r).substr(1));
  }
  EXPECT_EQ(SizeRequests(out), expected);
  // Bracketed paste: on at start, off at the end, after the last "on".
  const std::size_t on = out.rfind("\x1b[?2004h");
  ASSERT_NE(on, std::string::npos) << "bracketed paste was not turned on";
  EXPECT_NE(out.find("\x1b[?2004l", on), std::string::npos) << "bracketed paste was left on";
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowSize,
                         ::testing::Values(SizeCase{24, 80, true, "\x1b[8;25;80t", "\x1b[8;24;80t"},
                                           SizeCase{24, 80, false, "\x1b[8;25;80t", ""},
                                           SizeCase{20, 100, true, "\x1b[8;25;100t", "\x1b[8;20;100t"},
                                           SizeCase{30, 70, true, "\x1b[8;30;80t", "\x1b[8;30;70t"},
                                           SizeCase{25, 80, false, "", ""},
                                           SizeCase{40, 120, false, "", ""}));

}  // namespace
}  // namespace morvane
