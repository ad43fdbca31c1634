// Card exchange: the names of the formats, card text as UTF-8, and the
// export of the whole card file. The formats themselves are in
// csv_cards.cpp, vcard_reader.cpp and vcard_writer.cpp, the import in
// card_import.cpp.
#include "cardfile/card_exchange.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

#include "cardfile/card_identity.h"
#include "cardfile/card_text.h"
#include "cardfile/exchange_text.h"
#include "platform/text/unicode_text.h"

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

std::string FieldUtf8(std::string_view field) {
  const bool ascii =
      std::all_of(field.begin(), field.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii || IsValidUtf8(field) ? std::string(field) : CardTextOf(field);
}

std::string WhoIsUtf8(const ContactRecord& card) {
  return FieldUtf8(card.Trimmed(card.Trimmed(0).empty() ? 1 : 0));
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
  // The identities, read in one pass in card order and looked up by card
  // number: the cards come in name order, and a look-up in the card file
  // for each would cost a read from all over it.
  std::vector<std::int64_t> numbers, changed;
  std::vector<std::uint32_t> ends;
  std::string uids;
  if (format == CardFormat::kVCard) {
    CardIdentities& identities = table.Identities();
    std::int64_t assigned = 0;
    if (identities.Attached() && !identities.AssignMissing(assigned, error)) return false;
    if (!identities.ForEach(
            [&](std::int64_t card, const CardIdentity& id) {
              numbers.push_back(card);
              changed.push_back(id.changed);
              uids += id.uid;
              ends.push_back(static_cast<std::uint32_t>(uids.size()));
              return true;
            },
            error))
      return false;
  }
  std::string chunk;
  std::int64_t rev_seconds = -1;
  std::string rev;
  const bool ok = table.ForEach("Names", [&](const ContactRecord& card, std::int64_t id) {
    if (format == CardFormat::kCsv) {
      chunk += CsvRecord(card);
    } else if (const auto at = std::lower_bound(numbers.begin(), numbers.end(), id);
               at != numbers.end() && *at == id) {
      const auto k = static_cast<std::size_t>(at - numbers.begin());
      const std::uint32_t begin = k == 0 ? 0 : ends[k - 1];
      if (changed[k] != rev_seconds) rev = RevisionTime(rev_seconds = changed[k]);
      chunk += VCardOf(card, std::string_view(uids).substr(begin, ends[k] - begin), rev);
    } else {
      chunk += VCardOf(card, {}, {});
    }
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
