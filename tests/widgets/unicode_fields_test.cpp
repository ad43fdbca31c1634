// Text as people write it typed into the form's fields and the one-line
// input field: every printable character is typed as itself, a wide one
// takes two columns and never splits at a field's edge, and the fields hand
// back UTF-8 exactly as wide (in columns) as they are.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "console/console.h"
#include "platform/text/cell_glyph.h"
#include "tests/support/headless_console.h"
#include "widgets/field_editor.h"
#include "widgets/text_input.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

constexpr int kTop = 6;
constexpr int kLeft = 23;
constexpr std::array<int, 3> kWidths{20, 2, 10};

std::array<std::string, 3> Blank() {
  std::array<std::string, 3> f;
  for (std::size_t i = 0; i < f.size(); ++i) f[i].assign(static_cast<std::size_t>(kWidths[i]), ' ');
  return f;
}

// Pads UTF-8 text with blanks to `columns` screen columns.
std::string Columns(std::string text, int columns) {
  text.append(static_cast<std::size_t>(columns - ShownColumns(text)), ' ');
  return text;
}

TEST(UnicodeFields, NamesInManyScriptsTypedIntoTheFormAreShownAndKept) {
  struct Case {
    const char* typed;
    const char* field;  // what the field holds, without its fill
    int cursor;         // the cursor's column afterwards
  } const cases[] = {
      {"a\xC3\xBC"
       "b",
       "a\xC3\xBC"
       "b",
       kLeft + 3},  // aüb
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       kLeft + 4},                                                                                  // Łódź
      {"\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E", kLeft + 6},  // 王小明
      {"\xE2\x82\xAC"
       "5",
       "\xE2\x82\xAC"
       "5",
       kLeft + 2},                                          // €5
      {"e\xCC\x81", "e\xCC\x81", kLeft + 1},                // a mark typed alone joins the letter before it
      {"\xF0\x9F\x91\x8D", "\xF0\x9F\x91\x8D", kLeft + 2},  // 👍
      {"\xD7\xA9\xD7\x9C", "\xD7\xA9\xD7\x9C", kLeft + 2},  // Hebrew, in typed order
  };
  for (const Case& c : cases) {
    HeadlessConsole con;
    auto fields = Blank();
    SetColors(7, 9);
    con.TypeUtf8(c.typed);
    con.TypeUtf8("\x1b");
    FieldEditor(kTop, kLeft, fields, kWidths);
    EXPECT_EQ(fields[0], Columns(c.field, 20)) << c.typed;
    EXPECT_EQ(con.Utf8Text(kTop, kLeft, 20), Columns(c.field, 20)) << c.typed;
    EXPECT_EQ(CursorNow().column, c.cursor) << c.typed;
    EXPECT_EQ(fields[1], "  ");
  }
}

TEST(UnicodeFields, AWideCharacterNeverSplitsAtTheFieldsEdge) {
  HeadlessConsole con;
  auto fields = Blank();
  SetColors(7, 9);
  // Into the two-column field: 王 fits; a second does not fit after "x".
  con.Type("\r");
  con.TypeUtf8("\xE7\x8E\x8B");
  con.Key(scan::Home);
  con.TypeUtf8("x\xE5\xB0\x8F");
  con.Type("\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  // "x" over the first half of 王 blanks its other half; 小 rings the bell.
  EXPECT_EQ(fields[1], "x ");
  EXPECT_EQ(con.Utf8Text(kTop + 1, kLeft, 2), "x ");
  EXPECT_FALSE(GetCell(kTop + 1, kLeft + 1).ch.IsTrail());
  EXPECT_EQ(con.terminal.bells + con.speaker.bells, 1);
  EXPECT_EQ(con.Text(kTop + 1, kLeft + 2, 1), " ");  // nothing past the field
}

TEST(UnicodeFields, AMarkTypedInTheFieldsLastColumnJoinsTheLetterTypedThere) {
  // The cursor stays on the last column once a letter is typed there: the
  // accent typed next is that letter's, as anywhere else in the field.
  for (const char* typed : {"abcdefghijklmnopqrse\xCC\x81", "abcdefghijklmnopqrstuvwxe\xCC\x81",
                            "abcdefghijklmnopq\xE7\x8E\x8B\xCC\x81"}) {
    HeadlessConsole con;
    auto fields = Blank();
    SetColors(7, 9);
    con.TypeUtf8(typed);
    con.TypeUtf8("\x1b");
    FieldEditor(kTop, kLeft, fields, kWidths);
    const std::string want = std::string(typed).find('\xE7') != std::string::npos
                                 ? "abcdefghijklmnopq\xE7\x8E\x8B\xCC\x81 "
                                 : "abcdefghijklmnopqrse\xCC\x81";
    EXPECT_EQ(fields[0], want) << typed;
    EXPECT_EQ(con.Utf8Text(kTop, kLeft, 20), want) << typed;
  }
}

TEST(UnicodeFields, DelInsAndBackspaceMoveWholeCharacters) {
  HeadlessConsole con;
  auto fields = Blank();
  fields[2] = Columns(
      "\xE7\x8E\x8B"
      "ab\xE5\xB0\x8F"
      "cd",
      10);  // 王ab小cd: 8 columns
  SetColors(7, 9);
  MoveCursor(kTop + 2, kLeft);
  PrintUtf8(fields[2]);
  con.Type("\r\r");
  con.Key(scan::Del);  // 王 goes: ab小cd
  con.Key(scan::Right);
  con.Key(scan::Right);
  con.Key(scan::Ins);  // ab 小cd
  con.Key(scan::End);  // the last column
  con.Type("\b");      // the character before it: the blank after d
  con.Type("\x1b");
  FieldEditor(kTop, kLeft, fields, kWidths);
  EXPECT_EQ(fields[2], Columns("ab \xE5\xB0\x8F"
                               "cd",
                               10));
  EXPECT_EQ(con.Utf8Text(kTop + 2, kLeft, 10), fields[2]);
  // Ins that pushes a wide character over the edge blanks it.
  auto wide = Blank();
  wide[1] = "\xE7\x8E\x8B";  // 王 fills the two-column field
  con.Type("\r");
  con.Key(scan::Ins);
  con.Type("\x1b");
  FieldEditor(kTop, kLeft, wide, kWidths);
  EXPECT_EQ(wide[1], "  ");
}

TEST(UnicodeFields, TheInputFieldTakesEveryPrintableCharacter) {
  HeadlessConsole con;
  MoveCursor(25, 48);
  std::string text;
  int exit_code = -1;
  con.TypeUtf8(
      "\xC5\x82\xC3\xB3"
      "d\xC5\xBA\xE7\x8E\x8B\r");  // łódź王
  TextInput(text, 8, 0, -1, exit_code, 112);
  EXPECT_EQ(text,
            "\xC5\x82\xC3\xB3"
            "D\xC5\xBA\xE7\x8E\x8B");  // a-z in capitals, as ever
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(con.Utf8Text(25, 48, 8),
            "\xC5\x82\xC3\xB3"
            "D\xC5\xBA\xE7\x8E\x8B  ");
  // A wide character does not fit the last column: the bell, nothing typed.
  MoveCursor(24, 1);
  text = "abcdefg";
  con.Key(scan::End);
  con.TypeUtf8("\xE7\x8E\x8B\r");
  TextInput(text, 8, 0, 0, exit_code, 112);
  EXPECT_EQ(text, "abcdefg");
  EXPECT_EQ(con.terminal.bells + con.speaker.bells, 1);
  // An accent typed alone goes onto the letter before it: one column.
  MoveCursor(22, 1);
  text.clear();
  con.TypeUtf8("jose\xCC\x81!\r");
  TextInput(text, 8, 0, 0, exit_code, 112);
  EXPECT_EQ(text, "jose\xCC\x81!");
  EXPECT_EQ(con.Utf8Text(22, 1, 6), "jose\xCC\x81! ");
  // Backspace takes a wide character whole.
  MoveCursor(23, 1);
  text = "a\xE7\x8E\x8B";
  con.Key(scan::End);
  con.Type("\b\r");
  TextInput(text, 8, 0, 0, exit_code, 112);
  EXPECT_EQ(text, "a");
  EXPECT_EQ(con.Utf8Text(23, 1, 3), "a  ");
}

}  // namespace
}  // namespace morvane
