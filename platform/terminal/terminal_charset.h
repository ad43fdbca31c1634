// The terminal's character set, settled before the screen starts: the
// screen's frames, shades and the text of cards and notes go out as UTF-8,
// so the locale's character set must be UTF-8 and the terminal must show
// it. In the plain C (POSIX) locale, common over ssh, the terminal is asked
// whether it shows UTF-8; any other character set is refused with a message
// that says what to do, so that nothing reaches the terminal as garbage.
#pragma once

#include <string>

namespace morvane {

// What the terminal answered when asked whether it shows UTF-8.
enum class TerminalAnswer { Utf8, NotUtf8, None };

// Writes one two-byte UTF-8 character at the start of a row and asks for
// the cursor's position: one column moved is a UTF-8 terminal, two a
// terminal of a single-byte set. The row is blanked again. fd is the
// terminal, in its normal (cooked) mode; timeout_ms bounds the wait.
TerminalAnswer AskTerminalForUtf8(int fd, int timeout_ms);

// Sets LC_CTYPE from the environment and makes sure it is UTF-8: the
// user's UTF-8 locale as it is; the C locale becomes C.UTF-8 when the
// terminal answers that it shows UTF-8. False, with the reason in error,
// otherwise.
bool SettleUtf8Locale(int fd, std::string& error);

}  // namespace morvane
