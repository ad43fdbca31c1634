/*
 * Rings the bell for a tone only if InTune() says no tune is running, judged from the sounding
 * flag and the steady-clock time that Silence() leaves.
 */
#include "platform/sound/terminal_speaker.h"

#include <chrono>

namespace morvane {
namespace {

// Tones closer together than this belong to one tune.
constexpr std::int64_t kTuneGapMs = 250;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TerminalSpeaker::Bell() { terminal_.Bell(); }

void TerminalSpeaker::Tone(int hertz) {
  if (hertz <= 0) return;
  if (!InTune()) terminal_.Bell();
  sounding_ = true;
}

bool TerminalSpeaker::InTune() const {
  return sounding_ || (silent_since_ms_ >= 0 && NowMs() - silent_since_ms_ < kTuneGapMs);
}

void TerminalSpeaker::Silence() {
  // Only the call that ends a tone sets the time, so repeated calls don't lengthen the gap.
  if (sounding_) silent_since_ms_ = NowMs();
  sounding_ = false;
}

}  // namespace morvane
