/*
 * Runs the desk in repeated passes: a pass draws the desktop, lets the menu take a choice, and
 * carries that choice out. The steps talk through the shared Desk: DrawDesktop sets the starting
 * title and clears the last key, and Dispatch reads the selection and key after the menu.
 * OpenOnCreate outlives a pass and decides where the next menu starts. Ordinary failures stay
 * inside one step, while ReturnToMainLoop unwinds to the loop and ProgramEnd goes on to main.
 */
#include "app/main_loop.h"

#include <exception>
#include <string>
#include <string_view>

#include "app/card_file.h"
#include "cardfile/contact_table.h"
#include "app/desk.h"
#include "console/console.h"
#include "console/direct_video.h"
#include "notepad/note_pad.h"
#include "tools/calculator.h"
#include "tools/calendar.h"
#include "widgets/pull_down_menu.h"

namespace morvane {
namespace {

// The error trap: a step that fails is abandoned without a message and the
// next step runs. ReturnToMainLoop and ProgramEnd are not failures and pass.
template <class Step>
void Trapped(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

void PlainColors() { SetColors(TheDesk().DisplayType > 2 ? 9 : 15, 0); }

constexpr std::string_view kBanner = "      Halcyte Morvane v. 4.1SW  --  Telephone and Address Desk      ";
// The text is 56 characters with six blanks on each side; a longer version text needs less
// padding, or the build stops here.
static_assert(kBanner.size() == 68);

}  // namespace

void DrawDesktop() {
  Desk& desk = TheDesk();
  Trapped([] {
    SetColors(8, 7);
    ClearScreen();
    MoveCursor(1, 1, 0);
  });
  Trapped([] {
    PlainColors();
    FastPrint(std::string(kScreenCells, '\xB0'), 27);
  });
  SetColors(desk.DisplayType > 2 ? 9 : 10);
  // Opened just for the count, so the table is not held while the menu waits. If Open fails,
  // RecordCount keeps its earlier value.
  Trapped([&] {
    ContactTable& table = desk.Cards;
    if (table.Open(desk.DatabasePath)) desk.RecordCount = table.RecordCount();
    table.Close();
  });
  // Title 1, item 1 is "Write new record" under Create. Start-up and Create set this flag, Look-up
  // and Browse clear it, and the other actions leave it alone.
  if (desk.OpenOnCreate) {
    desk.SelectedMenu = 1;
    desk.SelectedItem = 1;
  } else {
    desk.SelectedMenu = 0;
    desk.SelectedItem = 0;
  }
  desk.MenuState = static_cast<int>(MenuStep::Modal);
  desk.MenuKey.clear();
  Trapped([] {
    if (MouseReset() != 0) MouseSetPos(5, 6);
    MouseShow();
  });
  Trapped([] { DrawBoxOnPage(1, 1, 25, 80, 3, 255, -1); });
  SetColors(7, 4);
  PlainColors();
}

void MainLoopPass() {
  Desk& desk = TheDesk();
  DrawDesktop();
  // Filled after DrawDesktop, which has just refreshed the record count copied here.
  MenuDeskInfo shown;
  shown.RecordCount = desk.RecordCount;
  shown.DisplayType = desk.DisplayType;
  shown.Banner = std::string(kBanner);
  PullDownMenu(desk.MenuText, desk.MenuFlags, desk.SelectedMenu, desk.SelectedItem, desk.MenuKey,
               desk.MenuState, desk.colors, shown);
  Dispatch();
}

void Dispatch() {
  Desk& desk = TheDesk();
  // Esc with a title selected just ends the pass, and the next one redraws the desktop; with title
  // 0 it brings the end question.
  if (desk.MenuKey == "\x1b") {
    if (desk.SelectedMenu != 0) return;
    EndProgram();
  }
  desk.Action = static_cast<DeskAction>(desk.SelectedMenu);
  ContactTable& table = desk.Cards;
  const ClosedAtEnd closed(table);
  switch (desk.Action) {
    case DeskAction::Help: Trapped(HelpScreen); break;
    case DeskAction::Create:
      // The empty form needs nothing from the card file: card entry opens
      // it when it stores the card, so a busy file never holds the form up.
      Trapped([&] { WriteNewRecord(table); });
      desk.OpenOnCreate = true;
      break;
    case DeskAction::LookUp: {
      desk.OpenOnCreate = false;
      // Stays false when LookUp throws, so a failed search never leads into editing.
      bool edit = false;
      Trapped([&] { edit = LookUp(table, desk.SelectedItem); });
      if (edit) {
        desk.Action = DeskAction::Help;
        Trapped([&] { EditCard(table); });
      }
      break;
    }
    case DeskAction::Browse:
      desk.OpenOnCreate = false;
      Trapped([&] { BrowseCards(table); });
      break;
    case DeskAction::Mailing: Trapped(PrintMailingLabels); break;
    case DeskAction::Utilities:
      switch (static_cast<UtilityItem>(desk.SelectedItem)) {
        case UtilityItem::Calculator: Trapped([] { RunCalculator(5, 30, 10, 9); }); break;
        case UtilityItem::Calendar: Trapped(CalendarHotKey); break;
        case UtilityItem::NotePad: Trapped(NotePad); break;
        case UtilityItem::ModemPort: Trapped(ConfigureModemPort); break;
        default: break;
      }
      break;
    default: break;
  }
  table.Close();
  // Exit has no case above; the end question comes after the table is closed, and any answer but Y
  // leads to a new pass.
  if (desk.Action == DeskAction::Exit) EndProgram();
}

void EndProgram() {
  ClearScreen();
  SetColors(7, 9);
  MoveCursor(12, 20, 1);
  PrintText(" Do you wish to end session? (Y/N) ");
  std::string answer = WaitKeys(1);
  if (answer != "Y" && answer != "y") return;
  ClearScreen();
  MoveCursor(12, 27, 0);
  SetColors(14, 0);
  PrintText(" Program Terminated by user.");
  MoveCursor(14, 17);
  PrintText(" Thank You for using Halcyte Morvane v. 4.1SW ");
  MouseHide();
  Pause(2);
  // Thrown after the pause so the goodbye can be read; main then ends the print job and puts the
  // terminal back.
  throw ProgramEnd{0, {}};
}

void RunMainLoop() {
  for (;;) {
    try {
      MainLoopPass();
    } catch (const ReturnToMainLoop&) {
      // F3 or the port configuration: a fresh pass.
    }
  }
}

}  // namespace morvane
