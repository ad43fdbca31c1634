// An outside program run to its end: its exit status, its standard error
// in lines as they come (the last kept), its words given without a shell,
// and a program that is not there.
#include "platform/process/run_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

TEST(ProcessRunProgram, TellsTheStatusAndHandsEachErrorLine) {
  std::vector<std::string> lines;
  const ProgramEnd end = RunProgram({"sh", "-c", "echo first >&2; printf 'second\\r\\n\\n' >&2; exit 3"},
                                    [&lines](const std::string& line) { lines.push_back(line); });
  EXPECT_TRUE(end.started);
  EXPECT_FALSE(end.Succeeded());
  EXPECT_EQ(end.status, 3);
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", ""}));
  EXPECT_EQ(end.last_error_line, "second");
}

TEST(ProcessRunProgram, GivesTheWordsAsTheyAreAndNoInput) {
  std::vector<std::string> lines;
  // A word a shell would split or expand; standard input at its end at once.
  const ProgramEnd end =
      RunProgram({"sh", "-c", "printf '%s' \"$1\" >&2; read -r x || exit 0; exit 1", "sh", "a  b;$HOME `x`"},
                 [&lines](const std::string& line) { lines.push_back(line); });
  EXPECT_TRUE(end.Succeeded()) << end.status;
  EXPECT_EQ(lines, (std::vector<std::string>{"a  b;$HOME `x`"}));
}

TEST(ProcessRunProgram, AProgramThatIsNotThereIsNotStarted) {
  bool called = false;
  const ProgramEnd end =
      RunProgram({"morvane-no-such-program"}, [&called](const std::string&) { called = true; });
  EXPECT_FALSE(end.started);
  EXPECT_TRUE(end.not_found);
  EXPECT_EQ(end.not_started, "not found on PATH");
  EXPECT_FALSE(called);
}

TEST(ProcessRunProgram, TellsTheSignalThatEndedIt) {
  const ProgramEnd end = RunProgram({"sh", "-c", "echo going >&2; kill -TERM $$"}, nullptr);
  EXPECT_FALSE(end.Succeeded());
  EXPECT_EQ(end.signal, 15);
  EXPECT_EQ(end.last_error_line, "going");
}

}  // namespace
}  // namespace morvane
