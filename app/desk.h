// The values that live for the whole run and are shared by the card-file
// actions, the menu and the desk tools, and the actions the main loop
// dispatches to. Each action is implemented in its own file of app/ (or of
// tools/ and notepad/ for the desk tools).
#pragma once

#include <array>
#include <string>

#include "cardfile/contact_record.h"
#include "cardfile/contact_table.h"
#include "widgets/color_scheme.h"
#include "widgets/pull_down_menu.h"

namespace morvane {

// What the main loop dispatches to: the menu title chosen, by its place on
// the bar.
enum class DeskAction : int {
  Help = 0,
  Create = 1,
  LookUp = 2,
  Browse = 3,
  Mailing = 4,
  Utilities = 5,
  Exit = 6,
};

// The items of the Utilities menu.
enum class UtilityItem : int {
  Calculator = 1,
  Calendar = 2,
  NotePad = 3,
  ModemPort = 4,
};

struct Desk {
  ColorScheme colors;
  int DisplayType = 0;
  std::int64_t RecordCount = 0;
  int SelectedMenu = 0;
  int SelectedItem = 0;
  std::string MenuKey;
  int MenuState = 0;
  bool OpenOnCreate = true;
  DeskAction Action = DeskAction::Help;
  std::string ComPortText = "1";
  int ComPortIndex = 0;  // 0 = COM1 .. 3 = COM4
  std::array<std::string, kFieldCount> EditFields;
  ContactRecord CardBuffer;
  MenuTextTable MenuText;
  MenuFlagsTable MenuFlags{};
  std::string DatabasePath = "Listings.dat";
  // The card file of every action; its connection stays open between them.
  ContactTable Cards;
};

// The one desk of the run, a part of the run state (console/run_parts.h):
// installing the console starts it afresh.
Desk& TheDesk();

// Every EditFields entry becomes "" and every CardBuffer field blanks.
void ClearRecord();

// ---- actions dispatched by the main loop --------------------------------

// Card entry: the entry form, Escape stores the new card. The table need
// not be open: it is opened at TheDesk().DatabasePath when the card is
// stored.
void WriteNewRecord(ContactTable& table);
// Look-up on field item 1-10; true when it ended with an edit request (F4 /
// "~" on a shown card), the card to edit left current in the table.
bool LookUp(ContactTable& table, int item);
// Edit of the current card in place.
void EditCard(ContactTable& table);
// Browse every card in name order.
bool BrowseCards(ContactTable& table);
// Mailing labels for the field chosen by TheDesk().SelectedItem.
void PrintMailingLabels();
// Dials a card's number (the text of PHONE1 or PHONE2) on the configured port.
void DialNumber(const std::string& number);
// The port configuration screen; ends by starting a new main-loop pass
// (throws ReturnToMainLoop).
void ConfigureModemPort();
// Loads cfgport.dat into ComPortText/ComPortIndex; true when the file exists.
bool LoadComPort();
// The help screen.
void HelpScreen();
// Binds and arms the hot keys and assigns the soft keys.
void ArmHotKeys();

}  // namespace morvane
