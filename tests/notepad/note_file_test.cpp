#include "notepad/note_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

using namespace std::string_literals;

TEST(SplitNoteLines, LineEnds) {
  // The NUL case needs the s suffix on both strings: plain literals would stop at the NUL, and the
  // case would pass having compared only "nul".
  struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"no final end", {"no final end"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"lf\nonly\n", {"lf", "only"}},
      {"cr\ronly", {"cr", "only"}},
      // Mixed line ends: CR LF, a lone LF and a lone CR each end one line.
      {"a\rb\r\nc\nd\r\n", {"a", "b", "c", "d"}},
      {"crlf\r\nlf\ncr\rlast", {"crlf", "lf", "cr", "last"}},
      {"a\n\rb", {"a", "", "b"}},  // LF, then a lone CR: two ends
      {"a\r\r\nb\n\nc", {"a", "", "b", "", "c"}},
      {"end\r", {"end"}},
      {"nul\0in\x1b[2Jline\r\n"s, {"nul\0in\x1b[2Jline"s}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitNoteLines(c.bytes), c.lines) << c.bytes;
}

// Whatever a line holds, the note file reads back as the same lines: a CR
// or LF typed into a line with Ctrl+P, and a DLE wherever it stands.
TEST(NoteFileBytes, ReadBackAsTheSameLines) {
  const std::vector<std::string> held[] = {
      {"ab\rcd", "\r", "\rstart", "end\r", "\r\r"},
      {"lf\ninside", "\n", "cr\r\nlf"},
      {"\x10", "a\x10", "\x10\r", "\x10\x10", "\x10\n", "\x10x", "x\x10\x10y", "\x14mark"},
      {std::string("nul\0here", 8), "\x1b[2J", std::string(300, '\r')},
  };
  for (const auto& first : held) {
    std::vector<std::string> lines(kNoteLines + 1);
    std::copy(first.begin(), first.end(), lines.begin() + 1);
    std::vector<std::string> read = SplitNoteLines(NoteFileBytes(lines));
    ASSERT_EQ(read.size(), static_cast<std::size_t>(kNoteLines));
    EXPECT_EQ(std::vector<std::string>(read.begin(), read.begin() + static_cast<long>(first.size())), first);
  }
  // A DLE that marks nothing stays as it is in the file.
  std::vector<std::string> lines(kNoteLines + 1);
  lines[1] =
      "a\x10"
      "b";
  EXPECT_EQ(NoteFileBytes(lines).substr(0, 5),
            "a\x10"
            "b\r\n");
  lines[1] = "ab\rcd";
  EXPECT_EQ(NoteFileBytes(lines).substr(0, 8), "ab\x10\rcd\r\n");
}

TEST(SaveFileName, PlainNamesInTheCurrentDirectory) {
  // "../X" expects Memopad.pad, not X.pad: the text before the first point is empty, so the
  // default name applies.
  struct {
    std::string typed;
    std::string saved;
  } cases[] = {
      {"MEMO", "MEMO.pad"},
      {"", "Memopad.pad"},
      {"*", "Memopad.pad"},
      {"REP.TXT", "REP.pad"},
      {"ABCDEFGHIJ", "ABCDEFGH.pad"},
      {"memo", "memo.pad"},
      {"SUB/NOTE", "NOTE.pad"},
      {"..", "Memopad.pad"},
      {"../X", "Memopad.pad"},
      {"A\\B", "B.pad"},
      {"/", "Memopad.pad"},
      {"  ", "Memopad.pad"},
      {"AB  ", "AB.pad"},
      {".pad", "Memopad.pad"},
  };
  for (const auto& c : cases) EXPECT_EQ(SaveFileName(c.typed), c.saved) << c.typed;
}

TEST(NoteFileBytes, TwoHundredLinesEndedByCrLf) {
  // Lines count from 1, so entry 0 is spare and must not reach the output.
  std::vector<std::string> lines(kNoteLines + 1);
  lines[1] = "first ";
  lines[200] = "\x14last";
  std::string expected = "first \r\n";
  for (int i = 2; i < 200; ++i) expected += "\r\n";
  expected += "\x14last\r\n";
  EXPECT_EQ(NoteFileBytes(lines), expected);
}

}  // namespace
}  // namespace morvane
