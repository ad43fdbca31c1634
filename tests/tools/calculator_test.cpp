// The printing calculator as the user sees it: the window, the tape after a
// run of keys, the error sound, the printer tape, and the screen and cursor
// put back on leaving.
#include "tools/calculator.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"
#include "tests/tools/desk_tool_testing.h"

namespace morvane {
namespace {

using testing::CellsAttr;
using testing::CellsText;
using testing::HeadlessConsole;
using testing::SameCells;
using testing::ScreenProbe;

// Window of the menu and F5: top 5, left 30, light green on blue.
constexpr int kTop = 5, kLeft = 30, kBottom = 22, kRight = 51;
// An attribute is 16 times the background plus the foreground: blue 1 and light green 10 give 26.
constexpr int kWindow = 26;
constexpr int kEntry = 112;

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count. Right("5.00", 13) is nine blanks and the number.
std::string Right(const std::string& text, int width) {
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}
// A tape row from the operator column (L + 3) through the last digit (L + 17).
std::string EntryRow(char op, const std::string& number) {
  // 1 + 1 + 13 columns, the 15 that Tape() reads.
  return std::string(1, op) + " " + Right(number, 13);
}
// Results get 14 columns where entries get 13, so both end in the same column and a result has
// room for one more character on the left.
std::string ResultRow(char mark, const std::string& number) {
  return std::string(1, mark) + Right(number, 14);
}
// The operator is on the tape but no number has been entered after it yet.
std::string WaitingRow(char op) { return std::string(1, op) + std::string(14, ' '); }
const std::string kBlankRow(15, ' ');
const std::string kInfinityRow = "=" + std::string(13, ' ') + "\xEC";

class CalculatorTest : public ::testing::Test {
 protected:
  // The screen is filled before the snapshot so that a cell the calculator fails to put back shows
  // up against it. The position 12, 40 is the one ExpectRestored() looks for.
  void SetUp() override {
    testing::PaintBusyScreen();
    MoveCursor(12, 40, 1);
    before_ = ScreenBuffer();
  }

  // Queues all keys first and then runs the calculator until one of them closes it, so tests look
  // at the shots only afterwards. The keys must end by closing it, with Escape in an entry or q at
  // the end prompt; otherwise the script runs out and the terminal throws.
  void Run(std::string_view keys) {
    testing::ScriptKeys(hc, keys);
    RunCalculator(kTop, kLeft, 10, 9);
  }

  // Shots count from 0. A shot that was not taken makes at() throw, so the test fails instead of
  // reading past the vector.
  std::string Tape(int shot, int row) const {
    return CellsText(probe.shots.at(static_cast<std::size_t>(shot)), row, kLeft + 3, 15);
  }

  // Leaves out whether the cursor is visible, because that depends on the way out: Escape in an
  // entry leaves it shown, the end prompt leaves it hidden.
  void ExpectRestored() {
    EXPECT_TRUE(SameCells(before_, ScreenBuffer()));
    EXPECT_EQ(ScreenCursorRow(), 12);
    EXPECT_EQ(ScreenCursorColumn(), 40);
    EXPECT_FALSE(CalculatorOpen());
  }

  // Declared first, so the fresh console is installed before the probe is constructed and is still
  // there when the probe is destroyed.
  HeadlessConsole hc;
  ScreenProbe probe;
  ScreenCells before_{};
};

TEST_F(CalculatorTest, OpensItsFramedWindowWithTitleLabelAndEntryField) {
  Run("{Snap}\x1b");
  ASSERT_EQ(probe.shots.size(), 1u);
  const ScreenCells& shot = probe.shots[0];
  EXPECT_EQ(CellsText(shot, kTop, kLeft, 22), "\xC9\xCD\xCD\xCD\xB5 Calculator \xC6\xCD\xCD\xCD\xBB");
  EXPECT_EQ(CellsText(shot, kBottom, kLeft, 22), "\xC8\xCD\xB5 F7 for Printer \xC6\xCD\xBC");
  for (int row = kTop + 1; row < kBottom; ++row) {
    EXPECT_EQ(CellsText(shot, row, kLeft, 1), "\xBA");
    EXPECT_EQ(CellsText(shot, row, kRight, 1), "\xBA");
  }
  for (int row = kTop; row <= kBottom; ++row)
    for (int column = kLeft; column <= kRight; ++column) {
      // The field is 13 cells wide, columns 35 to 47 of row 7. The loops check all 18 * 22 = 396
      // cells of the window, so the entry colour may appear nowhere else.
      const bool field = row == kTop + 2 && column >= kLeft + 5 && column <= kLeft + 17;
      EXPECT_EQ(CellsAttr(shot, row, column), field ? kEntry : kWindow) << row << "," << column;
    }
  EXPECT_EQ(CellsText(shot, kTop + 2, kLeft + 1, 20), std::string(20, ' '));
  // The entry cursor: visible underline at the field's first cell.
  EXPECT_EQ(probe.cursors[0].row, kTop + 2);
  EXPECT_EQ(probe.cursors[0].column, kLeft + 5);
  EXPECT_TRUE(probe.cursors[0].visible);
  EXPECT_EQ(probe.cursors[0].start_line, 7);
  ExpectRestored();
  EXPECT_TRUE(CursorNow().visible);  // left by Escape in an entry
}

TEST_F(CalculatorTest, InsShowsTheBlockCursorAtOnceAndBackTheUnderline) {
  Run("12{Ins}{Snap}{Ins}{Snap}\x1b");
  ASSERT_EQ(probe.cursors.size(), 2u);
  const CursorState& insert = probe.cursors[0];
  EXPECT_TRUE(insert.visible);
  EXPECT_EQ(insert.row, kTop + 2);
  // Two digits typed from column 35 leave the cursor at 37.
  EXPECT_EQ(insert.column, kLeft + 7);
  EXPECT_EQ(insert.start_line, 0);
  EXPECT_EQ(insert.stop_line, 7);
  EXPECT_EQ(probe.cursors[1].start_line, 7);
  EXPECT_EQ(probe.cursors[1].stop_line, 7);
  ExpectRestored();
}

// One run of keys and the tape rows it must leave. Rows that are not listed are not checked, so a
// case names only those it is about.
struct TapeCase {
  const char* name;
  const char* keys;                               // ends with one {Snap} before leaving
  std::vector<std::pair<int, std::string>> rows;  // row -> columns L+3 .. L+17
  // GoogleTest finds this by the argument's type and prints the case's name in messages instead of
  // the raw bytes of the struct.
  friend void PrintTo(const TapeCase& c, std::ostream* os) { *os << c.name; }
};

class CalculatorTapeTest : public CalculatorTest, public ::testing::WithParamInterface<TapeCase> {};

// The first number stands on row 7, and each later entry takes two rows: operator with number,
// then the total. So 12+5 fills rows 7, 8 and 9. Only the last shot is compared.
TEST_P(CalculatorTapeTest, LeavesTheseTapeRows) {
  const TapeCase& c = GetParam();
  Run(c.keys);
  ASSERT_FALSE(probe.shots.empty());
  const int last = static_cast<int>(probe.shots.size()) - 1;
  for (const auto& [row, text] : c.rows) EXPECT_EQ(Tape(last, row), text) << "row " << row;
  ExpectRestored();
}

INSTANTIATE_TEST_SUITE_P(
    KeySequences, CalculatorTapeTest,
    ::testing::Values(
        TapeCase{"AddThenEnterEndsWithTotal",
                 "12+5\r{Snap}q",
                 {{7, ResultRow(' ', "12.00")},
                  {8, EntryRow('+', "5.00")},
                  {9, ResultRow('=', "17.00")},
                  {10, kBlankRow}}},
        TapeCase{"EnterOnFirstNumberWaitsForAnother",
                 "12\r{Snap}\x1b",
                 {{7, ResultRow(' ', "12.00")}, {8, WaitingRow('=')}}},
        TapeCase{"EqualsShowsTotalAndNextEntryShowsItAgain",
                 "4*2.5=9-{Snap}q",
                 {{7, ResultRow(' ', "4.00")},
                  {8, EntryRow('*', "2.50")},
                  {9, ResultRow('=', "10.00")},
                  {10, EntryRow('=', "9.00")},
                  {11, ResultRow('=', "10.00")}}},
        TapeCase{"DivisionByZeroShowsInfinityThenZero",
                 "7/0=3\r{Snap}q",
                 {{8, EntryRow('/', "0.00")},
                  {9, kInfinityRow},
                  {10, EntryRow('=', "3.00")},
                  {11, ResultRow('=', "0.00")}}},
        TapeCase{"NegativeResults", "3-5\r{Snap}q", {{9, ResultRow('=', "-2.00")}}},
        TapeCase{"InsertModeTypesInFront",
                 "123{Home}{Ins}9+{Snap}\x1b",
                 {{7, ResultRow(' ', "9123.00")}, {8, WaitingRow('+')}}},
        TapeCase{"BlanksInsideTheFieldAreSkipped", "12{Right}5+{Snap}\x1b", {{7, ResultRow(' ', "125.00")}}},
        TapeCase{"SecondPointEndsTheNumber", "1.2.3+{Snap}\x1b", {{7, ResultRow(' ', "1.20")}}},
        TapeCase{"BackspaceAtFirstCellDoesNothing", "\b{Home}\b7+{Snap}\x1b", {{7, ResultRow(' ', "7.00")}}},
        TapeCase{"BackspaceBlanksLeftOfCursorWithoutShifting",
                 "1234{Left}\b+{Snap}\x1b",
                 {{7, ResultRow(' ', "124.00")}}},
        TapeCase{"DelAtTheLastCellBlanksIt", "0000000000129{Del}+{Snap}\x1b", {{7, ResultRow(' ', "12.00")}}},
        TapeCase{"DelPullsTheRestLeft", "1234{Home}{Del}+{Snap}\x1b", {{7, ResultRow(' ', "234.00")}}},
        TapeCase{"BackspaceAtTheLastCell", "0000000000129\b\b+{Snap}\x1b", {{7, ResultRow(' ', "1.00")}}},
        TapeCase{
            "EndGoesAfterTheLastCharacter", "12{Home}{End}5+{Snap}\x1b", {{7, ResultRow(' ', "125.00")}}},
        TapeCase{"LargestEntryIsTaken", "10000000000+{Snap}\x1b", {{7, ResultRow(' ', "10000000000.00")}}},
        // Exact halves of a cent round away from zero, on the entry rows and
        // the result rows.
        TapeCase{"HalvesRoundAwayFromZero",
                 "0.125-0.25\r{Snap}q",
                 {{7, ResultRow(' ', "0.13")}, {8, EntryRow('-', "0.25")}, {9, ResultRow('=', "-0.13")}}},
        TapeCase{"HalvesOfEntriesRoundAwayFromZero",
                 "1+0.375+2.625+{Snap}\x1b",
                 {{8, EntryRow('+', "0.38")},
                  {9, ResultRow('=', "1.38")},
                  {10, EntryRow('+', "2.63")},
                  {11, ResultRow('=', "4.00")}}},
        TapeCase{"FromTheEighthEntryTheTapeScrolls",
                 "1+1+1+1+1+1+1+1+1+{Snap}\x1b",
                 {{7, ResultRow('=', "3.00")},
                  {18, EntryRow('+', "1.00")},
                  {19, ResultRow('=', "9.00")},
                  {20, WaitingRow('+')},
                  {21, kBlankRow}}}),
    [](const auto& info) { return std::string(info.param.name); });

// After seven entries the next operator falls on row 7 + 6 * 2 + 1 = 20. The eighth entry would
// move it to 22, so the tape goes up by two rows: the total 2.00 from row 9 reaches row 7, and
// 8.00 from row 21 reaches row 19.
TEST_F(CalculatorTest, ScrollKeepsTheFrameAndTheEntryOnRowTwenty) {
  Run("1+1+1+1+1+1+1+{Snap}1+{Snap}\x1b");
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(probe.cursors[0].row, 20);  // the eighth entry, not yet scrolled
  EXPECT_EQ(Tape(0, 7), ResultRow(' ', "1.00"));
  EXPECT_EQ(probe.cursors[1].row, 20);  // the ninth entry after one scroll
  EXPECT_EQ(Tape(1, 7), ResultRow('=', "2.00"));
  EXPECT_EQ(Tape(1, 19), ResultRow('=', "8.00"));
  for (int row = kTop + 1; row < kBottom; ++row) {
    EXPECT_EQ(CellsText(probe.shots[1], row, kLeft, 1), "\xBA") << row;
    EXPECT_EQ(CellsText(probe.shots[1], row, kRight, 1), "\xBA") << row;
  }
  ExpectRestored();
}

// The largest entry overflows its picture by two cells; its row, written
// over by its result, keeps none of them.
TEST_F(CalculatorTest, TheLargestEntryLeavesNoCellsBesideItsResult) {
  Run("10000000000+{Snap}\x1b");
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_EQ(CellsText(probe.shots[0], 7, kLeft + 1, 20), "   10000000000.00   ");
  for (int c = kLeft + 1; c <= kLeft + 20; ++c) EXPECT_EQ(CellsAttr(probe.shots[0], 7, c), kWindow) << c;
  ExpectRestored();
}

// The printed tape rounds exact halves away from zero too.
TEST_F(CalculatorTest, ThePrintedTapeRoundsHalvesAwayFromZero) {
  Run("{F7}0.125-0.25\rq");
  const std::vector<std::string> lines = hc.printer.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(11, ' ') + Right("0.13", 13));
  EXPECT_EQ(lines[1], std::string(8, ' ') + "  " + Right("0.13", 14) + " *");
  EXPECT_EQ(lines[3], std::string(8, ' ') + "= " + Right("-0.13", 14) + " *");
  ExpectRestored();
}

TEST_F(CalculatorTest, ResultOverflowShowsPercentWithErrorSoundAndKeepsTheValue) {
  Run("10000000000*10={Wait}{Snap}1\r{Wait}{Snap}q");
  ASSERT_EQ(probe.shots.size(), 2u);
  // The product 100000000000.00 has 15 characters, one more than a result row holds, so 14 percent
  // signs stand in for it.
  EXPECT_EQ(Tape(0, 9), "=" + std::string(14, '%'));
  // Two tones for each error, and two errors: the product itself and its second showing after the
  // 1.
  ASSERT_EQ(hc.speaker.notes.size(), 4u);
  EXPECT_EQ(hc.speaker.notes[0].hertz, 311);
  EXPECT_EQ(hc.speaker.notes[1].hertz, 247);
  // "=" was pending: the next entry shows the kept total once more, again
  // too large for the window.
  EXPECT_EQ(Tape(1, 11), "=" + std::string(14, '%'));
  ExpectRestored();
}

TEST_F(CalculatorTest, LargeNegativeResultsAlsoOverflowInsideTheWindow) {
  Run("1-10000000000*10000000000\r{Wait}{Snap}q");
  ASSERT_EQ(probe.shots.size(), 1u);
  // With its sign this result has exactly 14 characters, the widest that still fits.
  EXPECT_EQ(Tape(0, 9), ResultRow('=', "-9999999999.00"));
  EXPECT_EQ(Tape(0, 11), "=" + std::string(14, '%'));
  // The three cells between the number and the frame stay blank, and the frame is whole.
  EXPECT_EQ(CellsText(probe.shots[0], 11, kLeft + 18, 4), "   \xBA");
  // The cells to the right of the window are as they were before, so the wide result did not spill
  // over the frame.
  EXPECT_EQ(CellsText(probe.shots[0], 11, kRight + 1, 10), CellsText(before_, 11, kRight + 1, 10));
  ExpectRestored();
}

TEST_F(CalculatorTest, EntryAboveTenBillionIsRefusedWithTheErrorSound) {
  // One more than the largest entry the tape cases show being taken. The refused text can still be
  // edited, which the second half of the keys uses.
  Run("10000000001+{Wait}{Snap}{Home}{Del}+{Snap}\x1b");
  ASSERT_EQ(probe.shots.size(), 2u);
  // Still editing on the first row: the text stays, no operator was taken.
  EXPECT_EQ(CellsText(probe.shots[0], 7, kLeft + 5, 13), "10000000001  ");
  EXPECT_EQ(CellsAttr(probe.shots[0], 7, kLeft + 5), kEntry);
  // No operator row was begun under the refused entry.
  EXPECT_EQ(Tape(0, 8), kBlankRow);
  ASSERT_EQ(hc.speaker.notes.size(), 2u);
  EXPECT_EQ(hc.speaker.notes[0].hertz, 311);
  // With the leading 1 deleted the entry is 1 and is taken.
  EXPECT_EQ(Tape(1, 7), ResultRow(' ', "1.00"));
  ExpectRestored();
}

TEST_F(CalculatorTest, EndPromptAnotherStartsAFreshTape) {
  // The shots show the end prompt, the window just after "a", and the second calculation at its
  // end.
  Run("12+5\r{Snap}a{Snap}2*3\r{Snap}q");
  ASSERT_EQ(probe.shots.size(), 3u);
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 1, 20), "\xB5(A)nother / (Q)uit\xC6");
  EXPECT_FALSE(probe.cursors[0].visible);
  EXPECT_EQ(CellsText(probe.shots[1], kBottom, kLeft + 1, 20), "\xCD\xB5 F7 for Printer \xC6\xCD");
  for (int row = 8; row <= 21; ++row) EXPECT_EQ(Tape(1, row), kBlankRow) << row;
  EXPECT_EQ(Tape(2, 7), ResultRow(' ', "2.00"));
  // 2 * 3 gives 6.00, so nothing of the earlier total 17.00 is carried over.
  EXPECT_EQ(Tape(2, 9), ResultRow('=', "6.00"));
  ExpectRestored();
  EXPECT_FALSE(CursorNow().visible);  // left hidden by the end prompt
}

TEST_F(CalculatorTest, EndPromptIgnoresOtherKeysAndClosesOnEscape) {
  // The x must leave the prompt standing for the shot; Escape then closes the window as q does.
  Run("1+1\rx{Snap}\x1b");
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 1, 20), "\xB5(A)nother / (Q)uit\xC6");
  ExpectRestored();
}

TEST_F(CalculatorTest, KeyTypedAheadOfTheEndPromptClosesTheCalculator) {
  testing::ScriptKeys(hc, "12+5");
  hc.After(20);
  // The x is the last key in the script. If it did not close the calculator, the next wait would
  // find nothing and the test would fail with ScriptExhausted. Pressed once the prompt is up, the
  // same key is ignored, as the test before this one shows.
  hc.Type("\rx");  // arrive together: "x" waits while the total is shown
  RunCalculator(kTop, kLeft, 10, 9);
  ExpectRestored();
}

TEST_F(CalculatorTest, PrintsTheTapeAsOneJob) {
  Run("{F7}{Snap}12+5\r{Snap}q");
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 19),
            "\xCD\xCD\xCD\xCD\xCD\xB5 Print \xC6\xCD\xCD\xCD\xCD\xCD");
  // The first number is printed twice, as an entry and as a first result marked with a star.
  // Counting the blanks in front, all four numbers end in column 24: 11 + 13, 8 + 2 + 14, 8 + 3 +
  // 13 and 8 + 2 + 14.
  const std::vector<std::string> expected = {
      std::string(11, ' ') + Right("12.00", 13),
      std::string(8, ' ') + "  " + Right("12.00", 14) + " *",
      std::string(8, ' ') + "+  " + Right("5.00", 13),
      std::string(8, ' ') + "= " + Right("17.00", 14) + " *",
  };
  EXPECT_EQ(hc.printer.Lines(), expected);
  // Lines() also returns a last line without its CR LF, so the ending is checked apart.
  EXPECT_EQ(hc.printer.bytes.substr(hc.printer.bytes.size() - 2), "\r\n");
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

TEST_F(CalculatorTest, PrintingStaysOnForAnotherCalculationAndItsLabelSaysSo) {
  Run("{F7}7/0\r{Snap}a{Snap}2\r3+\r{Snap}q");
  ASSERT_EQ(probe.shots.size(), 3u);
  EXPECT_EQ(CellsText(probe.shots[1], kBottom, kLeft + 1, 20),
            "\xCD\xCD\xCD\xCD\xCD\xCD\xB5 Print \xC6\xCD\xCD\xCD\xCD\xCD");
  const std::vector<std::string> expected = {
      std::string(11, ' ') + Right("7.00", 13),
      std::string(8, ' ') + "  " + Right("7.00", 14) + " *",
      std::string(8, ' ') + "/  " + Right("0.00", 13),
      std::string(8, ' ') + "= " + std::string(13, ' ') + "\xE2\x88\x9E",  // the infinity sign in UTF-8
      std::string(11, ' ') + Right("2.00", 13),
      std::string(8, ' ') + "  " + Right("2.00", 14) + " *",
      std::string(8, ' ') + "=  " + Right("3.00", 13),
      std::string(8, ' ') + "= " + Right("2.00", 14) + " *",
  };
  EXPECT_EQ(hc.printer.Lines(), expected);
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

TEST_F(CalculatorTest, PrintingOffAgainEndsAnOpenOperatorLine) {
  Run("{F7}4+{F7}{Snap}5\r{Snap}q");
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 19), "\xB5 F7 for Printer \xC6\xCD");
  // The + was printed when it was typed, before F7, and stands alone on its line. The 5 and the
  // total come after printing went off and are missing here.
  const std::vector<std::string> expected = {
      std::string(11, ' ') + Right("4.00", 13),
      std::string(8, ' ') + "  " + Right("4.00", 14) + " *",
      std::string(8, ' ') + "+",
  };
  EXPECT_EQ(hc.printer.Lines(), expected);
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

TEST_F(CalculatorTest, PrinterRefusingTheTapeTurnsPrintingOffWithTheErrorSound) {
  int presses = 0;
  // Takes over the key that {Snap} presses: the first press breaks the printer and only the second
  // takes a shot, so just one shot is expected.
  TrapHotKey(2, [&] {
    if (++presses == 1) {
      hc.printer.refuse_writes = true;  // the printer fails in mid-tape
    } else {
      probe.shots.push_back(ScreenBuffer());
    }
  });
  Run("{F7}12+{Snap}5+{Snap}{F7}{Wait}3\r{Wait}q");
  ASSERT_EQ(probe.shots.size(), 1u);
  // The screen says that nothing reaches the printer any more; the tape
  // itself goes on.
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 19), "\xB5 Turn printer on \xC6");
  EXPECT_EQ(Tape(0, 9), ResultRow('=', "17.00"));
  ASSERT_EQ(hc.speaker.notes.size(), 4u);  // the failure, then again after F7
  EXPECT_EQ(hc.speaker.notes[0].hertz, 311);
  // Only what was printed before the refusal. Nothing of the second number or of the total
  // arrives, though the screen shows 17.00.
  const std::vector<std::string> expected = {
      std::string(11, ' ') + Right("12.00", 13),
      std::string(8, ' ') + "  " + Right("12.00", 14) + " *",
  };
  EXPECT_EQ(hc.printer.Lines(), expected);
  // The failed job ended when F7 turned printing on again; the tape went on
  // in a second job, which failed in its turn.
  EXPECT_EQ(hc.printer.jobs_ended, 2);
  ExpectRestored();
}

// A printer that reads late: the tape waits with a notice on the frame and
// every line arrives; the frame is as it was once the printer takes them.
TEST_F(CalculatorTest, APrinterThatTakesNothingForAWhileMakesTheTapeWaitWithANotice) {
  // With stall_after 0 the printer takes nothing from the first byte on, until the clock reads
  // 3000.
  hc.printer.stall_after = 0;
  hc.printer.stall_until_ms = 3000;
  TrapHotKey(2, [&] { probe.shots.push_back(ScreenBuffer()); });
  EnableHotKey(2);
  testing::ScriptKeys(hc, "{F7}12+");
  hc.After(1500);
  hc.Key(scan::F2);  // during the wait
  testing::ScriptKeys(hc, "5\r");
  // Puts the second shot at 4500 ms or later, well after the printer has begun to take bytes
  // again.
  hc.After(3000);
  testing::ScriptKeys(hc, "{Snap}q");
  RunCalculator(kTop, kLeft, 10, 9);
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(CellsText(probe.shots[0], kTop, kLeft + 3, 16), "\xB5 Printer busy \xC6");
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 17), "\xB5 <Esc> to stop \xC6");
  EXPECT_EQ(CellsText(probe.shots[1], kTop, kLeft, 22),
            "\xC9\xCD\xCD\xCD\xB5 Calculator \xC6\xCD\xCD\xCD\xBB");
  // 12 as entry and as result, then + 5 and = 17: the wait lost no line and repeated none.
  EXPECT_EQ(hc.printer.Lines().size(), 4u);
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

// A printer slow to finish the tape: closing from the end prompt waits
// with the notice on a whole frame, and the frame's own rows come back once
// the printer is done, before the window closes.
TEST_F(CalculatorTest, ClosingFromTheEndPromptWithASlowPrinterKeepsTheFrameWhole) {
  hc.printer.finish_ms = 3000;
  TrapHotKey(2, [&] { probe.shots.push_back(ScreenBuffer()); });
  EnableHotKey(2);
  testing::ScriptKeys(hc, "{F7}12+5\rq");
  hc.After(1500);
  hc.Key(scan::F2);  // during the wait for the printer
  RunCalculator(kTop, kLeft, 10, 9);
  ASSERT_EQ(probe.shots.size(), 1u);
  const std::string line(22 - 2 - 17 - 1, '\xCD');
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft, 22), "\xC8\xCD\xB5 <Esc> to stop \xC6" + line + "\xBC");
  EXPECT_EQ(CellsText(probe.shots[0], kTop, kLeft, 22), "\xC9\xCD\xCD\xB5 Printer busy \xC6\xCD\xCD\xBB");
  EXPECT_EQ(hc.printer.Lines().size(), 4u);
  ExpectRestored();
}

TEST_F(CalculatorTest, EscapeWhileThePrinterTakesNothingTurnsPrintingOff) {
  hc.printer.stall_after = 0;
  // Far beyond the scripted keys, so it is Escape that ends the wait and not the printer.
  hc.printer.stall_until_ms = 1'000'000;
  testing::ScriptKeys(hc, "{F7}12+");
  hc.After(1500);
  hc.Type("\x1b");  // stops the wait, not the calculator
  testing::ScriptKeys(hc, "{Snap}5\r{Snap}q");
  RunCalculator(kTop, kLeft, 10, 9);
  ASSERT_EQ(probe.shots.size(), 2u);
  // The label offers F7 again; it does not ask for the printer to be turned on, as it does after a
  // failure.
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 19), "\xB5 F7 for Printer \xC6\xCD");
  EXPECT_EQ(CellsText(probe.shots[0], kTop, kLeft + 4, 14), "\xB5 Calculator \xC6");
  EXPECT_EQ(Tape(1, 9), ResultRow('=', "17.00"));  // the tape goes on unprinted
  EXPECT_TRUE(hc.printer.bytes.empty());
  // The offer that was put off had already opened a job, so stopping must end it even though it
  // holds no bytes.
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

// The spooler fails (no printer set up): the error sound, the label that
// asks for the printer, and the spooler's own words, escaped, in a box
// until a key.
TEST_F(CalculatorTest, APrinterCommandThatFailsIsToldInItsOwnWords) {
  // This job takes all its bytes and fails only once it has ended, so the shot comes after q; the
  // x then answers the box.
  hc.printer.fail_jobs = true;
  hc.printer.failure_text = "lp: Error - No default destination.\x1b[2J";
  TrapHotKey(2, [&] { probe.shots.push_back(ScreenBuffer()); });
  EnableHotKey(2);
  testing::ScriptKeys(hc, "{F7}12+5\rq{Snap}x");
  RunCalculator(kTop, kLeft, 10, 9);
  ASSERT_EQ(probe.shots.size(), 1u);
  std::string screen;
  // The rows are joined into one string because the test does not fix where the box stands. The
  // message is looked for in two parts, as the box breaks it after "No".
  for (int row = 1; row <= kScreenRows; ++row) screen += CellsText(probe.shots[0], row, 1, 80);
  EXPECT_NE(screen.find("THE PRINTER FAILED: lp: Error - No"), std::string::npos);
  // The escape byte must appear as the four characters \x1b, and the check below makes sure that
  // no cell holds the byte itself.
  EXPECT_NE(screen.find("default destination.\\x1b[2J"), std::string::npos);
  EXPECT_EQ(screen.find('\x1b'), std::string::npos);
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 1, 20), "\xCD\xB5 Turn printer on \xC6");
  ASSERT_EQ(hc.speaker.notes.size(), 2u);
  EXPECT_EQ(hc.speaker.notes[0].hertz, 311);
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

// F5 over a label run: the labels' job holds the printer, and the tape
// never mixes its lines into it.
TEST_F(CalculatorTest, APrinterBusyWithAnotherJobIsNotTurnedOn) {
  // Opens a job that does not belong to the calculator and leaves it open.
  PrinterPrintLine("A LABEL");
  ASSERT_FALSE(PrinterTakeFailure());  // handed over: the other job is open
  Run("{F7}{Snap}x12+5\rq");
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 19), "\xB5 Turn printer on \xC6");
  EXPECT_EQ(hc.printer.Lines(), std::vector<std::string>{"A LABEL"});
  // Leaving the calculator must not end the other job, which is still open here.
  EXPECT_EQ(hc.printer.jobs_ended, 0);
  ExpectRestored();
}

TEST_F(CalculatorTest, PrinterNotReadyWaitsUntilAKeyAndPrintsNothing) {
  hc.printer.ready = false;
  // The x answers the label and must not reach the entry; the second shot checks that the field is
  // still blank.
  Run("{F7}{Snap}x{Snap}12+5\rq");
  ASSERT_EQ(probe.shots.size(), 2u);
  const std::string waiting = "\xB5 Turn printer on \xC6";
  EXPECT_EQ(CellsText(probe.shots[0], kBottom, kLeft + 2, 19), waiting);
  // The key is dropped; the label stays and the entry goes on unprinted.
  EXPECT_EQ(CellsText(probe.shots[1], kBottom, kLeft + 2, 19), waiting);
  EXPECT_EQ(CellsText(probe.shots[1], 7, kLeft + 5, 13), std::string(13, ' '));
  EXPECT_TRUE(hc.printer.bytes.empty());
  // Nothing was ever offered to the printer, so there is no job to end.
  EXPECT_EQ(hc.printer.jobs_ended, 0);
  ExpectRestored();
}

TEST_F(CalculatorTest, PrinterThatBecomesReadyTurnsPrintingOn) {
  hc.printer.ready = false;
  // Here {Snap} takes no shot but makes the printer ready while the calculator is waiting for it.
  TrapHotKey(2, [&] { hc.printer.ready = true; });
  Run("{F7}{Snap}{Wait}2+3\rq");
  // The usual four lines for two numbers and a total, so the 2 was printed as well and was not
  // swallowed as the key that gives up the wait.
  EXPECT_EQ(hc.printer.Lines().size(), 4u);
  EXPECT_EQ(hc.printer.jobs_ended, 1);
  ExpectRestored();
}

TEST_F(CalculatorTest, F5InsideACalculatorFromTheMenuIsIgnored) {
  // The hot key tries to open a second calculator from inside the first, at the same place on the
  // screen.
  TrapHotKey(5, [] { RunCalculator(kTop, kLeft, 10, 9); });
  EnableHotKey(5);
  Run("1+{F5}2\r{Snap}q");
  ASSERT_EQ(probe.shots.size(), 1u);
  // The 2 typed after F5 still went into the first calculator's entry: 1 + 2 is 3.00.
  EXPECT_EQ(Tape(0, 9), ResultRow('=', "3.00"));
  // If F5 had been kept for later, a calculator would open here, find the script empty and fail
  // the test.
  ServiceHotKeys();  // nothing held back
  ExpectRestored();
}

}  // namespace
}  // namespace morvane
