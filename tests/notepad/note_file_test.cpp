/*
 * Checks the pure text side of notes with tables of input and expected result, no console or disk
 * involved: bytes split into lines, a typed name turned into a file name, and lines joined into
 * the bytes to save.
 */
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
