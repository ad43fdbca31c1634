// The colour set of the menu and the message box, chosen once at start from
// the display type and the "/B" switch, with the mouse-present flag.
#pragma once

namespace morvane {

struct ColorScheme {
  int DisplayType = 0;
  int BarColor = 48;
  int FrameColor = 49;
  int TextColor = 48;
  int MarkedTextColor = 52;
  int HighlightColor = 31;
  int MousePresent = 0;  // -1 when a mouse answered at start
};

}  // namespace morvane
