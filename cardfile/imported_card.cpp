// Conversion of imported values into card fields.
#include "cardfile/imported_card.h"

#include "cardfile/exchange_text.h"
#include "platform/text/unicode_text.h"
#include "platform/text/utf8.h"

namespace morvane::exchange {

void ToField(std::u32string_view text, int width, FieldNote& note, std::string& bytes) {
  bytes.clear();
  bool plain = true;  // printable ASCII only: raised here, no tables needed
  for (char32_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      bytes += AsciiUpper(static_cast<char>(c));
      continue;
    }
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      bytes += ' ';
      ++note.controls;
      continue;
    }
    plain = false;
    AppendUtf8(bytes, c);
  }
  while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
  if (plain) {  // a byte a column
    if (bytes.size() > static_cast<std::size_t>(width)) {
      note.cut = true;
      bytes.resize(static_cast<std::size_t>(width));
    }
    return;
  }
  bytes = ToUpperNfc(bytes);
  // Cut to the field's width in screen columns, between two characters.
  std::size_t at = 0;
  int columns = 0;
  while (at < bytes.size()) {
    const Grapheme g = GraphemeAt(bytes, at);
    if (columns + g.columns > width) break;
    at += g.bytes.size();
    columns += g.columns;
  }
  if (at < bytes.size()) {
    note.cut = true;
    bytes.resize(at);
  }
}

void Convert(RawCard& raw, std::string& bytes) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    raw.notes[i] = FieldNote{};
    ToField(raw.value[i], kFieldWidths[i], raw.notes[i], bytes);
    raw.card.Set(static_cast<int>(i), bytes);
  }
  // Compared as stored in the company field: an organisation's name is
  // often longer than the name field, or in another case, and the desk
  // writes the company back as the display name.
  if (raw.name_may_be_company && !raw.card.Trimmed(1).empty()) {
    FieldNote as_company;
    ToField(raw.value[0], kFieldWidths[1], as_company, bytes);
    if (bytes == raw.card.Trimmed(1)) {
      raw.card.Set(0, "");
      raw.notes[0] = FieldNote{};
    }
  }
}

}  // namespace morvane::exchange
