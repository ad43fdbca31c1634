// Sound seam: the bell and tones. Tone() starts a tone and returns at once;
// the caller keeps the timing and calls Silence() when it ends. A Tone()
// while one sounds changes the pitch without a gap (the tones of a tune).
// Speakers: TerminalSpeaker (the bell for all), SoundServerSpeaker (tones
// at their pitch), picked by MORVANE_SOUND in speaker_choice.h.
#pragma once

namespace morvane {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Bell() = 0;
  virtual void Tone(int hertz) = 0;
  virtual void Silence() = 0;
};

}  // namespace morvane
