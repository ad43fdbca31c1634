#include "notepad/note_pad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <utility>

#include "console/device_services.h"
#include "console/direct_video.h"
#include "tests/notepad/note_pad_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace morvane {
namespace {

using testing::FaultyFileSystem;
using testing::X;

const std::string kTop = X(scan::CtrlPgUp);  // the editor's cursor to line 1, column 1

// A note file as the note pad writes it: these lines, then empty ones, 200
// in all, each ended by CR LF.
std::string Note(const std::vector<std::string>& first) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) {
    if (i < static_cast<int>(first.size())) bytes += first[static_cast<size_t>(i)];
    bytes += "\r\n";
  }
  return bytes;
}

std::string Lines(int n) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) bytes += "line number " + std::to_string(i) + "\r\n";
  return bytes;
}

class NotePadTest : public testing::NoteDirectory {
 protected:
  void SetUp() override {
    NoteDirectory::SetUp();
    // What the note pad opens over.
    FastPrintAt("DESKTOP", 3, 10, 30);
    MoveCursor(12, 34, 1, 6, 7);
  }
  void ExpectDesktopBack() {
    EXPECT_EQ(hc.Text(3, 10, 7), "DESKTOP");
    EXPECT_EQ(hc.Attr(3, 10), 30);
    EXPECT_EQ(hc.Text(12, 1, 80), std::string(80, ' '));
    EXPECT_EQ(hc.Attr(25, 80), 7);
    EXPECT_EQ(CursorNow().row, 12);
    EXPECT_EQ(CursorNow().column, 34);
    EXPECT_TRUE(CursorNow().visible);
    EXPECT_EQ(CurrentAttribute(), 7);
  }
  void ExpectAllKeysUsed() {
    EXPECT_TRUE(hc.terminal.script.empty());
    EXPECT_EQ(PeekKey(), 0);
  }
};

TEST_F(NotePadTest, NoNoteFileIsSavedAsMemopad) {
  Feed("\r" + kTop + "Hello\x1b");
  Shot();
  Feed("\r");
  Shot(500);
  NotePad();
  EXPECT_EQ(ReadFile("Memopad.pad"), Note({"Hello"}));
  EXPECT_EQ(Files(), std::set<std::string>{"Memopad.pad"});
  ASSERT_EQ(shots.size(), 2u);
  // The prompt offers "*", the name the pattern "*.pad" leaves.
  EXPECT_EQ(shots[0].Text(25, 1, 55), "Type in fileName to Save or <Esc> to abort.    *       ");
  EXPECT_EQ(shots[0].Attr(25, 1), 15);
  EXPECT_EQ(shots[0].Attr(25, 48), 112);
  EXPECT_EQ(shots[0].Attr(25, 55), 112);
  // Printed at the cursor, which Enter left on the field's first cell.
  EXPECT_EQ(shots[1].Text(25, 48, 21), " SAVED...Memopad.pad ");
  ExpectDesktopBack();
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, NoteScreenAndColours) {
  Feed("\r" + kTop + "Some words");
  Shot();
  Feed("\x1b\x1b");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  const auto& s = shots[0];
  EXPECT_EQ(s.rows[1], std::string(80, '\xFE'));
  EXPECT_EQ(s.Attr(1, 1), 15);
  EXPECT_EQ(s.Text(4, 3, 74), "\xFE\xC9" + std::string(70, '\xCD') + "\xBB\xFE");
  EXPECT_EQ(s.Attr(4, 4), 15);
  EXPECT_EQ(s.Text(12, 4, 1), "\xBA");
  EXPECT_EQ(s.Text(19, 75, 1), "\xBC");
  EXPECT_EQ(s.Text(5, 5, 12), "Some words  ");
  EXPECT_EQ(s.Attr(5, 5), 23);  // white on blue on a colour display
  EXPECT_EQ(s.Attr(18, 74), 23);
  EXPECT_EQ(s.Attr(5, 75), 15);
  EXPECT_EQ(s.rows[25], " ESC - Quit  " + std::string(65, ' ') + "\xFE\xFE");
  EXPECT_EQ(s.cursor.row, 5);
  EXPECT_EQ(s.cursor.column, 15);
  ExpectDesktopBack();
  EXPECT_TRUE(Files().empty());  // Escape at the prompt writes nothing
}

TEST_F(NotePadTest, MonochromeTextIsWhiteOnBlack) {
  hc.terminal.colors = false;
  const ConsoleDevices devices = InstalledDevices();
  InstallConsole(devices);
  Feed("\r" + kTop + "mono");
  Shot();
  Feed("\x1b\x1b");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Attr(5, 5), 7);
}

TEST_F(NotePadTest, AThreeLineNoteIsSavedAsTwoHundredLines) {
  WriteFile("memo.pad", "Alpha beta\r\nGamma delta\r\nEpsilon zeta\r\n");
  Feed("\r\r\x1b");
  Shot();
  Feed("\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(25, 48, 8), "memo    ");  // the picked name without ".pad"
  EXPECT_EQ(ReadFile("memo.pad"), Note({"Alpha beta", "Gamma delta", "Epsilon zeta"}));
  EXPECT_EQ(Files(), std::set<std::string>{"memo.pad"});
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, TwoHundredLinesLoadWhole) {
  WriteFile("full.pad", Lines(200));
  Feed("\r\r");
  Shot();
  Feed("\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 14), "line number 1 ");
  EXPECT_EQ(shots[0].Text(18, 5, 15), "line number 14 ");
  EXPECT_EQ(ReadFile("full.pad"), Lines(200));
}

struct TooLarge {
  const char* what;
  std::string bytes;
};

class NotePadTooLarge : public NotePadTest, public ::testing::WithParamInterface<TooLarge> {};

TEST_P(NotePadTooLarge, IsRefusedAndKept) {
  WriteFile("big.pad", GetParam().bytes);
  Feed("\r\r");
  Shot();
  Feed("x");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(1, 1, 28), "FILE TOO LARGE FOR NOTE-PAD ");
  EXPECT_EQ(shots[0].Text(24, 60, 13), "PRESS ANY KEY");
  EXPECT_FALSE(shots[0].cursor.visible);
  ASSERT_FALSE(hc.speaker.notes.empty());
  EXPECT_EQ(hc.speaker.notes.back().hertz, 100);  // tune 1
  EXPECT_EQ(ReadFile("big.pad"), GetParam().bytes);
  EXPECT_EQ(Files(), std::set<std::string>{"big.pad"});
  ExpectDesktopBack();
  ExpectAllKeysUsed();
}

INSTANTIATE_TEST_SUITE_P(
    Files, NotePadTooLarge,
    ::testing::Values(TooLarge{"201 lines", Lines(201)}, TooLarge{"201st line empty", Lines(200) + "\r\n"},
                      TooLarge{"a line too long for the editor", std::string(32001, 'w')}));

// A control character typed with Ctrl+P (here Enter, a CR) stays inside
// its line: the saved note opens again with the same text and is saved
// back byte for byte.
TEST_F(NotePadTest, ACarriageReturnTypedIntoALineOpensAgainInThatLine) {
  Feed("\r" + kTop + "ab\x10\rcd\x1b" + X(scan::AltC) + "T\r");
  Shot(500);
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(25, 48, 15), "T SAVED...T.pad");
  const std::string saved = ReadFile("T.pad");
  EXPECT_EQ(saved.substr(0, 10), "ab\x10\rcd\r\n\r\n");

  shots.clear();
  Feed(X(scan::AltC) + "T\r");
  Shot();
  Feed("\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 6), "ab\rcd ");
  EXPECT_EQ(shots[0].Text(6, 5, 6), std::string(6, ' '));
  EXPECT_EQ(ReadFile("T.pad"), saved);
  EXPECT_EQ(Files(), std::set<std::string>{"T.pad"});
  ExpectAllKeysUsed();
}

// The lines of a note file, without their line ends.
std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// A 50 KB note of 200 lines of 250 characters is more text than 200
// wrapped lines hold: it opens, the save prompt says beforehand how much
// does not fit, the line where the text ran out of lines keeps no more than
// 256 characters, and what is saved opens again with the same text.
TEST_F(NotePadTest, AFullNoteSaysWhatDoesNotFitBeforeItIsSaved) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) {
    std::string line;
    while (line.size() < 250) line += "word" + std::to_string(i % 10) + " ";
    bytes += line.substr(0, 249) + "\r\n";
  }
  WriteFile("big.pad", bytes);
  Feed(X(scan::AltC) + "big\r\x1b");
  Shot();
  Feed("\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  const std::string warning = shots[0].rows[24];
  EXPECT_NE(warning.find(" NOTE FULL: "), std::string::npos) << warning;
  EXPECT_NE(warning.find(" CHARACTERS PAST LINE 200 ARE NOT SAVED. "), std::string::npos) << warning;
  EXPECT_EQ(shots[0].Text(25, 1, 43), "Type in fileName to Save or <Esc> to abort.");

  const std::string saved = ReadFile("big.pad");
  const std::vector<std::string> lines = FileLines(saved);
  ASSERT_EQ(lines.size(), 200u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 256u);
  // The count said is what the file no longer holds.
  long kept = 0, before = 0;
  for (const std::string& line : lines) kept += static_cast<long>(line.size());
  for (char c : bytes) before += c != ' ' && c != '\r' && c != '\n';
  long kept_letters = 0;
  for (char c : saved) kept_letters += c != ' ' && c != '\r' && c != '\n';
  const std::size_t number = warning.find_first_of("0123456789");
  ASSERT_NE(number, std::string::npos);
  EXPECT_GT(std::stol(warning.substr(number)), before - kept_letters - 1);
  EXPECT_GT(kept, 11000);

  // Opened again: the same text, nothing more to say, saved back unchanged.
  shots.clear();
  Feed(X(scan::AltC) + "big\r\x1b");
  Shot();
  Feed("\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[24], std::string(80, '\xFE'));
  EXPECT_EQ(ReadFile("big.pad"), saved);
  ExpectAllKeysUsed();
}

// Typing into a note whose 200 lines are all in use pushes words down to
// line 200 only while it holds no more than 256 characters; a key that
// would push more is not taken, so the note saves whole and opens again.
TEST_F(NotePadTest, TypingIntoAFullNoteNeverGrowsLine200PastItsLimit) {
  const std::string filled = [] {
    std::string line;
    for (int w = 0; w < 12; ++w) line += (w ? " " : "") + std::string("abcd");
    return line;  // 59 characters: the next word does not fit
  }();
  std::string last;
  while (last.size() < 240) last += "wxyz ";
  last.pop_back();
  std::vector<std::string> first(199, filled);
  first.push_back(last);
  WriteFile("full.pad", Note(first));
  Feed(X(scan::AltC) + "full\r" + kTop + std::string(40, 'Q') + "\x1b");
  Shot();
  Feed("\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[24], std::string(80, '\xFE'));  // nothing dropped
  const std::string saved = ReadFile("full.pad");
  const std::vector<std::string> lines = FileLines(saved);
  ASSERT_EQ(lines.size(), 200u);
  EXPECT_LE(lines[199].size(), 256u);
  EXPECT_GT(lines[199].size(), 240u);  // some words went down to it
  // Every character kept: the file holds what was there and what was taken.
  long letters_before = 0, letters_after = 0;
  for (const auto& line : first)
    for (char c : line) letters_before += c != ' ';
  for (const auto& line : lines)
    for (char c : line) letters_after += c != ' ';
  const long typed = std::count(saved.begin(), saved.end(), 'Q');
  EXPECT_GT(typed, 0);
  EXPECT_LT(typed, 40);
  EXPECT_EQ(letters_after, letters_before + typed);

  // It opens again.
  Feed(X(scan::AltC) + "full\r\x1b\r");
  NotePad();
  EXPECT_EQ(ReadFile("full.pad"), saved);
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, ANameTypedAsRepTxtIsSavedAsRepPad) {
  Feed("\r" + kTop + "report\x1b" + "rep.txt\r");
  NotePad();
  EXPECT_EQ(Files(), std::set<std::string>{"REP.pad"});
  EXPECT_EQ(ReadFile("REP.pad"), Note({"report"}));
}

TEST_F(NotePadTest, ANewTwelveCharacterNameIsOfferedCutToEight) {
  Feed(X(scan::AltC) + "ABCDEFGHIJKL\r" + kTop + "fresh\x1b");
  Shot();
  Feed("\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 6), "fresh ");  // a fresh screen
  EXPECT_EQ(shots[0].Text(25, 48, 8), "ABCDEFGH");
  EXPECT_EQ(Files(), std::set<std::string>{"ABCDEFGH.pad"});
}

TEST_F(NotePadTest, NamesMatchWithoutRegardToLetterCase) {
  WriteFile("Memo.Pad", "Old text here\r\n");
  Feed(X(scan::AltC) + "MEMO.PAD\r\r" + kTop + "New \x1b" + X(scan::AltC) + "memo\r");
  NotePad();
  EXPECT_EQ(Files(), std::set<std::string>{"Memo.Pad"});
  EXPECT_EQ(ReadFile("Memo.Pad"), Note({"New Old text here"}));
  ExpectAllKeysUsed();
}

// ---- the name given in the file picker -------------------------------------

struct OpenCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // path, bytes
  std::string typed;                                       // typed over the pattern, with the grid's keys
  std::string shown;    // the note's first line, 12 cells from row 5, column 5
  std::string offered;  // the name offered at the save prompt, 8 cells
  friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class NotePadOpens : public NotePadTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(NotePadOpens, TheNoteTheNameNames) {
  const OpenCase& c = GetParam();
  for (const auto& [path, bytes] : c.files) {
    if (path.find('/') != std::string::npos)
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, bytes);
  }
  Feed(X(scan::AltC) + c.typed);
  Shot();
  Feed("\x1b");
  Shot();
  Feed("\x1b");  // nothing saved
  NotePad();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[0].Text(5, 5, 12), c.shown);
  EXPECT_EQ(shots[1].Text(25, 48, 8), c.offered);
  for (const auto& [path, bytes] : c.files) EXPECT_EQ(ReadFile(path), bytes) << path;
  ExpectDesktopBack();
  ExpectAllKeysUsed();
}

const std::string kBlank(12, ' ');

INSTANTIATE_TEST_SUITE_P(
    Names, NotePadOpens,
    ::testing::Values(
        // A plain name without an extension opens the note of that name.
        OpenCase{"PlainNameOpensItsPadFile",
                 {{"memo.pad", "Memo text\r\n"}},
                 "Memo\r",
                 "Memo text   ",
                 "memo    "},
        OpenCase{
            "PadFileInAnyLetterCase", {{"MEMO.PAD", "Upper case\r\n"}}, "memo\r", "Upper case  ", "MEMO    "},
        OpenCase{"AFileOfExactlyTheNameComesFirst",
                 {{"Memo", "No extension\r\n"}, {"memo.pad", "Memo text\r\n"}},
                 "Memo\r\r",
                 "No extension",
                 "Memo    "},
        OpenCase{"ANameWithAnExtensionIsTakenAsItIs",
                 {{"memo.pad", "Memo text\r\n"}},
                 "memo.txt\r",
                 kBlank,
                 "memo    "},
        OpenCase{
            "ANameWithAPointIsTakenAsItIs", {{"memo.pad", "Memo text\r\n"}}, "memo.\r", kBlank, "memo    "},
        // A pattern that matched nothing is not offered as the name.
        OpenCase{"AWildcardIsNoPlainName", {{"mem?.pad", "Literal\r\n"}}, "mem?\r", kBlank, "        "},
        OpenCase{"NoSuchNote", {{"other.pad", "Other\r\n"}}, "Memo\r", kBlank, "Memo    "},
        // Notes live in the current directory: a folder part is dropped.
        OpenCase{"AFolderPartIsDropped",
                 {{"memo.pad", "Here\r\n"}, {"SUB/memo.pad", "In sub\r\n"}},
                 "SUB/memo\r",
                 "Here        ",
                 "memo    "},
        OpenCase{"APatternWithAFolderListsTheCurrentDirectory",
                 {{"here.pad", "Here\r\n"}, {"SUB/a.pad", "In sub\r\n"}},
                 "SUB/*.pad\r\r",
                 "Here        ",
                 "here    "},
        OpenCase{"AnAbsolutePatternListsTheCurrentDirectory",
                 {{"hostnote.pad", "Mine\r\n"}},
                 "/etc/host*\r\r",
                 "Mine        ",
                 "hostnote"}),
    [](const auto& info) { return std::string(info.param.name); });

// The fault as a user met it: memo.pad full of text, its name typed as the
// prompt offers names, Escape and Enter. The note is memo.pad's, and it is
// written back to memo.pad unchanged.
TEST_F(NotePadTest, ANoteNamedWithoutItsExtensionIsSavedBackWhole) {
  const std::string memo = Note({"Call the bank on Monday", "Ask for Ann", "", "Order paper"});
  WriteFile("memo.pad", memo);
  Feed(X(scan::AltC) + "Memo\r\x1b\r");
  NotePad();
  EXPECT_EQ(ReadFile("memo.pad"), memo);
  EXPECT_EQ(Files(), std::set<std::string>{"memo.pad"});
  ExpectAllKeysUsed();
}

// A note saved under the name of a file it was not loaded from replaces
// that file only when the user says Y.
TEST_F(NotePadTest, ReplacingAFileTheNoteWasNotLoadedFromIsAskedFirst) {
  const std::string old_memo = Note({"old words"});
  for (const std::string answer : {"y", "Y", "n", "N", "x", "\r", "\x1b"}) {
    SCOPED_TRACE(answer);
    const bool replace = answer == "y" || answer == "Y";
    WriteFile("memo.pad", old_memo);
    shots.clear();
    Feed(X(scan::AltC) + "new\r" + kTop + "fresh\x1b" + X(scan::AltC) + "memo\r");
    Shot();
    Feed(answer);
    Shot(500);
    if (!replace) Feed("\x1b");  // the name prompt again: give up
    NotePad();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].Text(25, 1, 56), " memo.pad exists. Replace it? (Y/N) " + std::string(20, ' '));
    EXPECT_EQ(shots[0].Attr(25, 1), 15);
    EXPECT_EQ(shots[0].Attr(25, 50), 15);  // the name field is covered
    EXPECT_FALSE(shots[0].cursor.visible);
    if (replace) {
      EXPECT_EQ(shots[1].Text(25, 1, 68),
                "Type in fileName to Save or <Esc> to abort.    MEMO SAVED...memo.pad");
      EXPECT_EQ(ReadFile("memo.pad"), Note({"fresh"}));
    } else {
      EXPECT_EQ(shots[1].Text(25, 1, 56), "Type in fileName to Save or <Esc> to abort.    MEMO     ");
      EXPECT_EQ(ReadFile("memo.pad"), old_memo);
    }
    EXPECT_EQ(Files(), std::set<std::string>{"memo.pad"});
    ExpectDesktopBack();
    ExpectAllKeysUsed();
  }
}

TEST_F(NotePadTest, AnotherNameForANoteThatWasLoadedIsAskedForToo) {
  WriteFile("a.pad", Note({"note a"}));
  WriteFile("b.pad", Note({"note b"}));
  // a.pad is loaded, then saved as B: b.pad is another file.
  Feed(X(scan::AltC) + "a\r\x1b" + X(scan::AltC) + "b\r" + "n" + X(scan::AltC) + "c\r");
  NotePad();
  EXPECT_EQ(ReadFile("a.pad"), Note({"note a"}));
  EXPECT_EQ(ReadFile("b.pad"), Note({"note b"}));
  EXPECT_EQ(ReadFile("C.pad"), Note({"note a"}));
  ExpectAllKeysUsed();
}

// Names in code page 437 glyphs are UTF-8 on disk, so that a shell's
// listing and the picker show the same name.
TEST_F(NotePadTest, NoteNamesAreWrittenAndReadInUtf8) {
  Feed(X(scan::AltC) + "new\r" + kTop + "umlaut\x1b" + X(scan::AltC) + "\x8ERGER\r");
  Shot(500);
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(25, 48, 23), "\x8ERGER SAVED...\x8ERGER.pad");
  EXPECT_EQ(Files(), std::set<std::string>{"\xC3\x84RGER.pad"});
  EXPECT_EQ(ReadFile("\xC3\x84RGER.pad"), Note({"umlaut"}));

  // Read back: picked from the grid, the note loads and is saved back into
  // the same file, without a question.
  shots.clear();
  Feed("\r\r");
  Shot();
  Feed(kTop + "more " + "\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 12), "umlaut      ");
  EXPECT_EQ(ReadFile("\xC3\x84RGER.pad"), Note({"more umlaut"}));
  EXPECT_EQ(Files(), std::set<std::string>{"\xC3\x84RGER.pad"});
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, AFailedSaveSaysSoAndAsksAgain) {
  std::filesystem::create_directory("Memopad.pad");  // no file can replace it
  Feed("\r" + kTop + "Keep me\x1b\r");
  Shot();
  Feed("x" + X(scan::AltC) + "SAFE\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(25, 48, 25), " NOT SAVED...Memopad.pad ");
  EXPECT_NE(shots[0].Text(24, 1, 80).find("Memopad.pad"), std::string::npos);  // and why
  EXPECT_EQ(ReadFile("SAFE.pad"), Note({"Keep me"}));
  EXPECT_TRUE(std::filesystem::is_directory("Memopad.pad"));
  EXPECT_TRUE(std::filesystem::is_empty("Memopad.pad"));
  EXPECT_EQ(Files(), (std::set<std::string>{"Memopad.pad", "SAFE.pad"}));
  ExpectDesktopBack();
  ExpectAllKeysUsed();
}

// After a failed save the name prompt comes back as it was first shown:
// nothing of the message is left beside the field or on the row above.
TEST_F(NotePadTest, ThePromptAfterAFailedSaveIsClean) {
  std::filesystem::create_directory("Memopad.pad");  // no file can replace it
  Feed("\r" + kTop + "Keep me\x1b");
  Shot();
  Feed("\r");
  Shot();
  Feed("x");
  Shot();
  Feed(X(scan::AltC) + "SAFE\r");
  NotePad();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[1].Text(25, 48, 25), " NOT SAVED...Memopad.pad ");
  EXPECT_EQ(shots[2].rows[25], shots[0].rows[25]);
  EXPECT_EQ(shots[2].rows[24], shots[0].rows[24]);
  EXPECT_EQ(shots[2].Text(25, 56, 23), std::string(23, ' '));
  EXPECT_EQ(ReadFile("SAFE.pad"), Note({"Keep me"}));
  ExpectAllKeysUsed();
}

// A pattern that matches nothing is no name: the prompt offers none, and a
// name with a wildcard typed there is refused, so no file is ever named
// with one.
TEST_F(NotePadTest, ANameWithAWildcardIsNeverSavedTo) {
  Feed(X(scan::AltC) + "MEMO*\r" + kTop + "wild\x1b");
  Shot();
  Feed("memo?\r");
  Shot();
  Feed("x");
  Shot();
  Feed(X(scan::AltC) + "MEMO\r");
  NotePad();
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(shots[0].Text(25, 48, 9), std::string(8, ' ') + " ");
  EXPECT_EQ(shots[1].Text(25, 48, 28), "MEMO? NOT SAVED...MEMO?.pad ");
  EXPECT_NE(shots[1].Text(24, 1, 80).find("* or ?"), std::string::npos);
  EXPECT_EQ(shots[2].Text(25, 48, 20), "MEMO?" + std::string(15, ' '));
  EXPECT_EQ(Files(), std::set<std::string>{"MEMO.pad"});
  EXPECT_EQ(ReadFile("MEMO.pad"), Note({"wild"}));

  // Accepting the empty name saves under Memopad.
  Feed(X(scan::AltC) + "NOTE*\r" + kTop + "none\x1b\r");
  NotePad();
  EXPECT_EQ(Files(), (std::set<std::string>{"MEMO.pad", "Memopad.pad"}));
  EXPECT_EQ(ReadFile("Memopad.pad"), Note({"none"}));
  ExpectAllKeysUsed();
}

// The save goes through the console's file seam: a rename that the file
// system refuses keeps the old note whole, with no temporary file left.
TEST_F(NotePadTest, ARefusedRenameKeepsTheOldNote) {
  std::ofstream("Memopad.pad", std::ios::binary) << "old\r\n";
  FaultyFileSystem refusing;
  refusing.fail = {"rename"};
  refusing.reason = "Operation not permitted";
  ConsoleDevices devices = InstalledDevices();
  devices.files = &refusing;
  InstallConsole(devices);
  Feed("\r\r" + kTop + "new \x1b\r");  // picked from the grid, edited, saved under its name
  Shot();
  Feed("x\x1b");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(25, 48, 25), " NOT SAVED...Memopad.pad ");
  EXPECT_NE(shots[0].Text(24, 1, 80).find("Operation not permitted"), std::string::npos);
  EXPECT_EQ(ReadFile("Memopad.pad"), "old\r\n");
  EXPECT_EQ(Files(), std::set<std::string>{"Memopad.pad"});
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, ANameWithAPathStaysInTheCurrentDirectory) {
  std::filesystem::create_directory("SUB");
  // Eight characters fill the name field and end the input.
  Feed("\r" + kTop + "text\x1b" + X(scan::AltC) + "sub/note");
  NotePad();
  EXPECT_EQ(Files(), (std::set<std::string>{"NOTE.pad", "SUB"}));
  EXPECT_TRUE(std::filesystem::is_empty("SUB"));
  EXPECT_EQ(ReadFile("NOTE.pad"), Note({"text"}));
}

TEST_F(NotePadTest, AFileOutsideTheCurrentDirectoryIsNeitherReadNorWritten) {
  WriteFile(root_ / "secret.pad", "secret words\r\n");
  Feed(X(scan::AltC) + "../secret.pad\r\r");
  Shot();
  Feed(kTop + "mine\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 7), "       ");
  EXPECT_EQ(ReadFile(root_ / "secret.pad"), "secret words\r\n");
  EXPECT_EQ(ReadFile("secret.pad"), Note({"mine"}));
}

TEST_F(NotePadTest, StrangeBytesLoadAsGlyphsAndNothingIsLost) {
  const std::string first = std::string("a\0b\x1b[31mred\x07\x7f\xff", 14);
  WriteFile("odd.pad", first + "\r\n" + std::string(3000, 'x') + "\r\ntail end");
  Feed("\r\r");
  Shot();
  Feed("\x1b\r");
  NotePad();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].Text(5, 5, 15), first + " ");
  EXPECT_EQ(shots[0].Attr(5, 6), 23);
  // The long line is shown as it is, as far as the window reaches.
  EXPECT_EQ(shots[0].Text(6, 5, 71), std::string(70, 'x') + "\xBA");
  EXPECT_EQ(shots[0].Text(7, 5, 9), "tail end ");
  // Not UTF-8: a note of the earlier version, read as code page 437 and
  // saved as UTF-8 (0xFF is the no-break space U+00A0).
  EXPECT_EQ(ReadFile("odd.pad"), Note({std::string("a\0b\x1b[31mred\x07\x7f\xc2\xa0", 15), std::string(3000, 'x'),
                                       "tail end"}));
}

TEST_F(NotePadTest, EmptyAndLineFeedOnlyFilesLoad) {
  WriteFile("a.pad", "");
  WriteFile("b.pad", "first line here\nsecond line here\n");
  Feed("\r\r\x1b\r");
  Feed("\r" + X(scan::Down) + "\r\x1b\r");
  NotePad();
  NotePad();
  EXPECT_EQ(ReadFile("a.pad"), Note({}));
  EXPECT_EQ(ReadFile("b.pad"), Note({"first line here", "second line here"}));
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, CursorAndModeCarryOverToTheNextUse) {
  // First use: two lines, the cursor left on "k" of line 2, overwrite mode.
  Feed("\r" + kTop + "abc def\rghi jkl" + X(scan::Left) + X(scan::Ins) + "\x1b" + X(scan::AltC) + "KEEP\r");
  // Second use: typing overwrites at that place; Ins gives insert mode back.
  Feed("\r\rZ" + X(scan::Ins) + "\x1b\r");
  NotePad();
  NotePad();
  EXPECT_EQ(ReadFile("KEEP.pad"), Note({"abc def", "ghi jkZ"}));
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, F8InsideTheNotePadIsIgnored) {
  int calls = 0;
  TrapHotKey(8, [&] {
    ++calls;
    NotePad();
  });
  EnableHotKey(8);
  Feed("\r" + kTop + "ab");
  hc.After(1000);
  hc.Key(scan::F8);
  hc.After(1000);
  Feed("cd\x1b\r");
  NotePad();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReadFile("Memopad.pad"), Note({"abcd"}));
  ExpectDesktopBack();
  ExpectAllKeysUsed();
}

TEST_F(NotePadTest, F3AbandonsTheNotePadAndItOpensAgain) {
  TrapHotKey(3, [] { throw ReturnToMainLoop{}; });
  EnableHotKey(3);
  Feed("\r" + kTop + "lost");
  hc.After(1000);
  hc.Key(scan::F3);
  hc.After(1000);
  EXPECT_THROW(NotePad(), ReturnToMainLoop);
  EXPECT_TRUE(Files().empty());
  // Nothing of the abandoned use is left open.
  Feed("\r" + kTop + "again\x1b\r");
  NotePad();
  EXPECT_EQ(ReadFile("Memopad.pad"), Note({"again"}));
}

}  // namespace
}  // namespace morvane
