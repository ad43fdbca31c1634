// The pull-down menu on the headless console: what the user sees on the
// screen and what the menu hands back for sequences of keys and mouse moves.
#include "widgets/pull_down_menu.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "console/console.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

constexpr int kDesk = 27;  // the desktop pattern's attribute
constexpr char kPattern = '\xB0';
constexpr int kBar = 48, kFrame = 49, kText = 48, kMarked = 52, kHighlight = 31, kTitle = 11;
constexpr int kShadow = 8, kInfo = 31, kClock = 23;

const char* const kTitles[7] = {"   HELP  ", "  Create  ",  "  Look-up  ", " Browse ",
                                " Mailing ", " Utilities ", "  Exit "};

MenuTextTable DeskMenu() {
  MenuTextTable t{};
  for (int k = 0; k < 7; ++k) t[0][k] = kTitles[k];
  t[1][1] = "Write new record";
  const char* lookup[] = {"Contact",  "Company",  "STREET ADDRESS", "CITY",    "STATE",
                          "ZIP CODE", "COMMENTS", "COMMENTS 2",     "PHONE 1", "PHONE 2"};
  const char* mailing[] = {"Contact",  "Company",  "Street Address", "City",    "State",
                           "Zip Code", "Comments", "Comments 2",     "Phone 1", "Phone 2"};
  for (int r = 1; r <= 10; ++r) {
    t[r][2] = lookup[r - 1];
    t[r][4] = mailing[r - 1];
  }
  t[1][3] = "Browse the Data-base";
  t[1][5] = "Calculator  F5 ";
  t[2][5] = "Calendar    F6 ";
  t[3][5] = "NOTE PAD    F8";
  t[4][5] = "Configure Modem Port";
  t[1][6] = "Return to DOS";
  return t;
}

class PullDownMenuTest : public ::testing::Test {
 protected:
  PullDownMenuTest() {
    desk.Banner = "      Halcyte Morvane v. 4.1SW  --  Telephone and Address Desk      ";
    colors.MousePresent = MouseReset();
    FastPrintAt(std::string(kScreenCells, kPattern), 1, 1, kDesk);
    before = ScreenBuffer();
  }

  void Call(int s) {
    state = s;
    PullDownMenu(text, flags, menu, item, key, state, colors, desk);
  }
  void Open(int m, int i) {
    menu = m;
    item = i;
    key.clear();
    Call(1);
  }
  void Pass() { Call(3); }
  void Modal(int m, int i) {
    menu = m;
    item = i;
    key.clear();
    Call(0);
  }
  // Everything except the lines the menu itself keeps up to date (record
  // count, banner rows, date and clock) is as it was before the menu opened.
  void ExpectDesktopRestored() {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (row == 11 || (row >= 14 && row <= 16) || row == 20) continue;
      for (int col = 1; col <= kScreenColumns; ++col) {
        const ScreenCell& was = before[(row - 1) * kScreenColumns + col - 1];
        ASSERT_EQ(hc.Char(row, col), was.ch) << row << "," << col;
        ASSERT_EQ(hc.Attr(row, col), was.attr) << row << "," << col;
      }
    }
  }
  // The highlight band of item i (from the blank after the left frame to
  // the blank before the right one) is in the highlight colour.
  void ExpectHighlighted(int i, int drop_left, int right_frame) {
    for (int col = drop_left + 1; col < right_frame; ++col)
      ASSERT_EQ(hc.Attr(i + 2, col), kHighlight) << "item " << i << " col " << col;
  }

  HeadlessConsole hc;
  ColorScheme colors{7, 48, 49, 48, 52, 31, 0};
  MenuDeskInfo desk{25, 7, {}};
  MenuTextTable text = DeskMenu();
  MenuFlagsTable flags{};
  int menu = 0, item = 0, state = 0;
  std::string key;
  ScreenCells before{};
};

// ---- drawing ------------------------------------------------------------

struct BoxCase {
  const char* name;
  int menu;
  int band_left, band_right;  // highlighted title band on row 1
  int drop_left, right_frame;
  int items, width;
  bool right_shadow;
  int save_right;  // last column of the saved rectangle
};

class MenuBoxTest : public PullDownMenuTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(MenuBoxTest, DrawsBarTitleBandBoxAndShadowAndRestoresWhatWasUnder) {
  const BoxCase& c = GetParam();
  Open(c.menu, 0);
  ASSERT_EQ(state, 3);
  EXPECT_EQ(item, 1);

  std::string bar = " ";
  for (int k = 0; k < 7; ++k) bar += std::string(kTitles[k]) + "  ";
  EXPECT_EQ(hc.RowText(1), bar);
  for (int col = 1; col <= 80; ++col)
    ASSERT_EQ(hc.Attr(1, col), col >= c.band_left && col <= c.band_right ? kTitle : kBar) << col;

  const int w = c.width;
  ASSERT_EQ(c.right_frame, c.drop_left + w + 3);
  EXPECT_EQ(hc.Text(2, c.drop_left, w + 4), "\xD5" + std::string(w + 2, '\xCD') + "\xB8");
  for (int i = 1; i <= c.items; ++i) {
    const int row = i + 2;
    std::string padded = text[i][c.menu];
    padded.resize(w, ' ');
    EXPECT_EQ(hc.Text(row, c.drop_left, w + 4), "\xB3 " + padded + " \xB3") << row;
    EXPECT_EQ(hc.Attr(row, c.drop_left), kFrame);
    EXPECT_EQ(hc.Attr(row, c.right_frame), kFrame);
    if (i == 1) {
      ExpectHighlighted(1, c.drop_left, c.right_frame);
    } else {
      EXPECT_EQ(hc.Attr(row, c.drop_left + 1), kFrame);
      EXPECT_EQ(hc.Attr(row, c.drop_left + 2), kText);
      EXPECT_EQ(hc.Attr(row, c.drop_left + w + 1), kText);
      EXPECT_EQ(hc.Attr(row, c.right_frame - 1), kFrame);
    }
  }
  const int bottom = c.items + 3;
  EXPECT_EQ(hc.Text(bottom, c.drop_left, w + 4), "\xC0" + std::string(w + 2, '\xC4') + "\xD9");
  EXPECT_EQ(hc.Attr(bottom, c.drop_left), kFrame);

  // The shadow darkens the desktop two columns right and one row under the
  // box; the banner rows 14-16 are rewritten over it on every pass.
  auto banner_row = [](int row, int col) { return row >= 14 && row <= 16 && col >= 7 && col <= 74; };
  const int shadow_row = c.items + 4;
  if (c.right_shadow) {
    for (int row = 3; row <= shadow_row; ++row)
      for (int col = c.right_frame + 1; col <= c.right_frame + 2; ++col) {
        if (banner_row(row, col)) continue;
        EXPECT_EQ(hc.Attr(row, col), kShadow) << row << "," << col;
        if (row != 11) {  // the record-count line runs under Look-up's shadow
          EXPECT_EQ(hc.Char(row, col), static_cast<unsigned char>(kPattern));
        }
      }
    EXPECT_EQ(hc.Attr(2, c.right_frame + 1), kDesk);
  }
  for (int col = c.drop_left + 2; col <= c.right_frame; ++col) {
    if (banner_row(shadow_row, col)) {
      EXPECT_EQ(hc.Attr(shadow_row, col), kInfo);
      EXPECT_EQ(hc.Char(shadow_row, col), ' ');
    } else {
      EXPECT_EQ(hc.Attr(shadow_row, col), kShadow) << col;
    }
  }
  if (!banner_row(shadow_row, c.drop_left + 1)) {
    EXPECT_EQ(hc.Attr(shadow_row, c.drop_left + 1), kDesk);
  }

  // Mark one cell just inside the saved rectangle and one just outside it;
  // closing puts back only the inside one.
  const int mark_row = shadow_row == 14 ? 13 : shadow_row;
  FastPrintAt("X", mark_row, c.save_right, 7);
  const int out_row = c.save_right == 80 ? mark_row + 1 : mark_row;
  const int out_col = c.save_right == 80 ? 80 : c.save_right + 1;
  FastPrintAt("Y", out_row, out_col, 7);
  Call(5);
  EXPECT_EQ(state, 5);
  EXPECT_EQ(hc.Char(mark_row, c.save_right), static_cast<unsigned char>(kPattern));
  EXPECT_EQ(hc.Char(out_row, out_col), 'Y');
  FastPrintAt(std::string(1, kPattern), out_row, out_col, kDesk);
  ExpectDesktopRestored();
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuBoxTest,
                         ::testing::Values(
                             // Look-up: ten items, the longest "STREET ADDRESS"; shadow columns 42-43.
                             BoxCase{"LookUp", 2, 24, 36, 24, 41, 10, 14, true, 43},
                             // Create: one item, box columns 12-31.
                             BoxCase{"Create", 1, 12, 23, 12, 31, 1, 16, true, 33},
                             // Utilities: 58 + 20 + 3 passes column 80, so the box moves to 57.
                             BoxCase{"UtilitiesMovedLeft", 5, 58, 70, 57, 80, 4, 20, false, 80},
                             // Exit: the box moves to 64-80 under the title band 71-79.
                             BoxCase{"ExitMovedLeft", 6, 71, 79, 64, 80, 1, 13, false, 80}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PullDownMenuTest, HelpHasOnlyItsTitleBand) {
  Open(0, 0);
  EXPECT_EQ(item, 0);
  for (int col = 1; col <= 80; ++col) ASSERT_EQ(hc.Attr(1, col), col <= 11 ? kTitle : kBar) << col;
  for (int row = 2; row <= 10; ++row)
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(hc.Attr(row, col), kDesk) << row << "," << col;
      ASSERT_EQ(hc.Char(row, col), static_cast<unsigned char>(kPattern));
    }
  Call(5);
  ExpectDesktopRestored();
}

TEST_F(PullDownMenuTest, MonochromeSetHighlightsInBrightWhiteOnBlack) {
  colors = ColorScheme{1, 112, 112, 112, 112, 15, 0};
  desk.DisplayType = 1;
  Open(1, 1);
  EXPECT_EQ(hc.Attr(1, 12), 15);  // (112 div 16) + 8
  EXPECT_EQ(hc.Attr(1, 24), 112);
  EXPECT_EQ(hc.Attr(3, 13), 15);
  EXPECT_EQ(hc.Attr(2, 12), 112);
  EXPECT_EQ(CurrentForeground(), 9);  // the shared display type is still a colour one
}

// ---- desktop information ----------------------------------------------

TEST_F(PullDownMenuTest, RecordCountLineBannerAndDate) {
  desk.RecordCount = 0;
  Open(0, 0);
  EXPECT_EQ(hc.Text(11, 21, 37), " There are  0  records in data-base. ");
  EXPECT_EQ(hc.Attr(11, 21), kInfo);
  EXPECT_EQ(hc.Attr(11, 57), kInfo);
  EXPECT_EQ(hc.Attr(11, 58), kDesk);
  EXPECT_EQ(hc.Text(14, 7, 68), std::string(68, ' '));
  EXPECT_EQ(hc.Text(16, 7, 68), std::string(68, ' '));
  const std::string banner = hc.Text(15, 7, 68);
  EXPECT_NE(banner.find("Morvane"), std::string::npos) << banner;
  EXPECT_EQ(hc.Attr(15, 74), kInfo);
  EXPECT_EQ(hc.Attr(15, 75), kDesk);
  EXPECT_EQ(hc.Attr(15, 6), kDesk);
  EXPECT_EQ(hc.Text(20, 3, 12), " 12-22-2026 ");
  EXPECT_EQ(hc.Attr(20, 3), kClock);
  EXPECT_EQ(hc.Attr(20, 14), kClock);
  EXPECT_EQ(hc.Attr(20, 15), kDesk);
  // The actions start in 9 on 0 with a colour display.
  EXPECT_EQ(CurrentForeground(), 9);
  EXPECT_EQ(CurrentBackground(), 0);
  EXPECT_FALSE(CursorNow().visible);
}

TEST_F(PullDownMenuTest, RecordCountBeyondSixteenBitsShowsTheTrueNumber) {
  desk.RecordCount = 40000;
  Open(0, 0);
  EXPECT_EQ(hc.Text(11, 21, 41), " There are  40000  records in data-base. ");
}

struct ClockCase {
  int hour, minute, second;
  const char* shown;
};

class MenuClockTest : public PullDownMenuTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(MenuClockTest, ShowsTwelveHourClockWithSuffix) {
  const ClockCase& c = GetParam();
  hc.clock.wall = LocalDateTime{2026, 12, 22, c.hour, c.minute, c.second};
  Open(0, 0);
  const int length = static_cast<int>(std::string(c.shown).size());
  EXPECT_EQ(hc.Text(20, 66, length), c.shown);
  for (int col = 66; col < 66 + length; ++col) EXPECT_EQ(hc.Attr(20, col), kClock) << col;
  EXPECT_EQ(hc.Attr(20, 66 + length), kDesk);  // nothing written past the text
}

INSTANTIATE_TEST_SUITE_P(Times, MenuClockTest,
                         ::testing::Values(ClockCase{9, 5, 7, " 09:05:07 AM "},
                                           ClockCase{12, 30, 0, " 12:30:00 PM "},
                                           ClockCase{13, 5, 7, "  1:05:07 PM "},
                                           ClockCase{23, 59, 59, "  11:59:59 PM "},
                                           ClockCase{0, 10, 0, " 00:10:00 AM "}));

TEST_F(PullDownMenuTest, WaitingMenuYieldsAndKeepsTheClockTicking) {
  Open(2, 1);
  EXPECT_EQ(hc.Text(20, 66, 13), " 09:05:07 AM ");
  const auto start = hc.clock.now_ms;
  int passes = 0;
  while (hc.clock.now_ms - start < 1100) {
    Pass();
    ++passes;
  }
  // A pass that finds nothing waits for input instead of spinning.
  EXPECT_LE(passes, 110);
  EXPECT_EQ(hc.Text(20, 66, 13), " 09:05:08 AM ");
  EXPECT_EQ(state, 3);
}

TEST_F(PullDownMenuTest, IdleMenuIsDrawnOnlyWhenItsClockTurns) {
  hc.After(3500);
  hc.Type("\x1b");
  const int presents = hc.terminal.presents;
  Modal(2, 1);
  EXPECT_EQ(key, "\x1b");
  // Drawn as it opened and at 1, 2 and 3 s, when the clock turned; the
  // Escape at 3.5 s closes it.
  EXPECT_LE(hc.terminal.presents - presents, 4);
  EXPECT_EQ(hc.Text(20, 66, 13), " 09:05:10 AM ");
}

// ---- keys ---------------------------------------------------------------

struct KeyCase {
  const char* name;
  int start_menu, start_item;
  std::function<void(HeadlessConsole&)> script;
  int menu, item;
  const char* key;
};

class MenuKeyTest : public PullDownMenuTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeyTest, ModalCallReturnsTitleItemAndKeyAndClears) {
  const KeyCase& c = GetParam();
  c.script(hc);
  Modal(c.start_menu, c.start_item);
  EXPECT_EQ(menu, c.menu);
  EXPECT_EQ(item, c.item);
  EXPECT_EQ(key, c.key);
  EXPECT_EQ(state, 0);
  ExpectDesktopRestored();
}

auto Typed(std::string keys) {
  return [keys](HeadlessConsole& h) { h.Type(keys); };
}
auto Keys(std::initializer_list<int> scans, std::string end) {
  std::vector<int> v(scans);
  return [v, end](HeadlessConsole& h) {
    for (int s : v) h.Key(s);
    h.Type(end);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuKeyTest,
    ::testing::Values(
        KeyCase{"EnterOnCreate", 1, 1, Typed("\r"), 1, 1, "\r"},
        KeyCase{"EnterOnHelpKeepsItemZero", 0, 0, Typed("\r"), 0, 0, "\r"},
        KeyCase{"EscapeKeepsTitleAndItem", 2, 3, Keys({scan::Down}, "\x1b"), 2, 4, "\x1b"},
        KeyCase{"EscapeOnHelp", 0, 0, Typed("\x1b"), 0, 0, "\x1b"},
        KeyCase{"RightOnExitOpensHelp", 6, 1, Keys({scan::Right}, "\r"), 0, 0, "\r"},
        KeyCase{"LeftOnHelpOpensExit", 0, 0, Keys({scan::Left}, "\r"), 6, 1, "\r"},
        KeyCase{"RightStartsOnFirstItem", 2, 5, Keys({scan::Right}, "\r"), 3, 1, "\r"},
        KeyCase{"LeftThenDown", 3, 1, Keys({scan::Left, scan::Down}, "\r"), 2, 2, "\r"},
        KeyCase{"UpOnFirstGoesToLast", 2, 1, Keys({scan::Up}, "\r"), 2, 10, "\r"},
        KeyCase{"DownOnLastGoesToFirst", 2, 10, Keys({scan::Down}, "\r"), 2, 1, "\r"},
        KeyCase{"End", 5, 2, Keys({scan::End}, "\r"), 5, 4, "\r"},
        KeyCase{"Home", 2, 7, Keys({scan::Home}, "\r"), 2, 1, "\r"},
        KeyCase{"UpDownOnHelpDoNothing", 0, 0, Keys({scan::Up, scan::Down, scan::End}, "\r"), 0, 0,
                "\r"},
        KeyCase{"LetterTwiceInLookUp", 2, 1, Typed("cc\r"), 2, 4, "\r"},
        KeyCase{"LetterMatchingNothing", 2, 1, Typed("x\r"), 2, 1, "\r"},
        KeyCase{"UpperCaseLetterToo", 4, 1, Typed("S\r"), 4, 3, "\r"},
        // "s" is raised to "S" and compared exactly: Mailing's "State" and
        // "Street Address" begin with "S", so the cycle visits both.
        KeyCase{"LetterCyclesInMailing", 4, 1, Typed("ss\r"), 4, 5, "\r"},
        KeyCase{"SpaceFindsNothingHere", 5, 1, Typed(" \r"), 5, 1, "\r"},
        KeyCase{"MinusIsNotSearched", 2, 4, Typed("-\r"), 2, 4, "\r"},
        KeyCase{"OtherKeysIgnored", 2, 3, Keys({scan::PgDn, scan::Ins, scan::F2, scan::CtrlHome},
                                               "\t\r"),
                2, 3, "\r"},
        KeyCase{"StartItemBeyondTheMenuMeansFirst", 1, 7, Typed("\r"), 1, 1, "\r"},
        KeyCase{"AltCMovesAndReleaseChooses", 2, 1, [](HeadlessConsole& h) { h.AltKey('c'); }, 2,
                2, "\r"},
        KeyCase{"AltCTwiceThenRelease", 2, 1,
                [](HeadlessConsole& h) {
                  h.AltKey('c');
                  h.After(100);
                  h.AltKey('c');
                },
                2, 4, "\r"},
        KeyCase{"AltLetterMatchingNothingWaitsForEnter", 2, 1,
                [](HeadlessConsole& h) {
                  h.AltKey('x');
                  h.After(1000);
                  h.Key(scan::Down);
                  h.Type("\r");
                },
                2, 2, "\r"},
        KeyCase{"AltOnTitleWithoutDropDownIsIgnored", 0, 0,
                [](HeadlessConsole& h) {
                  h.AltKey('h');
                  h.After(1000);
                  h.Type("\x1b");
                },
                0, 0, "\x1b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PullDownMenuTest, LetterCCyclesThroughLookUpAndWraps) {
  hc.Type("ccccc");
  Open(2, 1);  // the first pass takes the first "c"
  const int expected[] = {2, 4, 7, 8, 1};
  for (int i = 0; i < 5; ++i) {
    if (i > 0) Pass();
    ASSERT_EQ(item, expected[i]) << "press " << i + 1;
    ExpectHighlighted(item, 24, 41);
  }
  // The band left behind goes back to the item colour.
  EXPECT_EQ(hc.Attr(10, 25), kText);
  EXPECT_EQ(hc.Attr(10, 40), kText);
  EXPECT_EQ(hc.Attr(10, 26), kText);
  EXPECT_EQ(state, 3);
  EXPECT_EQ(key, "C");
}

TEST_F(PullDownMenuTest, AltChoiceWaitsForTheReleaseOfAlt) {
  hc.AltKey('c');
  Open(2, 1);
  EXPECT_EQ(item, 2);
  EXPECT_EQ(key, "C");
  ExpectHighlighted(2, 24, 41);
  int passes = 0;
  while (state == 3 && passes < 1000) {
    Pass();
    ++passes;
  }
  EXPECT_EQ(state, 4);
  EXPECT_EQ(key, "\r");
  EXPECT_EQ(item, 2);
  EXPECT_GE(hc.clock.now_ms, 300);  // Alt counts as held until 300 ms of quiet
  // In the polling states the menu stays on the screen after Enter.
  EXPECT_EQ(hc.Char(2, 24), 0xD5);
  Call(5);
  EXPECT_EQ(state, 5);
  ExpectDesktopRestored();
}

// Alt+C and, before Alt could be let go, Escape: the call ends with Escape,
// and the choice Alt was waiting to make does not fall on the next menu.
TEST_F(PullDownMenuTest, APlainKeyAfterAltLetterCountsAsAltReleased) {
  // On a terminal a key without Alt shows that Alt was let go: the Alt
  // choice is made then, and the key waits for the next call, which it ends
  // without any pending Alt choice left over.
  hc.AltKey('c');
  hc.Type("\x1b");
  Modal(2, 1);
  EXPECT_EQ(key, "\r");
  EXPECT_EQ(menu, 2);
  EXPECT_EQ(item, 2);
  Modal(0, 0);
  EXPECT_EQ(key, "\x1b");
  EXPECT_EQ(menu, 0);

  // Alt+X (no item) and then a plain "c" typed at once: the "c" is an
  // ordinary letter that moves to Company without choosing it.
  hc.AltKey('x');
  hc.Type("c");
  hc.After(1000);
  hc.Type("\x1b");
  Modal(2, 1);
  EXPECT_EQ(key, "\x1b");
  EXPECT_EQ(item, 2);
}

// ---- calling protocol -----------------------------------------------------

TEST_F(PullDownMenuTest, PollingStatesFollowCallerChanges) {
  Open(2, 1);
  EXPECT_EQ(state, 3);
  item = 4;
  Pass();
  ExpectHighlighted(4, 24, 41);
  EXPECT_EQ(hc.Attr(3, 26), kText);

  menu = 5;
  item = 2;
  Pass();
  EXPECT_EQ(hc.Char(2, 57), 0xD5);                                  // Utilities' box, moved left
  EXPECT_EQ(hc.Char(2, 24), static_cast<unsigned char>(kPattern));  // Look-up's is gone
  ExpectHighlighted(2, 57, 80);
  EXPECT_EQ(hc.Attr(1, 58), kTitle);
  EXPECT_EQ(hc.Attr(1, 24), kBar);

  hc.Type("\x1b");
  Pass();
  EXPECT_EQ(state, 4);
  EXPECT_EQ(key, "\x1b");
  EXPECT_EQ(menu, 5);
  EXPECT_EQ(item, 2);

  Call(4);  // opens afresh
  EXPECT_EQ(state, 3);
  Call(5);
  EXPECT_EQ(state, 5);
  Call(5);  // closing a closed menu does nothing
  EXPECT_EQ(state, 5);
}

TEST_F(PullDownMenuTest, ModalEscapeRestoresRowOneAfterSwitchingMenus) {
  hc.Key(scan::Right);
  hc.Key(scan::Right);
  hc.Key(scan::Left);
  hc.Type("\x1b");
  Modal(5, 1);
  EXPECT_EQ(menu, 6);
  EXPECT_EQ(item, 1);
  EXPECT_EQ(key, "\x1b");
  ExpectDesktopRestored();
}

TEST_F(PullDownMenuTest, HotKeyRunsWhileTheMenuWaits) {
  int runs = 0;
  TrapHotKey(2, [&] { ++runs; });
  EnableHotKey(2);
  hc.Key(scan::F2);
  hc.After(100);
  hc.Type("\r");
  Modal(1, 1);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(key, "\r");
}

// ---- separators, flagged and lower-case items ----------------------------

class MarkedMenuTest : public PullDownMenuTest {
 protected:
  MarkedMenuTest() {
    const char* items[] = {"1 One", "-", "2 Two", "Flagged", "lower", "Three"};
    for (int r = 1; r <= 10; ++r) text[r][1] = r <= 6 ? items[r - 1] : "";
    text[8][1] = "after a gap";  // ignored: the items end at the first empty one
    flags[4][1] = 1;
    text[1][3] = "Unavailable";
    flags[1][3] = 1;
  }
};

TEST_F(MarkedMenuTest, DrawsSeparatorAndFlaggedItem) {
  Open(1, 0);
  EXPECT_EQ(item, 1);
  // Widest item "after a gap" does not count: width 7 ("Flagged").
  EXPECT_EQ(hc.Text(2, 12, 11), "\xD5" + std::string(9, '\xCD') + "\xB8");
  EXPECT_EQ(hc.Text(4, 12, 11), "\xC3" + std::string(9, '\xC4') + "\xB4");
  for (int col = 12; col <= 22; ++col) EXPECT_EQ(hc.Attr(4, col), kFrame);
  EXPECT_EQ(hc.Text(6, 14, 7), "Flagged");
  EXPECT_EQ(hc.Attr(6, 14), kMarked);
  EXPECT_EQ(hc.Attr(6, 13), kFrame);
  EXPECT_EQ(hc.Text(9, 12, 11), "\xC0" + std::string(9, '\xC4') + "\xD9");
  EXPECT_EQ(hc.Char(10, 14), static_cast<unsigned char>(kPattern));
}

TEST_F(MarkedMenuTest, KeysSkipSeparatorsAndFlaggedItems) {
  struct Step {
    std::function<void(HeadlessConsole&)> press;
    int item;
  };
  const Step steps[] = {
      {[](HeadlessConsole& h) { h.Key(scan::Down); }, 3},  // over the separator
      {[](HeadlessConsole& h) { h.Key(scan::Down); }, 5},  // over the flagged item
      {[](HeadlessConsole& h) { h.Key(scan::Up); }, 3},   {[](HeadlessConsole& h) { h.Key(scan::Up); }, 1},
      {[](HeadlessConsole& h) { h.Key(scan::Up); }, 6},  // wraps to the last
      {[](HeadlessConsole& h) { h.Type("f"); }, 6},  // flagged: never found
      {[](HeadlessConsole& h) { h.Type("l"); }, 6},  // "lower" is not "L..."
      {[](HeadlessConsole& h) { h.Type("1"); }, 1},       {[](HeadlessConsole& h) { h.Type("t"); }, 6},
      {[](HeadlessConsole& h) { h.Key(scan::Home); }, 1}, {[](HeadlessConsole& h) { h.Key(scan::End); }, 6},
  };
  Open(1, 1);
  for (const Step& s : steps) {
    s.press(hc);
    Pass();
    ASSERT_EQ(item, s.item);
    ExpectHighlighted(item, 12, 22);
    EXPECT_EQ(hc.Attr(6, 14), kMarked);
  }
}

TEST_F(MarkedMenuTest, StartOnSeparatorOrFlaggedItemTakesFirstAvailable) {
  for (int start : {2, 4}) {
    hc.Type("\r");
    Modal(1, start);
    EXPECT_EQ(item, 1) << start;
  }
}

TEST_F(MarkedMenuTest, AltDigitChoosesOnRelease) {
  hc.AltKey('2');
  Modal(1, 1);
  EXPECT_EQ(menu, 1);
  EXPECT_EQ(item, 3);
  EXPECT_EQ(key, "\r");
}

TEST_F(MarkedMenuTest, MenuWithoutAvailableItemsNeverHighlights) {
  hc.Key(scan::Down);
  hc.Key(scan::End);
  hc.Type("u");
  Open(3, 0);
  Pass();
  Pass();
  EXPECT_EQ(item, 0);
  EXPECT_EQ(hc.Attr(3, 38), kFrame);
  EXPECT_EQ(hc.Attr(3, 39), kMarked);
  Call(5);
}

// ---- mouse ----------------------------------------------------------------

struct MouseCase {
  const char* name;
  int start_menu, start_item;
  // (row, column, buttons) reports, 100 ms apart, or, with a fourth value,
  // that many ms after the one before (0: in the same burst as it); then, if
  // end_key is set, that key 100 ms later.
  std::vector<std::vector<int>> moves;
  const char* end_key;
  int menu, item;
  const char* key;
  friend void PrintTo(const MouseCase& c, std::ostream* os) { *os << c.name; }
};

class MenuMouseTest : public PullDownMenuTest, public ::testing::WithParamInterface<MouseCase> {};

TEST_P(MenuMouseTest, ModalCallEndsAsTheMouseSays) {
  const MouseCase& c = GetParam();
  ASSERT_EQ(colors.MousePresent, -1);
  for (const auto& m : c.moves) {
    const int gap = m.size() > 3 ? m[3] : 100;
    if (gap > 0) hc.After(gap);
    hc.Mouse(m[0], m[1], m[2]);
  }
  if (c.end_key) {
    hc.After(100);
    hc.Type(c.end_key);
  }
  Modal(c.start_menu, c.start_item);
  EXPECT_EQ(menu, c.menu);
  EXPECT_EQ(item, c.item);
  EXPECT_EQ(key, c.key);
  ExpectDesktopRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, MenuMouseTest,
    ::testing::Values(
        // Press on "  Create  ", drag down onto "Write new record", release.
        MouseCase{"PressDragReleaseOnItem",
                  0,
                  0,
                  {{1, 15, 1}, {2, 15, 1}, {3, 20, 1}, {3, 20, 0}},
                  nullptr,
                  1,
                  1,
                  "\r"},
        MouseCase{"DragAcrossLookUp",
                  0,
                  0,
                  {{1, 30, 1}, {3, 30, 1}, {5, 30, 1}, {7, 39, 1}, {7, 39, 0}},
                  nullptr,
                  2,
                  5,
                  "\r"},
        // The last move and the release come in one burst, within one
        // pass: the release still chooses the item under the pointer.
        MouseCase{"ReleaseTogetherWithTheLastMove",
                  0,
                  0,
                  {{1, 30, 1}, {3, 30, 1}, {5, 30, 1}, {5, 30, 0, 0}},
                  nullptr,
                  2,
                  3,
                  "\r"},
        MouseCase{"ReleaseTogetherWithAMoveOntoTheFrame",
                  2,
                  1,
                  {{1, 30, 1}, {3, 30, 1}, {5, 24, 1}, {5, 24, 0, 0}},
                  nullptr,
                  2,
                  0,
                  "\x1b"},
        MouseCase{"ReleaseTogetherWithAMoveOntoAnotherTitle",
                  2,
                  1,
                  {{1, 30, 1}, {3, 30, 1}, {1, 50, 1}, {1, 50, 0, 0}},
                  "\r",
                  4,
                  1,
                  "\r"},
        MouseCase{"ReleaseOnFrame", 1, 1, {{3, 20, 1}, {3, 12, 1}, {3, 12, 0}}, nullptr, 1, 0, "\x1b"},
        // Column 30 is the blank before Create's right frame: outside.
        MouseCase{"ReleaseOnBlankBeforeRightFrame",
                  1,
                  1,
                  {{3, 20, 1}, {3, 30, 1}, {3, 30, 0}},
                  nullptr,
                  1,
                  0,
                  "\x1b"},
        MouseCase{"ReleaseOnShadow", 1, 1, {{3, 20, 1}, {4, 32, 1}, {4, 32, 0}}, nullptr, 1, 0, "\x1b"},
        MouseCase{"ReleaseOnDesktop", 2, 3, {{18, 60, 1}, {18, 60, 0}}, nullptr, 2, 0, "\x1b"},
        // A release on the same title keeps the menu open on its first item.
        MouseCase{"ReleaseOnSameTitleHighlightsFirstItem", 2, 5, {{1, 30, 1}, {1, 30, 0}}, "\r", 2, 1, "\r"},
        MouseCase{"ReleaseOnOtherTitleHighlightsFirstItem", 1, 1, {{1, 50, 1}, {1, 50, 0}}, "\r", 4, 1, "\r"},
        MouseCase{"ReleaseOnTitleWithoutDropDownChooses", 2, 3, {{1, 5, 1}, {1, 5, 0}}, nullptr, 0, 0, "\r"},
        // Between two titles (column 80 belongs to none) the title stays.
        MouseCase{"PressBeyondTheLastTitle", 2, 3, {{1, 80, 1}, {1, 80, 0}}, "\r", 2, 1, "\r"},
        MouseCase{"RightButtonCancels", 2, 3, {{10, 50, 2}, {10, 50, 0}}, nullptr, 2, 3, "\x1b"},
        MouseCase{"MovingWithoutButtonsDoesNothing", 2, 3, {{4, 30, 0}, {1, 5, 0}}, "\r", 2, 3, "\r"},
        // Taps: the press and its release arrive together, between two
        // passes; each acts as a click does.
        MouseCase{"TapOnATitleOpensItOnItsFirstItem", 2, 3, {{1, 15, 1}, {1, 15, 0, 0}}, "\r", 1, 1, "\r"},
        MouseCase{"TapOnATitleWithoutDropDownChooses", 2, 3, {{1, 5, 1}, {1, 5, 0, 0}}, nullptr, 0, 0, "\r"},
        MouseCase{"TapOnAnItemChoosesIt", 2, 3, {{7, 30, 1}, {7, 30, 0, 0}}, nullptr, 2, 5, "\r"},
        MouseCase{"TapOnTheDesktopCancels", 2, 3, {{18, 60, 1}, {18, 60, 0, 0}}, nullptr, 2, 0, "\x1b"},
        // A tap on a title, then one on an item of the drop-down it opened.
        MouseCase{"TapOnATitleThenOnAnItem",
                  0,
                  0,
                  {{1, 26, 1}, {1, 26, 0, 0}, {4, 30, 1}, {4, 30, 0, 0}},
                  nullptr,
                  2,
                  2,
                  "\r"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PullDownMenuTest, PressOnTitleOpensItWithoutHighlightThenDragHighlights) {
  Open(0, 0);
  hc.After(100);
  hc.Mouse(1, 26, 1);
  while (!hc.terminal.script.empty()) Pass();
  Pass();
  EXPECT_EQ(menu, 2);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(hc.Char(2, 24), 0xD5);
  for (int i = 1; i <= 10; ++i) EXPECT_NE(hc.Attr(i + 2, 30), kHighlight) << i;
  hc.After(100);
  hc.Mouse(5, 27, 1);
  while (!hc.terminal.script.empty()) Pass();
  Pass();
  EXPECT_EQ(item, 3);
  ExpectHighlighted(3, 24, 41);
  Call(5);
}

TEST_F(MarkedMenuTest, DragOverSeparatorKeepsThePreviousItem) {
  for (const auto& m : std::vector<std::array<int, 3>>{{3, 15, 1}, {4, 15, 1}, {4, 15, 0}}) {
    hc.After(100);
    hc.Mouse(m[0], m[1], m[2]);
  }
  Modal(1, 3);
  EXPECT_EQ(item, 1);
  EXPECT_EQ(key, "\r");
}

TEST_F(PullDownMenuTest, WithoutMouseTheMouseIsNotRead) {
  colors.MousePresent = 0;
  hc.After(100);
  hc.Mouse(1, 5, 1);
  hc.After(100);
  hc.Mouse(1, 5, 0);
  hc.After(100);
  hc.Type("\r");
  Modal(2, 3);
  EXPECT_EQ(menu, 2);
  EXPECT_EQ(item, 3);
}

}  // namespace
}  // namespace morvane
