#include "platform/terminal/cell_style.h"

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

TEST(CellStyle, PointerCellFollowsTheTextPointerLook) {
  const struct {
    int attr, fg, bg, shown;
  } cases[] = {
      {27, -2, -2, 0x6C},    // the default: 11 on 1 becomes 12 on 6
      {0x07, -2, -2, 0x70},  // white on black
      {0x8F, -2, -2, 0x78},  // bright stays, blink is cleared
      {0x5E, -1, -2, 0x2E},  // keeps the foreground, inverts the background
      {0x9E, -1, -1, 0x9E},  // keeps both, and the blink with them
      {0x9E, 4, -1, 0x94},   // a colour set, blink kept since bg keeps its own
      {0x9E, -1, 7, 0x7E},   // a background set: blink cleared
      {0x9E, 15, 2, 0x2F},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PointerCell(ScreenCell{'A', static_cast<std::uint8_t>(c.attr)}, c.fg, c.bg),
              (ScreenCell{'A', static_cast<std::uint8_t>(c.shown)}))
        << "attribute " << c.attr << " fg " << c.fg << " bg " << c.bg;
  }
}

}  // namespace
}  // namespace morvane
