// The inside of the ncursesw terminal, shared by its three source files:
// ncurses_terminal.cpp (opening, restoring, the Terminal calls),
// ncurses_output.cpp (colours, cells, drawing by difference, the cursor, the
// too-small notice) and ncurses_input.cpp (keys, mouse reports, the window
// size, the wait for input). For those files only.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <utility>
#include <vector>

#include "platform/terminal/cell_style.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/ncurses_terminal.h"

namespace morvane {

// The string capability of that name, or null where the terminal has none.
const char* Capability(const char* name);

struct NcursesTerminal::Impl {
  FILE* file = nullptr;
  int fd = -1;
  SCREEN* screen = nullptr;
  bool active = false;
  bool hung_up = false;
  int hangup_polls = 0;
  ColorDepth mode = ColorDepth::Mono;
  bool mouse = false;
  bool cursor_shape_known = false;  // DECSCUSR (the Ss capability)
  bool linux_console = false;       // the Linux console's own cursor sizes

  // What the terminal shows now (cells with the pointer already applied).
  ScreenCells shown{};
  bool shown_valid = false;
  int shown_visibility = -1;
  int shown_shape = -1;
  CursorState shown_cursor;
  int layout_rows = -1, layout_cols = -1;
  int top = 0, left = 0;
  bool too_small = false;
  // The terminal is not the program's controlling terminal (started by
  // setsid, or su -c): no SIGWINCH tells of a new window size, so the size
  // is looked at while waiting for input, every kSizeLookMs.
  bool size_by_looking = false;
  static constexpr int kSizeLookMs = 250;
  int end_status = -1;  // q (0) or Ctrl+C (130) at the too-small notice

  // The last screen handed over, for redrawing after a resize.
  ScreenCells last{};
  // Rows of `last` that changed since they were last drawn (bit r: row r).
  std::uint32_t rows_changed = 0;
  CursorState last_cursor;
  int last_pointer_row = 0, last_pointer_column = 0;
  bool have_last = false;
  // The pointer's look, and the cell it was last drawn in (-1 none).
  int pointer_fg = -2, pointer_bg = -2;
  bool pointer_look_changed = false;
  int drawn_pointer_index = -1;

  // The terminal cells made for screen cells lately, by the screen cell's
  // bytes: a cell's look depends on those and the colour depth only, and a
  // screen holds few different cells, so most are made once.
  struct MadeCell {
    std::uint64_t key = 0;
    bool valid = false;
    cchar_t cell{};
  };
  static constexpr int kMadeBits = 10;
  std::array<MadeCell, 1u << kMadeBits> made{};

  std::vector<std::pair<int, NamedKey>> runtime_keys;
  // The library hands over a lone ESC only once its escape delay has
  // passed without more (set_escdelay), so it is Escape at once. No screen
  // of the desk gives Alt and a digit a meaning: ESC 1 is Escape and 1.
  KeyDecoder decoder{0, false};
  Utf8Input utf8_input;  // the bytes typed, as characters
  std::vector<KeyEvent> decoded;
  std::deque<InputEvent> pending;
  int buttons = 0;

  // ---- output (ncurses_output.cpp) ----
  int PairFor(const CellStyle& style) const;
  void SetUpColors();
  cchar_t MakeCell(ScreenCell cell, bool pointer) const;
  // MakeCell, taken from `made` for a cell without the pointer.
  const cchar_t& CellFor(ScreenCell cell);
  void Relayout();
  void SetVisibility(int visibility);
  void ShowTooSmallNotice();
  void ShowCursorShape(const CursorState& cursor);
  void Render();

  // ---- input (ncurses_input.cpp) ----
  void DefineKeys();
  NamedKey MapKeyCode(int code) const;
  bool TerminalGone() const;
  bool TakePending(InputEvent& event);
  void CatchUpWithWindowSize();
  void QueueDecoded();
  bool MouseEventFromReport(InputEvent& event);
};

}  // namespace morvane
