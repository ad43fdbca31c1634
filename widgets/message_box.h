// The pop-up notice: a text broken into lines of a given width, shown in a
// double-lined, shadowed box centred across the screen from the cursor's
// row. It does not wait for a key; the caller decides how long it stays. A
// call with an empty text removes the box shown last and puts back the
// cells it covered (one level: a second box forgets the first one's
// background).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "widgets/color_scheme.h"

namespace morvane {

// Shows Message from the cursor's row in a box LineWidth + 4 columns wide,
// frame and inside in colors.FrameColor, text in colors.TextColor; leaves
// the cursor on the bottom frame's row at the box's left column. An empty
// Message removes the box (nothing happens when none is shown).
void MessageBox(const std::string& Message, int LineWidth, const ColorScheme& colors);

// The lines MessageBox shows for text at width: each line breaks at the
// last blank within LineWidth + 1 characters, the blank dropped, leading
// blanks skipped; a word longer than the width is cut at the width.
std::vector<std::string> BreakMessageLines(std::string_view text, int LineWidth);

// True while a box is on the screen with its background saved.
bool MessageBoxShown();

}  // namespace morvane
