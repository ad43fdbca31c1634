// Time seam: a monotonic millisecond clock and the local date and time.
// Waiting is done through Terminal::Poll so that keys end waits early.
#pragma once

#include <cstdint>

namespace morvane {

struct LocalDateTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;  // into the second
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t MonotonicMs() = 0;
  virtual LocalDateTime Now() = 0;
  // Sleeps without looking at input (used only for short, uninterruptible
  // waits such as the tones of a tune).
  virtual void SleepMs(int ms) = 0;
};

}  // namespace morvane
