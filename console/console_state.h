// The console's state, shared by the console's own source files only.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/device_services.h"
#include "console/run_parts.h"

namespace morvane::detail {

struct HotKey {
  std::function<void()> handler;
  bool armed = false;
  bool pending = false;
  bool running = false;
};

struct MouseDriver {
  bool present = false;
  int show_count = -1;  // the pointer shows while this is 0
  int x = 0, y = 0;
  int buttons = 0;
  std::array<int, 3> presses{};
  std::array<int, 3> press_x{}, press_y{};
  int min_x = 0, max_x = 632, min_y = 0, max_y = 192;
  int text_fg = -2, text_bg = -2;
  // The report last taken into the state has not been seen by a query
  // (MouseState, MouseButtonPress) yet; when the last query was made.
  bool unseen = false;
  std::int64_t last_query_ms = -1'000'000;
};

// A mouse report held back until the one before it has been seen.
struct LaterMouse {
  MouseEvent event;
  std::int64_t arrived_ms = 0;
};

struct ConsoleState {
  ConsoleDevices devices;
  ScreenCells cells{};
  CursorState cursor;
  int foreground = 7;
  int background = 0;
  bool dirty = true;
  bool hung_up = false;  // the terminal hung up: the program ends
  int shown_pointer_row = -1, shown_pointer_column = -1;

  std::deque<KeyEvent> keys;
  std::array<std::string, 11> function_key_text;
  std::array<HotKey, 11> hot_keys;
  std::int64_t last_alt_ms = -1'000'000;
  // The earliest wake-up asked for the next wait (see WaitForInput).
  std::int64_t wake_at_ms = std::numeric_limits<std::int64_t>::max();
  bool last_read_alt = false;

  MouseDriver mouse;
  // Mouse reports that arrived while the last one was still unseen, in
  // order (see PumpInput).
  std::deque<LaterMouse> later_mouse;
  int display_type = 0;

  std::string printer_line;   // the printer line being put together
  std::string printer_queue;  // whole lines and bytes printer 1 has not taken yet
  bool printer_job_open = false;
  bool printer_refused = false;  // since PrinterTakeFailure last asked
  std::map<int, std::function<void(const Registers&, Registers&)>> interrupts;

  // The run parts of the layers above (see run_parts.h), by tag.
  std::map<const void*, std::unique_ptr<RunPartBase>> run_parts;
};

ConsoleState& State();

// Takes input from the terminal into the key stream and the mouse state,
// waiting at most timeout_ms for it (-1: until some arrives). Renders first
// when it is going to wait. Returns true when at least one event arrived.
bool PumpInput(int timeout_ms);

// When the mouse report held back longest is to be taken without having
// been seen; -1 when none is held back.
std::int64_t HeldMouseDueMs();

// Blocks until new input arrives from the terminal or the earliest wake-up
// asked for comes; keys already in the stream do not end it. True when
// input arrived.
bool WaitForNewInput();

// True when an armed hot key is pending and not running.
bool AnyHotKeyPending();

// Marks the mouse state as seen by a query, now.
void MouseStateSeen();

// After cells first .. last (indices, within one row) were written or moved:
// a wide glyph or a trail there or beside them that lost its other half
// becomes a blank with its attribute, so no half of a wide character is
// left on the screen.
void MendWide(int first, int last);

// The attribute byte made from a foreground 0-31 and background 0-15.
inline std::uint8_t MakeAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 15) + 16 * (background & 7) + ((foreground & 16) ? 128 : 0));
}

std::int64_t NowMs();

}  // namespace morvane::detail
