// The speaker on the desktop's sound server (PulseAudio, or PipeWire's
// PulseAudio service). Tones sound at their pitch: a thread of this speaker
// generates them and feeds the server, so Tone() and Silence() return at
// once and the caller keeps the timing, as with every speaker. The bell is
// the terminal's.
//
// The thread loads libpulse (pulse_library.h) and connects when the speaker
// is made, with a time-limit, and never starts a server of its own. While there is no connection (not yet,
// none to be had, or the server has gone), tones ring the terminal's bell
// as TerminalSpeaker does; a tune that rings it at least kRetryMs after the
// last attempt began has the thread try once more, in the background.
//
// Timing: every Tone() and Silence() is stamped with the steady clock; the
// thread renders the samples up to the present and keeps the server's
// buffer about kLeadMs ahead of what is heard, so a tone is heard kLeadMs
// (plus the server's own latency) after the call, lasting exactly as long
// as the caller held it.
#pragma once

#include <memory>

#include "platform/sound/speaker.h"
#include "platform/terminal/terminal.h"
#include "platform/sound/terminal_speaker.h"

namespace morvane {

class SoundServerSpeaker : public Speaker {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kLeadMs = 40;
  static constexpr int kRetryMs = 10000;

  explicit SoundServerSpeaker(Terminal& terminal);
  ~SoundServerSpeaker() override;
  SoundServerSpeaker(const SoundServerSpeaker&) = delete;
  SoundServerSpeaker& operator=(const SoundServerSpeaker&) = delete;

  void Bell() override;
  void Tone(int hertz) override;
  void Silence() override;

  // Waits up to `ms` for the connection attempt to end; true if connected.
  bool WaitConnected(int ms);

 private:
  struct Thread;  // the sound thread and its libpulse objects
  // Whether tones go to the server; starts a new attempt when it is time.
  bool Connected();
  Terminal& terminal_;
  TerminalSpeaker fallback_;
  std::unique_ptr<Thread> thread_;
};

}  // namespace morvane
