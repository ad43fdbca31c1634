// The real clock: milliseconds of the monotonic clock and the local date
// and time of day.
#pragma once

#include "platform/clock/clock.h"

namespace morvane {

class SystemClock : public Clock {
 public:
  std::int64_t MonotonicMs() override;
  LocalDateTime Now() override;
  void SleepMs(int ms) override;
};

}  // namespace morvane
