// A key as the console's reads hand it over: no key, an ordinary character
// (a code page 437 byte: Enter 13, Backspace 8, Tab 9, Escape 27, printable
// 32-255), an extended key by its scan code (scan::F1, scan::Up, ...), or
// the text of a function key that was given one of several characters.
//
// The key string form ("" no key, one character, or character 0 followed by
// the scan code) is what the interfaces that hand keys on as strings use
// (the menu's MenuKey, the text editor's EditorKey); String() and
// FromString() convert between the two.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

// Scan codes of the extended keys the program names.
namespace scan {
inline constexpr int F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67,
                     F10 = 68;
inline constexpr int Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81,
                     Ins = 82, Del = 83, ShiftTab = 15;
inline constexpr int CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119,
                     CtrlPgUp = 132;
inline constexpr int AltR = 19, AltC = 46;
}  // namespace scan

enum class KeyKind : std::uint8_t { None, Character, Extended, Text };

class Key {
 public:
  Key() = default;
  static Key Character(unsigned char ch) { return Key(KeyKind::Character, ch); }
  static Key Extended(int scan_code) { return Key(KeyKind::Extended, static_cast<std::uint8_t>(scan_code)); }
  // A function key's text: one character is that character, none no key.
  static Key FromText(std::string_view text) {
    if (text.empty()) return Key();
    if (text.size() == 1) return Character(static_cast<unsigned char>(text[0]));
    Key key(KeyKind::Text, 0);
    key.text_ = std::string(text);
    return key;
  }
  // From the key string form; a string of character 0 and a scan code is an
  // extended key, any other string of several characters a text.
  static Key FromString(std::string_view form) {
    if (form.size() == 2 && form[0] == '\0') return Extended(static_cast<unsigned char>(form[1]));
    return FromText(form);
  }

  KeyKind Kind() const { return kind_; }
  bool Empty() const { return kind_ == KeyKind::None; }
  explicit operator bool() const { return !Empty(); }

  bool IsCharacter() const { return kind_ == KeyKind::Character; }
  bool IsCharacter(unsigned char ch) const { return IsCharacter() && code_ == ch; }
  // The character of an ordinary key; 0 for any other.
  unsigned char Char() const { return IsCharacter() ? code_ : 0; }

  bool IsExtended() const { return kind_ == KeyKind::Extended; }
  bool IsExtended(int scan_code) const { return IsExtended() && code_ == scan_code; }
  // The scan code of an extended key; 0 for any other.
  int Scan() const { return IsExtended() ? code_ : 0; }

  // The key string form (see above).
  std::string String() const {
    switch (kind_) {
      case KeyKind::None: return {};
      case KeyKind::Character: return std::string(1, static_cast<char>(code_));
      case KeyKind::Extended: return std::string{'\0', static_cast<char>(code_)};
      case KeyKind::Text: return text_;
    }
    return {};
  }

  friend bool operator==(const Key&, const Key&) = default;
  // Compares with the key string form: key == "\x1b", key == "".
  friend bool operator==(const Key& key, std::string_view form) { return key.String() == form; }

 private:
  Key(KeyKind kind, std::uint8_t code) : kind_(kind), code_(code) {}

  KeyKind kind_ = KeyKind::None;
  std::uint8_t code_ = 0;
  std::string text_;  // KeyKind::Text only
};

}  // namespace morvane
