// The tone generator: a timeline of pitch changes rendered as square-wave
// samples (see tone_generator.h).
#include "platform/sound/tone_generator.h"

#include <algorithm>

namespace morvane {

void ToneGenerator::Change(std::int64_t at, int hertz) {
  if (hertz < 0 || 2 * hertz >= rate_) hertz = 0;
  pending_.push_back({at, hertz});
}

void ToneGenerator::Render(std::int64_t until, std::vector<std::int16_t>& out) {
  while (rendered_ < until) {
    while (!pending_.empty() && pending_.front().at <= rendered_) {
      const int next = pending_.front().hertz;
      if (hertz_ == 0 && next > 0) phase_ = 0.0;  // a tone starts on its rising half
      hertz_ = next;
      pending_.pop_front();
    }
    // The next change lies beyond rendered_ now.
    const std::int64_t end = pending_.empty() ? until : std::min(until, pending_.front().at);
    if (hertz_ == 0) {
      out.insert(out.end(), static_cast<std::size_t>(end - rendered_), 0);
    } else {
      const double step = static_cast<double>(hertz_) / rate_;
      for (std::int64_t i = rendered_; i < end; ++i) {
        out.push_back(phase_ < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude));
        phase_ += step;
        if (phase_ >= 1.0) phase_ -= 1.0;
      }
    }
    rendered_ = end;
  }
}

void ToneGenerator::Reset() {
  hertz_ = 0;
  phase_ = 0.0;
  rendered_ = 0;
  pending_.clear();
}

}  // namespace morvane
