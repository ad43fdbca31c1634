/*
 * Drives TextInput on a headless console and checks what it leaves behind. Each test builds the
 * console, queues any keys, and places the cursor where the field is to start. The call then edits
 * the string in place and sets the exit code. A table runs the editing and finishing keys through
 * one shared body, while separate tests cover overlong text, the sound for a refused key and the
 * cursor shapes. Shapes in the middle of editing are read from hot-key handlers, because TextInput
 * returns only when the field is finished.
 */
#include "widgets/text_input.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

// An extended key inside a key string.
constexpr auto X = &ExtendedKey;

constexpr int kRow = 10;
constexpr int kColumn = 20;

struct Case {
  const char* what;
  std::string initial;
  // Also the number of screen cells compared after the call, so field must be exactly this long.
  int max_length;
  // The rows use 0 for off and -1 for on, here and in upper_case.
  int digits_only;
  int upper_case;
  // Queued whole before the call, so the string must itself finish the field: by Enter, by another
  // leaving key or by filling the last cell.
  std::string keys;
  std::string text;  // the result
  // In the rows, 0 is leaving forwards (Enter, Tab, Down, a full field), 1 is leaving backwards
  // (Up, Shift+Tab, Left at position 1) and 2 is Escape.
  int exit_code;
  // Padded with blanks and held as screen bytes, whereas text is UTF-8: the last row expects the
  // single byte FE here and three bytes in text.
  std::string field;  // the field's cells afterwards
};

class TextInputTable : public ::testing::TestWithParam<Case> {};

TEST_P(TextInputTable, EditsAndFinishes) {
  const Case& c = GetParam();
  HeadlessConsole hc;
  hc.Keys(c.keys);
  MoveCursor(kRow, kColumn);
  std::string text = c.initial;
  // No row expects -5, so a call that never sets the code fails.
  int exit_code = -5;
  TextInput(text, c.max_length, c.digits_only, c.upper_case, exit_code, 112);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(exit_code, c.exit_code);
  EXPECT_EQ(hc.Text(kRow, kColumn, c.max_length), c.field);
  // Blank cells past the text must carry the field's colour too.
  for (int i = 0; i < c.max_length; ++i) EXPECT_EQ(hc.Attr(kRow, kColumn + i), 112) << i;
  EXPECT_FALSE(CursorNow().visible);
}

// Typing overwrites unless Ins is on. For "Ctrl+Right on the last word stays", the first jump
// reaches the T of TWO, the second does not move, and X replaces the T, giving "ONE XWO".
const Case kCases[] = {
    {"typed name in capitals", "", 8, 0, -1, "memo\r", "MEMO", 0, "MEMO    "},
    {"eight characters finish without Enter", "", 8, 0, -1, "abcdefgh", "ABCDEFGH", 0, "ABCDEFGH"},
    {"inserting to a full field finishes", "ABCDEF", 8, 0, 0, X(82) + "XY", "XYABCDEF", 0, "XYABCDEF"},
    {"Ins refused on a full field", "ABCDEFGH", 8, 0, 0, X(82) + "Z" + X(71) + "\r", "ZBCDEFGH", 0,
     "ZBCDEFGH"},
    {"insert inside the text", "ABC", 8, 0, 0, X(82) + "X\r", "XABC", 0, "XABC    "},
    {"lower case kept without the option", "", 8, 0, 0, "mE\r", "mE", 0, "mE      "},
    {"Left at position 1", "AB", 8, 0, 0, X(75), "AB", 1, "AB      "},
    {"Up", "AB", 8, 0, 0, X(77) + X(72), "AB", 1, "AB      "},
    {"Shift+Tab", "AB", 8, 0, 0, X(15), "AB", 1, "AB      "},
    {"Right past the last cell", "ABC", 3, 0, 0, X(77) + X(77) + X(77), "ABC", 0, "ABC"},
    {"Down", "AB", 8, 0, 0, X(80), "AB", 0, "AB      "},
    {"Tab", "AB", 8, 0, 0, "\t", "AB", 0, "AB      "},
    {"End on a full field finishes", "ABCDEFGH", 8, 0, 0, X(79), "ABCDEFGH", 0, "ABCDEFGH"},
    {"Escape hands back the edited text", "AB", 8, 0, 0, X(79) + "x\x1b", "ABx", 2, "ABx     "},
    {"Ctrl+Right on the last word stays", "ONE TWO", 8, 0, 0, X(116) + X(116) + "X\r", "ONE XWO", 0,
     "ONE XWO "},
    {"Ctrl+Left inside a word", "ONE TWO", 8, 0, 0, X(79) + X(75) + X(115) + "X\r", "ONE XWO", 0, "ONE XWO "},
    {"Ctrl+Left over blanks to the previous word", "ONE  TWO", 8, 0, 0, X(116) + X(115) + "X\r", "XNE  TWO",
     0, "XNE  TWO"},
    {"Alt+R brings back the entry text", "ABC", 8, 0, 0, "XY" + X(19) + "\r", "ABC", 0, "ABC     "},
    {"Alt+R then typing starts at the first cell", "ABC", 8, 0, 0, X(79) + X(19) + "Z\r", "ZBC", 0,
     "ZBC     "},
    {"Alt+C clears the text", "ABC", 8, 0, 0, X(46) + "\r", "", 0, "        "},
    {"Alt+C then typing and Down", "ABC", 8, 0, 0, X(46) + "Q" + X(80), "Q", 0, "Q       "},
    {"digits only drops a letter", "1", 8, -1, 0, X(79) + "a2\r", "12", 0, "12      "},
    {"blanks typed or skipped stay inside", "", 8, 0, 0, "A" + X(77) + X(77) + "B\r", "A  B", 0, "A  B    "},
    {"blanks skipped past the end do not count", "AB", 8, 0, 0, X(79) + X(77) + "\r", "AB", 0, "AB      "},
    {"typed blank at the end counts", "AB", 8, 0, 0, X(79) + " \r", "AB ", 0, "AB      "},
    {"Del under the cursor", "ABCD", 8, 0, 0, X(77) + X(83) + "\r", "ACD", 0, "ACD     "},
    {"Del past the text does nothing", "AB", 8, 0, 0, X(79) + X(83) + "\r", "AB", 0, "AB      "},
    {"Backspace", "ABCD", 8, 0, 0, X(79) + "\b\r", "ABC", 0, "ABC     "},
    {"Backspace inside", "ABCD", 8, 0, 0, X(77) + X(77) + "\b\r", "ACD", 0, "ACD     "},
    {"Backspace at position 1", "ABCD", 8, 0, 0, "\b\r", "ABCD", 0, "ABCD    "},
    {"Ctrl+End blanks the rest", "ABCDEF", 8, 0, 0, X(77) + X(77) + X(117) + "\r", "AB", 0, "AB      "},
    {"other keys are ignored", "AB", 8, 0, 0, "\x01" + X(59) + X(73) + "\r", "AB", 0, "AB      "},
    {"graphics characters are typed", "", 8, 0, -1, "\xFE\x14\r", "\xE2\x96\xA0", 0, "\xFE       "},
};

// Tests are numbered by row, so a row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Keys, TextInputTable, ::testing::ValuesIn(kCases));

TEST(TextInput, TextLongerThanTheFieldIsRefusedAtOnce) {
  HeadlessConsole hc;
  MoveCursor(kRow, kColumn);
  std::string text = "ABCDEFGHIJ";
  // Starts at 2 so that the 0 expected below must come from the call. No keys are queued, as the
  // refusal comes before any is read.
  int exit_code = 2;
  TextInput(text, 8, 0, 0, exit_code, 112);
  EXPECT_EQ(text, "ABCDEFGHIJ");
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(hc.Text(kRow, kColumn, 10), std::string(10, ' '));
  // Still 7 rather than 112: the field was not even painted.
  EXPECT_EQ(hc.Attr(kRow, kColumn), 7);
}

TEST(TextInput, DigitsOnlyRefusalPlaysTwoNotes) {
  HeadlessConsole hc;
  hc.Keys("x\r");
  MoveCursor(kRow, kColumn);
  std::string text;
  int exit_code = 0;
  TextInput(text, 4, -1, 0, exit_code, 112);
  EXPECT_EQ(text, "");
  // An ASSERT, since the lines below index both notes.
  ASSERT_EQ(hc.speaker.notes.size(), 2u);
  EXPECT_NEAR(hc.speaker.notes[0].hertz, 330, 1);  // E of octave 3
  EXPECT_NEAR(hc.speaker.notes[1].hertz, 262, 1);  // C of octave 3
}

TEST(TextInput, CursorFollowsPositionAndShowsTheMode) {
  HeadlessConsole hc;
  // Shows that the handler ran; without it, expectations that were never reached would pass.
  bool checked = false;
  // A hot key runs while the field polls; it looks at the cursor.
  TrapHotKey(5, [&] {
    const CursorState& c = CursorNow();
    EXPECT_EQ(c.row, kRow);
    EXPECT_EQ(c.column, kColumn + 1);
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.start_line, 0);  // insert: a full block
    EXPECT_EQ(c.stop_line, 7);
    checked = true;
  });
  EnableHotKey(5);
  // Each hot key comes a little later, once the keys before it are handled.
  hc.Keys(X(77) + X(82));
  hc.After(50);
  hc.Keys(X(63) + X(82));
  hc.After(50);
  hc.Keys(X(64) + "\r");
  TrapHotKey(6, [&] {
    EXPECT_EQ(CursorNow().start_line, 6);  // overwrite: lines 6 to 7
    EXPECT_EQ(CursorNow().stop_line, 7);
  });
  EnableHotKey(6);
  MoveCursor(kRow, kColumn);
  std::string text = "ABC";
  int exit_code = 0;
  TextInput(text, 8, 0, 0, exit_code, 112);
  EXPECT_TRUE(checked);
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(CursorNow().row, kRow);
  // One Right was typed and Ins does not move the cursor, so it ends one cell in.
  EXPECT_EQ(CursorNow().column, kColumn + 1);
}

TEST(TextInput, MonochromeCursorShapes) {
  HeadlessConsole hc;
  hc.terminal.colors = false;
  const ConsoleDevices devices = InstalledDevices();
  InstallConsole(devices);  // detect the display again without colours
  // No real start line is -1, so a handler that never runs fails the check.
  int seen_start = -1;
  TrapHotKey(5, [&] { seen_start = CursorNow().start_line; });
  EnableHotKey(5);
  hc.Keys(X(63) + "\r");
  MoveCursor(kRow, kColumn);
  std::string text;
  int exit_code = 0;
  TextInput(text, 8, 0, 0, exit_code, 112);
  EXPECT_EQ(seen_start, 12);
  EXPECT_EQ(CursorNow().stop_line, 13);
}

}  // namespace
}  // namespace morvane
