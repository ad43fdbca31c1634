// The terminal's character set at start: in the C locale the terminal is
// asked whether it shows UTF-8, and the program starts only when it does;
// nothing but the question and its blanking reaches a terminal of another
// set. The terminal runs in a child on a pseudo-terminal; the test plays the
// terminal's part and answers the position report as each kind would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/terminal/ncurses_terminal.h"

namespace morvane {
namespace {

struct Outcome {
  bool opened = false;
  std::string error;   // what Open said when it refused
  std::string output;  // every byte the child wrote to the terminal
};

// Starts the terminal in the C locale; `answer` is written back once the
// position report is asked for ("" for a terminal that does not answer).
Outcome StartIn(const std::string& answer) {
  int report[2];
  Outcome out;
  if (pipe(report) != 0) return out;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return out;
  if (child == 0) {
    close(report[0]);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    std::string error;
    auto terminal = NcursesTerminal::Open(error);
    const std::string said = terminal ? "+" : "-" + error;
    if (terminal) terminal->Restore();
    const bool written = write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
    _exit(written ? 0 : 4);
  }
  close(report[1]);
  bool answered = false;
  std::string said;
  for (;;) {
    pollfd p[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
    if (poll(p, 2, 5000) <= 0) break;
    char buffer[4096];
    if (p[0].revents & POLLIN) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) out.output.append(buffer, static_cast<std::size_t>(n));
      if (!answered && out.output.find("\033[6n") != std::string::npos) {
        answered = true;
        if (!answer.empty() && write(master, answer.data(), answer.size()) < 0) break;
      }
    }
    if (p[1].revents & (POLLIN | POLLHUP)) {
      const ssize_t n = read(report[0], buffer, sizeof buffer);
      if (n <= 0) break;
      said.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(report[0]);
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  out.opened = said == "+";
  if (!said.empty() && said[0] == '-') out.error = said.substr(1);
  return out;
}

TEST(TerminalCharset, TheCLocaleStartsOnlyInAUtf8Terminal) {
  // "é" moved the cursor one column: a UTF-8 terminal; the screen starts.
  const Outcome utf8 = StartIn("\033[1;2R");
  EXPECT_TRUE(utf8.opened) << utf8.error;
  EXPECT_NE(utf8.output.find("\r\xC3\xA9\033[6n"), std::string::npos);

  // Two columns: a terminal of a single-byte set. Refused with a message
  // saying what to do; nothing but the question and its blanking was sent.
  const Outcome latin1 = StartIn("\033[1;3R");
  EXPECT_FALSE(latin1.opened);
  EXPECT_NE(latin1.error.find("UTF-8 terminal"), std::string::npos) << latin1.error;
  EXPECT_NE(latin1.error.find("LANG=C.UTF-8"), std::string::npos) << latin1.error;
  EXPECT_EQ(latin1.output, "\r\xC3\xA9\033[6n\r   \r");

  // No answer: refused too.
  const Outcome silent = StartIn("");
  EXPECT_FALSE(silent.opened);
  EXPECT_NE(silent.error.find("UTF-8 locale"), std::string::npos) << silent.error;
}

// Ctrl+C typed while the question waits for its answer ends the program as
// it always does, and the terminal is left with its line settings (echo and
// whole lines) as they were, not with the question's.
TEST(TerminalCharset, CtrlCWhileTheQuestionWaitsLeavesTheTerminalAsItWas) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C", 1);
    setenv("LC_ALL", "C", 1);
    signal(SIGINT, SIG_DFL);
    std::string error;
    auto terminal = NcursesTerminal::Open(error);
    _exit(3);  // not reached: the Ctrl+C ends it
  }
  std::string output;
  while (output.find("\033[6n") == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 5000), 0) << "the question was not asked";
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_EQ(write(master, "\x03", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  termios now{};
  ASSERT_EQ(tcgetattr(master, &now), 0);
  EXPECT_TRUE(now.c_lflag & ECHO) << "echo left off";
  EXPECT_TRUE(now.c_lflag & ICANON) << "whole lines left off";
  close(master);
}

}  // namespace
}  // namespace morvane
