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

void PullDownMenu(const MenuTextTable& MenuText, const MenuFlagsTable& MenuFlags,
                  int& SelectedMenu, int& SelectedItem, std::string& MenuKey, int& MenuState,
                  ColorScheme& colors);

}  // namespace morvane
