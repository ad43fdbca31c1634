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

// What the menu shows of the desk around it, given by the caller: the
// record count line (row 11, the colours after it by DisplayType) and the
// banner (row 15, columns 7 on), repainted on every polling pass with the
// date and clock of row 20.
struct MenuDeskInfo {
  std::int64_t RecordCount = 0;
  int DisplayType = 0;
  std::string Banner;
};

// The values of MenuState, numbered as the callers see them.
enum class MenuStep : int {
  Modal = 0,   // open, poll until Enter or Escape, close
  Open = 1,    // open and run one pass
  Redraw = 2,  // redraw the open drop-down without saving the screen again, one pass
  Pass = 3,    // one pass
  Chosen = 4,  // returned once a pass ended with Enter or Escape; on entry as Open
  Close = 5,   // close
};

// MenuState on entry: 0 modal (open, poll until Enter or Escape, close);
// 1 open and run one pass; 2 redraw the open drop-down without saving the
// screen again, then one pass; 3 one pass; 4 as 1; 5 close. States 1-4
// return 3, or 4 once a pass ended with Enter or Escape; 0 returns 0 and
// 5 returns 5. MenuKey holds "\r" (Enter) or "\x1b" (Escape) after a modal
// call, otherwise the key of the last pass.
// The menu's own state (layout, saved areas, Alt and mouse tracking) lives
// for the run: installing the console puts it back to its start.
void PullDownMenu(const MenuTextTable& MenuText, const MenuFlagsTable& MenuFlags, int& SelectedMenu,
                  int& SelectedItem, std::string& MenuKey, int& MenuState, ColorScheme& colors,
                  const MenuDeskInfo& desk);

}  // namespace morvane
