// What the real terminal makes of the bytes a terminal sends, through the
// terminal library and the key decoder together: the library's own key
// decoding (from the terminal description) takes part of a sequence and
// hands the rest over as characters, and reads split a sequence in two. The
// terminal runs in a child process on a pseudo-terminal; the test writes
// the bytes and the child reports the keys it was given.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/ncurses_terminal.h"

namespace morvane {
namespace {

// One case: bytes written in parts (a pause between two parts, so that they
// reach the program in separate reads), and the keys they give.
struct InputCase {
  std::vector<std::string> parts;
  std::string keys;  // "c:N" a character, "u:N" one beyond code page 437, "x:N" an extended key, "a" for Alt
};

const std::vector<InputCase>& Cases() {
  static const std::vector<InputCase> cases = {
      {{"\x1b[200~pasted\x1b[201~"}, "c:112 c:97 c:115 c:116 c:101 c:100"},
      {{"\x1b[200~a\rb\x1b[201~"}, "c:97 c:13 c:98"},
      {{"\x1b[99~x"}, "c:120"},
      {{"\x1b[1;7Px"}, "c:120"},
      {{"\x1b[57399ux"}, "c:120"},
      {{"\x1b[I\x1b[Ox"}, "c:120"},
      {{"\x1bOZx"}, "c:120"},
      {{"\x1b]0;title\x07x"}, "c:120"},
      {{"\x1b]52;c;QUJD\x1b\\x"}, "c:120"},
      {{"\x1b[25~x"}, "c:120"},
      {{"\x1b[99;5u\x1b[99;3u"}, "c:3 x:46a"},
      {{"\x1b[A\x1bOP\x1b[1;5D"}, "x:72 x:59 x:115"},
      {{"\x1b"
        "c"},
       "x:46a"},
      {{"\x1b"}, "c:27"},
      {{"\x1b[1;", "5D"}, "x:115"},
      {{"\x1b[200~pas", "ted\x1b[20", "1~"}, "c:112 c:97 c:115 c:116 c:101 c:100"},
      {{"\x1b]0;ti", "tle\x07x"}, "c:120"},
      // UTF-8 as typed: code page 437 letters as their bytes, others as
      // themselves, also split over two reads; malformed bytes dropped and
      // the keys after them kept.
      {{"a\xC3\xBC" "b\xE2\x82\xAC\xE7\x8E\x8B"}, "c:97 c:129 c:98 u:8364 u:29579"},
      {{"\xE2\x82", "\xAC"}, "u:8364"},
      {{"\xFFx"}, "c:120"},
      {{"\xC3(y"}, "c:40 c:121"},
      {{"\xC0\xAF\xED\xA0\x80z"}, "c:122"},
  };
  return cases;
}

std::string KeyText(const KeyEvent& k) {
  std::string s = k.unicode != 0 ? "u:" + std::to_string(static_cast<std::uint32_t>(k.unicode))
                  : k.ch != 0    ? "c:" + std::to_string(k.ch)
                                 : "x:" + std::to_string(k.scan);
  if (k.alt) s += 'a';
  return s;
}

// Runs the terminal under term in a child, writes every case (each ended
// by a quiet time and "|", the last by "."), and returns what the child
// reported: the keys of each case, the cases parted by "|".
std::string KeysFor(const char* term) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return "forkpty failed";
  if (child == 0) {
    close(report[0]);
    setenv("TERM", term, 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::string error;
    auto terminal = NcursesTerminal::Open(error);
    if (!terminal) _exit(3);
    terminal->Present(ScreenCells{}, CursorState{}, 0, 0);
    if (write(report[1], "+", 1) != 1) _exit(4);  // ready for input
    std::string keys;
    InputEvent event;
    while (terminal->Poll(event, 5000)) {
      if (event.type != InputEvent::Type::Key) continue;
      if (event.key.ch == '.') break;
      if (event.key.ch == '|') {
        keys += '|';
      } else {
        if (!keys.empty() && keys.back() != '|') keys += ' ';
        keys += KeyText(event.key);
      }
    }
    terminal->Restore();
    const bool written = write(report[1], keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
    _exit(written ? 0 : 4);
  }
  close(report[1]);
  // Whatever the child draws is read and thrown away, so that it never
  // waits on a full pseudo-terminal.
  auto drain = [&](int ms) {
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, ms) > 0 && read(master, buffer, sizeof buffer) > 0) {
    }
  };
  char ready = 0;
  pollfd r{report[0], POLLIN, 0};
  while (poll(&r, 1, 0) == 0) drain(20);
  if (read(report[0], &ready, 1) != 1) return "the child did not start";
  auto send = [&](const std::string& bytes) {
    return write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  };
  const std::vector<InputCase>& cases = Cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t p = 0; p < cases[i].parts.size(); ++p) {
      if (p > 0) drain(8);  // the next part comes in a read of its own
      if (!send(cases[i].parts[p])) return "write failed";
    }
    drain(150);  // every wait of the decoder has passed
    if (!send(i + 1 < cases.size() ? "|" : ".")) return "write failed";
  }
  std::string keys;
  char buffer[4096];
  for (;;) {
    drain(0);
    pollfd p{report[0], POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;  // a guard only
    const ssize_t n = read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    keys.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + keys;
  return keys;
}

class TerminalInput : public ::testing::TestWithParam<const char*> {};

TEST_P(TerminalInput, SequencesGiveThePcKeyOrNothing) {
  const std::string reported = KeysFor(GetParam());
  std::vector<std::string> got(1);
  for (char c : reported) {
    if (c == '|') got.emplace_back();
    else
      got.back() += c;
  }
  const std::vector<InputCase>& cases = Cases();
  ASSERT_EQ(got.size(), cases.size()) << reported;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string bytes;
    for (const std::string& part : cases[i].parts) bytes += (bytes.empty() ? "" : " / ") + part;
    for (char& c : bytes) {
      if (c == '\x1b') c = 'E';
    }
    EXPECT_EQ(got[i], cases[i].keys) << "bytes (E for ESC, / between reads): " << bytes;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalInput,
                         ::testing::Values("tmux-256color", "xterm-256color", "linux"));

}  // namespace
}  // namespace morvane
