// The console's one wait and the waits built on it: the wake-ups asked for,
// WaitForInput, the timed IdleWait and Pause.
#include <algorithm>
#include <limits>

#include "console/console.h"
#include "console/console_state.h"

namespace morvane {

using detail::ConsoleState;
using detail::HeldMouseDueMs;
using detail::NowMs;
using detail::PumpInput;
using detail::State;

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace

void WakeAt(std::int64_t at_ms) {
  std::int64_t& wake = State().wake_at_ms;
  wake = std::min(wake, at_ms);
}

void WakeIn(int ms) { WakeAt(detail::NowMs() + std::max(ms, 0)); }

void WakeAtNextSecond() {
  // A moment after the second has turned, so that the wait never ends just
  // before it and shows the old second once more.
  constexpr int kPastTheSecondMs = 2;
  WakeIn(1000 - std::clamp(NowLocal().millisecond, 0, 999) + kPastTheSecondMs);
}

std::int64_t ConsoleMs() { return detail::NowMs(); }

bool detail::WaitForNewInput() {
  ConsoleState& s = State();
  std::int64_t deadline = s.wake_at_ms;
  s.wake_at_ms = kNever;
  if (!s.devices.terminal) return false;
  // A mouse report held back for a query that has not come is taken once
  // it has waited its time (see PumpInput).
  if (const std::int64_t due = HeldMouseDueMs(); due >= 0) deadline = std::min(deadline, due);
  for (;;) {
    int timeout = -1;
    if (deadline != kNever) {
      timeout = static_cast<int>(std::clamp<std::int64_t>(deadline - NowMs(), 0, 1 << 30));
    }
    // Renders first, also when the wake-up is already due.
    if (timeout == 0) RenderScreen();
    if (PumpInput(timeout)) return true;
    if (deadline != kNever && NowMs() >= deadline) return false;
  }
}

bool WaitForInput() {
  // A key that came in since the caller's last read (while the mouse or the
  // Alt state was asked about) is input already there.
  if (!State().keys.empty() || detail::AnyHotKeyPending()) {
    State().wake_at_ms = kNever;
    RenderScreen();
    return true;
  }
  return detail::WaitForNewInput();
}

void IdleWait(int ms, bool stop_on_key) {
  const std::int64_t deadline = detail::NowMs() + std::max(ms, 0);
  for (;;) {
    if (stop_on_key && (!State().keys.empty() || detail::AnyHotKeyPending())) return;
    if (deadline - detail::NowMs() <= 0) return;
    WakeAt(deadline);
    detail::WaitForNewInput();
  }
}

void Pause(int seconds) {
  if (seconds > 0) {
    IdleWait(seconds * 1000, true);
  } else {
    while (State().keys.empty() && !detail::AnyHotKeyPending()) detail::WaitForNewInput();
  }
  // A hot key that ended the pause runs now, before the caller goes on.
  ServiceHotKeys();
}

}  // namespace morvane
