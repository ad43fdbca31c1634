// Turns what the terminal library reads (characters and named keys) into PC
// key events: code page 437 characters, Enter, Backspace, Tab, Escape, and
// 0 + scan code for the function, cursor, Ctrl+cursor and Alt keys. Pure:
// no terminal involved, so every rule can be checked from a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/terminal.h"

namespace morvane {

enum class NamedKey : std::uint8_t {
  None,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del,
  BackTab, Backspace, Enter,
  CtrlLeft, CtrlRight, CtrlHome, CtrlEnd, CtrlPgUp, CtrlPgDn,
};

// One item read from the terminal: a character (already decoded from UTF-8)
// or a key the terminal library recognised.
struct RawInput {
  char32_t ch = 0;
  NamedKey key = NamedKey::None;  // None: ch is the item
  static RawInput Char(char32_t c) { return {c, NamedKey::None}; }
  static RawInput Key(NamedKey k) { return {0, k}; }
};

// The PC key for a named key (ch 0 + scan code, or Enter / Backspace).
KeyEvent NamedKeyEvent(NamedKey key);

// The PC scan code of Alt + a letter or digit (either case), 0 for others.
int AltScanCode(char32_t ch);

// Decodes the key at the front of input, which holds what arrived in one
// burst (an Escape immediately followed by a character is Alt + that
// character). Returns how many items were used (0 only for empty input);
// produced is false when those items make no PC key (a character without a
// code page 437 form, Alt + punctuation) and are dropped.
std::size_t DecodeKey(std::span<const RawInput> input, KeyEvent& key, bool& produced);

}  // namespace morvane
