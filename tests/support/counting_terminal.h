// A terminal that shows nothing and reads nothing, and counts its bells: for
// the tests of the speakers, which ring the bell where no tone can sound.
#pragma once

#include "platform/terminal/terminal.h"

namespace morvane {

class CountingTerminal : public Terminal {
 public:
  void Present(const ScreenCells&, const CursorState&, int, int) override {}
  bool Poll(InputEvent&, int) override { return false; }
  bool HasColors() const override { return true; }
  bool HasMouse() const override { return false; }
  void Bell() override { ++bells; }
  int bells = 0;
};

}  // namespace morvane
