// Modem lines a test sets: as a device that reports DSR and CTS (a modem on
// the line, or none), or as one that reports no modem lines at all.
#pragma once

#include "platform/serial/modem_lines.h"

namespace morvane::testing {

class FakeModemLines : public ModemLines {
 public:
  bool reported = true;  // the device reports its modem lines
  bool dsr = false;
  bool cts = false;
  int up_after = -1;  // both lines come up after this many reads (-1: never)
  int reads = 0;

  bool Read(int /*fd*/, ModemLineState& state) override {
    ++reads;
    if (up_after >= 0 && reads > up_after) dsr = cts = true;
    state.dsr = dsr;
    state.cts = cts;
    return reported;
  }
};

}  // namespace morvane::testing
