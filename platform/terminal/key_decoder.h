// Turns what the terminal library reads (characters and named keys) into PC
// key events: code page 437 characters, Enter, Backspace, Tab, Escape, and
// 0 + scan code for the function, cursor, Ctrl+cursor and Alt keys. Every
// escape sequence the library hands over as characters is read to its end
// and becomes a PC key or nothing, never typed text; a bracketed paste
// arrives as typed keys without its markers. Pure: no terminal and no clock
// involved (times are given), so every rule can be checked from a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/terminal.h"

namespace morvane {

enum class NamedKey : std::uint8_t {
  None,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  BackTab,
  Backspace,
  Enter,
  CtrlLeft,
  CtrlRight,
  CtrlHome,
  CtrlEnd,
  CtrlPgUp,
  CtrlPgDn,
};

// One item read from the terminal: a character (already decoded from UTF-8)
// or a key the terminal library recognised.
struct RawInput {
  char32_t ch = 0;
  NamedKey key = NamedKey::None;  // None: ch is the item
  static RawInput Char(char32_t c) { return {c, NamedKey::None}; }
  static RawInput Key(NamedKey k) { return {0, k}; }
};

// Characters from the bytes a UTF-8 terminal sends, strictly: a byte that
// can neither start nor go on with a character, an overlong form, a
// surrogate or a code beyond U+10FFFF is malformed and gives U+FFFD (which
// the decoder types as nothing); a byte that cut a sequence short is then
// taken afresh.
class Utf8Input {
 public:
  // Takes one byte; the characters it completes are appended to out.
  void Feed(unsigned char byte, std::u32string& out);

 private:
  char32_t code_ = 0;
  int needed_ = 0;    // continuation bytes still to come
  int length_ = 0;    // of the sequence being read
};

// The PC key for a named key (ch 0 + scan code, or Enter / Backspace).
KeyEvent NamedKeyEvent(NamedKey key);

// The PC scan code of Alt + a letter or digit (either case), 0 for others.
int AltScanCode(char32_t ch);

// The decoder keeps what it has read of an unfinished sequence between
// calls, so a sequence split over several reads is still taken whole.
//
// - ESC alone, with nothing after it for the escape delay, is Escape; ESC
//   and a letter (or a digit, where Alt digits are keys) is Alt + that
//   character. ESC and any other character is Escape and then that
//   character's key: keys typed ahead while the program was busy arrive in
//   one read, and Escape, Enter must stay two keys. ESC O and ESC P left
//   alone are Alt+O and Alt+P.
// - CSI (ESC [) runs through its parameter and intermediate bytes to the
//   final byte, SS3 (ESC O) takes one byte (and so does the Linux console's
//   ESC [ [ of F1-F5), OSC, DCS, APC, PM and SOS
//   strings run to ST (ESC \) or BEL. A C1 control character is dropped.
//   A sequence gives a key only where it is a PC key (cursor and function
//   keys, Ctrl+cursor keys, Shift+Tab, and CSI-u reports of letters with
//   Ctrl or Alt, printable keys and Enter, Escape, Tab, Backspace); all
//   else is dropped, and so is a sequence left unfinished.
// - Between CSI 200 ~ and CSI 201 ~ (a bracketed paste) printable
//   characters are typed, a line break (CR, LF or CR LF) is Enter, and
//   every other control, key and sequence is dropped.
class KeyDecoder {
 public:
  static constexpr int kEscapeDelayMs = 25;   // ESC or a sequence left unfinished
  static constexpr int kStringDelayMs = 100;  // inside an OSC / DCS / ... string
  static constexpr int kPasteQuietMs = 500;   // a paste whose end marker never came

  // lone_escape_ms: how long an ESC with nothing after it waits to be
  // Escape. A reader that has already waited the escape delay before it
  // hands a lone ESC over passes 0.
  // alt_digits: whether ESC and a digit is Alt + that digit; a reader for
  // a program that gives Alt digits no meaning passes false, and ESC 1 is
  // then Escape and 1.
  explicit KeyDecoder(int lone_escape_ms = kEscapeDelayMs, bool alt_digits = true)
      : lone_escape_ms_(lone_escape_ms), alt_digits_(alt_digits) {}

  // Takes one item read at now_ms; the keys it completes are appended to out.
  void Feed(const RawInput& in, std::int64_t now_ms, std::vector<KeyEvent>& out);
  // Time has passed without input: what has waited long enough is settled
  // (an ESC becomes Escape, an unfinished sequence is dropped).
  void Settle(std::int64_t now_ms, std::vector<KeyEvent>& out);
  // When Settle next has work to do; -1 when nothing is waiting.
  std::int64_t Deadline() const;
  bool InPaste() const { return paste_; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, String };

  void Ground(char32_t c, std::vector<KeyEvent>& out);
  void AfterEscape(char32_t c, std::vector<KeyEvent>& out);
  void FinishCsi(char32_t final, std::vector<KeyEvent>& out);
  void FinishSs3(char32_t final, std::vector<KeyEvent>& out);
  void Emit(const KeyEvent& key, std::vector<KeyEvent>& out);
  void Collect(std::string& into, std::size_t limit, char32_t c);
  // An unfinished sequence is cut short by c: what it was is settled
  // and the decoder is back at ground.
  void Abandon(std::vector<KeyEvent>& out);

  int lone_escape_ms_;
  bool alt_digits_;
  State state_ = State::Ground;
  // 'O', '[' (the Linux console's F1-F5), or a string's ']', 'P', '_', '^', 'X'.
  char32_t introducer_ = 0;
  bool after_string_ = false;  // the ESC seen may be the first half of ST
  bool string_empty_ = true;
  std::string params_;  // of a CSI or SS3: parameter bytes
  std::string intermediates_;
  bool overlong_ = false;  // more parameter bytes than any key has
  int swallow_ = 0;        // bytes of an old-style mouse report still to come
  bool paste_ = false;
  bool paste_cr_ = false;     // the last pasted character was CR
  std::int64_t last_ms_ = 0;  // when the last item arrived
};

}  // namespace morvane
