/*
 * Reads elapsed time and wall-clock time from separate system clocks, so setting the system date
 * shifts Now but not MonotonicMs.
 */
#include "platform/clock/system_clock.h"

#include <time.h>

#include <cerrno>
#include <chrono>

namespace morvane {

std::int64_t SystemClock::MonotonicMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

LocalDateTime SystemClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const time_t t = now.tv_sec;
  tm local{};
  ::localtime_r(&t, &local);
  LocalDateTime d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  d.second = local.tm_sec;
  d.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return d;
}

void SystemClock::SleepMs(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // An interrupting signal leaves the unslept time in left, so the loop sleeps only the remainder;
  // 1500 ms starts as 1 s and 500000000 ns.
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace morvane
