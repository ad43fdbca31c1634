#include "platform/cell_style.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(CellStyle, PcColoursToTerminalColours) {
  // black, blue, green, cyan, red, magenta, brown, white; then the bright ones.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(AnsiColor(pc), expected[pc]) << pc;
}

TEST(CellStyle, LookOfCellsOnEachKindOfTerminal) {
  struct Case {
    int attr;
    ColorDepth depth;
    CellStyle style;  // glyph filled in below
  } cases[] = {
      // Bright cyan on blue (the desktop).
      {27, ColorDepth::Sixteen, {U' ', 14, 4, false, false, false}},
      {27, ColorDepth::Eight, {U' ', 6, 4, true, false, false}},
      {27, ColorDepth::Mono, {U' ', 7, 0, true, false, true}},
      // Black on cyan (the menu bar), red on cyan.
      {48, ColorDepth::Sixteen, {U' ', 0, 6, false, false, false}},
      {52, ColorDepth::Eight, {U' ', 1, 6, false, false, false}},
      {112, ColorDepth::Mono, {U' ', 7, 0, false, false, true}},
      // Bright white on black; white on black with blink.
      {15, ColorDepth::Sixteen, {U' ', 15, 0, false, false, false}},
      {15, ColorDepth::Mono, {U' ', 7, 0, true, false, false}},
      {0x87, ColorDepth::Sixteen, {U' ', 7, 0, false, true, false}},
      {0x87, ColorDepth::Mono, {U' ', 7, 0, false, true, false}},
  };
  for (const Case& c : cases) {
    CellStyle want = c.style;
    want.glyph = U'\u2591';
    CellStyle got = StyleOf(ScreenCell{176, static_cast<std::uint8_t>(c.attr)}, c.depth);
    if (c.depth == ColorDepth::Mono) got.foreground = 7, got.background = 0;  // not used
    EXPECT_EQ(got, want) << "attribute " << c.attr << " depth " << static_cast<int>(c.depth);
  }
}

TEST(CellStyle, BlackOnBlackIsBlankWithoutColours) {
  EXPECT_EQ(StyleOf(ScreenCell{'X', 0}, ColorDepth::Mono).glyph, U' ');
  EXPECT_EQ(StyleOf(ScreenCell{'X', 0}, ColorDepth::Sixteen).glyph, U'X');
  EXPECT_EQ(StyleOf(ScreenCell{0, 7}, ColorDepth::Sixteen).glyph, U' ');
  EXPECT_EQ(StyleOf(ScreenCell{27, 7}, ColorDepth::Sixteen).glyph, U'\u2190');
}

TEST(CellStyle, PointerInvertsTheCellColours) {
  EXPECT_EQ(PointerCell(ScreenCell{'A', 27}), (ScreenCell{'A', 0x6C}));   // 11 on 1 -> 12 on 6
  EXPECT_EQ(PointerCell(ScreenCell{'A', 0x07}), (ScreenCell{'A', 0x70}));  // white on black
  EXPECT_EQ(PointerCell(ScreenCell{'A', 0x8F}), (ScreenCell{'A', 0xF8}));  // blink and bright stay
  EXPECT_EQ(PointerCell(PointerCell(ScreenCell{'A', 0x5E})), (ScreenCell{'A', 0x5E}));
}

}  // namespace
}  // namespace morvane
