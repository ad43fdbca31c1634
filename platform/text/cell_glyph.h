// What one screen cell shows: one character as the terminal draws it (a
// base character with its combining marks, as UTF-8 of a small fixed size),
// or the right half of a double-width character drawn in the cell before.
//
// Text the program writes as code page 437 bytes (frames, shades, arrows,
// its own messages) becomes the glyph that byte shows through the one code
// page 437 table, and reads back as that byte; text that people type or
// that comes from files is laid out grapheme by grapheme (CellsOfText).
// Nothing that cannot be shown is kept: a control character shows as its
// code page 437 picture (C1 controls as blanks) and malformed UTF-8 as the
// replacement character, so no cell ever holds a byte the terminal would
// take as a command.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class CellGlyph {
 public:
  static constexpr std::size_t kMaxBytes = 20;

  // A blank.
  constexpr CellGlyph() : bytes_{' '}, size_(1), flags_(kHasByte), byte_(' ') {}
  // The glyph of a code page 437 byte (0-255; other values take their low
  // byte). Implicit, so that the callers that write bytes into cells keep
  // writing them.
  CellGlyph(int cp437_byte);  // NOLINT(google-explicit-constructor)

  // One grapheme's UTF-8 (valid, already one cluster) shown in one cell,
  // or in two when wide. Control characters show as a blank; a grapheme
  // without a base of its own (a lone combining mark) is drawn over a
  // no-break space. A grapheme longer than kMaxBytes keeps the characters
  // that fit.
  static CellGlyph FromGrapheme(std::string_view utf8, int columns);
  // The right half of the wide glyph in the cell before.
  static CellGlyph Trail();

  // The UTF-8 the terminal is sent for this cell (empty for a trail).
  std::string_view Shown() const { return {bytes_.data(), size_}; }
  // The text this cell stands for (without the no-break space a lone mark
  // is drawn on; empty for a trail).
  std::string_view Text() const;
  bool IsWide() const { return (flags_ & kWide) != 0; }
  bool IsTrail() const { return (flags_ & kTrail) != 0; }
  int Columns() const { return IsTrail() ? 0 : (IsWide() ? 2 : 1); }
  // The code page 437 byte this glyph is, or -1 when code page 437 has none.
  int Cp437() const { return (flags_ & kHasByte) ? byte_ : -1; }
  // The same glyph (bytes and width).
  bool Same(const CellGlyph& other) const {
    return size_ == other.size_ && flags_ == other.flags_ && byte_ == other.byte_ && bytes_ == other.bytes_;
  }
  // Old callers read a cell as its code page 437 byte: a glyph code page
  // 437 lacks reads as "?", the right half of a wide one as a blank.
  operator std::uint8_t() const {  // NOLINT(google-explicit-constructor)
    if (flags_ & kHasByte) return byte_;
    return IsTrail() ? ' ' : '?';
  }

 private:
  enum : std::uint8_t { kWide = 1, kTrail = 2, kHasByte = 4, kOnBlank = 8 };
  // The glyphs of the 256 code page 437 bytes, made once.
  static const CellGlyph& OfByte(std::uint8_t byte);
  std::array<char, kMaxBytes> bytes_{};  // zero after size_, so cells compare bytewise
  std::uint8_t size_ = 0;
  std::uint8_t flags_ = 0;
  std::uint8_t byte_ = 0;
  [[maybe_unused]] std::uint8_t reserved_ = 0;  // keeps the cell a whole number of words
};

// The cells a text takes on the screen, one per column: a wide grapheme is
// its glyph and a trail; a zero-width one joins the glyph before it (or is
// drawn over a blank when it comes first). A control character (U+0000 to
// U+001F, U+007F) shows as its code page 437 picture, as the screen always
// showed those bytes; malformed UTF-8 shows as U+FFFD, one per bad byte.
std::vector<CellGlyph> CellsOfText(std::string_view utf8);

// The text of cells again (trails and the blanks lone marks are drawn on
// give nothing).
std::string TextOfCells(const CellGlyph* cells, std::size_t count);

// Screen columns a text takes when laid out by CellsOfText.
int ShownColumns(std::string_view utf8);

}  // namespace morvane
