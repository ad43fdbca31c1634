// The pull-down menu: a bar of titles on row 1, drop-down lists of items,
// the desktop information (record count, banner, date and clock), chosen
// with cursor keys, letters, Alt+letters or the mouse.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "widgets/color_scheme.h"

namespace morvane {

// Row 0 holds the bar titles; rows 1-10 of columns 1-6 the drop-down items
// ("" = no item). Indexed [row][menu].
using MenuTextTable = std::array<std::array<std::string, 7>, 11>;
using MenuFlagsTable = std::array<std::array<int, 7>, 11>;

// The desk values the menu shows; set by the main loop before each call.
struct MenuDeskInfo {
  std::int64_t RecordCount = 0;
  int DisplayType = 0;
};
MenuDeskInfo& MenuDesk();

// MenuState on entry: 0 modal (open, poll until Enter or Escape, close);
// 1 open and run one pass; 2 redraw the open drop-down without saving the
// screen again, then one pass; 3 one pass; 4 as 1; 5 close. States 1-4
// return 3, or 4 once a pass ended with Enter or Escape; 0 returns 0 and
// 5 returns 5. MenuKey holds "\r" (Enter) or "\x1b" (Escape) after a modal
// call, otherwise the key of the last pass.
void PullDownMenu(const MenuTextTable& MenuText, const MenuFlagsTable& MenuFlags,
                  int& SelectedMenu, int& SelectedItem, std::string& MenuKey, int& MenuState,
                  ColorScheme& colors);

// Puts the menu's own state (layout, saved areas, Alt and mouse tracking)
// back to its program-start state. For a freshly installed console (tests).
void ResetPullDownMenu();

}  // namespace morvane
