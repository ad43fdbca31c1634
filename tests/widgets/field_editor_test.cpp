// The form editor over the ten card fields: each case is a key sequence on
// the card form and the fields, screen cells and cursor it must leave.
#include "widgets/field_editor.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/console.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

// Field k sits on row kTop + k - 1, so the ten fields take rows 6 to 15. The cursor positions in
// the cases are absolute: field 5 is row 10 and its first cell is column 23.
constexpr int kTop = 6;
constexpr int kLeft = 23;
constexpr std::array<int, 10> kWidths{20, 35, 35, 20, 2, 10, 47, 47, 20, 20};
// The attribute keeps the background as 9 - 8 = 1, so a cell typed by the editor reads 7 + 16 =
// 23.
constexpr int kTyped = 7 + 16 * 1;  // 7 on 9, the colour the form edits in

using Fields = std::array<std::string, 10>;

// Each field is filled with blanks to its full width, so the later comparison is exact down to the
// trailing cells.
Fields BlankFields() {
  Fields f;
  for (std::size_t i = 0; i < f.size(); ++i) f[i].assign(static_cast<std::size_t>(kWidths[i]), ' ');
  return f;
}

// Works both ways: shorter text gets trailing blanks and longer text is cut. Pad("ab9", 20) gives
// the three characters and 17 blanks.
std::string Pad(std::string text, int width) {
  text.resize(static_cast<std::size_t>(width), ' ');
  return text;
}

// One key of a script: an ordinary character or an extended key.
struct K {
  std::string code;
  // The text ends at its first NUL, so a literal can't be mistaken for an extended key in Script.
  K(const char* text) : code(text) {}                 // NOLINT
  K(int scan_code) : code(ExtendedKey(scan_code)) {}  // NOLINT
};

void Script(HeadlessConsole& console, const std::vector<K>& keys) {
  for (const K& k : keys) {
    // An extended key is two bytes, NUL and then the scan code. Everything else is typed as
    // ordinary text, which may be several characters long.
    if (k.code.size() == 2 && k.code[0] == '\0') {
      // The cast keeps scan codes above 127 from turning negative where char is signed.
      console.Key(static_cast<unsigned char>(k.code[1]));
    } else {
      console.Type(k.code);
    }
  }
}

// Expected fields are laid over the starting ones, so an empty expect list means that the keys
// must leave all ten fields as they were.
struct Case {
  const char* name;
  std::vector<std::pair<int, std::string>> start;   // field (1-based) -> text
  std::vector<K> keys;                              // Escape is added at the end
  std::vector<std::pair<int, std::string>> expect;  // fields that differ from start
  int cursor_row;
  int cursor_column;
};

// Twenty letters fill field 1 exactly, so a case can see what happens to the character in its last
// cell.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRST";
const std::string kComment = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijk";  // 47

// In ThreeLettersInTwoCharState, four Downs reach field 5 on row 10, whose two cells are columns
// 23 and 24. X fills the first and Y the second; the cursor can't go further, so Z replaces Y,
// leaving "XZ" and column 24.
const Case kCases[] = {
    {"TypeOverwritesAndMovesRight", {}, {"ab9"}, {{1, "ab9"}}, 6, 26},
    {"ThreeLettersInTwoCharState",
     {},
     {scan::Down, scan::Down, scan::Down, scan::Down, "XYZ"},
     {{5, "XZ"}},
     10,
     24},
    {"RightStopsAtLastCell",
     {},
     {scan::Down, scan::Down, scan::Down, scan::Down, scan::Right, scan::Right, scan::Right, "Q"},
     {{5, " Q"}},
     10,
     24},
    {"LeftStopsAtFirstCell",
     {},
     {scan::Left, scan::Left, "A", scan::Left, scan::Left, "B"},
     {{1, "B"}},
     6,
     24},
    {"HomeAndEnd", {{1, "HELLO"}}, {scan::End, "Z", scan::Home, "J"}, {{1, Pad("JELLO", 19) + "Z"}}, 6, 24},
    {"EndGoesToLastCellWhateverItHolds", {{2, "SHORT"}}, {scan::Down, scan::End}, {}, 7, 23 + 34},
    {"DelShiftsLeftAndPadsWithBlank", {{1, "ABCDE"}}, {scan::Right, scan::Del}, {{1, "ACDE"}}, 6, 24},
    {"DelAtLastCellBlanksIt",
     {{1, kAlphabet}},
     {scan::End, scan::Del},
     {{1, kAlphabet.substr(0, 19) + " "}},
     6,
     42},
    {"InsAtLastCellBlanksIt",
     {{1, kAlphabet}},
     {scan::End, scan::Ins},
     {{1, kAlphabet.substr(0, 19) + " "}},
     6,
     42},
    {"InsAtFirstCellOfCommentDropsLast",
     {{7, kComment}},
     {scan::Down, scan::Down, scan::Down, scan::Down, scan::Down, scan::Down, scan::Ins},
     {{7, " " + kComment.substr(0, 46)}},
     12,
     23},
    {"InsInTheMiddle", {{1, "ABCDE"}}, {scan::Right, scan::Right, scan::Ins, "x"}, {{1, "ABxCDE"}}, 6, 26},
    {"BackspaceDeletesLeft", {{1, "ABCDE"}}, {scan::Right, scan::Right, "\b"}, {{1, "ACDE"}}, 6, 24},
    {"BackspaceOnFirstCellDoesNothing", {{1, "ABCDE"}}, {"\b"}, {}, 6, 23},
    {"UpOnFirstFieldDoesNothing", {{1, "ABCDE"}}, {scan::Right, scan::Up}, {}, 6, 24},
    {"UpGoesToFirstCellOfPreviousField",
     {},
     {scan::Down, scan::Down, scan::Right, scan::Up, "U"},
     {{2, "U"}},
     7,
     24},
    {"EnterAndDownGoToNextFieldStart",
     {},
     {"A", "\r", "B", scan::Down, "C"},
     {{1, "A"}, {2, "B"}, {3, "C"}},
     8,
     24},
    {"EnterOnTenthFieldWrapsToFirst",
     {{1, "ABC"}},
     {"\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", scan::Right, "\r", "Z"},
     {{1, "ZBC"}},
     6,
     24},
    {"DownOnTenthFieldWrapsToFirst",
     {},
     {scan::Down, scan::Down, scan::Down, scan::Down, scan::Down, scan::Down, scan::Down, scan::Down,
      scan::Down, scan::Down},
     {},
     6,
     23},
    {"IgnoredKeys",
     {{1, "ABC"}},
     {"\t", "{", "|", "}", "~", "\x7f", "\x01", scan::PgDn, scan::F2},
     {},
     6,
     23},
    {"BlankAndAtSignAndStarAreText", {{1, "ABCD"}}, {" ", "@", "*"}, {{1, " @*D"}}, 6, 26},
};

class FieldEditorTest : public ::testing::TestWithParam<Case> {};

TEST_P(FieldEditorTest, KeysLeaveFieldsScreenAndCursor) {
  const Case& c = GetParam();
  HeadlessConsole console;
  Fields fields = BlankFields();
  for (const auto& [k, text] : c.start)
    fields[static_cast<std::size_t>(k - 1)] = Pad(text, kWidths[static_cast<std::size_t>(k - 1)]);
  // The caller shows the fields before the editor runs.
  SetColors(0, 7);
  // The check at the end reads all ten rows, including fields the keys never visit, so each must
  // be on the screen beforehand.
  for (int k = 1; k <= 10; ++k) {
    MoveCursor(kTop + k - 1, kLeft);
    PrintText(fields[static_cast<std::size_t>(k - 1)]);
  }
  // Copied before the call because the editor changes fields in place.
  Fields expected = fields;
  for (const auto& [k, text] : c.expect)
    expected[static_cast<std::size_t>(k - 1)] = Pad(text, kWidths[static_cast<std::size_t>(k - 1)]);

  SetColors(7, 9);
  Script(console, c.keys);
  // The whole script is queued before the editor starts, since the call returns only after it has
  // read its keys up to Escape.
  console.Type("\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);

  EXPECT_EQ(fields, expected);
  // The screen is compared apart from the strings, so an edit that changes the field but isn't
  // drawn, or the reverse, fails here.
  for (int k = 1; k <= 10; ++k) {
    EXPECT_EQ(console.Text(kTop + k - 1, kLeft, kWidths[static_cast<std::size_t>(k - 1)]),
              expected[static_cast<std::size_t>(k - 1)])
        << "field " << k << " on the screen";
  }
  EXPECT_EQ(CursorNow().row, c.cursor_row);
  EXPECT_EQ(CursorNow().column, c.cursor_column);
  EXPECT_FALSE(CursorNow().visible);
  // A key left over would mean that the editor returned before it reached the Escape.
  EXPECT_TRUE(console.terminal.script.empty());
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Keys, FieldEditorTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first field holds "ABCDE", shown in colours 0 on 7; the colours in
// force afterwards are 7 on 9.
Fields FirstFieldShownInOtherColours() {
  Fields fields = BlankFields();
  fields[0] = Pad("ABCDE", 20);
  // The order matters: text is printed in the colours in force at that moment, so the field gets 0
  // + 16 * 7 = 112, and the later switch affects only what the editor writes.
  SetColors(0, 7);
  MoveCursor(kTop, kLeft);
  PrintText(fields[0]);
  SetColors(7, 9);
  return fields;
}

TEST(FieldEditor, TypedTextTakesTheCurrentColourAndOthersKeepTheirs) {
  HeadlessConsole console;
  Fields fields = FirstFieldShownInOtherColours();
  console.Type("x");
  console.Type("\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  EXPECT_EQ(console.Char(kTop, kLeft), 'x');
  EXPECT_EQ(console.Attr(kTop, kLeft), kTyped);
  // The neighbour still has 112, not 23: typing repaints one cell and not the field.
  EXPECT_EQ(console.Attr(kTop, kLeft + 1), 0 + 16 * 7);
}

// Del on the first cell drops the A, moves BCDE left and brings in a blank at the end. Unlike
// typing, it recolours all 20 cells, columns 23 to 42, even those whose character stays blank.
TEST(FieldEditor, DelRewritesTheWholeFieldInTheCurrentColour) {
  HeadlessConsole console;
  Fields fields = FirstFieldShownInOtherColours();
  console.Key(scan::Del);
  console.Type("\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  EXPECT_EQ(console.Text(kTop, kLeft, 20), Pad("BCDE", 20));
  for (int c = kLeft; c < kLeft + 20; ++c) EXPECT_EQ(console.Attr(kTop, c), kTyped);
  EXPECT_EQ(console.Attr(kTop, kLeft + 20), 7);  // beyond the field: untouched
}

TEST(FieldEditor, SoftKeysF9AndF10TypeTheirCharactersAndF4IsIgnored) {
  HeadlessConsole console;
  SetFunctionKeyText(9, "*");
  SetFunctionKeyText(10, "@");
  // The text for F4 is one of the characters that the IgnoredKeys case shows being dropped when
  // typed. Its key comes between the other two, so if it were accepted the field would read "*~@".
  SetFunctionKeyText(4, "~");
  Fields fields = BlankFields();
  console.Key(scan::F9);
  console.Key(scan::F4);
  console.Key(scan::F10);
  console.Type("\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  EXPECT_EQ(fields[0], Pad("*@", 20));
}

TEST(FieldEditor, ShortFieldsArePaddedToTheirWidth) {
  HeadlessConsole console;
  // Unlike the other tests, this one passes strings of length zero, so the editor has to widen
  // them itself before End can reach the last cell.
  Fields fields;  // all empty
  console.Key(scan::End);
  console.Type("Z\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  // All ten are checked although the keys stay in field 1, as padding must not depend on a visit.
  for (std::size_t i = 0; i < fields.size(); ++i)
    EXPECT_EQ(fields[i].size(), static_cast<std::size_t>(kWidths[i]));
  // End puts the cursor on cell 20, so 19 blanks come before the Z.
  EXPECT_EQ(fields[0], Pad("", 19) + "Z");
}

TEST(FieldEditor, HotKeyRunsWhileTheEditorWaits) {
  HeadlessConsole console;
  int runs = 0;
  TrapHotKey(5, [&] { ++runs; });
  EnableHotKey(5);
  Fields fields = BlankFields();
  console.Type("A");
  // The hot key comes between two letters: its handler must run once, add no text and leave the
  // cursor in place, so that B lands right after A.
  console.Key(scan::F5);
  console.Type("B\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(fields[0], Pad("AB", 20));
}

}  // namespace
}  // namespace morvane
