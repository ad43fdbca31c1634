// Notes as other programs write them: typed text beyond code page 437 is
// kept and saved as UTF-8, a note of the earlier version (code page 437
// bytes) opens with its letters and is UTF-8 once saved, and the cursor,
// the window and word wrap count screen columns, a wide character two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notepad/note_pad.h"
#include "tests/notepad/note_pad_fixture.h"

namespace morvane {
namespace {

using testing::X;

const std::string kTop = X(scan::CtrlPgUp);

// A saved note: the lines, then empty lines up to 200, each ended by CR LF.
std::string Note(const std::vector<std::string>& first) {
  std::string bytes;
  for (int i = 0; i < 200; ++i)
    bytes += (i < static_cast<int>(first.size()) ? first[static_cast<size_t>(i)] : "") + "\r\n";
  return bytes;
}

class UnicodeNotesTest : public testing::NoteDirectory {};

TEST_F(UnicodeNotesTest, TextBeyondCodePage437IsTypedShownAndSavedAsUtf8) {
  const std::string text =
      "Preis 5 \xE2\x82\xAC, \xC5\x81\xC3\xB3"
      "d\xC5\xBA, \xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E!";
  Feed(X(scan::AltC) + "new\r" + kTop);
  hc.TypeUtf8(text);  // Preis 5 €, Łódź, 王小明!
  Shot();
  Feed("\x1b" + X(scan::AltC) + "EURO\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  // 王小明 takes six columns; the cursor stands after "!", at column 25.
  EXPECT_EQ(shots[0].Utf8(5, 5, 25), text + " ");
  EXPECT_EQ(shots[0].cursor.column, 4 + 25);
  EXPECT_EQ(ReadFile("EURO.pad"), Note({text}));
}

TEST_F(UnicodeNotesTest, ANoteOfTheEarlierVersionOpensInItsLettersAndIsUtf8OnceSaved) {
  WriteFile("OLD.pad",
            "Gr\x81\xE1"
            "e aus M\x81nchen\r\n \xC9\xCD\xBB\r\n");  // Grüße aus München, " ╔═╗"
  Feed("\r\r");
  Shot();
  Feed("\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Utf8(5, 5, 17),
            "Gr\xC3\xBC\xC3\x9F"
            "e aus M\xC3\xBCnchen");
  EXPECT_EQ(ReadFile("OLD.pad"), Note({"Gr\xC3\xBC\xC3\x9F"
                                       "e aus M\xC3\xBCnchen",
                                       " \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"}));
}

TEST_F(UnicodeNotesTest, AUtf8NoteOpensAsWrittenAndTheCursorCountsColumns) {
  // Brötchen 王小 ok: B at column 1, 王 at 10-11, 小 at 12-13, "ok" at 15-16.
  const std::string line = "Br\xC3\xB6tchen \xE7\x8E\x8B\xE5\xB0\x8F ok";
  WriteFile("NEW.pad", line + "\r\n");
  Feed("\r\r" + X(scan::End));
  Shot();  // End: after the text and one blank, column 18
  std::string rights;
  for (int i = 0; i < 9; ++i) rights += X(scan::Right);
  Feed(X(scan::Home) + rights);
  Shot();  // on 王, column 10
  Feed(X(scan::Right));
  Shot();  // over both halves of 王, onto 小 at column 12
  Feed(X(scan::Left));
  Shot();  // back onto 王
  Feed("\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_EQ(shots[0].Utf8(5, 5, 17), line + " ");
  EXPECT_EQ(shots[0].cursor.column, 4 + 18);
  EXPECT_EQ(shots[1].cursor.column, 4 + 10);
  EXPECT_EQ(shots[2].cursor.column, 4 + 12);
  EXPECT_EQ(shots[3].cursor.column, 4 + 10);
  EXPECT_EQ(ReadFile("NEW.pad"), Note({line}));
}

TEST_F(UnicodeNotesTest, ALetterAndTheMarkAfterItTakeOneColumnTypedOrRead) {
  // "Jose" and a combining acute accent, then "!": the accent goes onto the
  // "e" it follows, as the card fields show it, whether typed or read.
  const std::string line = "Jose\xCC\x81!";
  WriteFile("READ.pad", line + "\r\n");
  Feed("\r\r" + X(scan::End));
  Shot();
  Feed("\x1b\r");
  NotePad();
  Feed(X(scan::AltC) + "new\r" + kTop);
  hc.TypeUtf8(line);
  Shot();
  Feed("\x1b" + X(scan::AltC) + "TYPED\r");
  NotePad();
  ASSERT_EQ(shots.size(), 2u);
  for (const auto& shot : shots) {
    EXPECT_EQ(shot.Utf8(5, 5, 6), line + " ");
    EXPECT_EQ(shot.Utf8(5, 9, 1), "!");
  }
  EXPECT_EQ(shots[1].cursor.column, 4 + 6);
  EXPECT_EQ(ReadFile("TYPED.pad"), Note({line}));
}

TEST_F(UnicodeNotesTest, AFullNoteOfWideCharactersSaysHowManyCharactersAreNotSaved) {
  // 200 lines of 100 wide characters (200 columns) wrap to more lines than
  // the note has: the count said before the save is of characters, what
  // the saved file lacks, and no character is cut in half.
  std::string line;
  for (int i = 0; i < 100; ++i) line += "\xE7\x8E\x8B";  // 王
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += line + "\r\n";
  WriteFile("WIDE.pad", bytes);
  Feed("\r\r\x1b");
  Shot();
  Feed("\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  const std::string warning = shots[0].Text(24, 1, 80);
  const std::size_t number = warning.find_first_of("0123456789");
  ASSERT_NE(number, std::string::npos) << warning;
  const std::string saved = ReadFile("WIDE.pad");
  long kept = 0;
  for (std::size_t at = 0; (at = saved.find("\xE7\x8E\x8B", at)) != std::string::npos; at += 3) ++kept;
  EXPECT_EQ(std::stol(warning.substr(number)), 20000 - kept) << warning;
  std::string cleaned = saved;
  for (std::size_t at = 0; (at = cleaned.find("\xE7\x8E\x8B", at)) != std::string::npos;)
    cleaned.erase(at, 3);
  EXPECT_EQ(cleaned.find_first_not_of("\r\n "), std::string::npos) << "a character was cut";
}

TEST_F(UnicodeNotesTest, WordWrapCountsColumns) {
  // Fifteen words of two wide characters (four columns) and a blank each:
  // at the margin of 60 columns twelve words fit on a line, as twelve words
  // of four letters do.
  std::string words;
  for (int i = 0; i < 15; ++i) words += std::string(i ? " " : "") + "\xE7\x8E\x8B\xE5\xB0\x8F";
  std::string twelve, three;
  for (int i = 0; i < 12; ++i) twelve += std::string(i ? " " : "") + "\xE7\x8E\x8B\xE5\xB0\x8F";
  for (int i = 0; i < 3; ++i) three += std::string(i ? " " : "") + "\xE7\x8E\x8B\xE5\xB0\x8F";
  Feed(X(scan::AltC) + "new\r" + kTop);
  hc.TypeUtf8(words);
  Shot();
  Feed("\x1b" + X(scan::AltC) + "WIDE\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(ReadFile("WIDE.pad"), Note({twelve, three}));
  EXPECT_EQ(shots[0].Utf8(5, 5, 59), twelve);
  EXPECT_EQ(shots[0].cursor.row, 6);
  EXPECT_EQ(shots[0].cursor.column, 4 + 15);
}

}  // namespace
}  // namespace morvane
