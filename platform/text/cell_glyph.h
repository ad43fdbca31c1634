// What one screen cell shows: one character as the terminal draws it (a
// base character with its combining marks, as UTF-8 of a small fixed size),
// or the right half of a double-width character drawn in the cell before.
// A glyph is 7 bytes (a screen cell with its attribute 8): a grapheme of up to 4 bytes of UTF-8 (every single
// character and most letters with one mark) is held in place; a longer one
// is kept once in a table of long glyphs and the cell holds its number, so
// that the screen, the terminal's copy and the display's diff stay small
// and two cells are the same glyph exactly when their bytes are equal.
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
#include <bit>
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
  constexpr CellGlyph() : bytes_{' ', 0, 0, 0}, size_(1), flags_(kHasByte), byte_(' ') {}
  // The glyph of a code page 437 byte (0-255; other values take their low
  // byte). Implicit, so that the callers that write bytes into cells keep
  // writing them.
  CellGlyph(int cp437_byte)  // NOLINT(google-explicit-constructor)
      : CellGlyph(OfByte(static_cast<std::uint8_t>(cp437_byte & 0xFF))) {}

  // One grapheme's UTF-8 (valid, already one cluster) shown in one cell,
  // or in two when wide. Control characters show as a blank; a grapheme
  // without a base of its own (a lone combining mark) is drawn over a
  // no-break space. A grapheme longer than kMaxBytes keeps the characters
  // that fit.
  static CellGlyph FromGrapheme(std::string_view utf8, int columns);
  // The right half of the wide glyph in the cell before.
  static CellGlyph Trail();

  // The UTF-8 the terminal is sent for this cell (empty for a trail).
  std::string_view Shown() const {
    if (flags_ & kLong) return LongGlyph();
    return {bytes_.data(), size_};
  }
  // The text this cell stands for (without the no-break space a lone mark
  // is drawn on; empty for a trail).
  std::string_view Text() const;
  bool IsWide() const { return (flags_ & kWide) != 0; }
  bool IsTrail() const { return (flags_ & kTrail) != 0; }
  // Either half of a wide glyph.
  bool IsHalfOfWide() const { return (flags_ & (kWide | kTrail)) != 0; }
  int Columns() const { return IsTrail() ? 0 : (IsWide() ? 2 : 1); }
  // The code page 437 byte this glyph is, or -1 when code page 437 has none.
  int Cp437() const { return (flags_ & kHasByte) ? byte_ : -1; }
  // The same glyph (bytes and width).
  bool Same(const CellGlyph& other) const {
    return std::bit_cast<std::uint32_t>(bytes_) == std::bit_cast<std::uint32_t>(other.bytes_) &&
           size_ == other.size_ && flags_ == other.flags_ && byte_ == other.byte_;
  }
  // Old callers read a cell as its code page 437 byte: a glyph code page
  // 437 lacks reads as "?", the right half of a wide one as a blank.
  operator std::uint8_t() const {  // NOLINT(google-explicit-constructor)
    if (flags_ & kHasByte) return byte_;
    return IsTrail() ? ' ' : '?';
  }

 private:
  enum : std::uint8_t { kWide = 1, kTrail = 2, kHasByte = 4, kOnBlank = 8, kLong = 16 };
  static constexpr std::size_t kInlineBytes = 4;
  // The glyphs of the 256 code page 437 bytes, made once (here, so that
  // writing a byte into a cell calls nothing).
  static const CellGlyph& OfByte(std::uint8_t byte) {
    static const std::array<CellGlyph, 256> table = ByteGlyphs();
    return table[byte];
  }
  static std::array<CellGlyph, 256> ByteGlyphs();
  // The UTF-8 of a glyph longer than kInlineBytes (from the table of long
  // glyphs; each is stored once and kept for the program's life).
  std::string_view LongGlyph() const;
  // The UTF-8 in place (zero after size_, so cells compare bytewise), or,
  // for a long glyph, its number in the table of long glyphs.
  std::array<char, kInlineBytes> bytes_{};
  std::uint8_t size_ = 0;
  std::uint8_t flags_ = 0;
  std::uint8_t byte_ = 0;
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

static_assert(sizeof(CellGlyph) == 7, "a cell's glyph is 7 bytes without padding");

}  // namespace morvane
