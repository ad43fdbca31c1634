// Card text from stored values: checked, normalised and raised once here,
// so that the card file, its conversion and the exchange agree.
#include "cardfile/card_text.h"

#include "platform/text/cp437.h"
#include "platform/text/unicode_text.h"
#include "platform/text/utf8.h"

namespace morvane {
namespace {

// Printable ASCII without lower-case letters: card text as it is.
bool PlainUpperAscii(std::string_view s) {
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || (b >= 'a' && b <= 'z')) return false;
  }
  return true;
}

}  // namespace

std::string CardTextFromCp437(std::string_view bytes) {
  if (PlainUpperAscii(bytes)) return std::string(bytes);
  std::string utf8;
  utf8.reserve(bytes.size() + 8);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) utf8 += c;
    else
      AppendUtf8(utf8, Cp437ToUnicode(b));
  }
  return ToUpperNfc(utf8);
}

std::string CardTextOf(std::string_view stored) {
  if (PlainUpperAscii(stored)) return std::string(stored);
  if (!IsValidUtf8(stored)) return CardTextFromCp437(stored);
  std::u32string chars;
  DecodeUtf8(stored, chars);
  std::string clean;
  clean.reserve(stored.size());
  for (const char32_t c : chars) {
    // Controls (C0, DEL, C1) as blanks, as the import makes them.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) clean += ' ';
    else
      AppendUtf8(clean, c);
  }
  return ToUpperNfc(clean);
}

std::string Cp437BytesOf(std::string_view card_text) {
  std::u32string chars;
  if (!DecodeUtf8(card_text, chars)) return std::string(card_text);
  std::string bytes;
  for (const char32_t c : chars) {
    const int b = UnicodeToCp437(c);
    bytes += b >= 0x20 ? static_cast<char>(b) : '?';
  }
  return bytes;
}

void MakeCardText(std::string& value) {
  if (!PlainUpperAscii(value)) value = CardTextOf(value);
}

std::string CardTextOfBlob(std::string_view bytes) {
  bool beyond_ascii = false;
  for (const char c : bytes) beyond_ascii = beyond_ascii || static_cast<unsigned char>(c) >= 0x80;
  return beyond_ascii && IsValidUtf8(bytes) ? CardTextOf(bytes) : CardTextFromCp437(bytes);
}

}  // namespace morvane
