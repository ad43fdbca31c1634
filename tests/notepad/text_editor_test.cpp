// The text editor driven through its calling protocol on small fixtures:
// key sequences -> lines and cursor, the protocol itself, and the window's
// cells (clamps, scrolling that moves cells, partial writes, the screen put
// back at close).
#include "notepad/text_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/device_services.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

// Checks the text editor one behaviour at a time by calling TextEditor as a program would and
// reading back what it leaves in lines, key, action and st. Load fills the array and part of the
// state, a test then adjusts wrap, mode or cursor, Open makes the first call, and Press makes one
// call per key. That order matters, because the opening call clamps the state and draws from it.
// Table-driven cases go through Commands, while the tests after them cover waiting input, the
// protocol, clamps and single screen cells. The simulated console supplies keys and clicks and
// lets the tests read characters, attributes and the cursor.
std::string Ext(int scan_code) { return ExtendedKey(scan_code); }
std::string Rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }

// Plain and control keys are strings of one character, while Ext builds the extended ones from a
// scan code.
const std::string kBackspace = "\b", kTab = "\t", kEnter = "\r", kCtrlN = "\x0e", kCtrlP = "\x10",
                  kCtrlY = "\x19", kEscape = "\x1b";
const std::string kMark(1, kParagraphMark);

// Holds the array and state that pass through each TextEditor call. Tests may change st or lines
// between calls, as a calling program can, and the editor works from the changed values at the
// next call.
class Editing : public ::testing::Test {
 protected:
  testing::HeadlessConsole hc;
  std::vector<std::string> lines;
  EditorState st;
  std::string key;
  int16_t action = kEditorOpen;

  Editing() { hc.terminal.idle_limit_ms = 1000LL * 60 * 60 * 24; }

  // Lines 1.. of an array of last_index lines; the window's corner at
  // (row, column); Rows 5, Columns 30, TabSize 4, white on blue.
  void Load(const std::vector<std::string>& text, int last_index = 10) {
    // One element more than last_index, because element 0 holds no text: text[0] goes to lines[1].
    // The text must not have more than last_index entries, or the copy below would write past the
    // end.
    lines.assign(static_cast<std::size_t>(last_index + 1), std::string());
    for (std::size_t i = 0; i < text.size(); ++i) lines[i + 1] = text[i];
    // These four fields are all that Load sets in st. WrapColumn, InsertState and the cursor keep
    // their values, so a second Load in the same test starts with what the previous run left
    // there.
    st.Rows = 5;
    st.Columns = 30;
    st.TabSize = 4;
    st.TextAttr = 23;
  }
  void Open(int row = 5, int column = 5) {
    // The console cursor tells the editor where the window's top left corner goes, so it has to be
    // moved before the call.
    MoveCursor(row, column);
    key.clear();
    action = kEditorOpen;
    TextEditor(lines, key, action, st);
  }
  void Press(const std::string& k) {
    // This replaces the key that the previous call handed back. A test that wants that key carried
    // out must pass it in again.
    key = k;
    action = kEditorKeyStep;
    TextEditor(lines, key, action, st);
  }
  void PressAll(const std::vector<std::string>& keys) {
    for (const auto& k : keys) Press(k);
  }
  // What the window row r (0-based) must show.
  std::string Expected(int r) const {
    const std::size_t n = static_cast<std::size_t>(st.TopLine + r);
    std::string want(static_cast<std::size_t>(st.Columns), ' ');
    // Rows past the end of the array, or whose text ends left of LeftColumn, must be blank. The
    // second condition also keeps the substr start within the line, where it would otherwise
    // throw.
    if (n < lines.size() && static_cast<std::size_t>(st.LeftColumn) <= lines[n].size()) {
      const std::string part =
          lines[n].substr(static_cast<std::size_t>(st.LeftColumn - 1), static_cast<std::size_t>(st.Columns));
      want.replace(0, part.size(), part);
    }
    return want;
  }
  ::testing::AssertionResult WindowShowsText() const {
    // Stops at the first row that differs. The attributes are compared too, so a test that has
    // painted a mark in the window must paint it back to TextAttr before asking.
    for (int r = 0; r < st.Rows; ++r) {
      const std::string shown = hc.Text(st.WindowTop + r, st.WindowLeft, st.Columns);
      if (shown != Expected(r))
        return ::testing::AssertionFailure()
               << "window row " << r + 1 << " shows \"" << shown << "\" for \"" << Expected(r) << "\"";
      for (int c = 0; c < st.Columns; ++c)
        if (hc.Attr(st.WindowTop + r, st.WindowLeft + c) != st.TextAttr)
          return ::testing::AssertionFailure()
                 << "window row " << r + 1 << " column " << c + 1 << " has attribute "
                 << hc.Attr(st.WindowTop + r, st.WindowLeft + c);
    }
    return ::testing::AssertionSuccess();
  }
};

// ---- key sequences -> lines and cursor -----------------------------------

struct KeyCase {
  // Becomes part of the test's name, so it must be unique within the table and made of letters and
  // digits.
  const char* name;
  std::vector<std::string> text;
  // The highest usable line. Cases about running out of room set it to the number of lines in use,
  // as with Numbered(10) and 10.
  int last_index;
  // 0 means no word wrap. With 10, deleting a letter of "aaaa bbbb" leaves 8 characters, so "c"
  // from the next line fits at 8 + 1 + 1 = 10 and "dd" stays below.
  int wrap;
  bool overwrite;
  // Where the cursor stands before the first key, counted from 1. It may lie beyond the text:
  // typing at column 5 of "ab" first pads with two blanks.
  int line, column;
  std::vector<std::string> keys;
  // Lines not listed here must be empty, up to last_index, so text that lands further down is
  // noticed.
  std::vector<std::string> after;
  // End shows how the column is derived: after "abc" it goes to 5, leaving room for one blank, and
  // after the full stop of "End." to 7, leaving room for two.
  int after_line, after_column;
  int last_line;  // -1: not checked
};

// GoogleTest finds this by the argument's namespace and prints the name in messages instead of the
// bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

// Editing is already a test class, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class Commands : public Editing, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Commands, LinesAndCursor) {
  const KeyCase& c = GetParam();
  Load(c.text, c.last_index);
  // These settings follow Load and precede Open, so the opening call already works with them and
  // may re-wrap the text.
  st.WrapColumn = static_cast<int16_t>(c.wrap);
  st.InsertState = static_cast<int16_t>(c.overwrite ? 1 : -1);
  st.CursorLine = static_cast<int16_t>(c.line);
  st.CursorColumn = static_cast<int16_t>(c.column);
  Open();
  // Enter at column 7 of "    abcdef" shows what is expected of a split: "    ab" stays, the rest
  // moves down behind the same four blanks, and the cursor lands in column 5.
  PressAll(c.keys);
  // Runs to last_index and not to the length of after, which is how the unlisted lines get
  // checked.
  for (int i = 1; i <= c.last_index; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    EXPECT_EQ(lines[static_cast<std::size_t>(i)], k < c.after.size() ? c.after[k] : "") << "line " << i;
  }
  EXPECT_EQ(st.CursorLine, c.after_line);
  EXPECT_EQ(st.CursorColumn, c.after_column);
  if (c.last_line >= 0) {
    EXPECT_EQ(st.LastLine, c.last_line);
  }
  // Besides the array, the window must agree after the last key, which catches an edit that
  // changed the text but redrew too little.
  EXPECT_TRUE(WindowShowsText());
}

// Gives "l1", "l2" and so on, so a shifted or lost line can be told from its neighbours.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> text;
  for (int i = 1; i <= n; ++i) text.push_back("l" + std::to_string(i));
  return text;
}

// The case table keeps its hand alignment.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, Commands,
    ::testing::Values(
        // Enter.
        KeyCase{"EnterOnEmptyLineKeepsColumn", {"abc"}, 10, 0, false, 3, 20, {kEnter}, {"abc"}, 4,
                20, -1},
        KeyCase{"EnterOnIndentedLineSplitsToIndent", {"    abcdef"}, 10, 0, false, 1, 7, {kEnter},
                {"    ab", "    cdef"}, 2, 5, 2},
        KeyCase{"EnterInsideIndent", {"    abc"}, 10, 0, false, 1, 3, {kEnter}, {"", "    abc"}, 2,
                5, 2},
        KeyCase{"EnterAtLineEnd", {"abc", "def"}, 10, 0, false, 1, 4, {kEnter}, {"abc", "", "def"},
                2, 1, 3},
        KeyCase{"EnterSplitAddsOneLine", {"ab", "cd", "ef"}, 10, 0, false, 1, 2, {kEnter},
                {"a", "b", "cd", "ef"}, 2, 1, 4},
        KeyCase{"EnterOverwriteNeverSplits", {"abcdef"}, 10, 0, true, 1, 3, {kEnter}, {"abcdef"},
                2, 1, 1},
        KeyCase{"EnterOnLastIndexDoesNothing", {"abc"}, 10, 0, false, 10, 3, {kEnter}, {"abc"}, 10,
                3, 1},
        KeyCase{"EnterWithEveryLineInUseOnlyMoves", Numbered(10), 10, 0, false, 3, 2, {kEnter},
                Numbered(10), 4, 1, 10},
        // Tab and Shift+Tab.
        KeyCase{"TabInsertsBlanksInText", {"abcdef"}, 10, 0, false, 1, 2, {kTab}, {"a   bcdef"}, 1,
                5, 1},
        KeyCase{"TabOverwriteOnlyMoves", {"abcdef"}, 10, 0, true, 1, 2, {kTab}, {"abcdef"}, 1, 5,
                1},
        KeyCase{"TabAfterLineEndOnlyMoves", {"ab"}, 10, 0, false, 1, 3, {kTab}, {"ab"}, 1, 5, 1},
        KeyCase{"TabPastWrapColumnDoesNothing", {"x"}, 10, 60, false, 1, 58, {kTab}, {"x"}, 1, 58,
                1},
        KeyCase{"ShiftTabInsertRemovesToStop", {"abcdefghij"}, 10, 0, false, 1, 7, {Ext(scan::ShiftTab)},
                {"abcdghij"}, 1, 5, 1},
        KeyCase{"ShiftTabOverwriteOnlyMoves", {"abcdefghij"}, 10, 0, true, 1, 7,
                {Ext(scan::ShiftTab)}, {"abcdefghij"}, 1, 5, 1},
        // Home and End.
        KeyCase{"HomeGoesToIndent", {"    abc"}, 10, 0, false, 1, 7, {Ext(scan::Home)}, {"    abc"},
                1, 5, 1},
        KeyCase{"HomeTwiceGoesToColumnOne", {"    abc"}, 10, 0, false, 1, 7,
                {Ext(scan::Home), Ext(scan::Home)}, {"    abc"}, 1, 1, 1},
        KeyCase{"HomeFromColumnOneGoesToIndent", {"    abc"}, 10, 0, false, 1, 1,
                {Ext(scan::Home)}, {"    abc"}, 1, 5, 1},
        KeyCase{"EndAfterFullStop", {"End."}, 10, 0, false, 1, 1, {Ext(scan::End)}, {"End."}, 1, 7,
                1},
        KeyCase{"EndAfterWord", {"abc"}, 10, 0, false, 1, 1, {Ext(scan::End)}, {"abc"}, 1, 5, 1},
        KeyCase{"EndAfterBlank", {"abc "}, 10, 0, false, 1, 1, {Ext(scan::End)}, {"abc "}, 1, 5, 1},
        KeyCase{"EndOnEmptyLine", {}, 10, 0, false, 1, 9, {Ext(scan::End)}, {}, 1, 1, 0},
        // Backspace.
        KeyCase{"BackspaceInsertDeletesLeft", {"abcd"}, 10, 0, false, 1, 3, {kBackspace}, {"acd"},
                1, 2, 1},
        KeyCase{"BackspaceOverwriteBlanks", {"abcd"}, 10, 0, true, 1, 3, {kBackspace}, {"a cd"}, 1,
                2, 1},
        KeyCase{"BackspaceOverwriteAtEndRemoves", {"abcd"}, 10, 0, true, 1, 5, {kBackspace},
                {"abc"}, 1, 4, 1},
        KeyCase{"BackspaceBeyondEndOnlyMoves", {"ab"}, 10, 0, false, 1, 6, {kBackspace}, {"ab"}, 1,
                5, 1},
        KeyCase{"BackspaceJoinAfterSentence", {"First.", "second", "third"}, 10, 0, false, 2, 1,
                {kBackspace}, {"First.  second", "third"}, 1, 9, 2},
        KeyCase{"BackspaceJoinAfterWord", {"one", "two"}, 10, 0, false, 2, 1, {kBackspace},
                {"one two"}, 1, 5, 1},
        KeyCase{"BackspaceJoinOverwriteToo", {"one", "two"}, 10, 0, true, 2, 1, {kBackspace},
                {"one two"}, 1, 5, 1},
        KeyCase{"BackspaceAtTextStartDoesNothing", {"one"}, 10, 0, false, 1, 1, {kBackspace},
                {"one"}, 1, 1, 1},
        KeyCase{"BackspaceWithWrapPullsWordUp", {"aaaa bbbb", "c dd"}, 10, 10, false, 1, 10,
                {kBackspace}, {"aaaa bbb c", "dd"}, 1, 9, 2},
        // Del.
        KeyCase{"DelWithWrapPullsWordUp", {"aaaa bbbb", "c dd"}, 10, 10, false, 1, 9,
                {Ext(scan::Del)}, {"aaaa bbb c", "dd"}, 1, 9, 2},
        KeyCase{"DelInsideLine", {"abcd"}, 10, 0, false, 1, 2, {Ext(scan::Del)}, {"acd"}, 1, 2, 1},
        KeyCase{"DelPastEndPullsNextLineUp", {"abc", "   next words", "z"}, 10, 0, false, 1, 6,
                {Ext(scan::Del)}, {"abc  next words", "z"}, 1, 6, 2},
        KeyCase{"DelPastEndWithWrapRewraps", {"abc", "de fg hi", "jk"}, 10, 10, false, 1, 4,
                {Ext(scan::Del)}, {"abcde fg", "hi jk"}, 1, 4, 2},
        // Lines.
        KeyCase{"CtrlYDeletesLine", {"one", "two", "three"}, 10, 0, false, 2, 2, {kCtrlY},
                {"one", "three"}, 2, 2, 2},
        KeyCase{"CtrlYPastTextDoesNothing", {"one"}, 10, 0, false, 3, 1, {kCtrlY}, {"one"}, 3, 1,
                1},
        KeyCase{"CtrlNInsertsEmptyLine", {"one", "two"}, 10, 0, false, 2, 2, {kCtrlN},
                {"one", "", "two"}, 2, 2, 3},
        KeyCase{"CtrlNWithEveryLineInUseDoesNothing", Numbered(10), 10, 0, false, 2, 2, {kCtrlN},
                Numbered(10), 2, 2, 10},
        // Word moves.
        KeyCase{"CtrlRightInLine", {"one two"}, 10, 0, false, 1, 1, {Ext(scan::CtrlRight)},
                {"one two"}, 1, 5, 1},
        KeyCase{"CtrlRightOverDelimiter", {"x=y"}, 10, 0, false, 1, 1, {Ext(scan::CtrlRight)},
                {"x=y"}, 1, 3, 1},
        KeyCase{"CtrlRightLastWordToNextLine", {"one two", "three"}, 10, 0, false, 1, 5,
                {Ext(scan::CtrlRight)}, {"one two", "three"}, 2, 1, 2},
        KeyCase{"CtrlRightTwoLeadingDelimiters", {"one", "((two"}, 10, 0, false, 1, 1,
                {Ext(scan::CtrlRight)}, {"one", "((two"}, 2, 3, 2},
        KeyCase{"CtrlRightOneLeadingDelimiterPassesWord", {"one", "(two three"}, 10, 0, false, 1,
                1, {Ext(scan::CtrlRight)}, {"one", "(two three"}, 2, 6, 2},
        KeyCase{"CtrlRightOnLastLineStopsPastEnd", {"one two"}, 10, 0, false, 1, 5,
                {Ext(scan::CtrlRight)}, {"one two"}, 1, 8, 1},
        KeyCase{"CtrlRightSkipsEmptyLine", {"one", "", "two"}, 10, 0, false, 1, 1,
                {Ext(scan::CtrlRight)}, {"one", "", "two"}, 3, 1, 3},
        KeyCase{"CtrlLeftToWordStart", {"one two"}, 10, 0, false, 1, 7, {Ext(scan::CtrlLeft)},
                {"one two"}, 1, 5, 1},
        KeyCase{"CtrlLeftToPreviousWord", {"one two"}, 10, 0, false, 1, 5, {Ext(scan::CtrlLeft)},
                {"one two"}, 1, 1, 1},
        KeyCase{"CtrlLeftToLineAbove", {"abc def", "x"}, 10, 0, false, 2, 1,
                {Ext(scan::CtrlLeft)}, {"abc def", "x"}, 1, 5, 2},
        KeyCase{"CtrlLeftOverEmptyLine", {"abc", "", "x"}, 10, 0, false, 3, 1,
                {Ext(scan::CtrlLeft)}, {"abc", "", "x"}, 1, 1, 3},
        // Left and Right with and without word wrap.
        KeyCase{"RightPastWrapColumnToNextLine", {"x"}, 10, 60, false, 1, 60, {Ext(scan::Right)},
                {"x"}, 2, 1, 1},
        KeyCase{"LeftAtColumnOneToWrapColumn", {"x", " y"}, 10, 60, false, 2, 1,
                {Ext(scan::Left)}, {"x", " y"}, 1, 60, 2},
        KeyCase{"LeftAtColumnOneWithoutWrapStays", {"x", "y"}, 10, 0, false, 2, 1,
                {Ext(scan::Left)}, {"x", "y"}, 2, 1, 2},
        KeyCase{"RightStopsAt255", {"x"}, 10, 0, false, 1, 255, {Ext(scan::Right)}, {"x"}, 1, 255,
                1},
        KeyCase{"UpAtFirstLineStays", {"x"}, 10, 0, false, 1, 3, {Ext(scan::Up)}, {"x"}, 1, 3, 1},
        KeyCase{"DownStopsAtLastIndex", {"x"}, 10, 0, false, 10, 3, {Ext(scan::Down)}, {"x"}, 10,
                3, 1},
        // Pages and window edges (Rows 5).
        KeyCase{"PgDnMovesAPage", Numbered(3), 20, 0, false, 2, 3, {Ext(scan::PgDn)}, Numbered(3),
                7, 3, 3},
        KeyCase{"PgDnThenPgUp", Numbered(3), 20, 0, false, 2, 3,
                {Ext(scan::PgDn), Ext(scan::PgUp)}, Numbered(3), 2, 3, 3},
        KeyCase{"PgDnNearEndShowsLastPage", Numbered(3), 10, 0, false, 2, 3, {Ext(scan::PgDn)},
                Numbered(3), 7, 3, 3},
        KeyCase{"CtrlPgDnToTextEnd", Numbered(3), 20, 0, false, 1, 1, {Ext(scan::CtrlPgDn)},
                Numbered(3), 3, 3, 3},
        KeyCase{"CtrlPgUpToTextStart", Numbered(3), 20, 0, false, 3, 2,
                {Ext(scan::PgDn), Ext(scan::CtrlPgUp)}, Numbered(3), 1, 1, 3},
        KeyCase{"CtrlEndAndCtrlHome", Numbered(3), 20, 0, false, 2, 2, {Ext(scan::CtrlEnd)},
                Numbered(3), 5, 2, 3},
        KeyCase{"CtrlHomeToTopLine", Numbered(3), 20, 0, false, 4, 2, {Ext(scan::CtrlHome)},
                Numbered(3), 1, 2, 3},
        // Typing.
        KeyCase{"TypeInsert", {"ac"}, 10, 0, false, 1, 2, {"b"}, {"abc"}, 1, 3, 1},
        KeyCase{"TypeOverwrite", {"axc"}, 10, 0, true, 1, 2, {"b"}, {"abc"}, 1, 3, 1},
        KeyCase{"TypePastEndPads", {"ab"}, 10, 0, false, 1, 5, {"x"}, {"ab  x"}, 1, 6, 1},
        KeyCase{"TypeOnEmptyLinePastText", {"ab"}, 10, 0, false, 4, 2, {"x"}, {"ab", "", "", " x"},
                4, 3, 4},
        KeyCase{"TypePastMarginWrapsWordAndCursor", {"aaaa bbbb"}, 10, 10, false, 1, 10,
                {"c", "d"}, {"aaaa", "bbbbcd"}, 2, 7, 2},
        KeyCase{"TypeInsideTextRewraps", {"aaaa bbbb", "cc"}, 10, 10, false, 1, 3, {"x", "y"},
                {"aaxyaa", "bbbb cc"}, 1, 5, 2},
        KeyCase{"TypeRefusedOnLastIndexAtMargin", {"", "", Rep('a', 10)}, 3, 10, false, 3, 5,
                {"x"}, {"", "", Rep('a', 10)}, 3, 5, 3},
        KeyCase{"TypeRefusedAtColumn256", {"ab"}, 10, 0, false, 1, 256, {"x"}, {"ab"}, 1, 256, 1},
        KeyCase{"TypeRefusedInFullLine", {Rep('a', 256)}, 10, 0, false, 1, 3, {"x"},
                {Rep('a', 256)}, 1, 3, 1},
        KeyCase{"CtrlPTypesControlCharacter", {"ab"}, 10, 0, false, 1, 2, {kCtrlP, "\x01"},
                {"a\x01" "b"}, 1, 3, 1},
        KeyCase{"ControlCharacterWithoutCtrlPIsNoText", {"ab"}, 10, 0, false, 1, 2, {"\x01"},
                {"ab"}, 1, 2, 1},
        KeyCase{"ParagraphMarkBreaksLine", {"beforeafter"}, 10, 60, false, 1, 7, {kCtrlP, kMark},
                {"before", "after"}, 2, 1, 2},
        KeyCase{"TypedAfterAMarkLeftInTheText", {"abXcdef"}, 10, 60, true, 1, 3,
                {kCtrlP, kMark, Ext(scan::Ins), "Y"}, {"ab", "Ycdef"}, 2, 2, 2},
        KeyCase{"TabRewrappedAtAMarkKeepsItsPlace", {"abXcdef"}, 10, 60, true, 1, 3,
                {kCtrlP, kMark, Ext(scan::Ins), kTab}, {"ab", " cdef"}, 2, 2, 2},
        KeyCase{"MarkWithoutWrapIsPlainText", {"ab"}, 10, 0, false, 1, 2, {kCtrlP, kMark},
                {"a" + kMark + "b"}, 1, 3, 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Editing, TabStopsEveryTabSizeColumns) {
  // With TabSize 4 the stops are columns 1, 5, 9 and so on. Tab goes to the next stop even when it
  // starts on one, 5 to 9, and Shift+Tab to the one before, 5 to 1 but 6 to 5.
  struct {
    std::string key;
    int from, to;
  } cases[] = {{kTab, 1, 5},
               {kTab, 2, 5},
               {kTab, 4, 5},
               {kTab, 5, 9},
               {Ext(scan::ShiftTab), 1, 1},
               {Ext(scan::ShiftTab), 2, 1},
               {Ext(scan::ShiftTab), 5, 1},
               {Ext(scan::ShiftTab), 6, 5},
               {Ext(scan::ShiftTab), 9, 5},
               {Ext(scan::ShiftTab), 10, 9}};
  Load({});  // an empty line: the keys only move the cursor
  Open();
  for (const auto& c : cases) {
    // The column is set directly, so a case does not depend on where the one before it ended.
    st.CursorColumn = static_cast<int16_t>(c.from);
    Press(c.key);
    EXPECT_EQ(st.CursorColumn, c.to) << (c.key == kTab ? "Tab" : "Shift+Tab") << " from " << c.from;
  }
  EXPECT_EQ(lines[1], "");
}

// ---- keys waiting in the keyboard, the mouse ----------------------------

TEST_F(Editing, ArrowWithSameKeyWaitingMovesTwo) {
  Load(Numbered(8), 20);
  st.CursorLine = 4;
  st.CursorColumn = 3;
  Open();
  // The key has to be in the keyboard queue before the call, because the editor looks for a repeat
  // while it carries out the first key.
  hc.Key(scan::Up);  // a second Up already waiting
  Press(Ext(scan::Up));
  EXPECT_EQ(st.CursorLine, 2);
  EXPECT_EQ(PeekKey(), 0) << "the waiting Up was taken";

  hc.Key(scan::Up);
  Press(Ext(scan::Up));  // at line 2: stops at line 1
  EXPECT_EQ(st.CursorLine, 1);

  hc.Key(scan::Right);
  Press(Ext(scan::Right));
  // The doubling holds for columns as well: 3 becomes 5.
  EXPECT_EQ(st.CursorColumn, 5);

  hc.Key(scan::Down);  // a different key waiting is left alone
  Press(Ext(scan::Up));
  EXPECT_EQ(st.CursorLine, 1);
  EXPECT_EQ(key, Ext(scan::Down)) << "returned as the next key, not carried out";
  EXPECT_EQ(st.CursorLine, 1);
}

TEST_F(Editing, MouseClickPlacesCursorInsideWindowOnly) {
  // The rest of the test needs a mouse, so it stops here if the reset does not report one.
  ASSERT_EQ(MouseReset(), -1);
  Load({"short", "line two"});
  Open();  // window rows 5-9, columns 5-34
  hc.Mouse(6, 20, 1);
  hc.Mouse(6, 20, 0);
  // A click takes two calls: this one records the press and its position in st, and the following
  // one moves the cursor.
  Press("");  // the poll at the end of this call sees the press
  EXPECT_EQ(st.MousePresses, 1);
  EXPECT_EQ(st.MouseRow, 6);
  EXPECT_EQ(st.MouseColumn, 20);
  Press("");  // ... and this call acts on it
  // The position is taken relative to the corner at 5, 5: row 6 is the second row, and column 20
  // gives 20 - 5 + 1 = 16, past the 8 characters of "line two".
  EXPECT_EQ(st.CursorLine, 2);
  EXPECT_EQ(st.CursorColumn, 16) << "beyond the end of the line";
  EXPECT_EQ(st.MousePresses, 0);
  EXPECT_EQ(CursorNow().row, 6);
  EXPECT_EQ(CursorNow().column, 20);

  // Row 12 lies under the window's last row, 9. The position is still reported in MouseRow, but
  // the cursor stays where the first click put it.
  hc.Mouse(12, 20, 1);  // below the window
  hc.Mouse(12, 20, 0);
  Press("");
  Press("");
  EXPECT_EQ(st.CursorLine, 2);
  EXPECT_EQ(st.CursorColumn, 16);
  EXPECT_EQ(st.MouseRow, 12);
}

// ---- the calling protocol -----------------------------------------------

TEST_F(Editing, OpenReturnsActionThreeAndDrawsTheWindow) {
  Load({"first line", "second"});
  // The open turns 0 into -1, so a caller that leaves the mode at 0 gets insert mode.
  st.InsertState = 0;
  Open(5, 5);
  EXPECT_EQ(action, kEditorKeyStep);
  EXPECT_EQ(key, "");
  EXPECT_EQ(st.WindowTop, 5);
  EXPECT_EQ(st.WindowLeft, 5);
  EXPECT_EQ(st.CursorLine, 1);
  EXPECT_EQ(st.CursorColumn, 1);
  EXPECT_EQ(st.InsertState, -1) << "0 at the first call means insert mode";
  EXPECT_EQ(st.LastLine, 2);
  EXPECT_EQ(hc.Text(5, 5, 10), "first line");
  EXPECT_EQ(hc.Text(6, 5, 6), "second");
  EXPECT_TRUE(WindowShowsText());
  // Row 4 and column 4 are the nearest neighbours of the corner at 5, 5, where drawing one cell
  // too far would show first.
  EXPECT_EQ(hc.Char(4, 5), ' ') << "nothing drawn outside the window";
  EXPECT_EQ(hc.Attr(5, 4), 7);
  EXPECT_TRUE(CursorNow().visible);
  EXPECT_EQ(CursorNow().row, 5);
  EXPECT_EQ(CursorNow().column, 5);
}

TEST_F(Editing, KeyStepReturnsTheNextKeyWithoutCarryingItOut) {
  Load({"abc"});
  Open();
  // Waits in the keyboard until the end of the next call, which fetches it and hands it back in
  // key.
  hc.Type("x");
  Press("");
  EXPECT_EQ(key, "x");
  // The text is still unchanged here: a caller sees each key first and can decide to handle it
  // itself or pass it on.
  EXPECT_EQ(lines[1], "abc");
  EXPECT_EQ(action, kEditorKeyStep);
  // Here the parameter refers to the member key itself, so the assignment inside Press leaves it
  // as it is.
  Press(key);
  EXPECT_EQ(lines[1], "xabc");
  EXPECT_EQ(st.Changed, -1);
}

TEST_F(Editing, KeysThatAreNoCommands) {
  Load({"abc"});
  Open();
  // The order matters: "q" comes before Ins, so it is inserted in front of "abc" and not typed
  // over the "a". The zeros after the first three cases also show that the flag does not stick.
  struct {
    std::string key;
    int not_handled;
  } cases[] = {{"\x01", -1}, {kEscape, -1}, {Ext(scan::F1), -1}, {"q", 0}, {Ext(scan::Ins), 0}, {"", 0}};
  for (const auto& c : cases) {
    Press(c.key);
    EXPECT_EQ(st.KeyNotHandled, c.not_handled) << "key code " << (c.key.empty() ? -1 : c.key.back());
  }
  EXPECT_EQ(lines[1], "qabc");
  EXPECT_EQ(st.InsertState, 1) << "Ins switched to overwrite";
}

TEST_F(Editing, ChangedIsSetByEditsAndNeverCleared) {
  Load({"abc"});
  Open();
  Press(Ext(scan::Right));
  EXPECT_EQ(st.Changed, 0);
  Press("x");
  EXPECT_EQ(st.Changed, -1);
  // A move after the edit must not reset the flag. The editor leaves it set, so a caller that
  // wants to detect later edits has to clear it.
  Press(Ext(scan::Left));
  EXPECT_EQ(st.Changed, -1);
}

TEST_F(Editing, CursorShapeFollowsTheMode) {
  const int display = DetectDisplayType();
  // The cell's last scan line depends on the display: 7 for the three listed types and 12 for
  // others. The half block then starts at 3 or 6, and the underline at 6 or 11.
  const int bottom = (display == 3 || display == 5 || display == 10) ? 7 : 12;
  Load({"abc"});
  Open();
  EXPECT_EQ(CursorNow().start_line, bottom / 2) << "insert mode: a half block";
  EXPECT_EQ(CursorNow().stop_line, bottom);
  Press(Ext(scan::Ins));
  EXPECT_EQ(CursorNow().start_line, bottom - 1) << "overwrite mode: an underline";
  EXPECT_EQ(CursorNow().stop_line, bottom);
  // A second Ins must bring back the half block, so the shape follows the current mode and not
  // just the first switch.
  Press(Ext(scan::Ins));
  EXPECT_EQ(CursorNow().start_line, bottom / 2);
  key.clear();
  action = kEditorClose;
  TextEditor(lines, key, action, st);
  EXPECT_FALSE(CursorNow().visible);
  EXPECT_EQ(CursorNow().start_line, bottom - 1) << "closed: a hidden underline";
  EXPECT_EQ(CursorNow().stop_line, bottom);
}

TEST_F(Editing, CloseRestoresTheScreenSavedAtOpen) {
  // Printed before the open and inside the coming window, rows 5-9 and columns 5-34, so that the
  // window covers it.
  FastPrintAt("behind the editor", 6, 6, 0x4E);
  Load({"text"});
  Open();
  EXPECT_EQ(hc.Text(6, 5, 4), std::string(4, ' '));
  key.clear();
  action = kEditorClose;
  TextEditor(lines, key, action, st);
  EXPECT_EQ(action, kEditorOpen);
  EXPECT_EQ(hc.Text(6, 6, 17), "behind the editor");
  // The attributes must come back along with the characters.
  EXPECT_EQ(hc.Attr(6, 6), 0x4E);
  EXPECT_EQ(hc.Char(5, 5), ' ');
  EXPECT_FALSE(CursorNow().visible);
}

TEST_F(Editing, OwnKeyLoopRunsUntilEscapeAndCloses) {
  FastPrintAt("under", 5, 5, 0x1F);
  Load({});
  MoveCursor(5, 5);
  // All input is queued beforehand, because this call runs its own loop and returns only after
  // Escape.
  hc.Type("hi");
  hc.Key(scan::Home);
  hc.Type(">\x1b");
  key.clear();
  action = kEditorOwnLoop;
  TextEditor(lines, key, action, st);
  // Unlike the open, which changes the action to the key step, this call leaves it alone, and the
  // closing key comes back in key.
  EXPECT_EQ(action, kEditorOwnLoop);
  EXPECT_EQ(key, kEscape);
  // Home moved the cursor back to column 1, so the last character typed lands in front of "hi".
  EXPECT_EQ(lines[1], ">hi");
  EXPECT_EQ(hc.Text(5, 5, 5), "under") << "screen put back";
}

TEST_F(Editing, RestartRereadsAndRewrapsTheArray) {
  Load({"one"});
  st.WrapColumn = 20;
  Open();
  // The lines are written behind the editor's back; the restart makes it read the array again, and
  // LastLine grows from 1 to 3.
  lines[1] = "aaa";
  lines[2] = "bbb";
  lines[3] = "ccc ddd eee fff ggg hhh";
  key.clear();
  action = kEditorRestart;
  TextEditor(lines, key, action, st);
  EXPECT_EQ(action, kEditorKeyStep);
  // The first line of a pull-up keeps its hard break when two words of the
  // next line would fit; the long line is then pushed down.
  EXPECT_EQ(lines[1], "aaa bbb");
  // These 19 characters fit the margin of 20; with " hhh" the line would have 23, so that word
  // moves down.
  EXPECT_EQ(lines[2], "ccc ddd eee fff ggg");
  EXPECT_EQ(lines[3], "hhh");
  EXPECT_EQ(st.LastLine, 3);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, RewrapRequestTreatsOnlyTheCursorParagraph) {
  Load({"aaa", "bbb", "", "ccc", "ddd"});
  Open();  // no word wrap: nothing filled at open
  // Set after the open, so that the opening call leaves the short lines as they are.
  st.WrapColumn = 20;
  st.CursorLine = 4;
  key.clear();
  action = kEditorRewrap;
  TextEditor(lines, key, action, st);
  EXPECT_EQ(lines[1], "aaa");
  EXPECT_EQ(lines[2], "bbb");
  EXPECT_EQ(lines[4], "ccc ddd");
  // The joined lines free one line, so the last line in use goes from 5 to 4.
  EXPECT_EQ(st.LastLine, 4);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, OverflowReportsStatusTwoAndKeepsText) {
  std::vector<std::string> text(10, " w");  // indented: never pulled up
  text[8] = Rep('a', 9);                    // line 9
  text[9] = " b";                           // line 10: every line in use
  Load(text);
  st.WrapColumn = 10;
  st.CursorLine = 9;
  st.CursorColumn = 10;
  Open();
  Press(" ");
  // The line now has 9 + 1 + 1 = 11 characters against a margin of 10.
  Press("c");  // line 9 grows past the margin; the word needs a new line
  EXPECT_EQ(st.Status, kEditorStatusOutOfLines);
  // The text is kept whole beyond the margin, so the status is the caller's only sign that the
  // wrap failed.
  EXPECT_EQ(lines[9], Rep('a', 9) + " c");
  EXPECT_EQ(lines[10], " b");
  Press(Ext(scan::Left));
  EXPECT_EQ(st.Status, 0) << "reset at every call";
}

TEST_F(Editing, WordCarriedDownByTypingShowsTheBlockOfTheCursor) {
  // Columns 30: the typed word lands on the next line with the cursor at
  // column 31, the first column of the second block of 30.
  Load({"aaaaa " + Rep('b', 29)});
  st.WrapColumn = 35;
  st.CursorColumn = 36;
  Open();
  // The line grows from 35 to 36 characters, one past the margin, so the last word, now 30 long,
  // moves down with the cursor just after it.
  Press("c");
  EXPECT_EQ(lines[1], "aaaaa");
  EXPECT_EQ(lines[2], Rep('b', 29) + "c");
  EXPECT_EQ(st.CursorLine, 2);
  EXPECT_EQ(st.CursorColumn, 31);
  EXPECT_EQ(st.LeftColumn, 31);
  EXPECT_EQ(CursorNow().column, st.WindowLeft);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, CursorCarriedDownByAJoinStaysInTheWindow) {
  // Del joins the lines; the re-wrap carries the cursor to column 30 of the
  // next line, the last column of the first block.
  Load({"x " + Rep('a', 29), Rep('b', 10)});
  st.WrapColumn = 35;
  st.CursorColumn = 32;
  Open();
  Press(Ext(scan::Del));
  EXPECT_EQ(lines[1], "x");
  EXPECT_EQ(lines[2], Rep('a', 29) + Rep('b', 6));
  EXPECT_EQ(lines[3], "bbbb");
  EXPECT_EQ(st.CursorLine, 2);
  // The cursor stays between the last "a" and the first "b": 29 characters stand before it, hence
  // column 30.
  EXPECT_EQ(st.CursorColumn, 30);
  EXPECT_EQ(st.LeftColumn, 1);
  EXPECT_EQ(CursorNow().column, st.WindowLeft + 29);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, CursorCarriedDownByTheOpeningRewrapStaysInTheWindow) {
  Load({"x " + Rep('a', 29) + Rep('b', 10)});
  st.WrapColumn = 35;
  st.CursorColumn = 32;
  Open();
  EXPECT_EQ(lines[2], Rep('a', 29) + Rep('b', 6));
  EXPECT_EQ(st.CursorLine, 2);
  EXPECT_EQ(st.CursorColumn, 30);
  EXPECT_EQ(st.LeftColumn, 1);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, TabSizeAndWidthSpoiledBetweenCallsDoNotStopTheEditor) {
  Load({"aaaa bbbb"});
  st.WrapColumn = 10;
  st.CursorColumn = 10;
  Open();
  // The open raises a zero to 1, but here the value is spoiled afterwards, so the key step has to
  // cope with it by itself.
  st.TabSize = 0;
  Press(kTab);
  Press(Ext(scan::ShiftTab));
  EXPECT_EQ(st.CursorColumn, 9);
  st.CursorColumn = 10;
  st.Columns = 0;
  PressAll({"c", "d"});  // the word moves down with the cursor
  EXPECT_EQ(lines[1], "aaaa");
  EXPECT_EQ(lines[2], "bbbbcd");
  EXPECT_EQ(st.CursorLine, 2);
}

// ---- first call, clamps, LastLine ---------------------------------------

TEST_F(Editing, FirstCallClampsTheWindowToTheScreen) {
  // With 30 lines the array is larger than the window, so the screen alone limits it.
  Load({}, 30);
  st.Rows = 14;
  st.Columns = 70;
  Open(20, 75);
  // From row 20 to row 25 there are 6 rows, and from column 75 to column 80 there are 6 columns.
  EXPECT_EQ(st.Rows, 6);
  EXPECT_EQ(st.Columns, 6);
  EXPECT_EQ(st.WindowTop, 20);
  EXPECT_EQ(st.WindowLeft, 75);
}

TEST_F(Editing, TooSmallWindowAndTabSizeRaisedToOne) {
  Load({});
  // These values have to follow Load, which would otherwise set Rows, Columns and TabSize back to
  // usable ones.
  st.Rows = 0;
  st.Columns = -3;
  st.TabSize = 0;
  st.TopLine = -2;
  st.CursorLine = 0;
  st.CursorColumn = 0;
  st.LeftColumn = 0;
  Open();
  EXPECT_EQ(st.Rows, 1);
  EXPECT_EQ(st.Columns, 1);
  EXPECT_EQ(st.TabSize, 1);
  EXPECT_EQ(st.TopLine, 1);
  EXPECT_EQ(st.CursorLine, 1);
  EXPECT_EQ(st.CursorColumn, 1);
  EXPECT_EQ(st.LeftColumn, 1);
}

TEST_F(Editing, WrapColumnClampedAtEveryStart) {
  // Values outside 10 to 255 are brought to the nearer limit, except 0, which must stay 0 because
  // it turns word wrap off.
  struct {
    int given, kept;
  } cases[] = {{5, 10}, {300, 255}, {0, 0}, {60, 60}};
  for (const auto& c : cases) {
    Load({"x"});
    st.WrapColumn = static_cast<int16_t>(c.given);
    Open();
    EXPECT_EQ(st.WrapColumn, c.kept) << c.given;
  }
}

TEST_F(Editing, LastLineIsTheLastLineNotEmpty) {
  Load({});
  Open();
  EXPECT_EQ(st.LastLine, 0);
  // The third line holds blanks only. It still counts as in use, while the empty lines after it do
  // not.
  Load({"a", "", "   ", "", ""});
  Open();
  EXPECT_EQ(st.LastLine, 3) << "a line of blanks is in use";
}

TEST_F(Editing, CursorLeftOfWindowPutsWindowEdgeOnCursor) {
  Load({Rep('z', 200)}, 20);
  st.Columns = 70;
  st.LeftColumn = 150;
  st.CursorColumn = 120;
  Open();
  // The cursor column becomes the window's last: 120 - 70 + 1 = 51.
  EXPECT_EQ(st.LeftColumn, 51);
  EXPECT_EQ(CursorNow().column, 5 + 69) << "on the window's right edge";
}

// ---- scrolling, partial writes, pending trim, free memory ----------------

TEST_F(Editing, DownFromBottomRowScrollsOneLineMovingCells) {
  Load(Numbered(12), 20);
  st.CursorLine = 5;
  Open();                       // window rows 5-9 show l1-l5, cursor on the bottom row
  // The mark shows how the editor scrolls: moving the cells takes the odd attribute along, while
  // writing the row again would replace it with 23.
  PaintRect(6, 5, 6, 5, 0x4E);  // a mark on the cell of "l2"
  Press(Ext(scan::Down));
  EXPECT_EQ(st.TopLine, 2);
  EXPECT_EQ(hc.Text(5, 5, 2), "l2");
  EXPECT_EQ(hc.Attr(5, 5), 0x4E) << "the row was moved, not rewritten";
  EXPECT_EQ(hc.Text(9, 5, 2), "l6") << "the exposed row is written";
  EXPECT_EQ(hc.Attr(9, 5), 23);
  // Takes the mark away, because WindowShowsText compares attributes as well. The tests that
  // follow do the same.
  PaintRect(5, 5, 5, 5, 23);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, UpFromTopRowScrollsOneLineMovingCells) {
  Load(Numbered(12), 20);
  st.TopLine = 4;
  st.CursorLine = 4;
  Open();
  PaintRect(5, 6, 5, 6, 0x4E);  // on "l4"
  Press(Ext(scan::Up));
  EXPECT_EQ(st.TopLine, 3);
  EXPECT_EQ(hc.Text(5, 5, 2), "l3");
  EXPECT_EQ(hc.Attr(6, 6), 0x4E);
  EXPECT_EQ(hc.Text(6, 5, 2), "l4");
  PaintRect(6, 6, 6, 6, 23);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, RightPastEdgeScrollsOneColumnMovingCells) {
  Load({"abcdefghijklmnopqrstuvwxyz0123456789", "second line text that is long enough"});
  st.CursorColumn = 30;
  Open();
  // Painted on two rows, because a sideways scroll has to move all rows of the window and not just
  // the cursor's.
  PaintRect(5, 10, 6, 10, 0x4E);  // column 6 of the text
  Press(Ext(scan::Right));
  EXPECT_EQ(st.LeftColumn, 2);
  EXPECT_EQ(hc.Attr(5, 9), 0x4E);
  EXPECT_EQ(hc.Attr(6, 9), 0x4E);
  // The window now starts at text column 2, so its last cell shows column 2 + 29 = 31, the fifth
  // digit after the 26 letters.
  EXPECT_EQ(hc.Char(5, 34), '4') << "the exposed column is written";
  PaintRect(5, 9, 6, 9, 23);
  EXPECT_TRUE(WindowShowsText());

  PaintRect(5, 12, 5, 12, 0x4E);
  Press(Ext(scan::Left));  // inside the window: nothing moves
  // The first Left took the cursor from 31 to 30, and 29 more bring it to 1. The window scrolls
  // only at the last step, when the cursor passes its left edge at column 2.
  PressAll(std::vector<std::string>(29, Ext(scan::Left)));
  EXPECT_EQ(st.CursorColumn, 1);
  EXPECT_EQ(st.LeftColumn, 1);
  EXPECT_EQ(hc.Attr(5, 13), 0x4E) << "moved right by one";
  EXPECT_EQ(hc.Char(5, 5), 'a');
  PaintRect(5, 13, 5, 13, 23);
  EXPECT_TRUE(WindowShowsText());
}

TEST_F(Editing, TypingRewritesOnlyFromTheCursorOn) {
  Load({"abcdef", "other"});
  st.CursorColumn = 4;
  Open();
  // Both marks lie where nothing changes, left of the cursor and on the next line. If either were
  // gone, the editor would have redrawn more than it needed to.
  PaintRect(5, 5, 5, 6, 0x4E);  // "ab"
  PaintRect(6, 5, 6, 5, 0x4E);  // the next line
  Press("X");
  EXPECT_EQ(hc.Text(5, 5, 8), "abcXdef ");
  EXPECT_EQ(hc.Attr(5, 5), 0x4E);
  // Screen column 8 is text column 4, where the new letter went, so from here on the cells are
  // written again.
  EXPECT_EQ(hc.Attr(5, 8), 23);
  EXPECT_EQ(hc.Attr(6, 5), 0x4E);
}

TEST_F(Editing, TrailingBlanksStayUntilTheCursorLeavesTheLine) {
  Load({"", "", "", "", "word"});
  st.CursorLine = 5;
  st.CursorColumn = 5;
  Open();
  PressAll({" ", " "});
  EXPECT_EQ(lines[5], "word  ");
  // Moving within the line must keep the blanks, or a writer pausing after a word would lose them.
  Press(Ext(scan::Left));
  EXPECT_EQ(lines[5], "word  ");
  // Leaving the line is what removes them, so a caller can find trailing blanks on the cursor's
  // line.
  Press(Ext(scan::Up));
  EXPECT_EQ(lines[5], "word");
}

TEST_F(Editing, LowTextMemoryBeepsAndReportsStatusOne) {
  // 31488 bytes of text leave exactly 1280 of the 32768-byte store.
  std::vector<std::string> text(125, Rep('t', 250));
  // 125 * 250 + 238 = 31488, and 32768 - 31488 = 1280, the smallest amount that raises no warning.
  text.push_back(Rep('u', 238));
  Load(text, 200);
  st.CursorLine = 126;
  st.CursorColumn = 239;
  Open();
  EXPECT_EQ(st.Status, 0);
  // Left and Right bring the cursor back to column 239 and use no memory, so the status must stay
  // 0 at the limit itself.
  Press(Ext(scan::Left));
  Press(Ext(scan::Right));
  EXPECT_EQ(st.Status, 0);
  Press("x");  // 1279 left
  EXPECT_EQ(st.Status, kEditorStatusLowMemory);
  EXPECT_EQ(hc.speaker.bells, 1);
  EXPECT_EQ(lines[126], Rep('u', 238) + "x") << "the key was carried out";
  // The shortage is checked at every call and not just after edits, so this key rings the bell a
  // second time.
  Press("\x01");  // no command, still short
  EXPECT_EQ(st.Status, kEditorStatusLowMemory);
  EXPECT_EQ(hc.speaker.bells, 2);
  // Deleting the "x" brings the free space back to 1280, which clears the status and leaves the
  // bell count at 2.
  Press(kBackspace);
  EXPECT_EQ(st.Status, 0);
  EXPECT_EQ(hc.speaker.bells, 2);
}

}  // namespace
}  // namespace morvane
