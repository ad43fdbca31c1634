// The help screen: a full-screen page about the menu, over whatever was
// shown; any key closes it and puts the screen, cursor and colours back.
#include <string>

#include "app/desk.h"
#include "console/console.h"
#include "console/direct_video.h"
#include "console/run_parts.h"

namespace morvane {
namespace {

struct HelpLine {
  int row;
  int column;
  int foreground;
  const char* text;
};

constexpr HelpLine kHelpLines[] = {
    {3, 6, 5, "  Halcyte Morvane v. 4.1SW - Copyright Halcyte. All rights reserved. "},
    {4, 6, 5, "  Morvane is a Card file, Auto dialer designed for fast storage "},
    {5, 6, 5, "  and retrieval of names, addresses, phone #'s, and comments. "},
    {9, 6, 10, "  TO START THE MENU> Press <space bar> to leave this screen."},
    {10, 6, 10, "  Then press left or right cursor key to highlight an option."},
    {11, 6, 10, "  Press <Enter> to select. Or simply point and click the mouse."},
    {16, 13, 4, " TO CONFIGURE COM PORT, GO TO MAIN MENU, THEN PRESS F3."},
    {21, 31, 4, "PRESS <SPACE BAR> "},
};

struct HelpRun {
  bool open = false;
  bool again = false;  // F1 came while the page was shown
};

HelpRun& Help() { return RunPart<HelpRun>(); }

// Set while the help screen is shown; also cleared when a hot key (F3)
// abandons it, in which case the covered screen is not brought back.
struct OpenHelp {
  OpenHelp() { Help().open = true; }
  ~OpenHelp() {
    Help().open = false;
    Help().again = false;
  }
  OpenHelp(const OpenHelp&) = delete;
  OpenHelp& operator=(const OpenHelp&) = delete;
};

void ShowHelpPage() {
  const CursorState cursor = CursorNow();
  const int foreground = CurrentForeground();
  const int background = CurrentBackground();
  SavedArea saved(static_cast<std::size_t>(kScreenCells), 0);
  SaveRect(1, 1, kScreenRows, kScreenColumns, saved);

  SetColors(5, 0);
  ClearScreen();
  DrawBox(1, 2, 22, 78, 2, 63);
  for (const HelpLine& line : kHelpLines) {
    SetColors(line.foreground, 0);
    MoveCursor(line.row, line.column);
    PrintText(line.text);
  }
  WaitKeys(1);
  ServiceHotKeys();  // a hot key typed meanwhile opens over the help screen

  RestoreRect(1, 1, kScreenRows, kScreenColumns, saved);
  SetColors(foreground, background);
  MoveCursor(cursor.row, cursor.column, cursor.visible ? 1 : 0, cursor.start_line, cursor.stop_line);
}

}  // namespace

// F1 on the page (when the menu opened it, so that F1 is not held by the
// console) shows the page once more after it has closed, as F1 does when
// the page came from F1 itself; a second page is never laid over the first.
void HelpScreen() {
  if (Help().open) {
    Help().again = true;
    return;
  }
  OpenHelp open;
  do {
    Help().again = false;
    ShowHelpPage();
  } while (Help().again);
}

}  // namespace morvane
