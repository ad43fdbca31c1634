// The perpetual calendar desk tool: one month in a framed box, paged with
// Enter and Tab.
#pragma once

namespace morvane {

// mode 1 shows the month in a new box; mode 0 removes the box.
void RunCalendar(int month, int day, int year, int top, int left, int frame_attribute,
                 int text_attribute, int mode);
// Opens on today's month and pages until a key other than Enter or Tab.
void CalendarHotKey();

}  // namespace morvane
