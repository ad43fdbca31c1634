// The screen's cells with text as people write it: one grapheme per cell,
// a wide character in two, code page 437 bytes keeping their glyphs, and no
// half of a wide character left behind by any write, scroll or restore.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "platform/text/cell_glyph.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

std::string Shown(int row, int column) { return std::string(GetCell(row, column).ch.Shown()); }

TEST(ScreenGlyphs, NamesInManyScriptsTakeOneCellPerGraphemeAndTwoPerWideCharacter) {
  struct Case {
    const char* text;
    std::vector<std::string> cells;  // "" for a wide character's trail
  } const cases[] = {
      {"a\xC3\xBC"
       "b",
       {"a", "\xC3\xBC", "b"}},  // aüb
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       {"\xC5\x81", "\xC3\xB3", "d", "\xC5\xBA"}},  // Łódź
      {"\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E",      // 王小明
       {"\xE7\x8E\x8B", "", "\xE5\xB0\x8F", "", "\xE6\x98\x8E", ""}},
      {"e\xCC\x81x", {"e\xCC\x81", "x"}},  // e + combining acute: one cell
      {"\xCC\x81"
       "a",
       {"\xC2\xA0\xCC\x81", "a"}},  // a lone mark, drawn over a no-break space
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",
       {"\xD7\xA9", "\xD7\x9C", "\xD7\x95", "\xD7\x9D"}},  // שלום in typed order
      {"\xF0\x9F\x91\x8D"
       "!",
       {"\xF0\x9F\x91\x8D", "", "!"}},  // 👍 is wide
      {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9", ""}},
      {"a\x07"
       "b",
       {"a", "\xE2\x80\xA2", "b"}},  // a control character shows as its picture (BEL: •)
      {"a\xC2\x9B"
       "b",
       {"a", " ", "b"}},  // a C1 control as a blank
      {"a\xFF"
       "b",
       {"a", "\xEF\xBF\xBD", "b"}},  // a malformed byte as U+FFFD
  };
  for (const Case& c : cases) {
    HeadlessConsole con;
    MoveCursor(3, 10);
    SetColors(14, 1);
    PrintUtf8(c.text);
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      const ScreenCell cell = GetCell(3, 10 + static_cast<int>(i));
      EXPECT_EQ(std::string(cell.ch.Shown()), c.cells[i]) << c.text << " cell " << i;
      EXPECT_EQ(cell.ch.IsTrail(), c.cells[i].empty()) << c.text << " cell " << i;
      EXPECT_EQ(cell.attr, 14 + 16 * 1) << c.text << " cell " << i;
    }
    EXPECT_EQ(Shown(3, 10 + static_cast<int>(c.cells.size())), " ") << c.text;
    EXPECT_EQ(CursorNow().column, 10 + static_cast<int>(c.cells.size())) << c.text;
  }
}

TEST(ScreenGlyphs, TheCellsOfATextGiveTheTextBackWhole) {
  std::string zalgo = "Z";
  for (int i = 0; i < 30; ++i) zalgo += "\xCC\x81";  // Z under thirty acute accents
  const char* const texts[] = {
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6"
      "x",  // a family of four (25 bytes, one grapheme), then x
      "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3\xF3\xA0\x81\xB4\xF3"
      "\xA0"
      "\x81\xBF",  // a flag spelled in tags (28 bytes)
      "\xCC\x81\xCC\x82"
      "a",  // marks with no letter before them
      "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D",  // Arabic and Hebrew
  };
  for (const std::string text : texts) {
    const std::vector<CellGlyph> cells = CellsOfText(text);
    EXPECT_EQ(TextOfCells(cells.data(), cells.size()), text);
  }
  const std::vector<CellGlyph> cells = CellsOfText(zalgo);
  EXPECT_EQ(TextOfCells(cells.data(), cells.size()), zalgo);
  EXPECT_EQ(std::string(cells[0].Shown()).substr(0, 3), "Z\xCC\x81");  // the letter keeps its first marks
}

TEST(ScreenGlyphs, CodePage437BytesKeepTheirGlyphAndReadBackAsTheByte) {
  HeadlessConsole con;
  FastPrintAt("\xC9\xCD\xBB\x81\xB0", 2, 1, 7);
  EXPECT_EQ(Shown(2, 1), "\xE2\x95\x94");  // ╔
  EXPECT_EQ(Shown(2, 4), "\xC3\xBC");      // ü
  EXPECT_EQ(con.Text(2, 1, 5), "\xC9\xCD\xBB\x81\xB0");
  EXPECT_EQ(con.Utf8Text(2, 1, 5), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\xC3\xBC\xE2\x96\x91");
  // A character code page 437 lacks reads as "?" through the old reads.
  FastPrintUtf8At("\xE2\x82\xAC\xE7\x8E\x8B", 4, 1, 7);  // €王
  std::string text(3, ' ');
  ReadScreenText(4, 1, text);
  EXPECT_EQ(text, "?? ");
  EXPECT_EQ(ReadScreenUtf8(4, 1, 3), "\xE2\x82\xAC\xE7\x8E\x8B");
}

TEST(ScreenGlyphs, OverwritingHalfAWideCharacterBlanksTheOtherHalf) {
  HeadlessConsole con;
  const std::string wang = "\xE7\x8E\x8B\xE5\xB0\x8F";  // 王小 at columns 10-13
  FastPrintUtf8At(wang, 5, 10, 0x1E);
  FastPrintAt("x", 5, 11, 7);  // over the trail of 王
  EXPECT_EQ(Shown(5, 10), " ");
  EXPECT_EQ(con.Attr(5, 10), 0x1E);  // the blank keeps its colour
  EXPECT_EQ(Shown(5, 11), "x");
  EXPECT_EQ(Shown(5, 12), "\xE5\xB0\x8F");

  FastPrintUtf8At(wang, 6, 10, 0x1E);
  FastPrintAt("y", 6, 12, 7);  // over the first half of 小
  EXPECT_EQ(Shown(6, 12), "y");
  EXPECT_EQ(Shown(6, 13), " ");
  EXPECT_FALSE(GetCell(6, 13).ch.IsTrail());

  // A frame drawn through wide characters leaves no half behind.
  FastPrintUtf8At(wang + wang, 8, 10, 0x1E);
  DrawBox(7, 11, 9, 14, 1, 7);
  for (int c = 9; c <= 18; ++c) {
    const CellGlyph g = GetCell(8, c).ch;
    if (g.IsTrail()) {
      EXPECT_TRUE(GetCell(8, c - 1).ch.IsWide()) << c;
    }
    if (g.IsWide()) {
      EXPECT_TRUE(GetCell(8, c + 1).ch.IsTrail()) << c;
    }
  }
  EXPECT_EQ(Shown(8, 11), "\xE2\x94\x82");  // │
  EXPECT_EQ(Shown(8, 10), " ");             // the left half of the cut 王
}

TEST(ScreenGlyphs, AWideCharacterNeverSplitsAtAFieldsOrRowsEdge) {
  HeadlessConsole con;
  // Three columns for 王小: 王 and a blank where 小 would not fit whole.
  FastPrintAt("#####", 3, 20, 7);
  FastPrintUtf8At("\xE7\x8E\x8B\xE5\xB0\x8F", 3, 20, 7, 3);
  EXPECT_EQ(Shown(3, 20), "\xE7\x8E\x8B");
  EXPECT_TRUE(GetCell(3, 21).ch.IsTrail());
  EXPECT_EQ(Shown(3, 22), " ");
  EXPECT_EQ(Shown(3, 23), "#");  // past the field: untouched
  // At column 80 a wide character goes to the next row, leaving a blank.
  MoveCursor(4, 80);
  PrintUtf8("\xE7\x8E\x8B");
  EXPECT_EQ(Shown(4, 80), " ");
  EXPECT_EQ(Shown(5, 1), "\xE7\x8E\x8B");
  EXPECT_TRUE(GetCell(5, 2).ch.IsTrail());
  // A window onto a line cuts at columns; a wide character cut by its edge
  // shows as a blank.
  const std::string lines[] = {
      "a\xE7\x8E\x8B"
      "b\xE5\xB0\x8F"};  // a王b小: columns 1, 2-3, 4, 5-6
  MoveCursor(10, 1);
  PrintArrayWindowUtf8(lines, 1, 3, 3, 7);  // columns 3-5: trail of 王, b, first half of 小
  EXPECT_EQ(con.Utf8Text(10, 1, 4), " b  ");
  EXPECT_FALSE(GetCell(10, 3).ch.IsWide());
}

TEST(ScreenGlyphs, SavedAreasAndScrollsCarryTheWholeCell) {
  HeadlessConsole con;
  FastPrintUtf8At(
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA \xE7\x8E\x8B",
      5, 30, 0x4F);
  const auto before = ScreenBuffer();
  SavedArea area = SaveArea(5, 30, 6, 40);
  ClearRectOnPage(1, 1, 25, 80, 0x17, -1);
  RestoreRect(5, 30, 6, 40, area);
  for (int c = 30; c <= 40; ++c) EXPECT_EQ(GetCell(5, c), before[4 * 80 + c - 1]) << c;
  EXPECT_EQ(con.Utf8Text(5, 30, 7),
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA \xE7\x8E\x8B");

  // A restore of an area that cuts a wide character in two leaves a blank.
  SavedArea half = SaveArea(5, 30, 5, 35);  // ends on the first half of 王
  ClearRectOnPage(5, 30, 5, 40, 7, -1);
  RestoreRect(5, 30, 5, 35, half);
  EXPECT_EQ(Shown(5, 35), " ");
  // Scrolling keeps whole characters and blanks halves pushed over an edge.
  FastPrintUtf8At("\xE7\x8E\x8B\xE5\xB0\x8F", 8, 30, 7);  // 王小 at 30-33
  ScrollRectLeft(8, 30, 8, 34, 1, -1);
  EXPECT_EQ(con.Utf8Text(8, 30, 5), " \xE5\xB0\x8F  ");
  EXPECT_TRUE(GetCell(8, 32).ch.IsTrail());
}

}  // namespace
}  // namespace morvane
