// Placeholder until the pull-down menu lands: waits for a key and returns
// Escape on the HELP title.
#include "console/console.h"
#include "widgets/pull_down_menu.h"

namespace morvane {
MenuDeskInfo& MenuDesk() {
  static MenuDeskInfo info;
  return info;
}
void PullDownMenu(const MenuTextTable&, const MenuFlagsTable&, int& SelectedMenu,
                  int& SelectedItem, std::string& MenuKey, int& MenuState, ColorScheme&) {
  WaitKeys(1);
  SelectedMenu = 0;
  SelectedItem = 0;
  MenuKey = "\x1b";
  MenuState = 0;
}
}  // namespace morvane
