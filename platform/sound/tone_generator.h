// The tone generator of the sound-server speaker: turns a timeline of tone
// changes (from a given sample on, a pitch, or silence) into 16-bit mono
// samples. A tone is a square wave, as a PC speaker sounds it; its phase
// runs on from one block of samples to the next and from one pitch to the
// next, so a tune's tones join without a click.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

namespace morvane {

class ToneGenerator {
 public:
  // Peak level of a tone, about a fifth of full scale.
  static constexpr std::int16_t kAmplitude = 6500;

  explicit ToneGenerator(int sample_rate) : rate_(sample_rate) {}

  // From sample `at` on, sound `hertz` (0 or less, or a pitch the sample
  // rate cannot carry: silence). Changes are given in time order; one at a
  // sample already rendered takes effect at the next sample rendered.
  void Change(std::int64_t at, int hertz);

  // Appends the samples from Rendered() up to, not including, `until`.
  void Render(std::int64_t until, std::vector<std::int16_t>& out);

  std::int64_t Rendered() const { return rendered_; }

  // A tone sounds now, or a change is still to come.
  bool Busy() const { return hertz_ > 0 || !pending_.empty(); }

  // A fresh timeline: silent, nothing pending, the next sample is number 0.
  void Reset();

 private:
  struct Pending {
    std::int64_t at;
    int hertz;
  };
  int rate_;
  int hertz_ = 0;
  double phase_ = 0.0;  // 0 <= phase < 1, the first half of a cycle is high
  std::int64_t rendered_ = 0;
  std::deque<Pending> pending_;
};

}  // namespace morvane
