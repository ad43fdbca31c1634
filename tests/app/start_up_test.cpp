// Start-up, the main-loop pass, the dispatch and the end question, on the
// headless console with a real card file in a temporary directory.
#include "app/start_up.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile/contact_table.h"
#include "app/desk.h"
#include "app/main_loop.h"
#include "console/console.h"
#include "tests/support/headless_console.h"
#include "tests/support/temp_directory.h"
#include "widgets/pull_down_menu.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A headless terminal that keeps every screen it was shown, so that a test
// can look at what the user saw while the program waited.
class RecordingTerminal : public testing::FakeTerminal {
 public:
  using FakeTerminal::FakeTerminal;
  // The base class does its own work first; the copy kept afterwards stays as it was shown,
  // whatever is drawn later.
  void Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
               int pointer_column) override {
    FakeTerminal::Present(cells, cursor, pointer_row, pointer_column);
    frames.push_back(cells);
  }
  // Oldest first. Growing or clearing the list invalidates pointers and references into it, so
  // fetch frames only after the run that makes them.
  std::vector<ScreenCells> frames;
};

// Rows and columns count from 1 on a screen 80 wide: row 20, column 17 is cell 19 * 80 + 16 =
// 1536. A length that passes column 80 runs on into the next row.
std::string FrameText(const ScreenCells& cells, int row, int column, int length) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    text.push_back(static_cast<char>(cells[static_cast<std::size_t>((row - 1) * 80 + c - 1)].ch));
  }
  return text;
}
int FrameAttr(const ScreenCells& cells, int row, int column) {
  return cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)].attr;
}

// Attribute of foreground on background as the text operations write it.
constexpr int Attr(int fg, int bg) { return (fg & 15) + 16 * (bg & 7) + (fg > 15 ? 128 : 0); }

class StartUpTest : public ::testing::Test {
 protected:
  // One console with its recording terminal, made and dropped as a unit so that a test can start
  // over with another command line.
  struct Bench {
    explicit Bench(const std::string& command_line) : console(command_line) {
      // Starts from the devices already installed and exchanges only the terminal; clock, speaker
      // and the rest stay those of the headless console.
      ConsoleDevices devices = InstalledDevices();
      devices.terminal = &terminal;
      InstallConsole(devices);
    }
    testing::HeadlessConsole console;
    // Must be declared after console: it is built on that console's clock, and members are
    // constructed in order of declaration.
    RecordingTerminal terminal{console.clock};
  };

  // The directory is entered before the console starts, so files the program opens by bare name,
  // such as cfgport.dat, are looked for there.
  void SetUp() override {
    dir_.Enter();
    Start("");
  }

  // Drops the console while the directory still exists. Left to member destruction, dir_ would go
  // first, being declared last.
  void TearDown() override { bench_.reset(); }

  // A fresh console with this command line.
  void Start(const std::string& command_line) {
    // Without this reset, make_unique would build the new console while the old one was still
    // alive, and the old destructor would run after the new devices were installed.
    bench_.reset();
    bench_ = std::make_unique<Bench>(command_line);
    TheDesk().DatabasePath = (dir_ / "Listings.dat").string();
  }

  RecordingTerminal& terminal() { return bench_->terminal; }
  testing::FakeClock& clock() { return bench_->console.clock; }

  // Queues one event for each character, all due at the same moment and read in this order. Times
  // are absolute on the fake clock, so after a run they have to be counted from clock().now_ms.
  void TypeAt(std::int64_t at_ms, std::string_view text) {
    for (char c : text) {
      InputEvent e;
      e.key.ch = static_cast<std::uint8_t>(c);
      terminal().script.push_back({at_ms, e});
    }
  }
  // Sets only the scan code and leaves the character at its default, as for a function key.
  void KeyAt(std::int64_t at_ms, int scan_code) {
    InputEvent e;
    e.key.scan = static_cast<std::uint8_t>(scan_code);
    terminal().script.push_back({at_ms, e});
  }

  // The last frame shown that has text at (row, column).
  const ScreenCells* FrameWith(std::string_view text, int row, int column) {
    // Later matches overwrite earlier ones, so the result is the newest match, or nullptr when
    // there is none. It points into frames and must not be kept across further output.
    const ScreenCells* found = nullptr;
    for (const ScreenCells& f : terminal().frames) {
      if (FrameText(f, row, column, static_cast<int>(text.size())) == text) found = &f;
    }
    return found;
  }

  // Binary mode gives the bytes exactly as stored, so comparing the result shows whether the file
  // was touched.
  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::unique_ptr<Bench> bench_;
  testing::TempDirectory dir_{"morvane-start"};
};

TEST_F(StartUpTest, SplashPanelsAndLoadingLinesAtTheirRowsAndColours) {
  TypeAt(2500, "x");
  StartUp();
  // While the card file is checked, the loading line shows.
  ASSERT_NE(FrameWith("  Loading index files... Please wait... ", 20, 19), nullptr);
  const ScreenCells* first_wait = FrameWith(" ISAM INDEX FILES SUCCESSFULLY PROCESSED... ", 20, 17);
  ASSERT_NE(first_wait, nullptr);
  const ScreenCells& f = *first_wait;

  // The animation behind the panels, magenta on black.
  const std::string pattern = [] {
    std::string p;
    for (int i = 0; i < 30; ++i) p += "ISAM  ";
    return p;
  }();
  // The animation may have stopped at any shift. The pattern is 180 characters long, so an
  // 80-character row is found in it from each of the six possible starting letters.
  EXPECT_NE(pattern.find(FrameText(f, 2, 1, 80)), std::string::npos);
  EXPECT_EQ(FrameAttr(f, 2, 1), Attr(5, 0));

  EXPECT_EQ(FrameText(f, 4, 3, 76), std::string(76, ' '));
  EXPECT_NE(FrameText(f, 5, 3, 76).find("Halcyte Morvane v. 4.1SW"), std::string::npos);
  EXPECT_EQ(FrameText(f, 6, 3, 76),
            " Telephone Dialer, Address book, Note-pad, Calendar, Calculator, & Labels.  ");
  EXPECT_EQ(FrameText(f, 7, 3, 76), std::string(76, ' '));
  for (int row = 4; row <= 7; ++row) {
    // Attr keeps three bits of the background, so 9 becomes 1 and the value is 7 + 16 = 23. The
    // panel covers columns 3 to 78; column 2 must still show the animation's colours.
    EXPECT_EQ(FrameAttr(f, row, 3), Attr(7, 9)) << row;
    EXPECT_EQ(FrameAttr(f, row, 78), Attr(7, 9)) << row;
    EXPECT_EQ(FrameAttr(f, row, 2), Attr(5, 0)) << row;
  }
  // Checking columns 1 and 80 shows that these bands, unlike the panel above, reach both edges of
  // the screen.
  for (int row : {10, 12, 13, 14}) {
    EXPECT_EQ(FrameAttr(f, row, 1), Attr(0, 6)) << row;
    EXPECT_EQ(FrameAttr(f, row, 80), Attr(0, 6)) << row;
  }
  EXPECT_NE(FrameText(f, 10, 1, 80).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(FrameText(f, 14, 1, 80),
            "                     Thank You for your kind support!                           ");
  EXPECT_EQ(FrameAttr(f, 17, 4), Attr(3, 9));
  EXPECT_NE(FrameText(f, 17, 4, 70).find("other programs"), std::string::npos);

  // No port setting: nothing on row 19, the loading lines on row 20.
  EXPECT_EQ(FrameAttr(f, 19, 23), Attr(5, 0));
  EXPECT_EQ(FrameText(f, 20, 17, 44), " ISAM INDEX FILES SUCCESSFULLY PROCESSED... ");
  EXPECT_EQ(FrameAttr(f, 20, 17), Attr(3, 9));
  // The directory started without a card file, so start-up itself must have created it.
  EXPECT_TRUE(fs::exists(dir_ / "Listings.dat"));
  EXPECT_FALSE(terminal().shown_cursor.visible);
}

TEST_F(StartUpTest, PortLineMovesTheLoadingLinesDown) {
  { std::ofstream(dir_ / "cfgport.dat", std::ios::binary) << "2\r\r\n"; }
  TypeAt(0, "x");
  StartUp();
  // With the port line on row 19, the loading lines stand on row 21 and not on row 20.
  ASSERT_NE(FrameWith("  Loading index files... Please wait... ", 21, 19), nullptr);
  const ScreenCells& f = terminal().frames.back();
  EXPECT_EQ(FrameText(f, 19, 23, 32), " COM Port 2 has been selected...");
  EXPECT_EQ(FrameAttr(f, 19, 23), Attr(3, 9));
  EXPECT_EQ(FrameText(f, 21, 17, 44), " ISAM INDEX FILES SUCCESSFULLY PROCESSED... ");
  // The index counts from 0, so port 2 is stored as 1. The doubled carriage return after the digit
  // in the file must not spoil the reading.
  EXPECT_EQ(TheDesk().ComPortIndex, 1);
}

TEST_F(StartUpTest, PressAnyKeyShowsAndBlanksEverySecondUntilAKey) {
  TypeAt(2500, "x");
  StartUp();
  const ScreenCells* on = FrameWith(" Press any Key. ", 24, 60);
  ASSERT_NE(on, nullptr);
  EXPECT_EQ(FrameAttr(*on, 24, 60), Attr(3, 9));
  // The prompt is 16 characters long, so from column 60 its last cell is column 75.
  EXPECT_EQ(FrameAttr(*on, 24, 75), Attr(3, 9));
  const ScreenCells& off = terminal().frames.back();  // the wait in which the key came
  EXPECT_EQ(FrameText(off, 24, 60, 16), std::string(16, ' '));
  // Blanking changes the colour as well as the text: the background goes from 9 to 0, so no
  // coloured bar is left behind.
  EXPECT_EQ(FrameAttr(off, 24, 60), Attr(3, 0));
  // The loop cannot end before the key is due, and it has to notice the key within a second and a
  // half.
  EXPECT_GE(clock().now_ms, 2500);
  EXPECT_LT(clock().now_ms, 4000);
  EXPECT_EQ(ReadKeyNoWait(), "");  // the key was consumed
}

TEST_F(StartUpTest, KeyTypedDuringTheSplashEndsTheLoopAtItsFirstTest) {
  TypeAt(0, "q");
  StartUp();
  EXPECT_LT(clock().now_ms, 1000);
  // The loop tests for a key before it first draws the prompt, so with a key already waiting the
  // prompt is never shown.
  EXPECT_EQ(FrameWith(" Press any Key. ", 24, 60), nullptr);
  EXPECT_EQ(ReadKeyNoWait(), "");
}

TEST_F(StartUpTest, AfterStartUpTheMenuTableRecordAndSoftKeysAreReady) {
  // Stale contents are planted here so that the empty fields and record checked below prove that
  // start-up clears them.
  TheDesk().EditFields[3] = "LEFT OVER";
  TheDesk().CardBuffer.Set(0, "LEFT OVER");
  TypeAt(0, "x");
  StartUp();
  const Desk& desk = TheDesk();
  // Row 0 holds the menu titles. The row of a menu has the same number as its title's place in row
  // 0, which is also the number SelectedMenu uses: 0 is Help, 6 is Exit.
  EXPECT_EQ(desk.MenuText[0][0], "   HELP  ");
  EXPECT_EQ(desk.MenuText[0][6], "  Exit ");
  EXPECT_EQ(desk.MenuText[1][3], "Browse the Data-base");
  EXPECT_EQ(desk.MenuText[3][5], "NOTE PAD    F8");
  EXPECT_EQ(desk.MenuText[4][5], "Configure Modem Port");
  EXPECT_EQ(desk.MenuText[10][4], "Phone 2");
  EXPECT_EQ(desk.MenuText[2][1], "");
  EXPECT_EQ(desk.MenuText[5][0], "");
  for (const auto& field : desk.EditFields) EXPECT_EQ(field, "");
  EXPECT_EQ(desk.CardBuffer, ContactRecord{});
  EXPECT_TRUE(desk.OpenOnCreate);
  EXPECT_EQ(CurrentForeground(), 9);
  EXPECT_EQ(CurrentBackground(), 0);
  EXPECT_EQ(GetCell(12, 40).attr, Attr(9, 0));  // cleared in the plain colours
  // Start-up has moved the clock on, so the key is queued for the present moment. F9 comes back as
  // the text of its soft key, not as a scan code.
  KeyAt(clock().now_ms, scan::F9);
  EXPECT_EQ(ReadKeyNoWait(), "*");
}

TEST(ColorSchemeChoice, DisplayCodeAndSwitch) {
  struct Case {
    int code;
    const char* command_line;
    bool colour;
  } cases[] = {{7, "", true},   {3, "", true},    {5, "", true},       {6, "", true},    {8, "", true},
               {9, "", true},   {11, "", true},   {1, "", false},      {2, "", false},   {4, "", false},
               {10, "", false}, {7, "/B", false}, {7, "X /BW", false}, {3, "/B", false}, {7, "B/", true}};
  // The switch is found anywhere in the command line, so "X /BW" counts, while "B/" does not.
  for (const Case& c : cases) {
    ColorScheme s;
    ChooseColorScheme(s, c.code, c.command_line);
    // The switch changes only the colours; the display code is stored as given, even when the
    // result is monochrome.
    EXPECT_EQ(s.DisplayType, c.code);
    // An attribute is foreground plus 16 times background: 48 is black on cyan (3 * 16), 52 adds
    // red (4), 31 is bright white on blue (15 + 16), 112 is black on white (7 * 16).
    const int expected[5] = {c.colour ? 48 : 112, c.colour ? 49 : 112, c.colour ? 48 : 112,
                             c.colour ? 52 : 112, c.colour ? 31 : 15};
    const int got[5] = {s.BarColor, s.FrameColor, s.TextColor, s.MarkedTextColor, s.HighlightColor};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(got[i], expected[i]) << c.code << " " << c.command_line;
  }
}

TEST_F(StartUpTest, LowerCaseSwitchGivesMonochromeButKeepsThePlainColours) {
  // Replaces the console SetUp made. Keys belong to the terminal, so they have to be queued after
  // this call.
  Start("  /b");
  TypeAt(0, "x");
  StartUp();
  EXPECT_EQ(TheDesk().colors.BarColor, 112);
  EXPECT_EQ(TheDesk().colors.HighlightColor, 15);
  // The switch leaves the display type at 7, and the plain foreground stays 9 with it; only a
  // terminal without colours turns that into 15.
  EXPECT_EQ(TheDesk().DisplayType, 7);
  EXPECT_EQ(CurrentForeground(), 9);
}

TEST_F(StartUpTest, TerminalWithoutColoursIsMonochrome) {
  terminal().colors = false;
  TypeAt(0, "x");
  StartUp();
  EXPECT_EQ(TheDesk().colors.DisplayType, 1);
  EXPECT_EQ(TheDesk().colors.BarColor, 112);
  EXPECT_EQ(CurrentForeground(), 15);
  // Drawing the desktop sets the plain colours again, and it must choose 15 here too, not the 9 of
  // a colour display.
  DrawDesktop();
  EXPECT_EQ(CurrentForeground(), 15);
}

TEST_F(StartUpTest, UnusableCardFileEndsTheStartWithAMessageAndIsLeftAlone) {
  const std::string junk = "this is a letter, not a card file\n";
  { std::ofstream(dir_ / "Listings.dat", std::ios::binary) << junk; }
  TypeAt(0, "x");
  // The end of the program arrives as an exception, caught by hand because its status and message
  // are checked as well.
  try {
    StartUp();
    FAIL() << "start-up went on";
  } catch (const ProgramEnd& end) {
    EXPECT_NE(end.status, 0);
    EXPECT_FALSE(end.message.empty());
  }
  EXPECT_EQ(Read(dir_ / "Listings.dat"), junk);
}

TEST_F(StartUpTest, DesktopFillFrameAndRecordCount) {
  std::string message;
  // The file has to exist before the table can be opened on it.
  ASSERT_TRUE(EnsureCardDatabase(TheDesk().DatabasePath, message)) << message;
  {
    // The inner block closes the table before the desktop is drawn, since drawing opens the same
    // file to count its records.
    ContactTable table;
    ASSERT_TRUE(table.Open(TheDesk().DatabasePath));
    ContactRecord card;
    card.Set(0, "ADAMS");
    ASSERT_TRUE(table.Insert(card));
    card.Set(0, "BAKER");
    ASSERT_TRUE(table.Insert(card));
  }
  // Start-up does not run in this test, so the values that drawing depends on are set by hand.
  TheDesk().DisplayType = 7;
  TheDesk().OpenOnCreate = true;
  DrawDesktop();
  EXPECT_EQ(TheDesk().RecordCount, 2);
  for (int row = 2; row <= 24; ++row) {
    for (int col = 2; col <= 79; ++col) {
      // Stops at the first wrong cell; otherwise one fault could report all 23 * 78 = 1794 cells.
      // Character 176 is the light shade of code page 437, and 27 is bright cyan on blue (11 +
      // 16).
      ASSERT_EQ(GetCell(row, col).ch, 176) << row << "," << col;
      ASSERT_EQ(GetCell(row, col).attr, 27) << row << "," << col;
    }
    EXPECT_EQ(GetCell(row, 1).ch, 179);
    EXPECT_EQ(GetCell(row, 80).ch, 179);
    EXPECT_EQ(GetCell(row, 80).attr, 27);
  }
  for (int col = 2; col <= 79; ++col) {
    EXPECT_EQ(GetCell(1, col).ch, 205);
    EXPECT_EQ(GetCell(25, col).ch, 205);
  }
  // The four corners join a double horizontal line to a single vertical one, matching the 205 and
  // 179 of the edges.
  EXPECT_EQ(GetCell(1, 1).ch, 213);
  EXPECT_EQ(GetCell(1, 80).ch, 184);
  EXPECT_EQ(GetCell(25, 1).ch, 212);
  EXPECT_EQ(GetCell(25, 80).ch, 190);
  EXPECT_EQ(GetCell(25, 80).attr, 27);
  // OpenOnCreate decides where the menu starts: set, it gives menu 1 and item 1; clear, it gives 0
  // and 0, which is Help.
  EXPECT_EQ(TheDesk().SelectedMenu, 1);
  EXPECT_EQ(TheDesk().SelectedItem, 1);
  EXPECT_EQ(TheDesk().MenuState, 0);
  EXPECT_EQ(TheDesk().MenuKey, "");
  EXPECT_FALSE(CursorNow().visible);
  EXPECT_EQ(CurrentForeground(), 9);
  EXPECT_EQ(CurrentBackground(), 0);

  TheDesk().OpenOnCreate = false;
  DrawDesktop();
  EXPECT_EQ(TheDesk().SelectedMenu, 0);
  EXPECT_EQ(TheDesk().SelectedItem, 0);
}

TEST_F(StartUpTest, CardFileThatCannotBeOpenedLeavesTheCountAsItWas) {
  // The folder in this path does not exist, so the open fails. The count of 7 must survive, and
  // the desktop must be painted all the same.
  TheDesk().DatabasePath = (dir_ / "no-such-dir" / "Listings.dat").string();
  TheDesk().RecordCount = 7;
  DrawDesktop();
  EXPECT_EQ(TheDesk().RecordCount, 7);
  EXPECT_EQ(GetCell(12, 40).ch, 176);
}

TEST_F(StartUpTest, EndQuestionAnsweredNoReturns) {
  TypeAt(0, "n");
  EndProgram();
  std::string shown;
  // The question is 35 characters long and fills columns 20 to 54, which puts the waiting cursor
  // at column 55.
  for (int c = 20; c < 55; ++c) shown.push_back(static_cast<char>(GetCell(12, c).ch));
  EXPECT_EQ(shown, " Do you wish to end session? (Y/N) ");
  EXPECT_EQ(GetCell(12, 20).attr, Attr(7, 9));
  EXPECT_EQ(CursorNow().row, 12);
  EXPECT_EQ(CursorNow().column, 55);
  EXPECT_TRUE(CursorNow().visible);
}

TEST_F(StartUpTest, EndQuestionAnsweredYesSaysGoodbyeAndEndsWithStatusZero) {
  for (const char* answer : {"Y", "y"}) {
    // Each answer gets a fresh console, so the text, key and time of the first round cannot
    // satisfy the checks of the second.
    Start("");
    TypeAt(0, answer);
    try {
      EndProgram();
      FAIL() << "the program did not end on " << answer;
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
    // The exception does not clear the screen; the goodbye can be read until the next Start drops
    // this console.
    std::string line12, line14;
    for (int c = 27; c < 27 + 28; ++c) line12.push_back(static_cast<char>(GetCell(12, c).ch));
    for (int c = 17; c < 17 + 46; ++c) line14.push_back(static_cast<char>(GetCell(14, c).ch));
    EXPECT_EQ(line12, " Program Terminated by user.");
    EXPECT_EQ(line14, " Thank You for using Halcyte Morvane v. 4.1SW ");
    EXPECT_EQ(GetCell(12, 27).attr, Attr(14, 0));
    EXPECT_EQ(GetCell(14, 17).attr, Attr(14, 0));
    EXPECT_FALSE(CursorNow().visible);
    EXPECT_GE(clock().now_ms, 2000);  // the two-second goodbye
  }
}

TEST_F(StartUpTest, EscapeOnHelpAsksAndAnsweringNoShowsTheHelpScreen) {
  Desk& desk = TheDesk();
  desk.MenuKey = "\x1b";
  desk.SelectedMenu = 0;
  TypeAt(0, "N");
  // The first key declines to end; this one leaves the help screen that follows. Without it the
  // wait there would find the script empty.
  TypeAt(10, " ");
  Dispatch();
  EXPECT_NE(FrameWith(" Do you wish to end session? (Y/N) ", 12, 20), nullptr);
  EXPECT_NE(FrameWith("PRESS <SPACE BAR> ", 21, 31), nullptr);
  EXPECT_EQ(desk.Action, DeskAction::Help);
}

TEST_F(StartUpTest, EscapeOnAnotherTitleRunsNothing) {
  Desk& desk = TheDesk();
  desk.MenuKey = "\x1b";
  desk.SelectedMenu = 3;
  desk.OpenOnCreate = true;
  Dispatch();  // a wait here would fail: the script is empty
  EXPECT_TRUE(desk.OpenOnCreate);
  // No frame at all means that the dispatch neither asked a question nor waited for a key.
  EXPECT_TRUE(terminal().frames.empty());
}

TEST_F(StartUpTest, ExitMenuAsksTheEndQuestion) {
  Desk& desk = TheDesk();
  desk.MenuKey = "\r";
  desk.SelectedMenu = 6;
  desk.SelectedItem = 1;
  TypeAt(0, "Y");
  EXPECT_THROW(Dispatch(), ProgramEnd);
  // The action is recorded before the question is asked, so it can still be read after the
  // exception has left Dispatch.
  EXPECT_EQ(desk.Action, DeskAction::Exit);
}

TEST_F(StartUpTest, LookUpClearsOpenOnCreateSoTheNextMenuStartsOnHelp) {
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(TheDesk().DatabasePath, message)) << message;
  Desk& desk = TheDesk();
  desk.MenuKey = "\r";
  desk.SelectedMenu = 2;
  desk.SelectedItem = 1;
  desk.OpenOnCreate = true;
  TypeAt(0, "ZZ\r");  // no such card: the look-up ends at once
  Dispatch();
  EXPECT_FALSE(desk.OpenOnCreate);
  // The cleared flag shows its effect only when the desktop is next drawn and the menu selection
  // is set again.
  DrawDesktop();
  EXPECT_EQ(desk.SelectedMenu, 0);
}

TEST_F(StartUpTest, OnePassShowsTheDesktopAndTheMenuStartingOnCreate) {
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(TheDesk().DatabasePath, message)) << message;
  TypeAt(0, "x");
  StartUp();
  // Drops the start-up screens so that the search below sees only what this pass showed.
  terminal().frames.clear();
  // Escape comes a second and a half into the pass, which leaves time for the opened menu to be
  // shown before it is closed.
  TypeAt(clock().now_ms + 1500, "\x1b");
  MainLoopPass();
  ASSERT_FALSE(terminal().frames.empty());
  // The drop-down need not be in the last frame, so it is enough that one frame of the pass had
  // its text in rows 2 to 4.
  bool drop_down = false;
  for (const ScreenCells& f : terminal().frames) {
    for (int row = 2; row <= 4; ++row)
      drop_down |= FrameText(f, row, 1, 80).find("Write new record") != std::string::npos;
  }
  EXPECT_TRUE(drop_down);
  const ScreenCells& f = terminal().frames.back();
  EXPECT_NE(FrameText(f, 1, 1, 80).find("Create"), std::string::npos);
  // Byte B0 is 176, the desktop shade: away from the menu the background is intact.
  EXPECT_EQ(FrameText(f, 20, 40, 5), "\xB0\xB0\xB0\xB0\xB0");
  EXPECT_EQ(FrameAttr(f, 20, 40), 27);
  EXPECT_EQ(TheDesk().MenuKey, "\x1b");
  // The selection stays on Create after Escape, so the pass ends without the end question, which
  // belongs to Escape on Help.
  EXPECT_EQ(TheDesk().SelectedMenu, 1);
}

}  // namespace
}  // namespace morvane
