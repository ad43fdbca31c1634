// Small text helpers shared by the card exchange's readers and writers:
// ASCII case, blanks at the ends, outside text made safe for a message,
// "line N: " in messages, a 64-bit hash.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane::exchange {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperAscii(std::string_view s);

// Equal without regard to ASCII case.
bool SameText(std::string_view a, std::string_view b);

// Without blanks and tabs at both ends.
std::string_view Trim(std::string_view v);

// Text from a file, a file name or the command line as it may appear in a
// message on the terminal: UTF-8 as it is, but every control character
// escaped (\x1b for ESC, \u009b for a C1 control, \u202e for a
// direction override) and every byte that is no UTF-8 as \xNN, so that no
// file can move the cursor, retitle or clear the user's terminal. Text
// without such characters is returned unchanged.
std::string Escaped(std::string_view text);

// Text in a one-line report (a value, a file name, another program's
// line): UTF-8 as it is, every control character (C0, DEL, C1) as "?", and
// every byte beyond ASCII as "?" when the text is no UTF-8.
std::string ShownInReport(std::string_view text);

// "line N: what".
std::string AtLine(int line, const std::string& what);

// FNV-1a over the bytes of s, going on from h.
std::uint64_t Fnv1a(std::string_view s, std::uint64_t h = 1469598103934665603ull);

}  // namespace morvane::exchange
