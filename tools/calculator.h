// The printing calculator desk tool: a window with a paper tape of entries
// and results, printed on printer 1 when F7 turns printing on.
#pragma once

namespace morvane {

// Runs until the user leaves; the screen and cursor are restored on leaving.
void RunCalculator(int top, int left, int foreground, int background);

}  // namespace morvane
