// The hot keys and soft keys as armed at start: tools popping up over a
// polling screen and over a key wait, nesting, a tool's own key while it is
// open, and F3 abandoning everything without leaving a tool half open.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "app/desk.h"
#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"
#include "tests/tools/desk_tool_testing.h"
#include "tools/calculator.h"
#include "tools/calendar.h"

namespace morvane {
namespace {

using testing::CellsAttr;
using testing::CellsText;
using testing::HeadlessConsole;
using testing::SameCells;
using testing::ScreenProbe;

const std::string kCalculatorTitle = "\xB5 Calculator \xC6";

// Stands in for the menu: polls the keyboard until "z", waiting for input
// whenever a poll finds nothing.
void MenuLikeLoop() {
  for (;;) {
    if (ReadKeyNoWait() == "z") return;
    WaitForInput();
  }
}

class HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::PaintBusyScreen();
    SetColors(9, 0);
    MoveCursor(12, 40, 1, 7, 7);
    ArmHotKeys();
    before_ = ScreenBuffer();
    cursor_before_ = CursorNow();
  }

  void Keys(std::string_view keys) { testing::ScriptKeys(hc, keys); }

  void ExpectScreenAndCursorAsBefore() {
    EXPECT_TRUE(SameCells(before_, ScreenBuffer()));
    EXPECT_EQ(CursorNow(), cursor_before_);
    EXPECT_EQ(CurrentForeground(), 9);
    EXPECT_EQ(CurrentBackground(), 0);
  }

  HeadlessConsole hc;
  ScreenProbe probe;
  ScreenCells before_{};
  CursorState cursor_before_;
};

TEST_F(HotKeysTest, SoftKeysTypeTheirCharacters) {
  const struct {
    int key;
    const char* typed;
  } cases[] = {{scan::F9, "*"}, {scan::F10, "@"}, {scan::F4, "~"}};
  for (const auto& c : cases) {
    hc.Key(c.key);
    EXPECT_EQ(ReadKeyNoWait(), c.typed);
  }
}

TEST_F(HotKeysTest, F5AtTheMenuOpensTheCalculatorAndLeavesEveryCell) {
  Keys("{F5}{Snap}12+5\r{Snap}q{Snap}z");
  MenuLikeLoop();
  ASSERT_EQ(probe.shots.size(), 3u);
  EXPECT_EQ(CellsText(probe.shots[0], 5, 34, 14), kCalculatorTitle);
  EXPECT_EQ(CellsAttr(probe.shots[0], 5, 34), 26);
  EXPECT_EQ(CellsText(probe.shots[1], 9, 33, 15), "=         17.00");
  EXPECT_TRUE(SameCells(before_, probe.shots[2]));
  ExpectScreenAndCursorAsBefore();
}

TEST_F(HotKeysTest, F6OverF5OverTheMenuNestsAndUnwinds) {
  Keys("{F5}12+{Snap}{F6}{Snap}\x1b{Snap}5\r{Snap}q{Snap}z");
  hc.clock.wall = {1994, 3, 7, 9, 0, 0};
  MenuLikeLoop();
  ASSERT_EQ(probe.shots.size(), 5u);
  const ScreenCells& calculator = probe.shots[0];
  const ScreenCells& calendar = probe.shots[1];
  // The calendar box over the calculator, whose uncovered part still shows.
  EXPECT_EQ(CellsText(calendar, 3, 20, 1), "\xC9");
  EXPECT_EQ(CellsText(calendar, 4, 23, 20), " March      1994    ");
  EXPECT_EQ(CellsText(calendar, 5, 44, 4), "or \xC6");
  EXPECT_EQ(CellsText(calendar, 22, 30, 1), "\xC8");
  // The calendar's hint line stands on row 17 while the box is up.
  EXPECT_EQ(CellsText(calendar, 17, 12, 58), " Press <Enter> to add 1 month - <Tab> to decrease 1 month.");
  // Back in the calculator: its window is as it was, row 17 included.
  EXPECT_TRUE(SameCells(calculator, probe.shots[2]));
  EXPECT_EQ(CellsText(probe.shots[3], 9, 33, 15), "=         17.00");
  // At the menu again: every cell as before.
  EXPECT_TRUE(SameCells(before_, probe.shots[4]));
  ExpectScreenAndCursorAsBefore();
}

TEST_F(HotKeysTest, KeyTypedJustBeforeAHotKeyStillGoesToTheInterruptedTool) {
  hc.clock.wall = {1994, 3, 7, 9, 0, 0};
  Keys("{F5}1");
  hc.After(20);
  hc.Type("\x1b");  // Escape and F6 arrive together
  hc.Key(scan::F6);
  Keys("{Snap}x{Snap}z");
  MenuLikeLoop();
  ASSERT_EQ(probe.shots.size(), 2u);
  // The calendar took "x"; the calculator then took its Escape and closed.
  EXPECT_EQ(CellsText(probe.shots[0], 6, 21, 21), " Su Mo Tu We Th Fr Sa");
  EXPECT_EQ(CellsText(probe.shots[0], 22, 30, 1), "\xC8");
  EXPECT_TRUE(SameCells(before_, probe.shots[1]));
  EXPECT_FALSE(CalculatorOpen());
}

TEST_F(HotKeysTest, F5PressedInItsOwnCalculatorOpensAnotherAfterItCloses) {
  Keys("{F5}1+{F5}2\r{Snap}q{Snap}\x1b{Snap}z");
  MenuLikeLoop();
  ASSERT_EQ(probe.shots.size(), 3u);
  EXPECT_EQ(CellsText(probe.shots[0], 9, 33, 15), "=          3.00");
  // The held F5 ran once more: a fresh calculator with an empty tape.
  EXPECT_EQ(CellsText(probe.shots[1], 5, 34, 14), kCalculatorTitle);
  EXPECT_EQ(CellsText(probe.shots[1], 9, 33, 15), std::string(15, ' '));
  EXPECT_TRUE(SameCells(before_, probe.shots[2]));
  ExpectScreenAndCursorAsBefore();
}

TEST_F(HotKeysTest, F1FromTheMenuShowsTheHelpScreenAtOnce) {
  Keys("{F1}{Snap} {Snap}z");
  MenuLikeLoop();
  ASSERT_EQ(probe.shots.size(), 2u);
  EXPECT_EQ(CellsText(probe.shots[0], 1, 2, 1), "\xC9");
  EXPECT_EQ(CellsText(probe.shots[0], 21, 31, 18), "PRESS <SPACE BAR> ");
  EXPECT_TRUE(SameCells(before_, probe.shots[1]));
  ExpectScreenAndCursorAsBefore();
}

TEST_F(HotKeysTest, HotKeyDuringAKeyWaitRunsAfterTheOrdinaryKey) {
  // As on a shown card: F1 is held until Enter is typed; the help screen
  // then shows, and the waiting code gets the Enter after it has closed.
  Keys("{F1}\r{Snap} ");
  const std::string typed = WaitKeys(1);
  EXPECT_EQ(typed, "\r");
  ASSERT_EQ(probe.shots.size(), 1u);
  EXPECT_EQ(CellsText(probe.shots[0], 21, 31, 18), "PRESS <SPACE BAR> ");
  ExpectScreenAndCursorAsBefore();
  EXPECT_TRUE(hc.terminal.script.empty());
}

struct OwnKeyCase {
  const char* name;
  const char* keys;            // press the tool's own key while it is open
  std::function<void()> open;  // the menu's way into the tool
  friend void PrintTo(const OwnKeyCase& c, std::ostream* os) { *os << c.name; }
};

class OwnKeyTest : public HotKeysTest, public ::testing::WithParamInterface<OwnKeyCase> {};

TEST_P(OwnKeyTest, IsIgnoredWhileTheToolIsOpenFromTheMenu) {
  hc.clock.wall = {1994, 3, 7, 9, 0, 0};
  Keys(GetParam().keys);
  // A second copy would wait for keys the script no longer has.
  GetParam().open();
  ServiceHotKeys();
  EXPECT_TRUE(hc.terminal.script.empty());
  EXPECT_FALSE(CalculatorOpen());
  EXPECT_FALSE(CalendarOpen());
  EXPECT_TRUE(SameCells(before_, ScreenBuffer(),
                        [](int row, int column) { return row == 17 && column >= 12 && column <= 69; }));
}

INSTANTIATE_TEST_SUITE_P(Tools, OwnKeyTest,
                         ::testing::Values(OwnKeyCase{"Calculator", "1+{F5}2\rq",
                                                      [] { RunCalculator(5, 30, 10, 9); }},
                                           OwnKeyCase{"Calendar", "{F6}x", [] { CalendarHotKey(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HotKeysTest, F3AbandonsNestedToolsAndLeavesNothingOpen) {
  // The port configuration ends by starting a new main-loop pass; a
  // stand-in that only does that.
  TrapHotKey(3, [] { throw ReturnToMainLoop{}; });
  hc.clock.wall = {1994, 3, 7, 9, 0, 0};
  Keys("{F5}1+{F6}{F3}x");
  EXPECT_THROW(MenuLikeLoop(), ReturnToMainLoop);
  EXPECT_FALSE(CalculatorOpen());
  EXPECT_FALSE(CalendarOpen());
  for (const int key : {3, 5, 6}) EXPECT_FALSE(HotKeyRunning(key)) << key;

  // A fresh pass: both tools open again, each with a box of its own.
  testing::PaintBusyScreen();
  const ScreenCells fresh = ScreenBuffer();
  Keys("{F5}{Snap}\x1b{F6}{Snap}\x1b{Snap}z");
  MenuLikeLoop();
  ASSERT_EQ(probe.shots.size(), 3u);
  EXPECT_EQ(CellsText(probe.shots[0], 5, 34, 14), kCalculatorTitle);
  EXPECT_EQ(CellsText(probe.shots[1], 4, 23, 20), " March      1994    ");
  EXPECT_TRUE(SameCells(fresh, probe.shots[2]));
}

}  // namespace
}  // namespace morvane
