// The telephones of today that the dialer can ring instead of a modem: a
// softphone driven through its control port, or a command that hands the
// number to another program (the desktop's tel: handler, a paired mobile
// phone). A call is driven by polling, so that the caller's screen and keys
// stay live while it is set up: no call of this interface waits longer than
// the wait it is given, or than the telephone's own time-out for a reply.
#pragma once

#include <string>

namespace morvane {

enum class CallState {
  Dialing,      // being set up: connecting, sending, the command running
  Ringing,      // the far end is ringing
  Established,  // the call is up (for a command: the number was handed over)
  Ended,        // the call was up and the far end ended it
  Failed,       // no call: see Reason()
};

class Telephone {
 public:
  virtual ~Telephone() = default;
  // Starts a call to number (dialable characters only: digits, +, *, #).
  // The call then moves on through Poll. Never waits.
  virtual void Dial(const std::string& number) = 0;
  // Lets the call move on, waiting at most wait_ms for something to happen,
  // and gives its state.
  virtual CallState Poll(int wait_ms) = 0;
  // Why the call failed or ended, in plain words (raw text from outside the
  // program may be in it: escape it before showing it). Empty otherwise.
  virtual std::string Reason() const = 0;
  // Ends the call at once, in whatever state it is; waits for no more than
  // the telephone's time-out. Safe to call more than once.
  virtual void HangUp() = 0;
};

}  // namespace morvane
