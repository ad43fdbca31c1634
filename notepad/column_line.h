// The text editor's lines as it edits them: one unit per screen column, so
// that the cursor, the window, tabs and word wrap count columns exactly as
// they counted characters of code page 437. A unit is a character of one
// code point (a wide one followed by a trail unit), or the number of a
// grapheme of several code points (a letter with its marks, an emoji
// sequence) kept by the codec. Control characters stay themselves (the
// paragraph mark is 20) and show as their code page 437 pictures.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text/cell_glyph.h"

namespace morvane::editing {

using ColumnLine = std::u32string;

// The right half of a wide character.
inline constexpr char32_t kTrailUnit = 0x110000;

class ColumnCodec {
 public:
  // UTF-8 text as columns; malformed bytes become U+FFFD.
  ColumnLine FromUtf8(std::string_view utf8);
  // The text of columns again (a trail gives nothing).
  std::string ToUtf8(const ColumnLine& line) const;
  // What a unit shows.
  CellGlyph Glyph(char32_t unit) const;
  // The glyphs of units [from, from + count) of a line, blank-padded.
  void Glyphs(const ColumnLine& line, std::size_t from, std::size_t count, std::vector<CellGlyph>& out) const;

 private:
  char32_t UnitOf(const CellGlyph& glyph);

  static constexpr char32_t kFirstCluster = 0x110001;
  std::vector<CellGlyph> clusters_;
  std::unordered_map<std::string, char32_t> ids_;
};

// True for units that are all ASCII: such a line is its own UTF-8.
bool IsAsciiLine(const ColumnLine& line);

}  // namespace morvane::editing
