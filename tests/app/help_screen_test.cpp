// The help screen: its frame, lines and colours over the whole screen, any
// key closing it, and the screen, cursor and colours put back.
#include <gtest/gtest.h>

#include <string>

#include "app/desk.h"
#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"
#include "tests/tools/desk_tool_testing.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;
using testing::SameCells;
using testing::ScreenProbe;

class HelpScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PaintBusyScreen();
    SetColors(14, 1);
    MoveCursor(12, 40, 1, 0, 7);
    before_ = ScreenBuffer();
    cursor_before_ = CursorNow();
  }

  void ExpectRestored() {
    EXPECT_TRUE(SameCells(before_, ScreenBuffer()));
    EXPECT_EQ(CursorNow(), cursor_before_);
    EXPECT_EQ(CurrentForeground(), 14);
    EXPECT_EQ(CurrentBackground(), 1);
  }

  HeadlessConsole hc;
  ScreenProbe probe;
  ScreenCells before_{};
  CursorState cursor_before_;
};

// The page as it must look: magenta on black, the double frame in bright
// white on cyan, the lines in their colours; the product line (row 3) is
// checked for its place and colour only.
ScreenCells ExpectedHelpPage(const ScreenCells& shown) {
  ScreenCells cells;
  cells.fill(ScreenCell{' ', 5});
  auto put = [&](int row, int column, const std::string& text, int attr) {
    for (std::size_t i = 0; i < text.size(); ++i)
      cells[(row - 1) * kScreenColumns + column - 1 + static_cast<int>(i)] =
          ScreenCell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr)};
  };
  const std::string rule(75, '\xCD');
  put(1, 2, "\xC9" + rule + "\xBB", 63);
  for (int row = 2; row <= 21; ++row) {
    put(row, 2, "\xBA", 63);
    put(row, 78, "\xBA", 63);
  }
  put(22, 2, "\xC8" + rule + "\xBC", 63);
  for (int column = 6; column <= 77; ++column)  // the product line, as shown
    cells[2 * kScreenColumns + column - 1] = shown[2 * kScreenColumns + column - 1];
  put(4, 6, "  Morvane is a Card file, Auto dialer designed for fast storage ", 5);
  put(5, 6, "  and retrieval of names, addresses, phone #'s, and comments. ", 5);
  put(9, 6, "  TO START THE MENU> Press <space bar> to leave this screen.", 10);
  put(10, 6, "  Then press left or right cursor key to highlight an option.", 10);
  put(11, 6, "  Press <Enter> to select. Or simply point and click the mouse.", 10);
  put(16, 13, " TO CONFIGURE COM PORT, GO TO MAIN MENU, THEN PRESS F3.", 4);
  put(21, 31, "PRESS <SPACE BAR> ", 4);
  return cells;
}

TEST_F(HelpScreenTest, ShowsItsPageAndRestoresEverythingOnAnyKey) {
  for (const char* key : {" ", "x", "\r", "{Up}"}) {
    SCOPED_TRACE(key);
    probe.shots.clear();
    testing::ScriptKeys(hc, std::string("{Snap}") + key);
    HelpScreen();
    ASSERT_EQ(probe.shots.size(), 1u);
    const ScreenCells& page = probe.shots[0];
    EXPECT_TRUE(SameCells(ExpectedHelpPage(page), page));
    const std::string product = testing::CellsText(page, 3, 6, 72);
    EXPECT_NE(product.find("Halcyte Morvane v. 4.1SW"), std::string::npos) << product;
    for (int column = 6; column <= 77; ++column) EXPECT_EQ(testing::CellsAttr(page, 3, column), 5) << column;
    ExpectRestored();
    EXPECT_TRUE(hc.terminal.script.empty());
  }
}

TEST_F(HelpScreenTest, HotKeyTypedOnTheHelpScreenOpensOverItAfterTheKey) {
  ArmHotKeys();
  testing::ScriptKeys(hc, "{F5}x{Snap}\x1b");
  HelpScreen();
  ASSERT_EQ(probe.shots.size(), 1u);
  // The calculator over the help page, which shows around it.
  EXPECT_EQ(testing::CellsText(probe.shots[0], 5, 34, 14), "\xB5 Calculator \xC6");
  EXPECT_EQ(testing::CellsText(probe.shots[0], 1, 2, 1), "\xC9");
  ExpectRestored();
}

TEST_F(HelpScreenTest, F1OnTheHelpScreenFromTheMenuShowsItOnceMoreAfterItCloses) {
  // As the menu's HELP title opens it: F1 is held until "x" closes the page,
  // then the page comes back and the next key closes it for good.
  ArmHotKeys();
  testing::ScriptKeys(hc, "{F1}x{Snap} ");
  HelpScreen();
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_TRUE(SameCells(ExpectedHelpPage(probe.shots[0]), probe.shots[0]));
  ExpectRestored();
  EXPECT_TRUE(hc.terminal.script.empty());
}

TEST_F(HelpScreenTest, F3OnTheHelpScreenAbandonsItWithoutRestoring) {
  ArmHotKeys();
  TrapHotKey(3, [] { throw ReturnToMainLoop{}; });
  testing::ScriptKeys(hc, "{F3}x");
  EXPECT_THROW(HelpScreen(), ReturnToMainLoop);
  EXPECT_EQ(hc.Text(21, 31, 18), "PRESS <SPACE BAR> ");
  // Nothing is left open: the next help screen shows and closes normally.
  testing::PaintBusyScreen();
  before_ = ScreenBuffer();
  SetColors(14, 1);
  MoveCursor(12, 40, 1, 0, 7);
  testing::ScriptKeys(hc, "{Snap} ");
  HelpScreen();
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_EQ(testing::CellsText(probe.shots[0], 21, 31, 18), "PRESS <SPACE BAR> ");
  ExpectRestored();
}

}  // namespace
}  // namespace morvane
