// A key's typed character as text (see key.h).
#include "console/key.h"

#include "platform/text/cp437.h"
#include "platform/text/unicode_text.h"
#include "platform/text/utf8.h"

namespace morvane {

std::string Key::Utf8() const {
  if (!IsCharacter()) return {};
  std::string text;
  if (unicode_ != 0) {
    AppendUtf8(text, unicode_);
  } else if (code_ >= 32 && code_ != 127) {
    AppendUtf8(text, Cp437ToUnicode(code_));
  }
  return text;
}

char32_t Key::SingleUtf8Character(std::string_view form) {
  if (form.size() < 2 || form.size() > 4 || !IsValidUtf8(form)) return 0;
  std::u32string decoded;
  if (!DecodeUtf8(form, decoded) || decoded.size() != 1) return 0;
  const char32_t c = decoded[0];
  const int byte = UnicodeToCp437(c);
  // A character code page 437 has is its byte, never its UTF-8.
  if (byte >= 128 && Cp437ToUnicode(static_cast<std::uint8_t>(byte)) == c) return 0;
  return c;
}

}  // namespace morvane
