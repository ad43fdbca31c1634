// The word-wrap engine and the line primitives, as tables of
// (lines before, margin, cursor, step) -> (lines after, cursor, status).
#include "notepad/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvane {
namespace {

// Picks the engine call that Fixture::Run makes. ReflowAll takes no start line, so its rows give 0
// for from.
enum class Step { Reflow, PullUp, ReflowAll };

std::string Rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// A string and not a char, so that it can be joined to literals in the table: "ab" plus a char
// would be pointer arithmetic.
const std::string kMark(1, kParagraphMark);

struct WrapCase {
  const char* name;
  std::vector<std::string> before;  // lines 1, 2, ... (the rest empty)
  // Highest usable line number, not a count of text lines. The overflow rows set it to 3 with
  // three lines filled, which leaves no room for a break.
  int last_index;
  int wrap;
  // Margin the text was last broken at. It decides whether a line end is kept: if the next line's
  // first two words would have fitted above at this margin, PullUp leaves the break at its start
  // line alone. "aaaa bbbbb ccccc" is 16 wide, so with 10 here the lines are joined, and with 40
  // they stay apart. A line reached later in the same call is filled without this test, as in
  // SecondLinePullsAllThatFits.
  int previous_wrap;
  int cursor_line, cursor_column;
  Step step;
  int from;
  std::vector<std::string> after;  // lines 1, 2, ... (the rest must be empty)
  int last_line;
  int after_cursor_line, after_cursor_column;
  // 0 when the step had room, 2 when a break needed a line and none was free. With 2 the text is
  // kept even past the margin: the last line of OverflowParagraphIntoLastLine ends up 8 + 1 + 58 =
  // 67 wide.
  int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrapCase. Without it a failed row would be shown as raw bytes.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

// Runs one case on a fresh array and record.
struct Fixture {
  std::vector<std::string> lines;
  EditorState state;
  EditorText text;

  // The row must give no more than last_index lines, since the copy does not check. text points
  // into this same object, so a Fixture must stay where it was built: a copy would still refer to
  // the lines and state of the first.
  explicit Fixture(const WrapCase& c) {
    lines.assign(static_cast<std::size_t>(c.last_index + 1), std::string());
    for (std::size_t i = 0; i < c.before.size(); ++i) lines[i + 1] = c.before[i];
    state.Rows = 14;
    state.Columns = 70;
    state.WrapColumn = static_cast<int16_t>(c.wrap);
    state.TopLine = 1;
    state.LeftColumn = 1;
    state.CursorLine = static_cast<int16_t>(c.cursor_line);
    state.CursorColumn = static_cast<int16_t>(c.cursor_column);
    // LastLine is worked out from the text. Empty lines at the end do not count, but a line of
    // blanks does.
    int last = 0;
    for (int i = 1; i <= c.last_index; ++i)
      if (!lines[static_cast<std::size_t>(i)].empty()) last = i;
    state.LastLine = static_cast<int16_t>(last);
    text.lines = &lines;
    text.state = &state;
    text.last_index = c.last_index;
    text.previous_wrap_column = c.previous_wrap;
    text.mark_active = true;
  }

  void Run(Step step, int from) {
    switch (step) {
      case Step::Reflow: Reflow(text, from); break;
      case Step::PullUp: PullUp(text, from); break;
      case Step::ReflowAll: ReflowAll(text); break;
    }
  }
};

class WrapTable : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTable, LinesCursorAndStatus) {
  const WrapCase& c = GetParam();
  Fixture f(c);
  f.Run(c.step, c.from);
  // Runs to last_index and not just to the end of after, so that text left behind on a line that
  // should have been emptied is caught.
  for (int i = 1; i <= c.last_index; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    const std::string want = k < c.after.size() ? c.after[k] : std::string();
    EXPECT_EQ(f.lines[static_cast<std::size_t>(i)], want) << "line " << i;
  }
  EXPECT_EQ(f.state.LastLine, c.last_line);
  EXPECT_EQ(f.state.CursorLine, c.after_cursor_line);
  EXPECT_EQ(f.state.CursorColumn, c.after_cursor_column);
  EXPECT_EQ(f.state.Status, c.status);
}

// Five columns short of the margin of 60 used with it. After one blank, an eight letter word ends
// at column 64, so it moves to the next line whole, without the blank.
const std::string kX55 = Rep('x', 55);

// The case table keeps its hand alignment.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Engine, WrapTable,
    ::testing::Values(
        // Reflow: breaking a line.
        WrapCase{"LongWordCutAtMargin", {Rep('a', 70)}, 10, 60, 60, 1, 1, Step::Reflow, 1,
                 {Rep('a', 60), Rep('a', 10)}, 2, 1, 1, 0},
        WrapCase{"WordPastMarginMovesWhole", {kX55 + " abcdefghij"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55, "abcdefghij"}, 2, 1, 1, 0},
        WrapCase{"BlanksBeforeMovedWordDropped", {kX55 + "   abcdefgh"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55, "abcdefgh"}, 2, 1, 1, 0},
        WrapCase{"TailJoinsNextLineOneBlank", {kX55 + " abcdefgh", "next words"}, 10, 60, 60,
                 1, 1, Step::Reflow, 1, {kX55, "abcdefgh next words"}, 2, 1, 1, 0},
        WrapCase{"TailAfterFullStopTwoBlanks", {kX55 + " abcdefg.", "next"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55, "abcdefg.  next"}, 2, 1, 1, 0},
        WrapCase{"TailAfterQuestionTwoBlanks", {kX55 + " abcdefg?", "next"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55, "abcdefg?  next"}, 2, 1, 1, 0},
        WrapCase{"TailEndingInBlankNoBlank", {kX55 + " abcdefgh ", "next"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55, "abcdefgh next"}, 2, 1, 1, 0},
        WrapCase{"TailBeforeIndentedLineIsNewLine", {kX55 + " abcdefgh", "  indented"}, 10, 60,
                 60, 1, 1, Step::Reflow, 1, {kX55, "abcdefgh", "  indented"}, 3, 1, 1, 0},
        WrapCase{"TailBeforeEmptyLineIsNewLine", {kX55 + " abcdefgh", "", "later"}, 10, 60, 60,
                 1, 1, Step::Reflow, 1, {kX55, "abcdefgh", "", "later"}, 4, 1, 1, 0},
        WrapCase{"PushRunsThroughParagraph",
                 {kX55 + " abcdefgh", Rep('y', 52) + " tail", "end"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55, "abcdefgh", Rep('y', 52) + " tail", "end"}, 4, 1, 1, 0},
        WrapCase{"OnlyBlanksPastMarginStay", {Rep('x', 50) + Rep(' ', 15), "next"}, 10, 60, 60,
                 1, 1, Step::Reflow, 1, {Rep('x', 50) + Rep(' ', 15), "next"}, 2, 1, 1, 0},
        WrapCase{"NarrowMargin", {"one two three four"}, 10, 10, 10, 1, 1, Step::Reflow, 1,
                 {"one two", "three four"}, 2, 1, 1, 0},
        // Paragraph marks force a break and vanish.
        WrapCase{"MarkMidLineBeforeEmptyLine", {"before" + kMark + "after"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {"before", "after"}, 2, 1, 1, 0},
        WrapCase{"MarkMidLineBeforeText", {"before" + kMark + "after", "next text"}, 10, 60, 60,
                 1, 1, Step::Reflow, 1, {"before", "after next text"}, 2, 1, 1, 0},
        WrapCase{"MarkMidLineBeforeIndented", {"before " + kMark + "after", " ind"}, 10, 60, 60,
                 1, 1, Step::Reflow, 1, {"before", "after", " ind"}, 3, 1, 1, 0},
        WrapCase{"MarkAtEndBeforeText", {"text" + kMark, "next"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {"text", " next"}, 2, 1, 1, 0},
        WrapCase{"MarkAtEndBeforeEmpty", {"text" + kMark, "", "later"}, 10, 60, 60, 1, 1,
                 Step::Reflow, 1, {"text", "", "", "later"}, 4, 1, 1, 0},
        WrapCase{"MarkPastMarginBreaksAtBlankFirst", {kX55 + " abcdefgh" + kMark + "z"}, 10, 60,
                 60, 1, 1, Step::Reflow, 1, {kX55, "abcdefgh", "z"}, 3, 1, 1, 0},
        // The cursor follows a moved word and the window follows the cursor.
        WrapCase{"CursorFollowsMovedWord", {Rep('x', 50) + " abcdefghijkl"}, 10, 60, 60, 1, 58,
                 Step::Reflow, 1, {Rep('x', 50), "abcdefghijkl"}, 2, 2, 7, 0},
        WrapCase{"CursorBeforeBreakStays", {Rep('x', 50) + " abcdefghijkl"}, 10, 60, 60, 1, 40,
                 Step::Reflow, 1, {Rep('x', 50), "abcdefghijkl"}, 2, 1, 40, 0},
        WrapCase{"CursorOnOtherLineStays", {Rep('x', 50) + " abcdefghijkl", "z"}, 10, 60, 60, 2,
                 1, Step::Reflow, 1, {Rep('x', 50), "abcdefghijkl z"}, 2, 2, 1, 0},
        WrapCase{"CursorAfterARemovedMarkKeepsItsPlace", {"ab" + kMark + "cdef"}, 10, 60, 60, 1,
                 5, Step::Reflow, 1, {"ab", "cdef"}, 2, 2, 2, 0},
        WrapCase{"CursorOnARemovedMarkGoesToTheTextAfterIt", {"ab" + kMark + "cdef"}, 10, 60,
                 60, 1, 3, Step::Reflow, 1, {"ab", "cdef"}, 2, 2, 1, 0},
        // Out of lines: Status 2 and nothing lost.
        WrapCase{"OverflowOnLastIndexKeepsText", {"a", "b", Rep('c', 70)}, 3, 60, 60, 1, 1,
                 Step::Reflow, 3, {"a", "b", Rep('c', 70)}, 3, 1, 1, 2},
        WrapCase{"OverflowParagraphIntoLastLine", {"a", kX55 + " abcdefgh", Rep('z', 58)}, 3,
                 60, 60, 1, 1, Step::Reflow, 2, {"a", kX55, "abcdefgh " + Rep('z', 58)}, 3, 1,
                 1, 2},
        WrapCase{"FullArrayNoNewLine", {kX55 + " abcdefgh", " ind", "z"}, 3, 60, 60, 1, 1,
                 Step::Reflow, 1, {kX55 + " abcdefgh", " ind", "z"}, 3, 1, 1, 2},
        // A mark removed without its line break leaves a blank between two
        // words, so that they do not run together.
        WrapCase{"StopRemovesMark", {"a", "b", "ab" + kMark + "cd"}, 3, 60, 60, 1, 1,
                 Step::Reflow, 3, {"a", "b", "ab cd"}, 3, 1, 1, 2},
        WrapCase{"StopRemovesMarkPastMargin", {"a", "b", kX55 + " abcdefgh" + kMark + "z"}, 3, 60,
                 60, 1, 1, Step::Reflow, 3, {"a", "b", kX55 + " abcdefgh z"}, 3, 1, 1, 2},
        WrapCase{"StopRemovesMarkNextToBlank", {"a", "b", "ab " + kMark + "cd"}, 3, 60, 60, 1, 1,
                 Step::Reflow, 3, {"a", "b", "ab cd"}, 3, 1, 1, 2},
        // PullUp.
        WrapCase{"PullWholeShortLine", {"Short", "one"}, 10, 60, 60, 1, 1, Step::PullUp, 1,
                 {"Short one"}, 1, 1, 1, 0},
        WrapCase{"FirstLineHardBreakWhenTwoWordsFit", {"End.", "one two three"}, 10, 60, 60, 1,
                 1, Step::PullUp, 1, {"End.", "one two three"}, 2, 1, 1, 0},
        WrapCase{"FirstLinePullsOneWordThatFits", {Rep('x', 50), "abcdefgh ijklmnop"}, 10, 60,
                 60, 1, 1, Step::PullUp, 1, {Rep('x', 50) + " abcdefgh", "ijklmnop"}, 2, 1, 1,
                 0},
        WrapCase{"SecondLinePullsAllThatFits", {Rep('x', 58), "short", "one two three"}, 10,
                 60, 60, 1, 1, Step::PullUp, 1, {Rep('x', 58), "short one two three"}, 2, 1, 1,
                 0},
        WrapCase{"PullUpStopsAtIndentedLine", {"abc", "  indented"}, 10, 60, 60, 1, 1,
                 Step::PullUp, 1, {"abc", "  indented"}, 2, 1, 1, 0},
        WrapCase{"PullUpStopsAtEmptyLine", {"abc", "", "def"}, 10, 60, 60, 1, 1, Step::PullUp,
                 1, {"abc", "", "def"}, 3, 1, 1, 0},
        WrapCase{"PullUpFromBlankLineDoesNothing", {"   ", "def"}, 10, 60, 60, 1, 1,
                 Step::PullUp, 1, {"   ", "def"}, 2, 1, 1, 0},
        WrapCase{"PullUpDropsMarkOfNextLine", {"abc", "de" + kMark + "f"}, 10, 60, 60, 1, 1,
                 Step::PullUp, 1, {"abc", "de f"}, 2, 1, 1, 0},
        WrapCase{"PullUpDropsMarkAtLineStart", {"abc", kMark + "def"}, 10, 60, 60, 1, 1,
                 Step::PullUp, 1, {"abc def"}, 1, 1, 1, 0},
        WrapCase{"PullUpDropsMarkAtLineEnd", {"abc", "def" + kMark}, 10, 60, 60, 1, 1,
                 Step::PullUp, 1, {"abc def"}, 1, 1, 1, 0},
        WrapCase{"PullUpNeverMovesCursor", {"abc", "def"}, 10, 60, 60, 2, 3, Step::PullUp, 1,
                 {"abc def"}, 1, 2, 3, 0},
        WrapCase{"WidenedMarginUsesOldMarginForHardBreak", {"aaaa", "bbbbb ccccc ddddd"}, 10,
                 40, 10, 1, 1, Step::PullUp, 1, {"aaaa bbbbb ccccc ddddd"}, 1, 1, 1, 0},
        WrapCase{"SameMarginHardBreak", {"aaaa", "bbbbb ccccc ddddd"}, 10, 40, 40, 1, 1,
                 Step::PullUp, 1, {"aaaa", "bbbbb ccccc ddddd"}, 2, 1, 1, 0},
        WrapCase{"WidenedMarginOldMarginFitsTwoWords", {"aaaa", "bb cc dd"}, 10, 40, 20, 1, 1,
                 Step::PullUp, 1, {"aaaa", "bb cc dd"}, 2, 1, 1, 0},
        // ReflowAll.
        WrapCase{"ThreeOneWordLinesBecomeOne", {"aaa", "bbb", "ccc"}, 10, 60, 60, 1, 1,
                 Step::ReflowAll, 0, {"aaa bbb ccc"}, 1, 1, 1, 0},
        WrapCase{"SentenceLineStaysApart", {"It ends.", "one two three"}, 10, 60, 60, 1, 1,
                 Step::ReflowAll, 0, {"It ends.", "one two three"}, 2, 1, 1, 0},
        WrapCase{"ParagraphsStaySeparate", {"aaa", "bbb", "", "ccc", "ddd"}, 10, 60, 60, 1, 1,
                 Step::ReflowAll, 0, {"aaa bbb", "", "ccc ddd"}, 3, 1, 1, 0},
        WrapCase{"IndentedLineNotPulled", {"aaa", " bbb", "ccc"}, 10, 60, 60, 1, 1,
                 Step::ReflowAll, 0, {"aaa", " bbb ccc"}, 2, 1, 1, 0},
        WrapCase{"MarkLeftInsideParagraphKeepsWordsApart",
                 {"Dear Sir,", "Thanks." + kMark + "Next para"}, 10, 60, 60, 1, 1, Step::ReflowAll,
                 0, {"Dear Sir,", "Thanks. Next para"}, 2, 1, 1, 0},
        WrapCase{"NarrowedMarginRefills", {"one two three four five six"}, 10, 12, 60, 1, 1,
                 Step::ReflowAll, 0, {"one two", "three four", "five six"}, 3, 1, 1, 0}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(WrapWindow, WindowFollowsTheCursorDown) {
  WrapCase c{"", {"a", "b", Rep('x', 50) + " abcdefghijkl"}, 10, 60, 60, 3, 58, Step::Reflow, 3, {}, 0, 0, 0,
             0};
  Fixture f(c);
  f.state.Rows = 3;  // lines 1-3 in the window; the word moves to line 4
  f.state.Columns = 20;
  // Columns 41 to 60 are in view, so the cursor starts inside the window. At its new column 7 it
  // is off to the left unless LeftColumn goes back.
  f.state.LeftColumn = 41;
  f.Run(Step::Reflow, 3);
  EXPECT_EQ(f.lines[4], "abcdefghijkl");
  EXPECT_EQ(f.state.CursorLine, 4);
  EXPECT_EQ(f.state.CursorColumn, 7);
  EXPECT_EQ(f.state.TopLine, 2);
  EXPECT_EQ(f.state.LeftColumn, 1);
  EXPECT_TRUE(f.text.redraw_requested);
}

TEST(WrapRedraw, RemovedMarkAsksForRedrawEvenWhenNothingMoves) {
  WrapCase c{"", {"abc", " d" + kMark + "e"}, 10, 60, 60, 1, 1, Step::PullUp, 1, {}, 0, 0, 0, 0};
  Fixture f(c);
  f.Run(Step::PullUp, 1);
  EXPECT_EQ(f.lines[2], " d e");
  EXPECT_TRUE(f.text.redraw_requested);
}

TEST(WrapWindow, WindowStartsAtTheBlockAfterTheCursorColumn) {
  // The block is chosen for the column after the cursor, where a typed
  // character leaves it.
  struct {
    int cursor_before, cursor_after, left_column;
  } cases[] = {{15, 9, 1}, {16, 10, 11}, {17, 11, 11}};
  for (const auto& k : cases) {
    WrapCase c{
        "", {Rep('x', 5) + " abcdefghijklmnop"}, 10, 20, 20, 1, k.cursor_before, Step::Reflow, 1, {}, 0, 0, 0,
        0};
    Fixture f(c);
    f.state.Columns = 10;
    f.Run(Step::Reflow, 1);
    EXPECT_EQ(f.lines[2], "abcdefghijklmnop");
    EXPECT_EQ(f.state.CursorColumn, k.cursor_after);
    // With ten columns the blocks start at 1 and 11. After cursor 9 comes column 10, still in the
    // first block; after cursor 10 comes 11, so the window moves on although the cursor itself
    // would still fit.
    EXPECT_EQ(f.state.LeftColumn, k.left_column) << "cursor from column " << k.cursor_before;
  }
}

// The last character decides: no blank after a blank or for empty text, two after a full stop,
// exclamation or question mark, and one otherwise, also after a comma or colon.
TEST(SpacesAfter, BlanksBetweenJoinedTexts) {
  struct {
    const char* text;
    int spaces;
  } cases[] = {{"", 0},     {"end.", 2}, {"end!", 2}, {"end?", 2},
               {"end ", 0}, {"end", 1},  {"end,", 1}, {"end:", 1}};
  for (const auto& c : cases) EXPECT_EQ(SpacesAfter(c.text), c.spaces) << '"' << c.text << '"';
}

// GoogleTest builds a new object for each test, so changes to the lines do not carry over.
struct Primitives : ::testing::Test {
  std::vector<std::string> lines{"", "A", "B", "C", "", ""};
  EditorState state;
  EditorText text;
  void SetUp() override {
    state.LastLine = 3;
    text.lines = &lines;
    text.state = &state;
    text.last_index = 5;
  }
};

// B and C move down and use up a free line at the end, so the array keeps its six strings.
TEST_F(Primitives, InsertLineInsideTextMovesLinesDown) {
  EXPECT_TRUE(InsertLine(text, 2, "X"));
  EXPECT_EQ(lines, (std::vector<std::string>{"", "A", "X", "B", "C", ""}));
  EXPECT_EQ(state.LastLine, 4);
}

TEST_F(Primitives, InsertLinePastTextSetsLastLine) {
  EXPECT_TRUE(InsertLine(text, 5, "X"));
  EXPECT_EQ(lines, (std::vector<std::string>{"", "A", "B", "C", "", "X"}));
  EXPECT_EQ(state.LastLine, 5);
}

// With LastLine equal to last_index, a move down would push E out of the array, so the call
// returns false and leaves lines and LastLine alone.
TEST_F(Primitives, InsertLineRefusedWhenEveryLineIsInUse) {
  lines = {"", "A", "B", "C", "D", "E"};
  state.LastLine = 5;
  EXPECT_FALSE(InsertLine(text, 2, "X"));
  EXPECT_EQ(lines, (std::vector<std::string>{"", "A", "B", "C", "D", "E"}));
  EXPECT_EQ(state.LastLine, 5);
}

// An empty line comes in at the end for the one taken out, so the array keeps its size and
// last_index stays valid.
TEST_F(Primitives, DeleteLineMovesLinesUp) {
  DeleteLine(text, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "B", "C", "", "", ""}));
  EXPECT_EQ(state.LastLine, 2);
  DeleteLine(text, 3);  // past the text: nothing
  EXPECT_EQ(state.LastLine, 2);
  DeleteLine(text, 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "B", "", "", "", ""}));
  EXPECT_EQ(state.LastLine, 1);
}

}  // namespace
}  // namespace morvane
