// Conversion of imported values into card fields.
#include "cardfile/imported_card.h"

#include "cardfile/exchange_text.h"
#include "platform/text/cp437.h"

namespace morvane::exchange {

void ToField(std::u32string_view text, int width, FieldNote& note, std::string& bytes) {
  bytes.resize(text.size());
  std::size_t o = 0;
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F) {  // printable ASCII: itself, raised
      bytes[o++] = AsciiUpper(static_cast<char>(c));
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      bytes[o++] = ' ';
      ++note.controls;
      continue;
    }
    // Above 127 nothing is raised: upper case is the ASCII letters only.
    const int b = UnicodeToCp437(c);
    if (b < 0x20) {  // none, or one of the pictures that stand for controls
      bytes[o++] = '?';
      ++note.replaced;
    } else {
      bytes[o++] = static_cast<char>(b);
    }
  }
  while (o > 0 && bytes[o - 1] == ' ') --o;
  if (o > static_cast<std::size_t>(width)) {
    note.cut = true;
    o = static_cast<std::size_t>(width);
  }
  bytes.resize(o);
}

void Convert(RawCard& raw, std::string& bytes) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    raw.notes[i] = FieldNote{};
    ToField(raw.value[i], kFieldWidths[i], raw.notes[i], bytes);
    raw.card.Set(static_cast<int>(i), bytes);
  }
}

}  // namespace morvane::exchange
