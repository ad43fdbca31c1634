// A key as the console's reads hand it over: no key, an ordinary character
// (a code page 437 byte: Enter 13, Backspace 8, Tab 9, Escape 27, printable
// 32-255), an extended key by its scan code (scan::F1, scan::Up, ...), or
// the text of a function key that was given one of several characters.
// An ordinary character may be one that code page 437 has no byte for (a
// typed "€", "ł", "王"): its Char() is 0, and Utf8() gives every typed
// character as the text it stands for.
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
  // A typed character beyond code page 437 (a printable one, as the
  // terminal's input decoder hands it over).
  static Key Unicode(char32_t ch) {
    Key key(KeyKind::Character, 0);
    key.unicode_ = ch;
    return key;
  }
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
  // One character beyond code page 437 is its UTF-8 (see String()).
  static Key FromString(std::string_view form) {
    if (form.size() == 2 && form[0] == '\0') return Extended(static_cast<unsigned char>(form[1]));
    if (const char32_t c = SingleUtf8Character(form)) return Unicode(c);
    return FromText(form);
  }

  KeyKind Kind() const { return kind_; }
  bool Empty() const { return kind_ == KeyKind::None; }
  explicit operator bool() const { return !Empty(); }

  bool IsCharacter() const { return kind_ == KeyKind::Character; }
  bool IsCharacter(unsigned char ch) const { return IsCharacter() && code_ == ch; }
  // The character of an ordinary key as a code page 437 byte; 0 for any
  // other, and for a character that code page 437 lacks.
  unsigned char Char() const { return IsCharacter() ? code_ : 0; }
  // A typed character beyond code page 437; 0 for any other key.
  char32_t UnicodeChar() const { return unicode_; }
  // The text a typed printable character stands for, in UTF-8 (a code page
  // 437 byte as the glyph it shows); empty for any other key.
  std::string Utf8() const;

  bool IsExtended() const { return kind_ == KeyKind::Extended; }
  bool IsExtended(int scan_code) const { return IsExtended() && code_ == scan_code; }
  // The scan code of an extended key; 0 for any other.
  int Scan() const { return IsExtended() ? code_ : 0; }

  // The key string form (see above).
  std::string String() const {
    switch (kind_) {
      case KeyKind::None: return {};
      case KeyKind::Character: return unicode_ != 0 ? Utf8() : std::string(1, static_cast<char>(code_));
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
  // The one character beyond code page 437 that a key string of two to
  // four bytes is the UTF-8 of; 0 when it is not.
  static char32_t SingleUtf8Character(std::string_view form);

  KeyKind kind_ = KeyKind::None;
  std::uint8_t code_ = 0;
  char32_t unicode_ = 0;  // KeyKind::Character beyond code page 437
  std::string text_;      // KeyKind::Text only
};

}  // namespace morvane
