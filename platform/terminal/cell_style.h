// How one screen cell looks on a terminal: its glyph and its colours in
// terminal (ANSI) numbers for a terminal of 16, 8 or no colours, and the
// inverted cell under the mouse pointer. Pure, so that the colour rules can
// be checked without a terminal.
#pragma once

#include "platform/terminal/terminal.h"

namespace morvane {

enum class ColorDepth { Mono, Eight, Sixteen };

struct CellStyle {
  char32_t glyph = U' ';  // the first character the cell shows (a blank for a trail)
  int foreground = 7;  // ANSI colour: 0-15 with 16 colours, 0-7 with 8; unused in Mono
  int background = 0;  // ANSI colour 0-7; unused in Mono
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The first character a cell's glyph is drawn with (its base character).
char32_t FirstCharOf(const CellGlyph& glyph);

// The ANSI colour number of a PC colour 0-15 (blue 1 is ANSI 4, and so on;
// the bright colours 8-15 are ANSI 8-15).
int AnsiColor(int pc_color);

// The look of a cell. With 8 colours a bright foreground shows as bold;
// without colours a cell on a background shows reversed, a bright one bold,
// and black on black as a blank.
CellStyle StyleOf(ScreenCell cell, ColorDepth depth);

// The cell under the mouse pointer: its character, and for each of fg and
// bg a colour to set (fg 0-15, bg 0-7), -1 to keep the cell's own, or -2 to
// invert the cell's own (its low three bits); blink is cleared unless bg
// is -1. The default inverts both.
ScreenCell PointerCell(ScreenCell cell, int fg = -2, int bg = -2);

}  // namespace morvane
