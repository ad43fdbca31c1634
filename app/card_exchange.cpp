// Card exchange: the names of the formats, code page 437 as UTF-8, and the
// export of the whole card file. The formats themselves are in
// csv_cards.cpp, vcard_reader.cpp and vcard_writer.cpp, the import in
// card_import.cpp.
#include "app/card_exchange.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "app/exchange_text.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace morvane {

using exchange::SameText;

bool ParseCardFormat(std::string_view text, CardFormat& format) {
  if (SameText(text, "csv")) {
    format = CardFormat::kCsv;
    return true;
  }
  if (SameText(text, "vcard") || SameText(text, "vcf")) {
    format = CardFormat::kVCard;
    return true;
  }
  return false;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) out += c;
    else AppendUtf8(out, Cp437ToUnicode(b));
  }
  return out;
}

bool ExportCards(ContactTable& table, CardFormat format, std::ostream& out, std::int64_t& count,
                 std::string& error) {
  count = 0;
  int write_error = 0;  // the system's reason of the first refused write
  const auto put = [&out, &write_error](const std::string& text) {
    errno = 0;
    out << text;
    if (!out && write_error == 0) write_error = errno;
  };
  if (format == CardFormat::kCsv) put(CsvHeader());
  std::string chunk;
  const bool ok = table.ForEach("Names", [&](const ContactRecord& card, std::int64_t id) {
    chunk += format == CardFormat::kCsv ? CsvRecord(card) : VCardOf(card, id);
    ++count;
    if (chunk.size() > (1u << 16)) {
      put(chunk);
      chunk.clear();
    }
    return static_cast<bool>(out);
  });
  if (out) put(chunk);
  errno = 0;
  if (out) out.flush();
  if (!out && write_error == 0) write_error = errno;
  if (!ok) {
    error = table.LastError();
    return false;
  }
  if (!out) {
    error = "the cards could not be written out";
    if (write_error != 0) error += std::string(": ") + std::strerror(write_error);
    return false;
  }
  return true;
}

}  // namespace morvane
