// The console rules that callers rely on: text output, wrapping and
// scrolling, number forms, keys, function-key texts and hot keys, waits,
// sound and the printer line.
#include "console/console.h"

#include <gtest/gtest.h>

#include "console/device_services.h"
#include "console/direct_video.h"
#include "tests/support/headless_console.h"

namespace morvane {
namespace {

using testing::HeadlessConsole;

TEST(ConsoleText, WritesAtCursorInCurrentColoursAndWraps) {
  HeadlessConsole con;
  SetColors(14, 1);
  MoveCursor(5, 79);
  PrintText("ab");
  EXPECT_EQ(con.Text(5, 79, 2), "ab");
  EXPECT_EQ(con.Attr(5, 80), 14 + 16 * 1);
  EXPECT_EQ(ScreenCursorRow(), 6);
  EXPECT_EQ(ScreenCursorColumn(), 1);
}

TEST(ConsoleText, BlinkAndHighBackgroundFollowTheAttributeRule) {
  HeadlessConsole con;
  SetColors(26, 9);  // light green blinking on "9", shown as blue
  PrintText("x");
  EXPECT_EQ(con.Attr(1, 1), 154);
}

TEST(ConsoleText, LineEndOnRow24ScrollsTheTextWindowOnly) {
  HeadlessConsole con;
  MoveCursor(1, 1);
  PrintText("top");
  MoveCursor(25, 1);
  PrintText("status");
  MoveCursor(24, 1);
  SetColors(7, 4);
  PrintLine("bottom");
  EXPECT_EQ(con.Text(23, 1, 6), "bottom");
  EXPECT_EQ(con.Text(24, 1, 6), "      ");
  EXPECT_EQ(con.Attr(24, 1), 7 + 16 * 4);
  EXPECT_EQ(con.Text(25, 1, 6), "status");
  EXPECT_NE(con.Text(1, 1, 3), "top");
  EXPECT_EQ(ScreenCursorRow(), 24);
  EXPECT_EQ(ScreenCursorColumn(), 1);

  MoveCursor(25, 10);
  PrintLine();
  EXPECT_EQ(ScreenCursorRow(), 24);
  EXPECT_EQ(con.Text(25, 1, 6), "status");
}

TEST(ConsoleText, WrapPastColumn80OfRows24And25) {
  HeadlessConsole con;
  FastPrintAt("top", 1, 1, 7);
  FastPrintAt("second", 2, 1, 7);
  MoveCursor(24, 80);
  PrintText("ab");  // the wrap from row 24 scrolls the text window
  EXPECT_EQ(con.Char(23, 80), 'a');
  EXPECT_EQ(con.Text(24, 1, 2), "b ");
  EXPECT_EQ(con.Text(1, 1, 6), "second");
  EXPECT_EQ(ScreenCursorRow(), 24);
  EXPECT_EQ(ScreenCursorColumn(), 2);

  MoveCursor(25, 80);
  PrintText("xy");  // row 25 never scrolls: the text goes on at row 24
  EXPECT_EQ(con.Char(25, 80), 'x');
  EXPECT_EQ(con.Text(24, 1, 2), "y ");
  EXPECT_EQ(con.Text(1, 1, 6), "second");
  EXPECT_EQ(ScreenCursorRow(), 24);
  EXPECT_EQ(ScreenCursorColumn(), 2);
}

TEST(ConsoleText, ClearScreenUsesCurrentColoursAndHomesCursor) {
  HeadlessConsole con;
  SetColors(8, 7);
  MoveCursor(10, 10);
  ClearScreen();
  EXPECT_EQ(con.Attr(25, 80), 8 + 16 * 7);
  EXPECT_EQ(con.Char(25, 80), ' ');
  EXPECT_EQ(ScreenCursorRow(), 1);
  EXPECT_EQ(ScreenCursorColumn(), 1);
}

TEST(ConsoleText, PrintIntegerForms) {
  const struct {
    int value;
    const char* shown;
  } cases[] = {{5, " 5 "}, {-12, "-12 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}};
  for (const auto& c : cases) {
    HeadlessConsole con;
    PrintInteger(c.value);
    EXPECT_EQ(con.Text(1, 1, static_cast<int>(std::string(c.shown).size())), c.shown) << c.value;
    EXPECT_EQ(ScreenCursorColumn(), 1 + static_cast<int>(std::string(c.shown).size()));
  }
}

TEST(ConsoleText, NumberFormKeepsCountsPast16Bits) {
  EXPECT_EQ(NumberForm(40000), " 40000 ");
  EXPECT_EQ(NumberForm(1000000), " 1000000 ");
  EXPECT_EQ(NumberForm(-40000), "-40000 ");
}

TEST(ConsoleText, PicturesRightAlignRoundAndOverflow) {
  const struct {
    const char* picture;
    double value;
    const char* out;
  } cases[] = {
      {"##########.##", 1234.5, "      1234.50"},
      {"###########.##", 1234.5, "       1234.50"},
      {"###########.## *", 1234.5, "       1234.50 *"},
      {"##########.##", 0.25, "         0.25"},
      {"##########.##", -3.5, "        -3.50"},
      {"##########.##", 0.0, "         0.00"},
      {"##########.##", 12345678901.0, "%12345678901.00"},
      {"##########.##", 9999999999.994, "9999999999.99"},
      // The "0" before the point only where a place is free for it.
      {"#.##", 0.5, "0.50"},
      {"##.##", -0.25, "-0.25"},
      {"#.##", -0.5, "-.50"},
      {".##", 0.25, ".25"},
      {"#.##", -1.5, "%-1.50"},
      {"##.##", -10.5, "%-10.50"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatPicture(c.picture, c.value), c.out) << c.picture << " " << c.value;

  HeadlessConsole con;
  MoveCursor(3, 1);
  PrintPicture("##########.##", 2.0, true);
  EXPECT_EQ(con.Text(3, 1, 13), "         2.00");
  EXPECT_EQ(ScreenCursorRow(), 4);
}

TEST(ConsoleText, TabToColumnPadsOrEndsTheLine) {
  HeadlessConsole con;
  MoveCursor(2, 1);
  PrintText("ab");
  TabToColumn(6);
  PrintText("x");
  EXPECT_EQ(con.Text(2, 1, 6), "ab   x");
  TabToColumn(3);
  PrintText("y");
  EXPECT_EQ(con.Text(3, 1, 3), "  y");
}

TEST(ConsoleCommandLine, LeadingBlanksRemovedAndRaised) {
  HeadlessConsole con(" /b extra");
  EXPECT_EQ(CommandLine(), "/B EXTRA");
}

TEST(ConsoleKeys, ReadsGiveCharactersExtendedCodesAndFunctionKeyTexts) {
  HeadlessConsole con;
  SetFunctionKeyText(9, "*");
  con.Type("a");
  con.Key(scan::Up);
  con.Key(scan::F9);
  con.Key(scan::F9);
  EXPECT_EQ(ReadKeyNoWait(), "a");
  EXPECT_EQ(ReadKeyNoWait(), ExtendedKey(scan::Up));
  EXPECT_EQ(PeekKey(), -scan::F9);  // direct reads see the extended code
  EXPECT_EQ(ReadKeyNoWait(), "*");
  EXPECT_EQ(ReadKeyDirect(), ExtendedKey(scan::F9));
  EXPECT_EQ(ReadKeyNoWait(), "");
}

TEST(ConsoleKeys, AltCountsAsHeldUntilAQuietTimeOrAPlainKey) {
  HeadlessConsole con;
  con.AltKey('c');
  EXPECT_EQ(ReadKeyNoWait(), ExtendedKey(46));
  EXPECT_EQ(AltKeyDown(), -1);
  con.clock.now_ms += 300;
  EXPECT_EQ(AltKeyDown(), 0);
  con.AltKey('x');
  con.Type("c");
  EXPECT_EQ(ReadKeyNoWait(), ExtendedKey(45));
  EXPECT_EQ(AltKeyDown(), 0);  // the plain "c" came without Alt
  EXPECT_EQ(ReadKeyNoWait(), "c");
}

TEST(ConsoleKeys, ReadLineEchoesAndHandlesBackspace) {
  HeadlessConsole con;
  MoveCursor(4, 1);
  con.Type("abx\bc\r");
  EXPECT_EQ(ReadLine("? "), "abc");
  EXPECT_EQ(con.Text(4, 1, 6), "? abc ");
}

TEST(ConsoleKeys, ReadLineShowsAnAccentTypedAloneOnTheLetterBeforeIt) {
  HeadlessConsole con;
  MoveCursor(4, 1);
  con.TypeUtf8("jose\xCC\x81!\r");
  EXPECT_EQ(ReadLine("? "), "jose\xCC\x81!");
  EXPECT_EQ(con.Utf8Text(4, 1, 8), "? jose\xCC\x81! ");
}

struct HotKeyTest : ::testing::Test {
  HeadlessConsole con;
  std::vector<std::string> log;
  void SetUp() override {
    TrapHotKey(5, [this] {
      log.push_back("F5 start");
      // The handler's own key stays held; other hot keys still run inside it.
      IdleWait(200, false);
      ReadKeyNoWait();
      log.push_back("F5 end");
    });
    TrapHotKey(6, [this] { log.push_back("F6"); });
    EnableHotKey(5);
    EnableHotKey(6);
  }
};

TEST_F(HotKeyTest, TrappedKeyNeverReachesAReadAndRunsAtTheNextServicePoint) {
  con.Key(scan::F5);
  con.Type("x");
  EXPECT_EQ(ReadKeyNoWait(), "x");     // F5 was taken out of the stream...
  EXPECT_EQ(log.front(), "F5 start");  // ...and ran right after the read
}

TEST_F(HotKeyTest, WaitKeysHoldsTheHotKeyUntilAnOrdinaryKeyThenRunsItBeforeReturning) {
  con.Key(scan::F6);
  con.After(1000);
  con.Type("y");
  EXPECT_EQ(WaitKeys(1), "y");
  EXPECT_EQ(log, std::vector<std::string>{"F6"});
}

TEST_F(HotKeyTest, NestingAndOwnKeyHeldUntilTheHandlerReturns) {
  con.Key(scan::F5);
  con.After(100);
  con.Key(scan::F5);  // pressed again while F5 runs: runs once more afterwards
  con.Key(scan::F6);  // runs inside F5
  ReadKeyNoWait();
  EXPECT_EQ(log, (std::vector<std::string>{"F5 start", "F6", "F5 end", "F5 start", "F5 end"}));
}

TEST_F(HotKeyTest, PauseEndsAtAHotKeyAndLeavesOrdinaryKeysWaiting) {
  con.After(500);
  con.Key(scan::F6);
  const auto before = con.clock.now_ms;
  Pause(10);
  EXPECT_LT(con.clock.now_ms - before, 1000);
  EXPECT_EQ(log, std::vector<std::string>{"F6"});  // ran before the caller's next step

  con.Key(scan::F6);
  Pause(0);  // a wait for a key only: the hot key ends it too
  EXPECT_EQ(log, (std::vector<std::string>{"F6", "F6"}));

  con.After(2000);
  con.Type("k");
  Pause(10);
  EXPECT_EQ(PeekKey(), 'k');
}

// Keys typed before a notice (in the stream, or still at the terminal) are
// forgotten; a key typed after it and a hot key pressed before it are not.
TEST_F(HotKeyTest, DiscardedTypeaheadLeavesLaterKeysAndPendingHotKeys) {
  con.Type("ab");
  EXPECT_EQ(ReadKeyDirectNoWait(), "a");  // takes "b" into the stream too
  con.Type("cd");
  con.Key(scan::F6);
  con.After(50);
  con.Type("e");
  DiscardTypeahead();
  EXPECT_EQ(WaitKeys(1), "e");
  EXPECT_EQ(log, std::vector<std::string>{"F6"});
}

TEST_F(HotKeyTest, ThrowingHandlerClearsItsRunningFlag) {
  TrapHotKey(3, [] { throw ReturnToMainLoop{}; });
  EnableHotKey(3);
  con.Key(scan::F3);
  EXPECT_THROW(ReadKeyNoWait(), ReturnToMainLoop);
  EXPECT_FALSE(HotKeyRunning(3));
}

TEST(ConsoleWaits, PauseTimesOutAndUnarmedFunctionKeysAreOrdinary) {
  HeadlessConsole con;
  const auto before = con.clock.now_ms;
  Pause(2);
  EXPECT_EQ(con.clock.now_ms - before, 2000);
  con.Key(scan::F5);
  EXPECT_EQ(ReadKeyNoWait(), ExtendedKey(scan::F5));
}

TEST(ConsoleWaits, TheWaitEndsAtTheEarliestWakeUpOrAtInput) {
  HeadlessConsole con;
  WakeIn(500);
  WakeIn(200);
  EXPECT_FALSE(WaitForInput());
  EXPECT_EQ(con.clock.now_ms, 200);

  con.After(100);
  con.Type("a");
  WakeIn(1000);
  EXPECT_TRUE(WaitForInput());  // the key at 300 ms comes first
  EXPECT_EQ(con.clock.now_ms, 300);
  EXPECT_EQ(ReadKeyNoWait(), "a");

  con.Type("b");
  EXPECT_EQ(PeekKey(), 'b');
  EXPECT_TRUE(WaitForInput());  // a key already waiting ends it at once
  EXPECT_EQ(con.clock.now_ms, 300);
  EXPECT_EQ(ReadKeyNoWait(), "b");

  // The wake-ups asked for were forgotten: nothing would end this wait.
  EXPECT_THROW(WaitForInput(), testing::ScriptExhausted);
}

TEST(ConsoleKeys, TypedKeysAndTheirStringForm) {
  struct Case {
    std::string form;
    KeyKind kind;
    int ch, scan;
  } cases[] = {
      {"", KeyKind::None, 0, 0},
      {"a", KeyKind::Character, 'a', 0},
      {"\x1b", KeyKind::Character, 27, 0},
      {"\xFF", KeyKind::Character, 255, 0},
      {ExtendedKey(scan::F1), KeyKind::Extended, 0, scan::F1},
      {ExtendedKey(scan::CtrlPgUp), KeyKind::Extended, 0, 132},
      {"abc", KeyKind::Text, 0, 0},
  };
  for (const Case& c : cases) {
    const Key key = Key::FromString(c.form);
    EXPECT_EQ(key.Kind(), c.kind) << c.form;
    EXPECT_EQ(key.Char(), c.ch) << c.form;
    EXPECT_EQ(key.Scan(), c.scan) << c.form;
    EXPECT_EQ(key.String(), c.form);
  }
  EXPECT_TRUE(Key::Extended(scan::Up).IsExtended(scan::Up));
  EXPECT_FALSE(Key::Extended(scan::Up).IsExtended(scan::Down));
  EXPECT_FALSE(Key::Character('H').IsExtended(scan::Up));  // 'H' is 72, as Up's scan code
  EXPECT_FALSE(Key::Extended(27).IsCharacter(27));
}

TEST(ConsoleWaits, AWaitWithNoInputLeftFailsInsteadOfHanging) {
  HeadlessConsole con;
  EXPECT_THROW(WaitKeys(1), testing::ScriptExhausted);
}

TEST(ConsoleDate, DateAndTimeTexts) {
  HeadlessConsole con;
  con.clock.wall = {1994, 3, 7, 23, 59, 59};
  EXPECT_EQ(DateText(), "03-07-1994");
  EXPECT_EQ(TimeText(), "23:59:59");
  con.clock.now_ms = 1000;
  EXPECT_EQ(DateText(), "03-08-1994");
  EXPECT_EQ(TimeText(), "00:00:00");
}

TEST(ConsoleSound, NotesSoundSevenEighthsOfASixteenth) {
  HeadlessConsole con;
  PlayNotes("L16N40N36");
  ASSERT_EQ(con.speaker.notes.size(), 2u);
  EXPECT_EQ(con.speaker.notes[0].hertz, 311);
  EXPECT_EQ(con.speaker.notes[1].hertz, 247);
  EXPECT_EQ(con.speaker.notes[0].end_ms - con.speaker.notes[0].start_ms, 109);
  EXPECT_EQ(con.speaker.notes[1].start_ms, 125);

  con.speaker.notes.clear();
  PlayNotes("L16O3EC");
  ASSERT_EQ(con.speaker.notes.size(), 2u);
  EXPECT_EQ(con.speaker.notes[0].hertz, 330);
  EXPECT_EQ(con.speaker.notes[1].hertz, 262);
}

TEST(ConsoleSound, MusicNotationLengthsTempoOctavesAndPlayStyles) {
  const struct {
    const char* music;
    int hertz;
    int total_ms;  // the note and its silence
  } cases[] = {
      {"L8C", 523, 250},       // the default octave is 4
      {"L8O3C>C", 523, 500},   // the second C an octave up
      {"T240L4C", 523, 250},   // a quarter at 240 a minute
      {"L8C.", 523, 375},      // a dot adds half
      {"MFL16O3E", 330, 125},  // MF is a play style, not an F
      {"MBMSMNMLO2A", 220, 500},
  };
  for (const auto& c : cases) {
    HeadlessConsole con;
    PlayNotes(c.music);
    ASSERT_FALSE(con.speaker.notes.empty()) << c.music;
    EXPECT_EQ(con.speaker.notes.back().hertz, c.hertz) << c.music;
    EXPECT_EQ(con.clock.now_ms, c.total_ms) << c.music;
    if (std::string_view(c.music).starts_with("M")) {
      EXPECT_EQ(con.speaker.notes.size(), 1u) << c.music;
    }
  }
}

TEST(ConsoleSound, TunesFollowTheClockTick) {
  HeadlessConsole con;
  con.clock.now_ms = 30;  // inside the first tick
  PlayTune(6);
  ASSERT_EQ(con.speaker.notes.size(), 4u);
  EXPECT_EQ(con.speaker.notes[0].hertz, 659);
  EXPECT_EQ(con.speaker.notes[0].start_ms, 55);  // starts on a tick boundary
  const auto length = con.speaker.notes[3].end_ms - con.speaker.notes[0].start_ms;
  EXPECT_NEAR(length, 4 * 1000.0 / 18.2, 2);

  con.speaker.notes.clear();
  const auto before = con.clock.now_ms;
  PlayTune(0);
  PlayTune(11);
  WaitTicks(0);
  WaitTicks(-5);
  EXPECT_TRUE(con.speaker.notes.empty());
  EXPECT_EQ(con.clock.now_ms, before);
}

TEST(ConsolePrinter, LinesEndInCrLfWithTabsAndPictures) {
  HeadlessConsole con;
  PrinterTabToColumn(12);
  PrinterPrintPicture("##########.##", 12.5, true);
  PrinterPrintText("ab");
  PrinterTabToColumn(2);
  PrinterPrintLine("c");
  PrinterEndJob();
  EXPECT_EQ(con.printer.bytes, std::string(11, ' ') + "        12.50\r\nab\r\n c\r\n");
  EXPECT_EQ(con.printer.jobs_ended, 1);
  PrinterPrintText("unfinished");
  PrinterEndJob();
  EXPECT_EQ(con.printer.bytes.substr(con.printer.bytes.size() - 12), "unfinished\r\n");
  EXPECT_EQ(PrinterReady(1), -1);
  con.printer.ready = false;
  EXPECT_EQ(PrinterReady(1), 0);
  EXPECT_EQ(PrinterReady(2), 0);

  // A refused line is reported once to whoever asks.
  EXPECT_FALSE(PrinterTakeFailure());
  PrinterPrintLine("lost");
  EXPECT_TRUE(PrinterTakeFailure());
  EXPECT_FALSE(PrinterTakeFailure());
}

}  // namespace
}  // namespace morvane
