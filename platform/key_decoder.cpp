/*
 * Keyboard items become PC key events here through fixed tables and range checks, with no state
 * kept between calls. DecodeKey takes one key off the front of the input: named keys go through
 * NamedKeyEvent, an Escape with a character behind it through AltScanCode, and other characters
 * are sorted by value. A caller drains a burst by advancing the span by the returned count, and
 * reads the key only when produced is true.
 */
#include "platform/key_decoder.h"

#include "platform/cp437.h"

namespace morvane {
namespace {

KeyEvent Extended(int scan) { return KeyEvent{0, static_cast<std::uint8_t>(scan), false}; }
KeyEvent Plain(int ch) { return KeyEvent{static_cast<std::uint8_t>(ch), 0, false}; }

}  // namespace

KeyEvent NamedKeyEvent(NamedKey key) {
  switch (key) {
    case NamedKey::F1: return Extended(59);
    case NamedKey::F2: return Extended(60);
    case NamedKey::F3: return Extended(61);
    case NamedKey::F4: return Extended(62);
    case NamedKey::F5: return Extended(63);
    case NamedKey::F6: return Extended(64);
    case NamedKey::F7: return Extended(65);
    case NamedKey::F8: return Extended(66);
    case NamedKey::F9: return Extended(67);
    case NamedKey::F10: return Extended(68);
    case NamedKey::Home: return Extended(71);
    case NamedKey::Up: return Extended(72);
    case NamedKey::PgUp: return Extended(73);
    case NamedKey::Left: return Extended(75);
    case NamedKey::Right: return Extended(77);
    case NamedKey::End: return Extended(79);
    case NamedKey::Down: return Extended(80);
    case NamedKey::PgDn: return Extended(81);
    case NamedKey::Ins: return Extended(82);
    case NamedKey::Del: return Extended(83);
    case NamedKey::BackTab: return Extended(15);
    case NamedKey::CtrlLeft: return Extended(115);
    case NamedKey::CtrlRight: return Extended(116);
    case NamedKey::CtrlEnd: return Extended(117);
    case NamedKey::CtrlPgDn: return Extended(118);
    case NamedKey::CtrlHome: return Extended(119);
    case NamedKey::CtrlPgUp: return Extended(132);
    case NamedKey::Backspace: return Plain(8);
    case NamedKey::Enter: return Plain(13);
    case NamedKey::None: break;
  }
  // Reached for None, which DecodeKey filters out before calling.
  return KeyEvent{};
}

int AltScanCode(char32_t ch) {
  // Scan codes of the letter keys by keyboard row, and of the digit row.
  static constexpr std::uint8_t kLetters[26] = {
      30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,  // a-m
      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};  // n-z
  // Upper and lower case share one table entry: 'q' and 'Q' both have index 16 and give 16.
  if (ch >= U'a' && ch <= U'z') return kLetters[ch - U'a'];
  if (ch >= U'A' && ch <= U'Z') return kLetters[ch - U'A'];
  // '1' gives 120 and '9' gives 128; '0' sits after '9' on the row, so it takes 129 separately.
  if (ch >= U'1' && ch <= U'9') return 120 + static_cast<int>(ch - U'1');
  if (ch == U'0') return 129;
  return 0;
}

std::size_t DecodeKey(std::span<const RawInput> input, KeyEvent& key, bool& produced) {
  produced = false;
  if (input.empty()) return 0;
  const RawInput& first = input[0];
  // Tested before the character, because a named key carries ch 0 and would otherwise be dropped
  // as NUL.
  if (first.key != NamedKey::None) {
    key = NamedKeyEvent(first.key);
    produced = true;
    return 1;
  }
  const char32_t c = first.ch;
  if (c == 27) {
    // Escape at once followed by a character: the Alt modifier.
    if (input.size() > 1 && input[1].key == NamedKey::None && input[1].ch != 27) {
      const char32_t next = input[1].ch;
      if (const int scan = AltScanCode(next); scan != 0) {
        key = KeyEvent{0, static_cast<std::uint8_t>(scan), true};
        produced = true;
      }
      return 2;  // Alt + anything else has no PC key
    }
    // A lone Escape, or one before a named key or another Escape, uses up only itself. Thus 27,
    // 27, 'a' gives Escape, then Alt+A with scan code 30.
    key = Plain(27);
    produced = true;
    return 1;
  }
  if (c == 127 || c == 8) {
    key = Plain(8);
    produced = true;
    return 1;
  }
  if (c == 10 || c == 13) {
    key = Plain(13);
    produced = true;
    return 1;
  }
  // Codes 8, 10, 13 and 27 were handled above, so Ctrl+H arrives as Backspace and Ctrl+J as Enter.
  if (c < 32) {
    // Tab and the Ctrl+letter characters are the PC's own; NUL has none.
    if (c != 0) {
      key = Plain(static_cast<int>(c));
      produced = true;
    }
    return 1;
  }
  const int byte = UnicodeToCp437(c);
  // Results below 32 and 127 are refused, so a printable character cannot pass for a control key.
  if (byte >= 32 && byte != 127) {
    key = Plain(byte);
    produced = true;
  }
  return 1;
}

}  // namespace morvane
