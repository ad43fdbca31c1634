#include "platform/sound/tone_generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace morvane {
namespace {

constexpr int kRate = 48000;

// What a listener measures: where the sound begins and ends, and its pitch
// from the span between the first and last change of sign (a square wave
// of f Hz changes sign 2 f times a second).
struct Heard {
  std::int64_t first = -1, last = -1;  // first and last sample that is not silence
  std::int64_t first_change = -1, last_change = -1;
  int sign_changes = 0;
  double Hertz() const {
    return sign_changes < 2
               ? 0.0
               : (sign_changes - 1) / 2.0 / (static_cast<double>(last_change - first_change) / kRate);
  }
};

Heard Listen(const std::vector<std::int16_t>& s) {
  Heard h;
  int sign = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    if (h.first < 0) h.first = static_cast<std::int64_t>(i);
    h.last = static_cast<std::int64_t>(i);
    const int now = s[i] > 0 ? 1 : -1;
    if (sign != 0 && now != sign) {
      ++h.sign_changes;
      if (h.first_change < 0) h.first_change = static_cast<std::int64_t>(i);
      h.last_change = static_cast<std::int64_t>(i);
    }
    sign = now;
  }
  return h;
}

TEST(ToneGenerator, TheErrorSoundsNotesAtTheirPitchAndLength) {
  // L16N40N36 at 48 kHz: 311 Hz for 109 ms, 16 ms silent, 247 Hz for 109 ms.
  ToneGenerator g(kRate);
  g.Change(0, 311);
  g.Change(5232, 0);
  g.Change(6000, 247);
  g.Change(11232, 0);
  std::vector<std::int16_t> out;
  g.Render(12000, out);
  ASSERT_EQ(out.size(), 12000u);
  EXPECT_FALSE(g.Busy());

  const std::vector<std::int16_t> first(out.begin(), out.begin() + 6000);
  const std::vector<std::int16_t> second(out.begin() + 6000, out.end());
  for (const auto& [samples, hertz] : {std::pair{first, 311}, std::pair{second, 247}}) {
    const Heard h = Listen(samples);
    EXPECT_EQ(h.first, 0);
    EXPECT_EQ(h.last, 5231);  // exactly as long as it was held
    EXPECT_NEAR(h.Hertz(), hertz, hertz * 0.005);
  }
  EXPECT_EQ(out[0], ToneGenerator::kAmplitude);  // a tone starts on its rising half
}

TEST(ToneGenerator, BlocksJoinAsOneWaveAndATuneChangesPitchWithoutAGap) {
  // The same timeline rendered at once and in uneven blocks.
  auto timeline = [](ToneGenerator& g) {
    g.Change(100, 659);
    g.Change(2740, 523);  // the next tone of a tune follows at once
    g.Change(5380, 0);
  };
  ToneGenerator whole(kRate), pieces(kRate);
  timeline(whole);
  timeline(pieces);
  std::vector<std::int16_t> a, b;
  whole.Render(6000, a);
  for (std::int64_t until : {1, 7, 101, 997, 2740, 2741, 4000, 6000}) pieces.Render(until, b);
  EXPECT_EQ(a, b);
  for (int i = 100; i < 5380; ++i) ASSERT_NE(a[i], 0) << "a gap at sample " << i;
  EXPECT_EQ(a[99], 0);
  EXPECT_EQ(a[5380], 0);
}

TEST(ToneGenerator, LimitsAndLateChanges) {
  ToneGenerator g(kRate);
  std::vector<std::int16_t> out;
  g.Change(0, 30000);  // above half the sample rate: nothing to hear
  g.Render(100, out);
  EXPECT_EQ(Listen(out).first, -1);
  EXPECT_FALSE(g.Busy());

  g.Change(50, 440);  // already rendered: sounds from the next sample on
  EXPECT_TRUE(g.Busy());
  out.clear();
  g.Render(200, out);
  EXPECT_EQ(Listen(out).first, 0);
  EXPECT_TRUE(g.Busy());

  g.Reset();
  EXPECT_FALSE(g.Busy());
  EXPECT_EQ(g.Rendered(), 0);
}

}  // namespace
}  // namespace morvane
