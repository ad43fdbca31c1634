// The terminal seam: shows the 25 x 80 cell screen and delivers input
// already decoded into PC key codes and mouse reports. One real
// implementation (ncursesw) lives beside this file; tests use a headless one.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "platform/text/cell_glyph.h"

namespace morvane {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenCells = kScreenRows * kScreenColumns;

// One screen cell: the character it shows (cell_glyph.h; a code page 437
// byte written into it keeps its glyph and reads back as that byte) and a
// colour attribute (foreground in bits 0-3, background in bits 4-6, blink in
// bit 7). A double-width character takes two cells, the second its trail.
struct ScreenCell {
  CellGlyph ch;
  std::uint8_t attr = 7;
  // The whole cell at once: 8 bytes without padding (equal glyphs have
  // equal bytes, cell_glyph.h).
  friend bool operator==(const ScreenCell& a, const ScreenCell& b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};
static_assert(sizeof(ScreenCell) == 8, "a screen cell is 8 bytes without padding");

using ScreenCells = std::array<ScreenCell, kScreenCells>;

// Cursor shape as start and stop scan lines inside the cell (0-7 on colour
// displays): 7/7 a thin underline, 0/7 a full block, 4/7 or so a half block.
struct CursorState {
  int row = 1;     // 1-25
  int column = 1;  // 1-80
  bool visible = true;
  int start_line = 7;
  int stop_line = 7;
  friend bool operator==(const CursorState&, const CursorState&) = default;
};

// A key in PC terms: ch != 0 is an ordinary character (code page 437 byte,
// Enter 13, Backspace 8, Tab 9, Escape 27); ch == 0 is an extended key
// whose scan code is in scan (F1 59 .. F10 68, Up 72, Alt+C 46, ...), or,
// with unicode set, a typed character that code page 437 has no byte for.
struct KeyEvent {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool alt = false;       // the key came with the Alt modifier
  char32_t unicode = 0;   // a printable character beyond code page 437 (ch and scan 0)
};

// Mouse report in the driver's pixels (8 per cell): x = 8 * (column - 1),
// y = 8 * (row - 1). buttons: bit 0 left, bit 1 right, bit 2 middle.
struct MouseEvent {
  int x = 0;
  int y = 0;
  int buttons = 0;
};

struct InputEvent {
  enum class Type { Key, Mouse, Hangup };
  Type type = Type::Key;
  KeyEvent key;
  MouseEvent mouse;
};

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the terminal up to date with the cells and the cursor; sends only
  // what changed since the last call. pointer_row/column (1-based, 0 = none)
  // name the cell drawn as the mouse pointer (inverted colours).
  virtual void Present(const ScreenCells& cells, const CursorState& cursor, int pointer_row,
                       int pointer_column) = 0;

  // Waits at most timeout_ms (0: do not wait; -1: until one arrives) for
  // the next input event. Returns false when none arrived in that time.
  virtual bool Poll(InputEvent& event, int timeout_ms) = 0;

  // How the mouse pointer's cell is drawn: for each of fg and bg a colour
  // to set (fg 0-15, bg 0-7), -1 to keep the cell's own, -2 to invert it;
  // blink is cleared unless bg is -1. Until called, both invert.
  virtual void SetPointerLook(int fg, int bg) {
    (void)fg;
    (void)bg;
  }

  virtual bool HasColors() const = 0;
  virtual bool HasMouse() const = 0;
  virtual void Bell() = 0;
};

}  // namespace morvane
