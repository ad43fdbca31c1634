// Placeholder until the desk tools land: each returns at once.
#include "tools/calculator.h"
#include "tools/calendar.h"

namespace morvane {
void RunCalculator(int, int, int, int) {}
void RunCalendar(int, int, int, int, int, int, int, int) {}
void CalendarHotKey() {}
}  // namespace morvane
