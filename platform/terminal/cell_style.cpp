/*
 * Splits a cell's attribute byte (foreground in bits 0-3, background in 4-6, blink in 7) into what
 * a terminal draws; the pointer's cell is recoloured in that same byte form, so StyleOf can take
 * it like any other.
 */
#include "platform/terminal/cell_style.h"

#include <algorithm>

namespace morvane {

char32_t FirstCharOf(const CellGlyph& glyph) {
  const std::string_view utf8 = glyph.Shown();
  if (utf8.empty()) return U' ';
  const auto b = static_cast<unsigned char>(utf8[0]);
  if (b < 0x80) return b;
  // Capped at the bytes present, so the loop below stays inside a glyph cut short.
  const std::size_t length = std::min<std::size_t>(b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2, utf8.size());
  char32_t c = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  // E2 94 80 gives 2, then 0x94, then U+2500.
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  return c;
}

int AnsiColor(int pc_color) {
  // Swaps bits 0 and 2, blue and red: 12 becomes 1 + 8 = 9.
  static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsi[pc_color & 7] + ((pc_color & 8) ? 8 : 0);
}

CellStyle StyleOf(ScreenCell cell, ColorDepth depth) {
  const int fg = cell.attr & 15;
  const int bg = (cell.attr >> 4) & 7;
  CellStyle s;
  s.glyph = FirstCharOf(cell.ch);
  s.blink = (cell.attr & 128) != 0;
  switch (depth) {
    case ColorDepth::Sixteen:
      s.foreground = AnsiColor(fg);
      s.background = AnsiColor(bg);
      break;
    case ColorDepth::Eight:
      s.foreground = AnsiColor(fg & 7);
      s.background = AnsiColor(bg);
      s.bold = (fg & 8) != 0;
      break;
    case ColorDepth::Mono:
      s.reverse = bg != 0;
      s.bold = (fg & 8) != 0;
      if (fg == 0 && bg == 0) s.glyph = U' ';  // invisible on a colour screen too
      break;
  }
  return s;
}

ScreenCell PointerCell(ScreenCell cell, int fg, int bg) {
  int foreground = cell.attr & 15;
  int background = (cell.attr >> 4) & 7;
  // Bit 3 survives, so a bright colour stays bright: 14 becomes 9.
  if (fg == -2) foreground ^= 7;
  else if (fg != -1)
    foreground = fg & 15;
  if (bg == -2) background ^= 7;
  else if (bg != -1)
    background = bg & 7;
  const int blink = bg == -1 ? (cell.attr & 128) : 0;
  cell.attr = static_cast<std::uint8_t>(foreground + 16 * background + blink);
  return cell;
}

}  // namespace morvane
