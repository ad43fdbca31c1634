// The perpetual calendar desk tool: one month in a framed box, paged with
// Enter and Tab.
#pragma once

namespace morvane {

// mode 1 shows the month in a new box; mode 0 removes the box. Only one box
// exists at a time: showing while a box is shown does nothing, and so does
// removing when none is. The cursor is put back where it was.
void RunCalendar(int month, int day, int year, int top, int left, int frame_attribute, int text_attribute,
                 int mode);

// Opens on today's month and pages until a key other than Enter or Tab.
// While a calendar is open a second call returns at once (F6 pressed inside
// a calendar).
void CalendarHotKey();

// The calendar as a pop-up over another screen (its hot key): CalendarHotKey,
// and then row 17, where the driver leaves its hint line, is put back as it
// was, so that every cell is as before. Returns at once while a calendar is
// open.
void CalendarPopUp();

// True while CalendarHotKey runs.
bool CalendarOpen();

// The day number of the first of month m (1-12) of year y (1-9999) in the
// Gregorian calendar; 1 March 1900 is 122. Consecutive numbers are
// consecutive days, and the number taken modulo 7 is 0 on a Monday.
int DayNumber(int month, int year);

}  // namespace morvane
