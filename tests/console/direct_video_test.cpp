// Direct writes, frames, rectangles, scrolls, saved areas, the mouse pointer
// and the small text helpers.
#include "console/direct_video.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "console/console.h"
#include "console/device_services.h"
#include "console/text_helpers.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

// Fills the screen with distinct characters and attributes.
void Pattern() {
  // The letter steps by one from column to column and from row to row, so a cell moved by a scroll
  // shows up in a comparison. The attribute peaks at 25 * 7 + 80 = 255 in the bottom right cell.
  // As 255 means characters only, that one cell keeps the attribute it already had.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      FastPrintAt(std::string(1, static_cast<char>('A' + (r + c) % 26)), r, c, (r * 7 + c) % 256);
}

TEST(DirectVideo, FastPrintWrapsAndNeverMovesTheCursorOrColours) {
  HeadlessConsole con;
  SetColors(3, 2);
  MoveCursor(1, 1);
  // From the cursor at row 1, column 1, the first 80 characters fill row 1 and the other 20 run on
  // to row 2. The check below reads 21 cells there, so that the blank after the text proves where
  // it stopped.
  FastPrint(std::string(100, 'x'), 26);
  EXPECT_EQ(con.RowText(1), std::string(80, 'x'));
  EXPECT_EQ(con.Text(2, 1, 21), std::string(20, 'x') + " ");
  EXPECT_EQ(con.Attr(2, 20), 26);
  EXPECT_EQ(ScreenCursorRow(), 1);
  EXPECT_EQ(ScreenCursorColumn(), 1);
  // Foreground 3 plus background 2 * 16 gives 35. The 26 handed to FastPrint colours its own cells
  // and leaves this value alone.
  EXPECT_EQ(CurrentAttribute(), 3 + 32);

  FastPrintAt("ok", 3, 5, 255);  // characters only
  EXPECT_EQ(con.Text(3, 5, 2), "ok");
  EXPECT_EQ(con.Attr(3, 5), 7);
}

TEST(DirectVideo, FastPrintDirectByAdapterClass) {
  HeadlessConsole con;
  // The third argument decides whether anything is drawn. With -3 the "c" lands at row 2, column
  // 2; with 4 the "n" is dropped and column 3 stays blank.
  FastPrintDirect("c", 30, -3, 2, 2);
  FastPrintDirect("n", 30, 4, 2, 3);
  EXPECT_EQ(con.Text(2, 2, 2), "c ");
}

TEST(DirectVideo, BoxesByStyleLeaveTheInsideAlone) {
  HeadlessConsole con;
  Pattern();
  // Row 10 is read before the box is drawn. Columns 31 to 50 are the 20 cells between the side
  // lines at 30 and 51, so a box that filled its inside would change this text.
  const std::string inside = con.Text(10, 31, 20);
  DrawBox(5, 30, 22, 51, 2, 26);
  EXPECT_EQ(con.Char(5, 30), 201);
  EXPECT_EQ(con.Text(5, 31, 20), std::string(20, '\xCD'));
  EXPECT_EQ(con.Char(5, 51), 187);
  EXPECT_EQ(con.Char(6, 30), 186);
  EXPECT_EQ(con.Char(21, 51), 186);
  EXPECT_EQ(con.Char(22, 30), 200);
  EXPECT_EQ(con.Char(22, 51), 188);
  EXPECT_EQ(con.Attr(22, 40), 26);
  EXPECT_EQ(con.Text(10, 31, 20), inside);

  // Line characters expected for each style, as code page 437 values: horizontal, vertical, then
  // the top and bottom corners. Style 219 is not a line set: the number itself is the character
  // used for the whole frame.
  const struct {
    int style;
    int h, v, tl, tr, bl, br;
  } styles[] = {{1, 196, 179, 218, 191, 192, 217},
                {3, 205, 179, 213, 184, 212, 190},
                {4, 196, 186, 214, 183, 211, 189},
                {219, 219, 219, 219, 219, 219, 219}};
  for (const auto& s : styles) {
    const int attr_before = con.Attr(1, 2);
    // A 3 by 3 box is just large enough to have one edge cell between its corners, so (1, 2) is
    // the top line and (2, 1) the left one. Attribute 255 keeps the colours found there, which is
    // why they are read before each draw.
    DrawBoxOnPage(1, 1, 3, 3, s.style, 255, -1);
    EXPECT_EQ(con.Char(1, 2), s.h) << s.style;
    EXPECT_EQ(con.Char(2, 1), s.v);
    EXPECT_EQ(con.Char(1, 1), s.tl);
    EXPECT_EQ(con.Char(1, 3), s.tr);
    EXPECT_EQ(con.Char(3, 1), s.bl);
    EXPECT_EQ(con.Char(3, 3), s.br);
    EXPECT_EQ(con.Attr(1, 2), attr_before);
  }
}

TEST(DirectVideo, ClearAndPaintRectangles) {
  HeadlessConsole con;
  Pattern();
  const int attr = con.Attr(4, 4);
  // With 255 the cells become blanks but keep their attributes; the call further down passes 0x1F
  // and recolours them. Column 7 lies just outside the rectangle and must keep its letter.
  ClearRectOnPage(3, 3, 5, 6, 255, -1);
  EXPECT_EQ(con.Text(4, 3, 4), "    ");
  EXPECT_EQ(con.Attr(4, 4), attr);
  EXPECT_NE(con.Char(4, 7), ' ');
  ClearRectOnPage(3, 3, 5, 6, 0x1F, -1);
  EXPECT_EQ(con.Attr(5, 6), 0x1F);
  const std::string chars = con.Text(10, 10, 5);
  // Painting is the reverse of clearing with 255: attributes change and characters stay. Column
  // 15, next to the painted cells, still has its pattern attribute 10 * 7 + 15 = 85.
  PaintRect(10, 10, 10, 14, 0x70);
  EXPECT_EQ(con.Text(10, 10, 5), chars);
  EXPECT_EQ(con.Attr(10, 14), 0x70);
  EXPECT_NE(con.Attr(10, 15), 0x70);
}

TEST(DirectVideo, ScrollsMoveCellsAndBlankTheExposedOnes) {
  HeadlessConsole con;
  Pattern();
  // ScreenBuffer is indexed from 0 by row, while GetCell counts from 1. Row r, column c is
  // therefore at (r - 1) * 80 + c - 1, and the index (r + 1) * 80 + c - 1 used below means row r +
  // 2, two rows further down.
  auto before = ScreenBuffer();
  ScrollRectUp(7, 31, 21, 50, 2, -1);
  for (int r = 7; r <= 19; ++r)
    for (int c = 31; c <= 50; ++c) ASSERT_EQ(GetCell(r, c), before[(r + 1) * 80 + c - 1]) << r << "," << c;
  // Rows 20 and 21 are the two exposed by the scroll. Their characters turn blank, and with -1 as
  // the last argument they keep the attributes they had before, not those of the rows that moved
  // away.
  for (int c = 31; c <= 50; ++c) {
    EXPECT_EQ(con.Char(20, c), ' ');
    EXPECT_EQ(con.Attr(21, c), before[20 * 80 + c - 1].attr);
  }
  // Columns 30 and 51 border the rectangle and must not move with it.
  EXPECT_EQ(GetCell(7, 30), before[6 * 80 + 29]);
  EXPECT_EQ(GetCell(7, 51), before[6 * 80 + 50]);

  Pattern();
  before = ScreenBuffer();
  ScrollRectDown(2, 2, 5, 5, 1, 255);
  EXPECT_EQ(GetCell(5, 3), before[3 * 80 + 2]);
  EXPECT_EQ(con.Char(2, 3), ' ');
  // Moving nine cells (columns 2 to 10) left by three exposes columns 8 to 10. The rightward
  // scroll below exposes columns 2 to 5 instead, and column 10 receives what was in column 6.
  ScrollRectLeft(2, 2, 2, 10, 3, -1);
  EXPECT_EQ(con.Text(2, 8, 3), "   ");
  Pattern();
  before = ScreenBuffer();
  ScrollRectRight(3, 2, 3, 10, 4, -1);
  EXPECT_EQ(GetCell(3, 10), before[2 * 80 + 5]);
  EXPECT_EQ(con.Text(3, 2, 4), "    ");
  ScrollRectUp(1, 1, 3, 3, 3, -1);  // a count equal to the height blanks it all
  EXPECT_EQ(con.Text(2, 1, 3), "   ");
  before = ScreenBuffer();
  // A count of 0 changes nothing. That differs from the BIOS scroll call, where 0 blanks the whole
  // window.
  ScrollRectUp(1, 1, 3, 3, 0, -1);
  EXPECT_EQ(ScreenBuffer(), before);
}

TEST(DirectVideo, SaveAndRestoreBringBackEveryCell) {
  HeadlessConsole con;
  Pattern();
  const auto before = ScreenBuffer();
  SavedArea area = SaveArea(5, 30, 22, 51);
  ASSERT_EQ(area.size(), 18u * 22u);
  // A saved cell is one number with the character in the low byte and the attribute in the high
  // byte. The first element is the top left corner, row 5 and column 30.
  EXPECT_EQ(area[0], before[4 * 80 + 29].ch | (before[4 * 80 + 29].attr << 8));
  // The whole screen is wiped between save and restore, so a matching cell can come from the saved
  // area alone. Row 4 lies above the rectangle and still has the wipe's 0x17 at the end.
  ClearRectOnPage(1, 1, 25, 80, 0x17, -1);
  RestoreRect(5, 30, 22, 51, area);
  for (int r = 5; r <= 22; ++r)
    for (int c = 30; c <= 51; ++c) ASSERT_EQ(GetCell(r, c), before[(r - 1) * 80 + c - 1]);
  EXPECT_EQ(con.Attr(4, 30), 0x17);
}

TEST(DirectVideo, ReadScreenTextAndArrayWindow) {
  HeadlessConsole con;
  FastPrintAt("hello world", 2, 75, 7);
  std::string text(8, '?');
  // The length of the string passed in sets how many cells are read. Starting at column 75, six
  // come from row 2 ("hello ") and the other two from the start of row 3 ("wo").
  ReadScreenText(2, 75, text);
  EXPECT_EQ(text, "hello wo");

  const std::string lines[] = {"abcdefg", "0123456789ABCDEF"};
  MoveCursor(10, 5);
  // Two rows of ten cells are drawn from the cursor, starting at the fifth character of each
  // string. "abcdefg" gives "efg" and is padded with blanks, so nothing older shows through; the
  // longer string is cut after ten characters.
  PrintArrayWindow(lines, 2, 5, 10, 0x1E);
  EXPECT_EQ(con.Text(10, 5, 10), "efg       ");
  EXPECT_EQ(con.Text(11, 5, 10), "456789ABCD");
  EXPECT_EQ(con.Attr(11, 14), 0x1E);
  EXPECT_EQ(ScreenCursorRow(), 10);
}

TEST(DirectVideo, DisplayTypeFollowsTheTerminal) {
  {
    HeadlessConsole con;
    EXPECT_EQ(DetectDisplayType(), 7);
    con.terminal.colors = false;
    EXPECT_EQ(DetectDisplayType(), 7);  // found once, kept
  }
  // The display type is kept for the life of one console, so this second one detects it afresh.
  // The braces above end the first console before this one starts, and colours are switched off
  // before the first query.
  HeadlessConsole con;
  con.terminal.colors = false;
  EXPECT_EQ(DetectDisplayType(), 1);
}

TEST(Mouse, AbsentMouseReportsZerosAndIgnoresCalls) {
  HeadlessConsole con;
  con.terminal.mouse = false;
  EXPECT_EQ(MouseReset(), 0);
  MouseShow();
  MouseSetPos(40, 40);
  // The variables start at 1 so that a call which left them alone would not pass for one that
  // reported zeros.
  int x = 1, y = 1, b = 1, s = 1, n = 1;
  MouseState(x, y, b);
  EXPECT_EQ(x + y + b, 0);
  MouseButtonPress(1, s, n, x, y);
  EXPECT_EQ(s + n + x + y, 0);
}

TEST(Mouse, PressesCountedLimitsConfineAndPointerIsShownByCounter) {
  HeadlessConsole con;
  EXPECT_EQ(MouseReset(), -1);
  MouseLimits(2, 1, 24, 80);
  // The report is at row 1 but the limits start at row 2, so the pointer is held there. Positions
  // are eight units per cell counted from 0: x = (80 - 1) * 8 = 632 and y = (2 - 1) * 8 = 8.
  con.Mouse(1, 80, 0);  // above the limit
  int x, y, b;
  MouseState(x, y, b);
  EXPECT_EQ(x, 632);
  EXPECT_EQ(y, 8);
  con.Mouse(5, 10, 1);
  con.Mouse(6, 10, 0);
  con.Mouse(7, 12, 1);
  // A burst of reports is seen one report per poll.
  MouseState(x, y, b);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(y, 32);
  MouseState(x, y, b);
  EXPECT_EQ(b, 0);
  MouseState(x, y, b);
  EXPECT_EQ(b, 1);
  int status, count;
  // Both presses were seen by the polls above, so the count is 2 and the position is that of the
  // later one: column 12 gives 88, row 7 gives 48. Asking clears the count, hence 0 on the second
  // call.
  MouseButtonPress(1, status, count, x, y);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(x, 88);
  EXPECT_EQ(y, 48);
  MouseButtonPress(1, status, count, x, y);
  EXPECT_EQ(count, 0);

  MouseShow();
  MouseHide();
  MouseShow();
  RenderScreen();  // nested hide/show ends shown
  EXPECT_GT(con.terminal.presents, 0);
}

// A tap: the press and its release arrive together. The key reads between
// two mouse queries do not take the release early, so a polling caller
// sees the press on one pass and the release on the next.
TEST(Mouse, ATapIsSeenAsAPressAndThenItsRelease) {
  HeadlessConsole con;
  MouseReset();
  con.Mouse(5, 10, 1);
  con.Mouse(5, 10, 0);
  EXPECT_EQ(PeekKey(), 0);
  EXPECT_EQ(ReadKeyNoWait(), "");
  int status, count, x, y;
  // The query takes the press but not the release queued behind it, so the status still says held.
  // The next query takes the release: status 0, and count 0 because this call has already used up
  // the press.
  MouseButtonPress(1, status, count, x, y);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(x, 72);
  EXPECT_EQ(y, 32);
  EXPECT_EQ(ReadKeyNoWait(), "");
  MouseButtonPress(1, status, count, x, y);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 0);
}

// Where nothing asks about the mouse, taps are taken whole once they are a
// moment old: a later caller finds them counted and released, not pending.
TEST(Mouse, TapsNobodyAskedAboutAreTakenWhole) {
  HeadlessConsole con;
  MouseReset();
  con.Mouse(5, 10, 1);
  con.Mouse(5, 10, 0);
  con.Mouse(6, 12, 1);
  con.Mouse(6, 12, 0);
  // The pause before the key lets both taps grow old while WaitKeys waits. They are then counted
  // without a mouse query, and the position is that of the second tap: (12 - 1) * 8 = 88 and (6 -
  // 1) * 8 = 40.
  con.After(500);
  con.Type("x");
  EXPECT_EQ(WaitKeys(1), "x");
  int status, count, x, y;
  MouseButtonPress(1, status, count, x, y);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(x, 88);
  EXPECT_EQ(y, 40);
}

TEST(Mouse, PointerShowsAtItsCellWhileShownInTheLookAskedFor) {
  HeadlessConsole con;
  MouseReset();
  MouseSetPos(8 * 9, 8 * 4);  // column 10, row 5
  RenderScreen();
  EXPECT_EQ(con.terminal.shown_pointer_row, 0);  // a reset driver hides it
  MouseShow();
  MouseHide();
  SaveArea(1, 1, 25, 80);  // hides it during the copy, then puts it back as it was
  RenderScreen();
  EXPECT_EQ(con.terminal.shown_pointer_row, 0);
  // One show is enough here, which proves that the hide and show inside SaveArea balanced out. An
  // extra hide left behind would keep the pointer off the screen.
  MouseShow();
  RenderScreen();
  EXPECT_EQ(con.terminal.shown_pointer_row, 5);
  EXPECT_EQ(con.terminal.shown_pointer_column, 10);

  MouseTextCursor(-1, -2);
  EXPECT_EQ(con.terminal.pointer_fg, -1);
  EXPECT_EQ(con.terminal.pointer_bg, -2);
  MouseReset();
  EXPECT_EQ(con.terminal.pointer_fg, -2);
  EXPECT_EQ(con.terminal.pointer_bg, -2);
}

TEST(Files, WildcardsCountAndNamesWithoutLetterCase) {
  HeadlessConsole con;
  // The process id keeps test runs at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("morvane-files-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub.pad");
  for (const char* name : {"b.pad", "A.PAD", "Memopad.Pad", "notes.txt", "longer-name-here.pad"})
    std::ofstream(dir / name) << "x";
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);

  EXPECT_EQ(FileCount("*.pad"), 4);  // never the directory sub.pad
  EXPECT_EQ(FileExists("MEMOPAD.PAD"), -1);
  EXPECT_EQ(FileExists("nothing.pad"), 0);
  EXPECT_EQ(FileExists(""), 0);
  EXPECT_EQ(FileExists(std::string(79, 'a')), 0);
  EXPECT_EQ(FileExists("A:\\FOO.PAD"), 0);
  EXPECT_EQ(FileCount("?.pad"), 2);
  EXPECT_EQ(FileCount("*.*"), 5);

  // Element 0 is the pattern and the others receive names, their length setting the width to pad
  // to. Names arrive in byte order with capitals first: A.PAD, Memopad.Pad, b.pad. The fourth
  // match, longer-name-here.pad, finds no element left.
  std::vector<std::string> names = {"*.PAD", std::string(12, ' '), std::string(12, ' '),
                                    std::string(20, ' ')};
  EXPECT_EQ(ReadFileNames(names), 3);  // stops at the array's end
  EXPECT_EQ(names[1], "A.PAD       ");
  EXPECT_EQ(names[2], "Memopad.Pad ");
  EXPECT_EQ(names[3], "b.pad               ");

  std::vector<std::string> short_elements = {"*.pad", "short", std::string(12, ' ')};
  // The five-character element has no room for a name, so nothing is read at all, even though the
  // element after it would be wide enough.
  EXPECT_EQ(ReadFileNames(short_elements), 0);
  EXPECT_EQ(short_elements[1], "short");

  // The old directory is made current again before the temporary one is removed, so the process is
  // never left in a directory that is gone.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

TEST(Helpers, ColoursAndBlanks) {
  EXPECT_EQ(ColorAttr(10, 9), 26);
  // Foreground 26 is 16 + 10, and the 16 turns into the blink bit: 128 + 1 * 16 + 10 = 154. In the
  // line above, background 9 is cut to its low three bits: 1 * 16 + 10 = 26.
  EXPECT_EQ(ColorAttr(26, 1), 154);
  // A zero byte counts as a blank, so two spaces and the zero make 3. The explicit length is
  // needed because a plain literal would end at that byte.
  EXPECT_EQ(LeadingBlankCount(std::string("  \0x", 4)), 3);
  EXPECT_EQ(IsBlank(""), -1);
  EXPECT_EQ(IsBlank(std::string(" \0 ", 3)), -1);
  EXPECT_EQ(IsBlank(" a"), 0);
}

TEST(Helpers, LineArrays) {
  std::string a[] = {"A", "B", "C", "D"};
  std::string v = "X";
  // The three lines from a[0] move up one place, X takes the front, and the line pushed out of the
  // fourth place comes back in v.
  ArrayInsertLine(a, v, 3);
  EXPECT_EQ((std::vector<std::string>(a, a + 4)), (std::vector<std::string>{"X", "A", "B", "C"}));
  EXPECT_EQ(v, "D");
  std::string d[] = {"A", "B", "C", "D"};
  // Deleting rotates: the first line goes behind the three that move down, so it is kept at the
  // end. A count of 0 moves nothing.
  ArrayDeleteLine(d, 3);
  EXPECT_EQ((std::vector<std::string>(d, d + 4)), (std::vector<std::string>{"B", "C", "D", "A"}));
  ArrayDeleteLine(d, 0);
  EXPECT_EQ(d[0], "B");
  const std::string lines[] = {"a", "", "b", "", ""};
  // The pointer is to the last element, and the search runs backwards over the given number of
  // lines. The result counts from 1, so "b" at index 2 gives 3, and 0 means that every line was
  // empty.
  EXPECT_EQ(LastNonEmptyLine(&lines[4], 5), 3);
  const std::string empty[] = {"", ""};
  EXPECT_EQ(LastNonEmptyLine(&empty[1], 2), 0);
}

}  // namespace
}  // namespace morvane
