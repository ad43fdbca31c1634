#include "notepad/file_picker.h"

#include <gtest/gtest.h>

#include "tests/notepad/note_pad_fixture.h"

namespace morvane {
namespace {

using testing::X;

class FilePickerTest : public testing::NoteDirectory {
 protected:
  std::string Pick(const std::string& keys) {
    Feed(keys);
    std::string result = "unset";
    std::string pattern;
    FilePicker(result, pattern);
    return result;
  }
};

TEST_F(FilePickerTest, NoNoteFileGivesThePatternBack) {
  WriteFile("other.txt", "x");
  EXPECT_EQ(Pick("\r"), "*.pad");
  EXPECT_EQ(hc.Text(25, 1, 63), "Now enter file spec. <Type in a new filename for fresh screen.>");
  EXPECT_EQ(hc.Text(25, 65, 16), "*.pad           ");
  EXPECT_EQ(hc.Attr(25, 65), 7);  // the field's leave colour
}

TEST_F(FilePickerTest, OpeningFrames) {
  Pick("\r");
  // Frame 1, single lines, around the middle; frame 2 double lines.
  EXPECT_EQ(hc.Char(11, 36), 0xDA);
  EXPECT_EQ(hc.Char(13, 44), 0xD9);
  EXPECT_EQ(hc.Attr(11, 36), 10);
  EXPECT_EQ(hc.Char(10, 33), 0xC9);
  // Frame 11 from row 1, column 6 to row 23, column 74 with the character 11.
  EXPECT_EQ(hc.Char(1, 6), 11);
  EXPECT_EQ(hc.Char(23, 74), 11);
  EXPECT_EQ(hc.Char(12, 6), 11);
  EXPECT_EQ(hc.Attr(23, 74), 10);
  EXPECT_EQ(hc.Char(12, 40), ' ');  // the inside of frame 1
}

TEST_F(FilePickerTest, OneFileIsChosenAndReported) {
  WriteFile("memo.pad", "x\r\n");
  EXPECT_EQ(Pick("\r\r"), "memo.pad");
  EXPECT_EQ(hc.Text(1, 1, 35), "File # 1 was selected: memo.pad    ");
  EXPECT_EQ(hc.Text(7, 7, 15), "1 file(s) found");
  EXPECT_EQ(hc.Text(10, 8, 12), "memo.pad    ");
  EXPECT_EQ(hc.Attr(10, 8), 23);
  EXPECT_EQ(CursorNow().row, 2);  // the report ends its line
}

TEST_F(FilePickerTest, FortyFilesMoveByColumns) {
  for (int i = 1; i <= 40; ++i) {
    WriteFile((i < 10 ? "n0" : "n") + std::to_string(i) + ".pad", "");
  }
  std::string keys = "\r";
  for (int i = 0; i < 35; ++i) keys += X(scan::Down);
  EXPECT_EQ(Pick(keys + "\r"), "n36.pad");
  EXPECT_EQ(hc.Text(10, 8, 12), "n08.pad     ");
  EXPECT_EQ(hc.Text(16, 64, 12), std::string(12, ' '));
  EXPECT_EQ(hc.Text(1, 1, 30), "File # 36 was selected: n36.pa");
}

TEST_F(FilePickerTest, ANewNameComesBackAsTyped) {
  WriteFile("memo.pad", "");
  EXPECT_EQ(Pick(X(scan::AltC) + "Fresh Note\r"), "Fresh Note");
}

TEST_F(FilePickerTest, EveryKeyThatEndsTheGridReturnsTheHighlightedName) {
  WriteFile("a.pad", "");
  WriteFile("b.pad", "");
  struct {
    std::string keys;
    std::string report;
  } cases[] = {
      {X(scan::Down) + "\x1b", "Escape was pressed"},
      {X(scan::Down) + "\t", "Control Key # 9 was pressed"},
      {X(scan::Down) + X(scan::PgDn), "Keyboard Scan Code # 81 was pressed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Pick("\r" + c.keys), "b.pad") << c.report;
    EXPECT_EQ(hc.Text(1, 1, static_cast<int>(c.report.size()) + 1), c.report + " ");
  }
}

TEST_F(FilePickerTest, NamesAsStoredAndLongNamesWhole) {
  WriteFile("MeMo.PaD", "");
  WriteFile("a-very-long-note-name.pad", "");
  EXPECT_EQ(Pick(X(scan::AltC) + "memo.pad\r\r"), "MeMo.PaD");
  // "*.pad" finds both, whatever their letter case.
  EXPECT_EQ(Pick("\r" + X(scan::Down) + "\r"), "a-very-long-note-name.pad");
  EXPECT_EQ(hc.Text(7, 7, 15), "2 file(s) found");
  EXPECT_EQ(hc.Text(11, 8, 14), "a-very-long-  ");
  EXPECT_EQ(hc.Text(1, 1, 48), "File # 2 was selected: a-very-long-note-name.pad");
}

// Names on disk are UTF-8 and shown in their code page 437 glyphs; a name
// that is not UTF-8 of such glyphs cannot be shown as it is and is left out.
TEST_F(FilePickerTest, NamesOnDiskAreShownInTheirGlyphs) {
  WriteFile("\xC3\xA4pfel.pad", "");   // äpfel
  WriteFile("\xE2\x96\x91x.pad", "");  // ░x
  WriteFile("\xFF\xFE.pad", "");
  WriteFile("\xE2\x82\xAC.pad", "");  // €, not in code page 437
  EXPECT_EQ(Pick("\r" + X(scan::Down) + "\r"), "\xB0x.pad");
  EXPECT_EQ(hc.Text(7, 7, 15), "2 file(s) found");
  EXPECT_EQ(hc.Text(10, 8, 12), "\x84pfel.pad   ");
  EXPECT_EQ(hc.Text(11, 8, 12), "\xB0x.pad      ");
  EXPECT_EQ(hc.Text(12, 8, 12), std::string(12, ' '));
}

// Notes are only ever in the current directory: a pattern's folder part is
// dropped, and only names here are listed.
TEST_F(FilePickerTest, APatternWithAFolderListsOnlyNamesHere) {
  std::filesystem::create_directory("SUB");
  WriteFile("SUB/a.pad", "");
  WriteFile("SUB/b.pad", "");
  WriteFile("c.pad", "");
  WriteFile("hostnote.pad", "");
  struct {
    std::string typed, result, count;
  } cases[] = {
      {"SUB/*.pad\r\r", "c.pad", "2 file(s) found"},         {"./*.pad\r\r", "c.pad", "2 file(s) found"},
      {"/etc/host*\r\r", "hostnote.pad", "1 file(s) found"}, {"SUB/c*\r\r", "c.pad", "1 file(s) found"},
      {"../*.pad\r\r", "c.pad", "2 file(s) found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Pick(X(scan::AltC) + c.typed), c.result);
    EXPECT_EQ(hc.Text(7, 7, 15), c.count);
  }
  // With nothing here, the name comes back without its folder: a new note.
  EXPECT_EQ(Pick(X(scan::AltC) + "/etc/passwd\r"), "passwd");
}

TEST_F(FilePickerTest, ThePatternCanRunPastTheScreen) {
  WriteFile("abcdefghijklmnopqrstuvwxyz.pad", "");
  EXPECT_EQ(Pick(X(scan::AltC) + "abcdefghijklmnopqrstuvwxyz.p*\r\r"), "abcdefghijklmnopqrstuvwxyz.pad");
}

}  // namespace
}  // namespace morvane
