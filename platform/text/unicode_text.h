// Unicode text as people write it: UTF-8 checked and repaired, NFC, the
// upper case cards are stored in, and the screen columns a character takes.
// Every answer comes from utf8proc (Unicode's own tables), so the desk, the
// card file and the exchange tool agree on what a character is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace morvane {

// True when text is well-formed UTF-8 (no overlong form, no surrogate).
bool IsValidUtf8(std::string_view text);

// The text in NFC. Text that is not valid UTF-8 is returned as it is.
std::string ToNfc(std::string_view utf8);

// Every character raised to its simple upper case, then NFC: "jür" becomes
// "JÜR", "ß" stays "ß". Text that is not valid UTF-8 is returned as it is.
std::string ToUpperNfc(std::string_view utf8);

// One character as the terminal shows it: a base character with the
// combining marks and joiners that follow it (an extended grapheme cluster).
struct Grapheme {
  std::string_view bytes;  // its UTF-8, inside the text it was taken from
  int columns = 0;         // 0, 1 or 2 screen columns
};

// The grapheme that starts at byte `at` of valid UTF-8 text (at < size).
Grapheme GraphemeAt(std::string_view utf8, std::size_t at);

// Screen columns of a whole valid UTF-8 text.
int ColumnsOf(std::string_view utf8);

// Columns of one character: 0 for combining marks and other zero-width
// characters, 2 for wide and full-width ones, 1 otherwise. Control
// characters count 1 (they are shown as a blank, never sent raw).
int CharColumns(char32_t c);

}  // namespace morvane
