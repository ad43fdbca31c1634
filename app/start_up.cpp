/*
 * Takes the program from a cleared screen to the state the first main-loop pass expects. Results
 * go into the shared Desk: colours, modem port, menu text and the flag that opens the menu on
 * Create. Display steps run trapped, so a failed splash does not stop the start, but an unusable
 * card database ends the program with ProgramEnd. The order matters: colours come before the
 * splash, the database check before the key wait, and the hot keys last.
 */
#include "app/start_up.h"

#include <string>
#include <string_view>

#include "cardfile/contact_table.h"
#include "app/desk.h"
#include "app/main_loop.h"
#include "console/console.h"
#include "console/direct_video.h"

namespace morvane {
namespace {

// The text centred in a line of the given width.
std::string Centered(std::string_view text, std::size_t width) {
  // The result is exactly width characters: a longer text is cut, and an odd blank goes to the
  // right. A 56-character text in 80 columns starts after (80 - 56) / 2 = 12 blanks.
  std::string line(width, ' ');
  const std::size_t n = text.size() < width ? text.size() : width;
  line.replace((width - n) / 2, n, text.substr(0, n));
  return line;
}

void PrintAt(int row, int column, std::string_view text) {
  MoveCursor(row, column);
  PrintText(text);
}

// The error trap of the start-up: a step that fails is abandoned and the
// next one runs.
template <class Step>
void Trapped(Step&& step) {
  try {
    step();
  } catch (const std::exception&) {
  }
}

void SplashAnimation() {
  ClearScreen();
  SetColors(5, 0);
  // A pass prints six characters, so 600 passes give 3600, more than the 2000 cells of a 25 by 80
  // screen.
  for (int pass = 1; pass <= 600; ++pass) {
    for (int count = 1; count <= 10; ++count) {
      // the pacing of the animation: nothing
    }
    for (std::string_view piece : {"I", "S", "A", "M", "  "}) PrintText(piece);
  }
}

// Draws over the animation without clearing, so what it left still shows around the panels. The
// blank rows 4 and 7 are printed to give the title block a coloured margin.
void SplashPanels() {
  MoveCursor(kKeep, kKeep, 0);
  SetColors(7, 9);
  PrintAt(4, 3, std::string(76, ' '));
  PrintAt(5, 3, Centered("Halcyte Morvane v. 4.1SW    Copyright (c) Halcyte.  All rights reserved.", 76));
  PrintAt(6, 3, " Telephone Dialer, Address book, Note-pad, Calendar, Calculator, & Labels.  ");
  PrintAt(7, 3, std::string(76, ' '));
  SetColors(0, 6);
  PrintAt(10, 1, Centered("Written and looked after by the Halcyte Morvane developers", 80));
  PrintAt(12, 1, Centered("Questions, ideas and problem reports are always welcome:", 80));
  PrintAt(13, 1, Centered("the README file that came with this copy tells how to reach us.", 80));
  PrintAt(14, 1, "                     Thank You for your kind support!                           ");
  SetColors(3, 9);
  PrintAt(17, 4, " Ask Halcyte about its other programs for the desk, the office and the shop! ");
}

// Blinks the prompt by printing it and then 16 blanks, its exact length. The keyboard is looked at
// once a round, after both pauses, so a key press may take a whole round to be noticed.
void PressAnyKey() {
  for (;;) {
    Pause(1);
    SetColors(3, 9);
    PrintAt(24, 60, " Press any Key. ");
    Pause(1);
    SetColors(3, 0);
    PrintAt(24, 60, std::string(16, ' '));
    if (!ReadKeyNoWait().Empty()) return;
  }
}

}  // namespace

void ChooseColorScheme(ColorScheme& colors, int display_code, const std::string& command_line) {
  colors.DisplayType = display_code;
  bool colour = false;
  for (int code : {3, 5, 6, 7, 8, 9, 11}) colour |= display_code == code;
  // Tested after the display codes so that /B wins: code 3 gives a BarColor of 48, but 112 with
  // /B.
  if (command_line.find("/B") != std::string::npos) colour = false;
  if (colour) {
    colors.BarColor = 48;
    colors.FrameColor = 49;
    colors.TextColor = 48;
    colors.MarkedTextColor = 52;
    colors.HighlightColor = 31;
  } else {
    // Bar, frame, text and marked text share one value here, so only HighlightColor stands apart.
    colors.BarColor = 112;
    colors.FrameColor = 112;
    colors.TextColor = 112;
    colors.MarkedTextColor = 112;
    colors.HighlightColor = 15;
  }
}

void FillMenuText() {
  static constexpr const char* kTitles[7] = {"   HELP  ", "  Create  ",  "  Look-up  ", " Browse ",
                                             " Mailing ", " Utilities ", "  Exit "};
  // Rows are items and columns are menus 1 to 6, as HELP has no drop-down. The Look-up and Mailing
  // columns must keep the card's field order, because the item number selects the field: "City" is
  // item 4, and PrintMailingLabels turns it into column 3.
  static constexpr const char* kItems[10][6] = {
      {"Write new record", "Contact", "Browse the Data-base", "Contact", "Calculator  F5 ", "Return to DOS"},
      {"", "Company", "", "Company", "Calendar    F6 ", ""},
      {"", "STREET ADDRESS", "", "Street Address", "NOTE PAD    F8", ""},
      {"", "CITY", "", "City", "Configure Modem Port", ""},
      {"", "STATE", "", "State", "", ""},
      {"", "ZIP CODE", "", "Zip Code", "", ""},
      {"", "COMMENTS", "", "Comments", "", ""},
      {"", "COMMENTS 2", "", "Comments 2", "", ""},
      {"", "PHONE 1", "", "Phone 1", "", ""},
      {"", "PHONE 2", "", "Phone 2", "", ""}};
  MenuTextTable& text = TheDesk().MenuText;
  for (int menu = 0; menu < 7; ++menu) text[0][menu] = kTitles[menu];
  for (int row = 1; row <= 10; ++row) {
    // Column 0 belongs to HELP and stays empty below its title; the other columns are shifted by
    // one, so kItems[0][0] lands in text[1][1], under Create.
    text[row][0].clear();
    for (int menu = 1; menu <= 6; ++menu) text[row][menu] = kItems[row - 1][menu - 1];
  }
}

void StartUp() {
  Desk& desk = TheDesk();
  // 1-3: the mouse, the display and the colour set.
  ClearScreen();
  desk.colors.MousePresent = MouseReset();
  ChooseColorScheme(desk.colors, DetectDisplayType(), CommandLine());
  ClearScreen();
  // Makes the first DrawDesktop start the menu on "Write new record".
  desk.OpenOnCreate = true;

  // 4-5: the splash.
  Trapped(SplashAnimation);
  Trapped(SplashPanels);

  // 6: the modem port.
  bool port_line = false;
  // port_line is set after the line is printed, so a failure before that leaves the database
  // messages on row 20 instead of 21. Without a stored port, the text "1" goes with index 0.
  Trapped([&] {
    if (LoadComPort()) {
      MoveCursor(19, 23);
      SetColors(3, 9);
      PrintText(" COM Port " + desk.ComPortText + " has been selected...");
      port_line = true;
    } else {
      desk.ComPortText = "1";
      desk.ComPortIndex = 0;
    }
  });

  // 7: the card database, created on the first run.
  const int row = port_line ? 21 : 20;
  Trapped([&] { PrintAt(row, 19, "  Loading index files... Please wait... "); });
  // Puts the wait message on the screen before the database check, which may take a while.
  RenderScreen();
  std::string message;
  // Not trapped, since the desk cannot work without its card file. main prints the message once
  // the terminal is back, so it is not lost with the screen.
  if (!EnsureCardDatabase(desk.DatabasePath, message)) {
    throw ProgramEnd{1,
                     message.empty() ? "The card file " + desk.DatabasePath + " cannot be used." : message};
  }
  // Starts two columns further left and is 44 characters long, so it covers the 40 characters of
  // the loading message completely.
  Trapped([&] { PrintAt(row, 17, " ISAM INDEX FILES SUCCESSFULLY PROCESSED... "); });

  // 8: wait for a key.
  Trapped(PressAnyKey);

  // 9-11: the plain colours, the card buffer, the menu and the hot keys.
  Trapped([&] {
    desk.DisplayType = DetectDisplayType();
    SetColors(desk.DisplayType > 2 ? 9 : 15, 0);
    ClearScreen();
    ClearRecord();
  });
  Trapped(FillMenuText);
  // Armed last, when the card buffer and the menu text have been set up.
  Trapped(ArmHotKeys);
}

}  // namespace morvane
