/*
 * Drives the field editor and the file name grid with scripted keys on a headless console, then
 * checks the returned values and the screen cells. Both calls run until a key ends them, so a test
 * queues its keys first and looks at the screen afterwards. The ending key comes back in the code
 * argument: a character as its own value, an extended key as its negative scan code. For EditField
 * the same argument also says on entry whether the edit is new or resumes the previous one, so the
 * order of calls within a test matters.
 */
#include "console/screen_field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

// An extended key inside a key string.
constexpr auto X = &ExtendedKey;

// Colour of the field once the edit is over. It equals the attribute of an untouched cell, so the
// resume test passes 40 instead where the leaving colour has to stand out.
constexpr int kLeave = 7;
constexpr int kEdit = 112;

// ---- EditField ------------------------------------------------------------

struct FieldCase {
  const char* what;
  std::string text;
  // When 1, only number characters are taken: from "x1e5" the x is dropped and the edit goes on.
  // Signs, the point and E in either case are accepted.
  int numeric;
  int upper;
  bool insert_shape;  // the cursor is a tall block when the edit starts
  std::string keys;
  // Always as wide as the starting text, since editing never changes the size of the field: what
  // is not filled stays blank.
  std::string result;
  // Position of the last cell that is not blank. Trailing blanks do not count but inner ones do,
  // so "A B  " has length 3.
  int length;
  int code;
};

class EditFieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(EditFieldTable, EditsTheCells) {
  const FieldCase& c = GetParam();
  HeadlessConsole hc;
  hc.Keys(c.keys);
  if (c.insert_shape) MoveCursor(kKeep, kKeep, kKeep, 0, 7);
  std::string text = c.text;
  // Starts at a value no case expects, so the length must have been written by the edit.
  int length = -1;
  int code = kEditFieldNew;
  EditField(text, length, code, c.numeric, c.upper, kLeave, kEdit, 5, 10);
  EXPECT_EQ(text, c.result);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(code, c.code);
  const int n = static_cast<int>(c.result.size());
  EXPECT_EQ(hc.Text(5, 10, n), c.result);
  for (int i = 0; i < n; ++i) EXPECT_EQ(hc.Attr(5, 10 + i), kLeave) << i;
  // The cell right after the field must not be coloured with it.
  EXPECT_EQ(hc.Attr(5, 10 + n), 7);
  // The cursor shape of the start is back.
  EXPECT_EQ(CursorNow().start_line, c.insert_shape ? 0 : 7);
}

// A move or a typed character that would leave the field ends the edit with that key. In "AB " two
// Rights reach the third cell and the third Right returns -77; in a three-cell field typing "abc"
// returns 'c' without Enter. Backspace and Left on the first cell do the same. Alt+R restores the
// text given at the start but not the cursor: after "XY" in "AB  " a Q lands in the third cell,
// giving "ABQ ".
const FieldCase kFieldCases[] = {
    {"Enter at once", "AB   ", 0, 0, false, "\r", "AB   ", 2, 13},
    {"typed with capitals", "     ", 0, 1, false, "abc\r", "ABC  ", 3, 13},
    {"typed without capitals", "     ", 0, 0, false, "aBc\r", "aBc  ", 3, 13},
    {"numeric ignores a letter", "     ", 1, 0, false, "x1e5\r", "1e5  ", 3, 13},
    {"numeric takes the number characters", "      ", 1, 0, false, "+-.E9\r", "+-.E9 ", 5, 13},
    {"typing into the last cell ends", "   ", 0, 0, false, "abc", "abc", 3, 'c'},
    {"Backspace on the first cell", "AB ", 0, 0, false, "\b", "AB ", 2, 8},
    {"Left on the first cell", "AB ", 0, 0, false, X(75), "AB ", 2, -75},
    {"Right on the last cell", "AB ", 0, 0, false, X(77) + X(77) + X(77), "AB ", 2, -77},
    {"Alt+C blanks the field", "ABC", 0, 0, false, X(46) + "\r", "   ", 0, 13},
    {"Alt+C puts the cursor on the first cell", "ABC", 0, 0, false, X(77) + X(46) + "Z\r", "Z  ", 1, 13},
    {"Alt+R writes the text again", "AB  ", 0, 0, false, "XY" + X(19) + "\r", "AB  ", 2, 13},
    {"Alt+R keeps the cursor", "AB  ", 0, 0, false, "XY" + X(19) + "Q\r", "ABQ ", 3, 13},
    {"Del pulls the rest left", "ABCD", 0, 0, false, X(77) + X(83) + "\r", "ACD ", 3, 13},
    {"Backspace deletes on the left", "ABCD", 0, 0, false, X(77) + X(77) + "\b\r", "ACD ", 3, 13},
    {"Home", "ABCD", 0, 0, false, X(77) + X(77) + X(71) + "Z\r", "ZBCD", 4, 13},
    {"End after the text", "AB   ", 0, 0, false, X(79) + "C\r", "ABC  ", 3, 13},
    {"End on a full field is the last cell", "ABCD", 0, 0, false, X(79) + "X", "ABCX", 4, 'X'},
    {"End on a blank field is the first cell", "    ", 0, 0, false, X(79) + "Z\r", "Z   ", 1, 13},
    {"Ins turns insert on", "ABC  ", 0, 0, false, X(82) + "X\r", "XABC ", 4, 13},
    {"a tall cursor starts in insert mode", "AB  ", 0, 0, true, "X\r", "XAB ", 3, 13},
    {"insert loses the last cell", "ABCD", 0, 0, true, "X\r", "XABC", 4, 13},
    {"Ins turns insert off", "AB  ", 0, 0, true, X(82) + "X\r", "XB  ", 2, 13},
    {"Tab ends", "AB", 0, 0, false, "\t", "AB", 2, 9},
    {"Escape ends", "AB", 0, 0, false, "\x1b", "AB", 2, 27},
    {"a control key ends", "AB", 0, 0, false, "\x01", "AB", 2, 1},
    {"PgDn ends", "AB", 0, 0, false, X(81), "AB", 2, -81},
    {"F1 ends", "AB", 0, 0, false, X(59), "AB", 2, -59},
    {"inner blanks count", "     ", 0, 0, false, "A" + X(77) + "B\r", "A B  ", 3, 13},
};

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldTable, ::testing::ValuesIn(kFieldCases));

// No keys are queued, so an edit that waited for one would fail the test. The length stays at the
// caller's 7 and the code becomes 0, which no key in these tests produces.
TEST(EditField, EmptyTextReturnsAtOnce) {
  HeadlessConsole hc;
  std::string text;
  int length = 7;
  int code = kEditFieldNew;
  EditField(text, length, code, 0, 0, kLeave, kEdit, 5, 10);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(code, 0);
}

TEST(EditField, GivenTextIsUpperCasedAndFunctionKeysEndTheEdit) {
  HeadlessConsole hc;
  // F-key texts are not seen by the direct read: F9 ends the edit.
  SetFunctionKeyText(9, "*");
  // F1 has scan code 59, so 67 is F9. With its text set to "*", a read that expanded function keys
  // would type a star into the field instead of ending the edit.
  hc.Keys(X(67));
  std::string text = "ab";
  int length = 0;
  int code = kEditFieldNew;
  EditField(text, length, code, 0, 1, kLeave, kEdit, 5, 10);
  EXPECT_EQ(code, -67);
  EXPECT_EQ(text, "AB");
  EXPECT_EQ(hc.Text(5, 10, 2), "AB");
}

TEST(EditField, ResumeAtTheLastCursorOrAtAColumn) {
  HeadlessConsole hc;
  // One script serves three edits: Right, Right, Tab for the first, then X and Enter, then Y and
  // Enter. Each edit stops at its ending key and leaves the rest for the next.
  hc.Keys(X(77) + X(77) + "\t" + "X\r" + "Y\r");
  std::string text = "ABCDEF";
  int length = 0;
  int code = kEditFieldNew;
  EditField(text, length, code, 0, 0, kLeave, kEdit, 5, 10);
  EXPECT_EQ(code, 9);

  code = kEditFieldResume;
  // Row 1 and column 1 are ignored here. The first edit left the cursor on the third cell, and
  // that is where the X goes, turning "ABCDEF" into "ABXDEF".
  EditField(text, length, code, 0, 0, kLeave, 30, 1, 1);
  EXPECT_EQ(text, "ABXDEF");
  EXPECT_EQ(code, 13);

  code = kEditFieldResumeAtColumn;
  // The column passed here places the cursor and does not move the field, which still starts at
  // column 10.
  EditField(text, length, code, 0, 0, 40, kEdit, 5, 15);  // column 15 = the sixth cell
  EXPECT_EQ(text, "ABXDEY");
  EXPECT_EQ(hc.Text(5, 10, 6), "ABXDEY");
  EXPECT_EQ(hc.Attr(5, 10), 40);
}

TEST(EditField, ResumeWhileEditingShowsTheGivenColour) {
  HeadlessConsole hc;
  hc.Keys("\t");
  hc.After(10);
  std::string text = "ABC";
  int length = 0;
  int code = kEditFieldNew;
  EditField(text, length, code, 0, 0, kLeave, kEdit, 5, 10);
  code = kEditFieldResumeAtColumn;
  // The script ends while the resumed edit waits for a key.
  EXPECT_THROW(EditField(text, length, code, 0, 0, kLeave, 30, 5, 99), testing::ScriptExhausted);
  // The exception cuts the edit short, so the cells still have the editing colour of the resumed
  // call and not kLeave.
  for (int c = 10; c <= 12; ++c) EXPECT_EQ(hc.Attr(5, c), 30) << c;
  EXPECT_EQ(CursorNow().column, 12);  // column 99 is clamped to the last cell
  EXPECT_TRUE(CursorNow().visible);
}

TEST(EditField, FieldRunsOnToTheNextRow) {
  HeadlessConsole hc;
  // End goes to the cell after the eight letters, so XYZ fills cells 9 to 11. Twelve cells from
  // column 75 put six on row 3 and the other six on row 4 from column 1.
  hc.Keys(X(79) + "XYZ\r");
  std::string text = std::string(8, 'a') + std::string(4, ' ');
  int length = 0;
  int code = kEditFieldNew;
  EditField(text, length, code, 0, 0, kLeave, kEdit, 3, 75);
  EXPECT_EQ(text, "aaaaaaaaXYZ ");
  EXPECT_EQ(length, 11);
  EXPECT_EQ(hc.Text(3, 75, 6), "aaaaaa");
  EXPECT_EQ(hc.Text(4, 1, 6), "aaXYZ ");
}

// The pattern field of the file picker: 35 cells from row 25, column 65; the
// 19 past column 80 are hidden.
class HiddenCells : public ::testing::Test {
 protected:
  HeadlessConsole hc;
  std::string text = std::string("*.pad") + std::string(30, ' ');
  int length = 0;
  int code = kEditFieldNew;
  // Row 25 is the last one, so this field cannot run on to a next row: 16 cells show in columns 65
  // to 80 and the rest exist in the text alone. Tests queue their keys before calling this and may
  // change the members first.
  void Edit() { EditField(text, length, code, 0, 0, kLeave, kEdit, 25, 65); }
};

TEST_F(HiddenCells, EnterAtOnceKeepsThePattern) {
  hc.Keys("\r");
  Edit();
  EXPECT_EQ(code, 13);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(text, std::string("*.pad") + std::string(30, ' '));
  EXPECT_EQ(hc.Text(25, 65, 16), "*.pad           ");
  for (int c = 65; c <= 80; ++c) EXPECT_EQ(hc.Attr(25, c), kLeave) << c;
}

TEST_F(HiddenCells, TypingPastColumn80IsKeptAndReturned) {
  // Alt+C clears the pattern first. Of the 26 letters typed, a to p fill the visible cells and q
  // to z are hidden.
  hc.Keys(X(46) + "abcdefghijklmnopqrstuvwxyz\r");
  Edit();
  EXPECT_EQ(length, 26);
  EXPECT_EQ(text, "abcdefghijklmnopqrstuvwxyz" + std::string(9, ' '));
  EXPECT_EQ(hc.Text(25, 65, 16), "abcdefghijklmnop");
  // The cursor is on a hidden cell: it shows on the last visible one.
  EXPECT_EQ(CursorNow().row, 25);
  EXPECT_EQ(CursorNow().column, 80);
}

TEST_F(HiddenCells, HiddenCellsAreEditedLikeTheOthers) {
  // Fill the field, then delete in a hidden cell, Home, insert at the start.
  hc.Keys(X(46) + "abcdefghijklmnopqrstuvwxyz" + X(75) + X(75) + X(83) + X(71) + X(82) + "#\r");
  // After 26 letters the cursor is on cell 27, and two Lefts bring it to the y in cell 25. Del
  // removes the y and pulls the z left; Home, Ins and # then push everything one cell right. The
  // length is 26 again, and the cursor ends on the second cell, column 66.
  Edit();
  EXPECT_EQ(text, "#abcdefghijklmnopqrstuvwxz" + std::string(9, ' '));
  EXPECT_EQ(length, 26);
  EXPECT_EQ(hc.Text(25, 65, 16), "#abcdefghijklmno");
  EXPECT_EQ(CursorNow().column, 66);
}

TEST_F(HiddenCells, TheLastHiddenCellEndsTheEdit) {
  hc.Keys(X(79) + X(79));
  text = std::string(35, 'q');
  // Adds to the keys queued above. On a full field End goes to the last cell, where a second End
  // does no harm, and the Z typed there ends the edit without Enter.
  hc.Keys("Z");
  Edit();
  EXPECT_EQ(code, 'Z');
  EXPECT_EQ(text, std::string(34, 'q') + "Z");
}

TEST_F(HiddenCells, ResumeKeepsTheHiddenCells) {
  hc.Keys(X(46) + "abcdefghijklmnopqrst\t\r");
  Edit();
  ASSERT_EQ(code, 9);
  std::string again = text;
  code = kEditFieldResume;
  // The screen shows 16 of the 20 letters, so the last four must survive the resume without being
  // read back from it.
  EditField(again, length, code, 0, 0, kLeave, kEdit, 25, 65);
  EXPECT_EQ(again, "abcdefghijklmnopqrst" + std::string(15, ' '));
  EXPECT_EQ(length, 20);
}

// ---- FileNameGrid -----------------------------------------------------------

std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) {
    std::string name = "NOTE" + std::to_string(i) + ".PAD";
    // Pads to the 12 cells a name takes in the grid, so that screen text can be compared with the
    // element directly.
    name.resize(12, ' ');
    names.push_back(name);
  }
  return names;
}

// The four colours differ, so an attribute tells whether a cell belongs to a label, a name, the
// highlighted name or the frame.
constexpr int kLabel = 9, kItem = 112, kHigh = 23, kFrame = 118;

// Screen cell of grid place j (0-based).
int GridRow(int j) { return 10 + j % 7; }
// Names run down seven rows and then on to the next column, 14 cells to the right. Place 33 is row
// 10 + 5 = 15, column 8 + 14 * 4 = 64.
int GridColumn(int j) { return 8 + 14 * (j / 7); }

struct GridRun {
  // Goes in as the number of names and comes back as the number of the highlighted one, counted
  // from 1.
  int count = 0;
  int code = 0;
};

GridRun RunGrid(HeadlessConsole& hc, const std::vector<std::string>& names, const std::string& keys) {
  hc.Keys(keys);
  GridRun run;
  run.count = static_cast<int>(names.size());
  FileNameGrid(names.data(), run.count, run.code, kLabel, kItem, kHigh, kFrame);
  return run;
}

std::string Repeat(const std::string& keys, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += keys;
  return all;
}

TEST(FileNameGrid, ThreeNamesDownTheFirstColumn) {
  HeadlessConsole hc;
  const auto names = Names(3);
  const GridRun run = RunGrid(hc, names, X(80) + X(80) + "\r");
  EXPECT_EQ(run.code, 13);
  EXPECT_EQ(run.count, 3);
  EXPECT_EQ(hc.Text(7, 7, 16), "3 file(s) found ");
  EXPECT_EQ(hc.Attr(7, 7), kLabel);
  // The label takes 11 cells from column 7, so the name itself starts at column 18.
  EXPECT_EQ(hc.Text(19, 7, 23), "Filename : NOTE3.PAD   ");
  EXPECT_EQ(hc.Attr(19, 18), kLabel);
  EXPECT_EQ(hc.Text(24, 5, 49), "Use cursor keys to select file then press <ENTER>");
  EXPECT_EQ(hc.Attr(24, 5), kLabel);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(hc.Text(GridRow(j), GridColumn(j), 12), names[static_cast<size_t>(j)]);
    EXPECT_EQ(hc.Attr(GridRow(j), GridColumn(j)), j == 2 ? kHigh : kItem);
  }
  EXPECT_EQ(hc.Text(13, 8, 12), std::string(12, ' '));
  EXPECT_EQ(hc.Attr(13, 8), kItem);
  EXPECT_EQ(hc.Attr(16, 76), kItem);  // the blank grid reaches column 76
  EXPECT_EQ(hc.Attr(10, 7), kItem);
}

TEST(FileNameGrid, Frame) {
  HeadlessConsole hc;
  // Escape ends the grid at once and the drawing stays on the screen, so the frame can be checked
  // afterwards. It runs from column 6 to 77 and from row 9 to 17, around seven rows of 70 cells.
  RunGrid(hc, Names(1), "\x1b");
  EXPECT_EQ(hc.Text(9, 6, 72), "\xDA" + std::string(70, '\xC4') + "\xBF");
  EXPECT_EQ(hc.Text(17, 6, 72), "\xC0" + std::string(70, '\xC4') + "\xD9");
  for (int r = 10; r <= 16; ++r) {
    EXPECT_EQ(hc.Char(r, 6), 0xB3);
    EXPECT_EQ(hc.Char(r, 77), 0xB3);
    EXPECT_EQ(hc.Attr(r, 77), kFrame);
  }
  EXPECT_EQ(hc.Attr(9, 6), kFrame);
  EXPECT_EQ(hc.Attr(17, 77), kFrame);
}

TEST(FileNameGrid, FortyNamesMoveByColumns) {
  HeadlessConsole hc;
  const auto names = Names(40);
  // The grid holds 5 columns of 7, or 35 names. The 35th Down reaches name 36, which does not fit,
  // so the grid moves on by a whole column and starts at name 8. Name 36 is then at place 36 - 8 =
  // 28, the top of the last column.
  const GridRun run = RunGrid(hc, names, Repeat(X(80), 35) + "\r");
  EXPECT_EQ(run.count, 36);
  // Names 8 to 40 from the top-left, two empty cells.
  for (int j = 0; j < 33; ++j) {
    EXPECT_EQ(hc.Text(GridRow(j), GridColumn(j), 12), names[static_cast<size_t>(7 + j)]) << j;
  }
  EXPECT_EQ(hc.Text(GridRow(33), GridColumn(33), 12), std::string(12, ' '));
  EXPECT_EQ(hc.Text(GridRow(34), GridColumn(34), 12), std::string(12, ' '));
  EXPECT_EQ(hc.Attr(GridRow(28), GridColumn(28)), kHigh);  // name 36
  EXPECT_EQ(hc.Attr(GridRow(27), GridColumn(27)), kItem);
  // The heading counts all the names, not just the 33 on show.
  EXPECT_EQ(hc.Text(7, 7, 15), "40 file(s) foun");
}

struct GridCase {
  const char* what;
  int names;
  std::string keys;
  int count;
  int code;
  std::string top_left;  // the name in the grid's first cell afterwards
};

class GridKeys : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridKeys, MovesTheHighlight) {
  const GridCase& c = GetParam();
  HeadlessConsole hc;
  const auto names = Names(c.names);
  const GridRun run = RunGrid(hc, names, c.keys);
  EXPECT_EQ(run.count, c.count);
  EXPECT_EQ(run.code, c.code);
  EXPECT_EQ(hc.Text(10, 8, 12), c.top_left);
  // The file name line has to follow the highlight, whichever key moved it.
  EXPECT_EQ(hc.Text(19, 18, 12), names[static_cast<size_t>(c.count - 1)]);
}

// Left and Right move by seven and stop at the first or last name: 38 + 7 is past 40 and gives 40.
// The grid moves when the new name is not on show. From name 36, with name 8 at the top left, four
// Lefts reach name 8 and the fifth goes to name 1 and resets the grid. Likewise 29 Ups reach name
// 7, just above the shown range.
const GridCase kGridCases[] = {
    {"Up on the first name", 3, X(72) + "\r", 1, 13, "NOTE1.PAD   "},
    {"Down on the last name", 3, Repeat(X(80), 5) + "\r", 3, 13, "NOTE1.PAD   "},
    {"Right from 38 of 40 goes to 40", 40, Repeat(X(80), 37) + X(77) + "\r", 40, 13, "NOTE8.PAD   "},
    {"Right moves seven", 40, X(77) + X(77) + "\r", 15, 13, "NOTE1.PAD   "},
    {"Right past the shown names moves the grid", 40, Repeat(X(77), 5) + "\r", 36, 13, "NOTE8.PAD   "},
    {"Right on few names goes to the last", 3, X(77) + "\r", 3, 13, "NOTE1.PAD   "},
    {"Left from name 5 goes to name 1", 40, Repeat(X(80), 4) + X(75) + "\r", 1, 13, "NOTE1.PAD   "},
    {"Left from the first seven resets the grid", 40, Repeat(X(80), 35) + Repeat(X(75), 5) + "\r", 1, 13,
     "NOTE1.PAD   "},
    {"Left moves seven back", 40, Repeat(X(80), 35) + X(75) + "\r", 29, 13, "NOTE8.PAD   "},
    {"Up before the shown names moves the grid back", 40, Repeat(X(80), 35) + Repeat(X(72), 29) + "\r", 7, 13,
     "NOTE1.PAD   "},
    {"PgDn ends with the current name", 40, X(80) + X(81), 2, -81, "NOTE1.PAD   "},
    {"Escape ends", 3, X(80) + "\x1b", 2, 27, "NOTE1.PAD   "},
    {"a letter ends", 3, "q", 1, 'q', "NOTE1.PAD   "},
    {"Home ends", 3, X(71), 1, -71, "NOTE1.PAD   "},
};

INSTANTIATE_TEST_SUITE_P(Keys, GridKeys, ::testing::ValuesIn(kGridCases));

TEST(FileNameGrid, LongNamesShowTheirFirstTwelveCharacters) {
  HeadlessConsole hc;
  std::vector<std::string> names = {"a-very-long-note-name.pad", "SHORT.PAD   "};
  const GridRun run = RunGrid(hc, names, "\r");
  EXPECT_EQ(run.count, 1);
  // Fourteen cells are read to show that the name stops after twelve and leaves the gap between
  // columns blank. The cut applies to the screen alone; the caller's string stays whole.
  EXPECT_EQ(hc.Text(10, 8, 14), "a-very-long-  ");
  EXPECT_EQ(hc.Text(19, 18, 14), "a-very-long-  ");
  EXPECT_EQ(names[0], "a-very-long-note-name.pad");
}

}  // namespace
}  // namespace morvane
