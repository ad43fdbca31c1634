// The speaker on a terminal: the bell stands in for every sound. The tones
// of a tune keep their timing (the caller waits), and a tune rings the bell
// once at its first tone rather than once per note. It is MORVANE_SOUND=bell,
// and the sound-server speaker's stand-in where no server answers.
#pragma once

#include <cstdint>

#include "platform/sound/speaker.h"
#include "platform/terminal/terminal.h"

namespace morvane {

class TerminalSpeaker : public Speaker {
 public:
  explicit TerminalSpeaker(Terminal& terminal) : terminal_(terminal) {}
  void Bell() override;
  void Tone(int hertz) override;
  void Silence() override;
  // A tune is under way: a tone sounds, or one ended less than the gap
  // between two tunes ago.
  bool InTune() const;

 private:
  Terminal& terminal_;
  bool sounding_ = false;
  std::int64_t silent_since_ms_ = -1;  // -1: no tone yet
};

}  // namespace morvane
