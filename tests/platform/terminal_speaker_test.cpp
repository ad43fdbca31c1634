#include "platform/terminal_speaker.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

class CountingTerminal : public Terminal {
 public:
  void Present(const ScreenCells&, const CursorState&, int, int) override {}
  bool Poll(InputEvent&, int) override { return false; }
  bool HasColors() const override { return true; }
  bool HasMouse() const override { return false; }
  void Bell() override { ++bells; }
  int bells = 0;
};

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
