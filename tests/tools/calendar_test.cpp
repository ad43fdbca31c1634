// The perpetual calendar as the user sees it: the box of a month with its
// weekdays, day cells and today's highlight, paging across years, the hint
// lines on row 17, and the screen under the box put back.
#include "tools/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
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

// One-based screen rows and columns of the box's corners. Twelve rows hold the top edge, month
// line, rule, weekday line, rule, six week rows (8 to 13) and the bottom edge; 24 columns hold two
// borders and 22 inner cells.
constexpr int kTop = 3, kLeft = 20, kBottom = 14, kRight = 43;
// Cell attributes, foreground + 16 * background: 63 is 15 on 3, and 115 is 3 on 7.
constexpr int kFrame = 4, kText = 63, kToday = 115;
// Both hints must be exactly 58 characters, blanks included, because they are compared cell by
// cell with columns 12 to 69 of row 17.
const std::string kPagingHint = " Press <Enter> to add 1 month - <Tab> to decrease 1 month.";
const std::string kHotKeyHint = "   Press F6 for Calender - F8 for Memo - F5 Calculator    ";

// One expected month. The weekday, length and month line are written out by hand instead of being
// taken from the calendar code, so the two can disagree.
struct Month {
  const char* name;
  int year, month, today;
  int first_weekday;  // 0 Sunday .. 6 Saturday
  int days;
  std::string month_line;
  // GoogleTest finds this by argument-dependent lookup and prints the short name when a case
  // fails.
  friend void PrintTo(const Month& m, std::ostream* os) { *os << m.name; }
};

// The box as it must look: frame, month and weekday lines, day cells.
ScreenCells ExpectedBox(const Month& m, const ScreenCells& under) {
  // Starting from the screen underneath makes the result a whole screen, so a stray cell drawn
  // outside the box also fails the comparison.
  ScreenCells cells = under;
  // Turns one-based positions into an index into the row-by-row cell array. A later call
  // overwrites an earlier one, and the steps below depend on that.
  auto put = [&](int row, int column, const std::string& text, int attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cells[(row - 1) * kScreenColumns + column - 1 + static_cast<int>(i)] =
          ScreenCell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr)};
  };
  const std::string inside(22, ' '), rule(22, '\xCD');
  put(kTop, kLeft, "\xC9" + rule + "\xBB", kFrame);
  // Side borders go on all inner rows first; the two rules then replace them on rows 5 and 7 with
  // joining pieces. The inner blanks keep the frame attribute wherever no text follows.
  for (int row = kTop + 1; row < kBottom; ++row) put(row, kLeft, "\xBA" + inside + "\xBA", kFrame);
  put(kTop + 2, kLeft, "\xCC" + rule + "\xB9", kFrame);
  put(kTop + 4, kLeft, "\xCC" + rule + "\xB9", kFrame);
  put(kBottom, kLeft, "\xC8" + rule + "\xBC", kFrame);
  put(kTop + 1, kLeft + 3, m.month_line, kText);
  put(kTop + 3, kLeft + 1, " Su Mo Tu We Th Fr Sa", kText);
  // For March 1994, which starts on weekday 2, day 7 gives cell 8: second week row, 9, and second
  // day column, 24. The blank before the number stays in kText even for today, so the highlight is
  // two cells wide.
  for (int k = 1; k <= m.days; ++k) {
    const int cell = m.first_weekday + k - 1;
    const int row = kTop + 5 + cell / 7;
    const int column = kLeft + 1 + 3 * (cell % 7);
    put(row, column, " ", kText);
    put(row, column + 1, (k < 10 ? " " : "") + std::to_string(k), k == m.today ? kToday : kText);
  }
  return cells;
}

class CalendarTest : public ::testing::Test {
 protected:
  // The snapshot comes last, so that it holds the painted screen that closing the box has to
  // restore.
  void SetUp() override {
    testing::PaintBusyScreen();
    MoveCursor(12, 40, 1);
    before_ = ScreenBuffer();
  }

  // Call this before Run, since the calendar opens on the clock's date.
  void Today(int year, int month, int day) { hc.clock.wall = {year, month, day, 9, 0, 0}; }

  // The keys are queued before the call, which returns once the calendar has closed. A script
  // therefore has to end with a key other than Enter, Tab or {Snap}.
  void Run(std::string_view keys) {
    testing::ScriptKeys(hc, keys);
    CalendarHotKey();
  }

  // Twenty characters fit a month line with a four-digit year. An absent snapshot makes at() throw
  // instead of reading past the end.
  std::string MonthLine(int shot) const {
    return CellsText(probe.shots.at(static_cast<std::size_t>(shot)), kTop + 1, kLeft + 3, 20);
  }

  // After the calendar: the box's cells are back, row 17 keeps the F6 hint.
  void ExpectClosed() {
    // Row 17 lies below the box and is exempt here because the hot key leaves its own hint there;
    // the next lines check that text and both its ends.
    EXPECT_TRUE(SameCells(before_, ScreenBuffer(),
                          [](int row, int column) { return row == 17 && column >= 12 && column <= 69; }));
    EXPECT_EQ(hc.Text(17, 12, 58), kHotKeyHint);
    EXPECT_EQ(hc.Attr(17, 12), 31);
    EXPECT_EQ(hc.Attr(17, 69), 31);
    EXPECT_EQ(ScreenCursorRow(), 18);
    EXPECT_EQ(ScreenCursorColumn(), 1);
    EXPECT_EQ(CurrentForeground(), 15);
    EXPECT_EQ(CurrentBackground(), 9);
    EXPECT_FALSE(CalendarOpen());
  }

  HeadlessConsole hc;
  ScreenProbe probe;
  ScreenCells before_{};
};

// CalendarTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class CalendarMonthTest : public CalendarTest, public ::testing::WithParamInterface<Month> {};

TEST_P(CalendarMonthTest, ShowsTheMonthInItsBox) {
  const Month& m = GetParam();
  Today(m.year, m.month, m.today);
  // F2 is served while the calendar waits and does not count as the key that closes it; Escape
  // does.
  Run("{Snap}\x1b");
  ASSERT_EQ(probe.shots.size(), 1u);
  // A copy, because ExpectClosed still needs before_ without the paging hint.
  ScreenCells under = before_;
  for (int column = 12; column <= 69; ++column) {  // the paging hint stands there
    under[16 * kScreenColumns + column - 1] =
        ScreenCell{static_cast<std::uint8_t>(kPagingHint[column - 12]), 31};
  }
  EXPECT_TRUE(SameCells(ExpectedBox(m, under), probe.shots[0]));
  ExpectClosed();
}

// The cases sit on edges: January 1994 starts on Saturday, so day 31 falls in cell 36, the sixth
// week. The years 1900 and 2100 divide by 100 but not by 400 and have no leap day, while 2000 has
// one. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Months, CalendarMonthTest,
    ::testing::Values(Month{"March1994", 1994, 3, 7, 2, 31, " March      1994    "},
                      Month{"January1994SixWeekRows", 1994, 1, 31, 6, 31, " January    1994    "},
                      Month{"February1994", 1994, 2, 28, 2, 28, " February   1994    "},
                      Month{"February1996Leap", 1996, 2, 29, 4, 29, " February   1996    "},
                      Month{"May1994SundayStart", 1994, 5, 1, 0, 31, " May        1994    "},
                      Month{"September2026", 2026, 9, 30, 2, 30, " September  2026    "},
                      Month{"February1900NoLeap", 1900, 2, 1, 4, 28, " February   1900    "},
                      Month{"March1900", 1900, 3, 1, 4, 31, " March      1900    "},
                      Month{"February2000Leap", 2000, 2, 29, 2, 29, " February   2000    "},
                      Month{"February2100NoLeap", 2100, 2, 28, 1, 28, " February   2100    "},
                      Month{"March2100", 2100, 3, 1, 1, 31, " March      2100    "},
                      Month{"JanuaryOfYearOne", 1, 1, 1, 1, 31, " January    1    "},
                      Month{"December9999", 9999, 12, 31, 3, 31, " December   9999    "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalendarTest, EnterAndTabPageAcrossTheYearEnd) {
  Today(1994, 12, 15);
  Run("{Snap}\r{Snap}\t{Snap}\t{Snap}x");
  ASSERT_EQ(probe.shots.size(), 4u);
  EXPECT_EQ(MonthLine(0), " December   1994    ");
  EXPECT_EQ(MonthLine(1), " January    1995    ");
  EXPECT_EQ(MonthLine(2), " December   1994    ");
  EXPECT_EQ(MonthLine(3), " November   1994    ");
  // January 1995 begins on a Sunday; the 15th keeps the highlight.
  EXPECT_EQ(CellsText(probe.shots[1], kTop + 5, kLeft + 1, 3), "  1");
  // Day 15 is cell 14, the first column of the third week row; its digits start one cell after the
  // leading blank.
  EXPECT_EQ(CellsAttr(probe.shots[1], kTop + 7, kLeft + 2), kToday);
  EXPECT_EQ(CellsText(probe.shots[1], kTop + 7, kLeft + 2, 2), "15");
  for (int shot = 0; shot < 4; ++shot)
    EXPECT_EQ(CellsText(probe.shots[static_cast<std::size_t>(shot)], 17, 12, 58), kPagingHint);
  ExpectClosed();
}

TEST_F(CalendarTest, ShorterMonthHighlightsNoDay) {
  // Paging keeps day number 31. February 1996 has 29 days, so nothing matches, and March
  // highlights the 31st again because the number was not lowered on the way.
  Today(1996, 1, 31);
  Run("\r{Snap}\r{Snap}x");
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(MonthLine(0), " February   1996    ");
  for (int row = kTop + 5; row <= kTop + 10; ++row)
    for (int column = kLeft + 1; column <= kLeft + 22; ++column)
      EXPECT_NE(CellsAttr(probe.shots[0], row, column), kToday) << row << "," << column;
  // March 1996 begins on a Friday: the 31st is in the sixth week, Sunday.
  EXPECT_EQ(MonthLine(1), " March      1996    ");
  EXPECT_EQ(CellsText(probe.shots[1], kTop + 10, kLeft + 2, 2), "31");
  EXPECT_EQ(CellsAttr(probe.shots[1], kTop + 10, kLeft + 2), kToday);
  ExpectClosed();
}

TEST_F(CalendarTest, PagingStaysWithinTheYearsTheBoxCanShow) {
  Today(1, 1, 1);
  Run("\t{Snap}x");
  ASSERT_EQ(probe.shots.size(), 1u);
  // With a one-digit year the month line is 17 characters long, three fewer than usual.
  EXPECT_EQ(CellsText(probe.shots[0], kTop + 1, kLeft + 3, 17), " January    1    ");
  ExpectClosed();
}

TEST_F(CalendarTest, PagingStopsAtDecemberOfTheLastYear) {
  Today(9999, 12, 1);
  Run("\r{Snap}x");
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_EQ(MonthLine(0), " December   9999    ");
  ExpectClosed();
}

TEST_F(CalendarTest, AnyOtherKeyEndsAfterOneLook) {
  for (const char* keys : {"\x1b", "q", "{Up}", " "}) {
    SCOPED_TRACE(keys);
    // Each round needs a fresh screen, since the previous one left the hint on row 17 and moved
    // the cursor.
    testing::PaintBusyScreen();
    MoveCursor(12, 40, 1);
    before_ = ScreenBuffer();
    Today(1994, 3, 7);
    Run(keys);
    ExpectClosed();
    EXPECT_TRUE(hc.terminal.script.empty());
  }
}

// Opened as a pop-up, the calendar shows its hint on row 17 while it pages,
// and on closing gives back every cell of the screen it opened over.
TEST_F(CalendarTest, AsAPopUpItLeavesEveryCellAsItWas) {
  Today(1994, 3, 7);
  testing::ScriptKeys(hc, "{Snap}\r{Snap}x");
  CalendarPopUp();
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(MonthLine(1), " April      1994    ");
  for (const ScreenCells& shot : probe.shots) EXPECT_EQ(CellsText(shot, 17, 12, 58), kPagingHint);
  // No cell is skipped: unlike CalendarHotKey, the pop-up leaves no hint behind.
  EXPECT_TRUE(SameCells(before_, ScreenBuffer()));
  EXPECT_FALSE(CalendarOpen());
  EXPECT_TRUE(hc.terminal.script.empty());
}

TEST_F(CalendarTest, ASecondBoxIsRefusedWhileOneIsShown) {
  // The last argument opens the box with 1 and removes it with 0. The refused April call must also
  // leave the saved screen alone, or the removal below would bring back the March box.
  RunCalendar(3, 7, 1994, kTop, kLeft, kFrame, kText, 1);
  const ScreenCells shown = ScreenBuffer();
  RunCalendar(4, 7, 1994, kTop, kLeft, kFrame, kText, 1);
  EXPECT_TRUE(SameCells(shown, ScreenBuffer()));
  RunCalendar(0, 0, 0, kTop, kLeft, kFrame, kText, 0);
  EXPECT_TRUE(SameCells(before_, ScreenBuffer()));
  RunCalendar(0, 0, 0, kTop, kLeft, kFrame, kText, 0);  // no box: nothing happens
  EXPECT_TRUE(SameCells(before_, ScreenBuffer()));
  EXPECT_EQ(ScreenCursorRow(), 12);
  EXPECT_EQ(ScreenCursorColumn(), 40);
}

// Consecutive day numbers are consecutive days of the Gregorian calendar
// in every month the box can show, and 1 March 1900 is day 122, a Thursday.
TEST(DayNumberTest, FollowsTheGregorianCalendarFromYearOneToYear9999) {
  using namespace std::chrono;
  EXPECT_EQ(DayNumber(3, 1900), 122);
  EXPECT_EQ(DayNumber(3, 1900) % 7 + 1, 4);
  // Ties DayNumber to the library's count from 1970 at a single date: 122 - (-25508) = 25630. With
  // the offset fixed, a wrong leap day anywhere else shows as a mismatch.
  const int offset =
      DayNumber(3, 1900) - static_cast<int>(sys_days{year{1900} / March / 1}.time_since_epoch().count());
  for (int y = 1; y <= 9999; ++y) {
    for (unsigned m = 1; m <= 12; ++m) {
      const int expected =
          static_cast<int>(sys_days{year{y} / month{m} / 1}.time_since_epoch().count()) + offset;
      // ASSERT stops at the first wrong month; one bad leap rule could otherwise report thousands.
      ASSERT_EQ(DayNumber(static_cast<int>(m), y), expected) << m << "/" << y;
    }
  }
}

}  // namespace
}  // namespace morvane
