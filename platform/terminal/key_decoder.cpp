// The key decoder: named keys and characters to PC keys, and the escape
// sequences read to their end. Divisions: the PC key tables; what the
// parameters and modifiers of a sequence mean; the state machine (ground,
// after ESC, CSI, SS3, strings, paste); settling after a quiet time.
#include "platform/terminal/key_decoder.h"

#include <string_view>

#include "platform/text/cp437.h"

namespace morvane {
namespace {

KeyEvent Extended(int scan) { return KeyEvent{0, static_cast<std::uint8_t>(scan), false}; }
KeyEvent Plain(int ch) { return KeyEvent{static_cast<std::uint8_t>(ch), 0, false}; }

// A printable character as typed: its code page 437 byte where that byte's
// glyph is the character itself, else the character (beyond code page 437).
// false for what is no printable character: controls, surrogates, private
// use (the keypad keys of some terminals), non-characters and the
// replacement character the terminal library gives for malformed input.
bool Typed(char32_t c, KeyEvent& key) {
  if (c < 32 || c == 127 || (c >= 0x80 && c <= 0x9F) || c > 0x10FFFF) return false;
  if (c < 127) {
    key = Plain(static_cast<int>(c));
    return true;
  }
  if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) ||
      (c & 0xFFFE) == 0xFFFE || c == 0xFFFD || c >= 0xF0000)
    return false;
  const int byte = UnicodeToCp437(c);
  if (byte >= 128 && Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c) {
    key = Plain(byte);
  } else {
    key = KeyEvent{};
    key.unicode = c;
  }
  return true;
}

constexpr char32_t kEsc = 27;

// ---- parameters and modifiers --------------------------------------------

// One parameter of a sequence with its sub-parameters ("97:65" is 97, 65);
// -1 stands for a value left out.
struct Param {
  int value = -1;
  int sub1 = -1;
  int sub2 = -1;
};

std::vector<Param> SplitParams(std::string_view text) {
  std::vector<Param> params;
  Param p;
  int* field = &p.value;
  int index = 0;
  for (char c : text) {
    if (c == ';') {
      params.push_back(p);
      p = Param{};
      field = &p.value;
      index = 0;
    } else if (c == ':') {
      ++index;
      field = index == 1 ? &p.sub1 : index == 2 ? &p.sub2 : nullptr;
    } else if (c >= '0' && c <= '9' && field != nullptr) {
      *field = (*field < 0 ? 0 : *field) * 10 + (c - '0');
      if (*field > 0x10FFFF) *field = 0x10FFFF;
    }
  }
  params.push_back(p);
  return params;
}

int ValueOr(const std::vector<Param>& params, std::size_t i, int fallback) {
  return i < params.size() && params[i].value >= 0 ? params[i].value : fallback;
}

// Modifier bits of a key report, 1 + (Shift 1, Alt 2, Ctrl 4, Super 8, Hyper
// 16, Meta 32, Caps Lock 64, Num Lock 128); the lock bits do not count.
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
int ModifierBits(int report) {
  if (report < 1) return 0;
  return (report - 1) & ~(64 | 128);
}

// A cursor or editing key with modifiers: Shift changes nothing, Ctrl has a
// PC code for Left, Right, Home, End, PgUp and PgDn; all else has none.
NamedKey WithModifiers(NamedKey key, int bits) {
  if (bits == 0 || bits == kShift) return key;
  if (bits != kCtrl) return NamedKey::None;
  switch (key) {
    case NamedKey::Left: return NamedKey::CtrlLeft;
    case NamedKey::Right: return NamedKey::CtrlRight;
    case NamedKey::Home: return NamedKey::CtrlHome;
    case NamedKey::End: return NamedKey::CtrlEnd;
    case NamedKey::PgUp: return NamedKey::CtrlPgUp;
    case NamedKey::PgDn: return NamedKey::CtrlPgDn;
    default: return NamedKey::None;
  }
}

// The cursor key of a CSI or SS3 final byte A, B, C, D, H or F.
NamedKey CursorKey(char32_t final) {
  switch (final) {
    case U'A': return NamedKey::Up;
    case U'B': return NamedKey::Down;
    case U'C': return NamedKey::Right;
    case U'D': return NamedKey::Left;
    case U'H': return NamedKey::Home;
    case U'F': return NamedKey::End;
    default: return NamedKey::None;
  }
}

NamedKey FunctionKey(int n) { return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (n - 1)); }

// A key reported by its character (CSI code u, or xterm's CSI 27;mods;code ~):
// the PC key, or false when it has none. shifted is the character Shift
// makes, when the report gives it; released reports are not keys.
bool CharacterKey(int code, int shifted, int bits, KeyEvent& key) {
  const bool letter = (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
  const int lower = (code >= 'A' && code <= 'Z') ? code + 32 : code;
  switch (code) {
    case 13:
      if (bits == 0 || bits == kShift) {
        key = Plain(13);
        return true;
      }
      return false;
    case 27:
      if (bits == 0 || bits == kShift) {
        key = Plain(27);
        return true;
      }
      return false;
    case 9:
      if (bits == 0) {
        key = Plain(9);
        return true;
      }
      if (bits == kShift) {
        key = Extended(15);
        return true;
      }
      return false;
    case 8:
    case 127:
      if (bits == 0 || bits == kShift) {
        key = Plain(8);
        return true;
      }
      return false;
    default: break;
  }
  if (code < 32 || code == 127 || (code >= 0xE000 && code <= 0xF8FF)) return false;
  if (bits == 0 || bits == kShift) {
    int c = code;
    if (bits == kShift) c = shifted >= 0 ? shifted : (letter ? lower - 32 : code);
    return Typed(static_cast<char32_t>(c), key);
  }
  if (bits == kAlt || bits == (kAlt | kShift)) {
    const int scan = AltScanCode(static_cast<char32_t>(code));
    if (scan == 0) return false;
    key = KeyEvent{0, static_cast<std::uint8_t>(scan), true};
    return true;
  }
  if ((bits == kCtrl || bits == (kCtrl | kShift)) && letter) {
    key = Plain(lower - 'a' + 1);
    return true;
  }
  return false;
}

}  // namespace

// ---- the PC key tables -----------------------------------------------------

void Utf8Input::Feed(unsigned char byte, std::u32string& out) {
  if (needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--needed_ > 0) return;
      static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
      const bool good = code_ >= kLeast[length_] && code_ <= 0x10FFFF && !(code_ >= 0xD800 && code_ <= 0xDFFF);
      out.push_back(good ? code_ : U'\uFFFD');
      return;
    }
    needed_ = 0;
    out.push_back(U'\uFFFD');  // cut short; the byte starts afresh
  }
  if (byte < 0x80) {
    out.push_back(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    length_ = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    needed_ = length_ - 1;
    code_ = byte & (length_ == 2 ? 0x1F : length_ == 3 ? 0x0F : 0x07);
  } else {
    out.push_back(U'\uFFFD');
  }
}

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
  return KeyEvent{};
}

int AltScanCode(char32_t ch) {
  // Scan codes of the letter keys by keyboard row, and of the digit row.
  static constexpr std::uint8_t kLetters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,   // a-m
                                                49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};  // n-z
  if (ch >= U'a' && ch <= U'z') return kLetters[ch - U'a'];
  if (ch >= U'A' && ch <= U'Z') return kLetters[ch - U'A'];
  if (ch >= U'1' && ch <= U'9') return 120 + static_cast<int>(ch - U'1');
  if (ch == U'0') return 129;
  return 0;
}

// ---- the state machine -----------------------------------------------------

void KeyDecoder::Collect(std::string& into, std::size_t limit, char32_t c) {
  if (into.size() < limit) {
    into += static_cast<char>(c);
  } else {
    overlong_ = true;
  }
}

void KeyDecoder::Emit(const KeyEvent& key, std::vector<KeyEvent>& out) {
  if (!paste_) out.push_back(key);  // a key inside a paste is pasted bytes
}

void KeyDecoder::Feed(const RawInput& in, std::int64_t now_ms, std::vector<KeyEvent>& out) {
  last_ms_ = now_ms;
  if (in.key != NamedKey::None) {
    // The library recognised a key: an unfinished sequence before it ends
    // there, except a string, which the key's bytes belong to.
    if (state_ == State::String) return;
    if (state_ != State::Ground) Abandon(out);
    swallow_ = 0;
    Emit(NamedKeyEvent(in.key), out);
    return;
  }
  const char32_t c = in.ch;
  if (swallow_ > 0) {
    --swallow_;
    return;
  }
  switch (state_) {
    case State::Ground: Ground(c, out); return;
    case State::Escape: AfterEscape(c, out); return;
    case State::Csi:
    case State::Ss3:
      if (c >= 0x30 && c <= 0x3F) {
        Collect(params_, 32, c);
      } else if (c >= 0x20 && c <= 0x2F && state_ == State::Csi) {
        Collect(intermediates_, 8, c);
      } else if (c >= 0x40 && c <= 0x7E) {
        const State was = state_;
        state_ = State::Ground;
        if (was == State::Csi) FinishCsi(c, out);
        else
          FinishSs3(c, out);
      } else {
        // A byte no sequence holds: the sequence was cut short.
        Abandon(out);
        Ground(c, out);
      }
      return;
    case State::String:
      if (c == 7 || c == 0x18 || c == 0x1A) {
        state_ = State::Ground;  // BEL ends it, CAN and SUB cancel it
      } else if (c == kEsc) {
        state_ = State::Escape;  // ST is ESC \, or another sequence begins
        after_string_ = true;
      } else {
        string_empty_ = false;
      }
      return;
  }
}

void KeyDecoder::Ground(char32_t c, std::vector<KeyEvent>& out) {
  if (c == kEsc) {
    state_ = State::Escape;
    return;
  }
  // A C1 control (U+0080-U+009F) is no key, and a terminal sends its
  // sequences in the 7-bit form unless asked otherwise, which this program
  // never does: it is dropped alone.
  if (c >= 0x80 && c <= 0x9F) return;
  if (paste_) {
    // Pasted text: printable characters typed, a line break Enter.
    const bool after_cr = paste_cr_;
    paste_cr_ = c == 13;
    if (c == 13 || (c == 10 && !after_cr)) {
      out.push_back(Plain(13));
      return;
    }
    KeyEvent key;
    if (Typed(c, key)) out.push_back(key);
    return;
  }
  if (c == 127 || c == 8) {
    out.push_back(Plain(8));
    return;
  }
  if (c == 10 || c == 13) {
    out.push_back(Plain(13));
    return;
  }
  if (c < 32) {
    // Tab and the Ctrl+letter characters are the PC's own; NUL has none.
    if (c != 0) out.push_back(Plain(static_cast<int>(c)));
    return;
  }
  KeyEvent key;
  if (Typed(c, key)) out.push_back(key);
}

void KeyDecoder::AfterEscape(char32_t c, std::vector<KeyEvent>& out) {
  const bool string_end = after_string_ && c == U'\\';
  after_string_ = false;
  if (string_end) {
    state_ = State::Ground;
    return;
  }
  params_.clear();
  intermediates_.clear();
  overlong_ = false;
  switch (c) {
    case U'[': state_ = State::Csi; return;
    case U'O':
      state_ = State::Ss3;
      introducer_ = c;
      return;
    case U'P':
    case U']':
    case U'_':
    case U'^':
    case U'X':
      state_ = State::String;
      introducer_ = c;
      string_empty_ = true;
      return;
    case kEsc:
      Emit(Plain(27), out);  // the first ESC was Escape; the second waits
      return;
    default: break;
  }
  state_ = State::Ground;
  if (paste_) {
    Ground(c, out);  // a pasted ESC is dropped, what follows it is text
    return;
  }
  const bool digit = c >= U'0' && c <= U'9';
  if (const int scan = AltScanCode(c); scan != 0 && (alt_digits_ || !digit)) {
    out.push_back(KeyEvent{0, static_cast<std::uint8_t>(scan), true});
    return;
  }
  // Alt + anything else is no key of the desk: keys typed ahead arrive in
  // one read, so this was Escape and then a key of its own (Enter, a digit).
  Emit(Plain(27), out);
  Ground(c, out);
}

void KeyDecoder::FinishCsi(char32_t final, std::vector<KeyEvent>& out) {
  if (overlong_ || !intermediates_.empty()) return;
  // A private marker: replies of the terminal, mouse reports.
  if (!params_.empty() && params_[0] >= '<' && params_[0] <= '?') return;
  const std::vector<Param> p = SplitParams(params_);
  const int first = ValueOr(p, 0, -1);
  const int bits = ModifierBits(ValueOr(p, 1, 1));
  NamedKey key = NamedKey::None;
  switch (final) {
    case U'A':
    case U'B':
    case U'C':
    case U'D':
    case U'H':
    case U'F': key = WithModifiers(CursorKey(final), bits); break;
    case U'Z':
      if (bits == 0 || bits == kShift) key = NamedKey::BackTab;
      break;
    case U'P':
      if (bits == 0) key = NamedKey::F1;
      break;
    case U'Q':
      if (bits == 0) key = NamedKey::F2;
      break;
    case U'S':
      if (bits == 0) key = NamedKey::F4;
      break;
    // With parameters, CSI R is a cursor position report.
    case U'R':
      if (params_.empty()) key = NamedKey::F3;
      break;
    case U'M':
      // An old-style mouse report the library did not take: three bytes follow.
      if (params_.empty()) swallow_ = 3;
      return;
    case U'[':
      // The Linux console's F1-F5 are ESC [ [ A .. E: one byte follows.
      if (params_.empty()) {
        state_ = State::Ss3;
        introducer_ = U'[';
      }
      return;
    case U'u': {
      KeyEvent k;
      if (p.size() > 1 && p[1].sub1 == 3) return;  // a release
      if (first >= 0 && CharacterKey(first, p[0].sub1, bits, k)) Emit(k, out);
      return;
    }
    case U'~':
      switch (first) {
        case 1:
        case 7: key = WithModifiers(NamedKey::Home, bits); break;
        case 2: key = WithModifiers(NamedKey::Ins, bits); break;
        case 3: key = WithModifiers(NamedKey::Del, bits); break;
        case 4:
        case 8: key = WithModifiers(NamedKey::End, bits); break;
        case 5: key = WithModifiers(NamedKey::PgUp, bits); break;
        case 6: key = WithModifiers(NamedKey::PgDn, bits); break;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
          if (bits == 0) key = FunctionKey(first - 10);
          break;
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
          if (bits == 0) key = FunctionKey(first - 11);
          break;
        case 27: {  // xterm's modifyOtherKeys: CSI 27 ; modifiers ; code ~
          KeyEvent k;
          const int code = ValueOr(p, 2, -1);
          if (code >= 0 && CharacterKey(code, -1, bits, k)) Emit(k, out);
          return;
        }
        case 200:
          paste_ = true;
          paste_cr_ = false;
          return;
        case 201: paste_ = false; return;
        default: break;  // F11 and beyond, Shift+F1 on the Linux console (25 ~), ...
      }
      break;
    default: break;  // focus reports (I, O) and the rest
  }
  if (key != NamedKey::None) Emit(NamedKeyEvent(key), out);
}

void KeyDecoder::FinishSs3(char32_t final, std::vector<KeyEvent>& out) {
  if (overlong_) return;
  if (introducer_ == U'[') {
    if (params_.empty() && final >= U'A' && final <= U'E') {
      Emit(NamedKeyEvent(FunctionKey(static_cast<int>(final - U'A') + 1)), out);
    }
    return;
  }
  // Modifiers as ESC O 1;5 A, or in the old form ESC O 5 A.
  const std::vector<Param> p = SplitParams(params_);
  const int bits = ModifierBits(p.size() > 1 ? ValueOr(p, 1, 1) : ValueOr(p, 0, 1));
  NamedKey key = NamedKey::None;
  switch (final) {
    case U'A':
    case U'B':
    case U'C':
    case U'D':
    case U'H':
    case U'F': key = WithModifiers(CursorKey(final), bits); break;
    case U'P':
    case U'Q':
    case U'R':
    case U'S':
      if (bits == 0) key = FunctionKey(static_cast<int>(final - U'P') + 1);
      break;
    case U'M':
      if (bits == 0) key = NamedKey::Enter;
      break;  // the keypad's Enter
    default:
      if (bits == 0) {
        // The keypad in application mode: ESC O p .. y are 0 .. 9.
        static constexpr std::string_view kFrom = "pqrstuvwxyjklmnoX";
        static constexpr std::string_view kTo = "0123456789*+,-./=";
        if (const auto at = kFrom.find(static_cast<char>(final)); at != std::string_view::npos) {
          Emit(Plain(kTo[at]), out);
        }
      }
      return;
  }
  if (key != NamedKey::None) Emit(NamedKeyEvent(key), out);
}

// ---- settling after a quiet time -------------------------------------------

void KeyDecoder::Abandon(std::vector<KeyEvent>& out) {
  const State was = state_;
  state_ = State::Ground;
  swallow_ = 0;
  after_string_ = false;
  if (was == State::Escape) Emit(Plain(27), out);
  // ESC O or ESC P (X) with nothing after them were Alt and that letter.
  const bool bare = params_.empty() && intermediates_.empty() && !overlong_;
  const bool alt_letter =
      (was == State::Ss3 && bare && introducer_ == U'O') ||
      (was == State::String && string_empty_ && (introducer_ == U'P' || introducer_ == U'X'));
  if (alt_letter) Emit(KeyEvent{0, static_cast<std::uint8_t>(AltScanCode(introducer_)), true}, out);
}

std::int64_t KeyDecoder::Deadline() const {
  if (state_ == State::String && !string_empty_) return last_ms_ + kStringDelayMs;
  if (state_ == State::Escape && swallow_ == 0) return last_ms_ + lone_escape_ms_;
  if (state_ != State::Ground || swallow_ > 0) return last_ms_ + kEscapeDelayMs;
  if (paste_) return last_ms_ + kPasteQuietMs;
  return -1;
}

void KeyDecoder::Settle(std::int64_t now_ms, std::vector<KeyEvent>& out) {
  if (state_ != State::Ground || swallow_ > 0) {
    if (now_ms < Deadline()) return;
    Abandon(out);
  }
  if (paste_ && now_ms >= last_ms_ + kPasteQuietMs) paste_ = false;  // its end never came
}

}  // namespace morvane
