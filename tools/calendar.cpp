// The perpetual calendar: a month drawn in a framed box over the screen, the
// driver that opens it on today's month and pages with Enter and Tab, and
// the same driver as a pop-up that leaves the screen it opened over whole.
#include "tools/calendar.h"

#include <array>
#include <string>

#include "console/console.h"
#include "console/direct_video.h"
#include "console/run_parts.h"

namespace morvane {
namespace {

constexpr int kBoxRows = 12;
constexpr int kBoxColumns = 24;
constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;
constexpr int kHintRow = 17;

const std::array<const char*, 12> kMonthNames = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

const std::string kWeekdayLine = " Su Mo Tu We Th Fr Sa";
const std::string kPagingHint = " Press <Enter> to add 1 month - <Tab> to decrease 1 month.";
const std::string kHotKeyHint = "   Press F6 for Calender - F8 for Memo - F5 Calculator    ";

// The one calendar box: its rectangle and the screen it covers, and
// whether the calendar is open.
struct CalendarBox {
  bool open = false;
  bool shown = false;
  int top = 0, left = 0;
  SavedArea saved;
};

CalendarBox& Box() { return RunPart<CalendarBox>(); }

int FloorDiv(long long a, long long b) {
  long long q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return static_cast<int>(q);
}

int FloorMod(int a, int b) { return a - b * FloorDiv(a, b); }

// The frame's rows: "╔═╗", "║ ║", "╠═╣" and "╚═╝" in code page 437.
std::string FrameRow(char left, char fill, char right) {
  return std::string(1, left) + std::string(kBoxColumns - 2, fill) + std::string(1, right);
}

std::string SignedNumberText(int value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

int Digits(const std::string& text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count && i < text.size(); ++i) {
    if (text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i] - '0');
  }
  return value;
}

void ShowMonth(int month, int day, int year, int top, int left, int frame, int text) {
  const int cursor_row = ScreenCursorRow();
  const int cursor_column = ScreenCursorColumn();
  Box().saved.assign(static_cast<std::size_t>(kBoxRows * kBoxColumns), 0);
  SaveRectPage0(top, left, top + kBoxRows - 1, left + kBoxColumns - 1, Box().saved);
  Box().top = top;
  Box().left = left;
  Box().shown = true;

  const std::string line = FrameRow('\xBA', ' ', '\xBA');
  const std::string rule = FrameRow('\xCC', '\xCD', '\xB9');
  for (int row = top; row < top + kBoxRows; ++row) {
    MoveCursor(row, left);
    const int offset = row - top;
    if (offset == 0) {
      FastPrint(FrameRow('\xC9', '\xCD', '\xBB'), frame);
    } else if (offset == 2 || offset == 4) {
      FastPrint(rule, frame);
    } else if (offset == kBoxRows - 1) {
      FastPrint(FrameRow('\xC8', '\xCD', '\xBC'), frame);
    } else {
      FastPrint(line, frame);
    }
  }

  std::string name = kMonthNames[static_cast<std::size_t>(month - 1)];
  name.resize(10, ' ');
  FastPrintAt(" " + name + SignedNumberText(year) + "    ", top + 1, left + 3, text);
  FastPrintAt(kWeekdayLine, top + 3, left + 1, text);

  const int highlight = (text & 112) / 16 + 16 * (text & 7);
  const int first = DayNumber(month, year);
  const int next = month == 12 ? DayNumber(1, year + 1) : DayNumber(month + 1, year);
  int weekday = FloorMod(first, 7) + 1;  // 1 Monday .. 7 Sunday
  int row = top + 5;
  int column = left + 1;
  if (weekday != 7) {
    FastPrintAt(std::string(static_cast<std::size_t>(3 * weekday), ' '), row, column, frame);
    column += 3 * weekday;
  }
  for (int k = 1; k <= next - first; ++k) {
    FastPrintAt(" ", row, column, text);
    ++column;
    const std::string number = (k < 10 ? " " : "") + std::to_string(k);
    FastPrintAt(number, row, column, k == day ? highlight : text);
    column += 2;
    ++weekday;
    if (weekday % 7 == 0) {
      ++row;
      column = left + 1;
    }
  }
  MoveCursor(cursor_row, cursor_column);
}

void RemoveMonth() {
  const int cursor_row = ScreenCursorRow();
  const int cursor_column = ScreenCursorColumn();
  RestoreRectPage0(Box().top, Box().left, Box().top + kBoxRows - 1, Box().left + kBoxColumns - 1,
                   Box().saved);
  Box().saved.clear();
  Box().saved.shrink_to_fit();
  Box().shown = false;
  MoveCursor(cursor_row, cursor_column);
}

// Clears the open flag and drops a box that is still shown when a hot key
// abandons the calendar (F3); the new main-loop pass redraws the screen.
struct OpenCalendar {
  OpenCalendar() { Box().open = true; }
  ~OpenCalendar() {
    Box().open = false;
    Box().shown = false;
    Box().saved.clear();
  }
  OpenCalendar(const OpenCalendar&) = delete;
  OpenCalendar& operator=(const OpenCalendar&) = delete;
};

}  // namespace

int DayNumber(int month, int year) {
  const int m = month > 2 ? month + 1 : month + 13;
  const int y = month > 2 ? year : year - 1;
  // The Julian-style count of days, corrected by the century rule: every
  // hundredth year is no leap year unless it is a four-hundredth. The
  // correction is 0 from March 1900 to February 2100.
  return FloorDiv(1461LL * y, 4) - 693975 + FloorDiv(306LL * m, 10) - FloorDiv(y, 100) + FloorDiv(y, 400) +
         15;
}

void RunCalendar(int month, int day, int year, int top, int left, int frame_attribute, int text_attribute,
                 int mode) {
  if (mode == 1) {
    if (Box().shown || month < 1 || month > 12) return;
    ShowMonth(month, day, year, top, left, frame_attribute, text_attribute);
  } else if (mode == 0) {
    if (Box().shown) RemoveMonth();
  }
}

bool CalendarOpen() { return Box().open; }

void CalendarHotKey() {
  if (Box().open) return;
  OpenCalendar open;
  const std::string today = DateText();
  int month = Digits(today, 0, 2);
  const int day = Digits(today, 3, 2);
  int year = Digits(today, 6, 4);
  if (month < 1 || month > 12) month = 1;
  if (year < kFirstYear) year = kFirstYear;
  for (;;) {
    RunCalendar(month, day, year, 3, 20, 4, 63, 1);
    MoveCursor(kHintRow, 12);
    SetColors(15, 9);
    PrintLine(kPagingHint);
    const std::string key = WaitKeys(1);
    ServiceHotKeys();
    MoveCursor(kHintRow, 12);
    SetColors(15, 9);
    PrintLine(kHotKeyHint);
    RunCalendar(month, day, year, 3, 20, 4, 63, 0);
    if (key == "\r") {
      if (month < 12) {
        ++month;
      } else if (year < kLastYear) {
        month = 1;
        ++year;
      }
    } else if (key == "\t") {
      if (month > 1) {
        --month;
      } else if (year > kFirstYear) {
        month = 12;
        --year;
      }
    } else {
      break;
    }
  }
}

void CalendarPopUp() {
  if (Box().open) return;
  // The driver leaves its hint line on row 17 standing; over a screen that
  // is not drawn afresh afterwards, that row is put back as it was.
  const SavedArea hint_row = SaveArea(kHintRow, 1, kHintRow, kScreenColumns);
  CalendarHotKey();
  RestoreRect(kHintRow, 1, kHintRow, kScreenColumns, hint_row);
}

}  // namespace morvane
