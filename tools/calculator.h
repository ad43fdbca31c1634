// The printing calculator desk tool: a window with a paper tape of entries
// and results, printed on printer 1 when F7 turns printing on.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// Runs until the user leaves; the screen and cursor are restored on leaving.
// While one calculator is open a second call returns at once, so the open
// one is never disturbed (F5 pressed inside a calculator).
void RunCalculator(int top, int left, int foreground, int background);

// True while a calculator is open.
bool CalculatorOpen();

// The number entry of the calculator: a field of 13 cells from (row, column)
// in attribute color, whose only storage is the screen. Returns when a
// finishing key is typed: code 1-5 for "+", "-", "*", "/", "=", 7 for F7,
// 13 for Enter, 27 for Escape; text receives the 13 characters shown and
// column the cursor's column. A value above 10 000 000 000 is refused with
// the error sound and editing goes on.
void CalcEntryField(int color, int& code, std::string& text, int row, int& column);

// The value of a field text: blanks are skipped, digits and one "." form
// the number, reading stops at the first character that cannot continue it;
// an empty or blank text is 0.
double CalcFieldValue(std::string_view text);

}  // namespace morvane
