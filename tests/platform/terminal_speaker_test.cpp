/*
 * Runs a TerminalSpeaker on a CountingTerminal and reads its bell count: two Bell calls count as
 * two, but four tones parted by Silence count as one.
 */
#include "platform/sound/terminal_speaker.h"

#include <gtest/gtest.h>

#include "tests/support/counting_terminal.h"

namespace morvane {
namespace {

TEST(TerminalSpeaker, BellRingsTheTerminal) {
  CountingTerminal t;
  TerminalSpeaker s(t);
  s.Bell();
  s.Bell();
  EXPECT_EQ(t.bells, 2);
}

TEST(TerminalSpeaker, ATuneRingsOnceAtItsFirstTone) {
  CountingTerminal t;
  TerminalSpeaker s(t);
  for (int hz : {659, 523, 659, 523}) {
    s.Tone(hz);
    s.Silence();
  }
  EXPECT_EQ(t.bells, 1);
  s.Tone(0);  // no frequency, no sound
  EXPECT_EQ(t.bells, 1);
}

}  // namespace
}  // namespace morvane
