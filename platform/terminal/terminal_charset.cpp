// The terminal's character set (see terminal_charset.h).
#include "platform/terminal/terminal_charset.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <string_view>

#include "platform/terminal/terminal_restore.h"

namespace morvane {
namespace {

bool LocaleIsUtf8() { return std::string_view(nl_langinfo(CODESET)) == "UTF-8"; }

// The C (POSIX) locale's character set, US-ASCII: no set chosen at all.
bool LocaleIsPlainC() {
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
}

}  // namespace

TerminalAnswer AskTerminalForUtf8(int fd, int timeout_ms) {
  termios saved{};
  if (tcgetattr(fd, &saved) != 0) return TerminalAnswer::None;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  // The signals that end a program wait until the line settings are back
  // (a Ctrl+C typed now, a kill): the question's settings are never left
  // behind on the user's terminal. The wait is short.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) sigaddset(&ending, sig);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return TerminalAnswer::None;
  }
  // "é" at the start of the row, then the cursor position report.
  terminal_restore::WriteAll(fd, "\r\xC3\xA9\033[6n");
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  int column = 0;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    // ESC [ row ; column R, perhaps after keys typed ahead.
    const std::size_t start = answer.rfind("\033[");
    const std::size_t end = answer.find('R', start == std::string::npos ? 0 : start);
    if (start != std::string::npos && end != std::string::npos) {
      int row = 0;
      if (std::sscanf(answer.c_str() + start, "\033[%d;%dR", &row, &column) != 2) column = 0;
      break;
    }
  }
  terminal_restore::WriteAll(fd, "\r   \r");
  tcsetattr(fd, TCSANOW, &saved);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (column == 2) return TerminalAnswer::Utf8;
  if (column >= 3) return TerminalAnswer::NotUtf8;
  return TerminalAnswer::None;
}

bool SettleUtf8Locale(int fd, std::string& error) {
  // Only the character type follows the user's locale; numbers keep the C form.
  if (std::setlocale(LC_CTYPE, "") != nullptr && LocaleIsUtf8()) return true;
  const std::string codeset = nl_langinfo(CODESET);
  if (LocaleIsPlainC() && std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && LocaleIsUtf8()) {
    // No character set chosen: the terminal says whether it shows UTF-8.
    switch (AskTerminalForUtf8(fd, 500)) {
      case TerminalAnswer::Utf8: return true;
      case TerminalAnswer::NotUtf8:
        error =
            "needs a UTF-8 terminal, and this one shows another character set. Start it in a "
            "terminal that uses UTF-8, with a UTF-8 locale (for example LANG=C.UTF-8).";
        return false;
      case TerminalAnswer::None:
        error =
            "needs a UTF-8 locale (the locale sets none, and the terminal did not say whether it "
            "shows UTF-8). Set one, for example LANG=C.UTF-8, in a terminal that uses UTF-8.";
        return false;
    }
  }
  error = "needs a UTF-8 locale, and this one uses " + codeset +
          ": its screen and the text of cards and notes are UTF-8. Start it with a UTF-8 locale (for "
          "example LANG=C.UTF-8) in a terminal that uses UTF-8.";
  return false;
}

}  // namespace morvane
