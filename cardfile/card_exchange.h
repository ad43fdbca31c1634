// Card exchange: moving the card file out to other address books and back.
// Writes every card as CSV (RFC 4180, UTF-8, a header row of the ten field
// names) or as vCard 3.0; reads CSV with a header row and vCard 2.1, 3.0 and
// 4.0 (folded lines, quoted-printable, character sets). Imported values are
// converted to card text, raised to upper case and cut to the field
// widths exactly as card entry stores them (UTF-8, NFC). An import is one transaction:
// all of a file's cards are added, or, on the first error, none.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "cardfile/contact_record.h"
#include "cardfile/contact_table.h"

namespace morvane {

enum class CardFormat { kCsv, kVCard };

// "csv" or "vcard" (also "vcf"), without regard to case.
bool ParseCardFormat(std::string_view text, CardFormat& format);

// A card's field as UTF-8 for other programs: card text is UTF-8 already
// and goes out exactly as the card holds it; bytes of any other form (code
// page 437 of the earlier card file) are converted as the card file reads
// them.
std::string FieldUtf8(std::string_view field);

// Who a card is, for messages: its contact name, or its company where it
// has no name, as UTF-8.
std::string WhoIsUtf8(const ContactRecord& card);

// One card as CSV: the header row, and a record; both end in CRLF.
std::string CsvHeader();
std::string CsvRecord(const ContactRecord& card);

// One card as a vCard 3.0 block, lines folded at 75 octets, ending in CRLF,
// with the card's UID and REV (each left out when empty).
std::string VCardOf(const ContactRecord& card, std::string_view uid, std::string_view rev);

// Writes every card in name order; count gets the number written. A vCard
// carries the card's UID and REV (cards without an identity get one first,
// when the file may be written).
bool ExportCards(ContactTable& table, CardFormat format, std::ostream& out, std::int64_t& count,
                 std::string& error);

struct ImportSummary {
  std::int64_t read = 0;                         // cards found in the file
  std::int64_t added = 0;                        // cards stored (or that would be, dry run)
  std::int64_t updated = 0;                      // cards whose UID was there, changed (or that would be)
  std::int64_t unchanged = 0;                    // cards whose UID was there, already the same
  std::int64_t skipped = 0;                      // without contact name and company
  std::int64_t cut = 0;                          // cards with a value cut to its width
  std::int64_t unmappable = 0;                   // cards with characters not in code page 437
  std::int64_t controls = 0;                     // cards with control characters made blanks
  std::int64_t duplicates = 0;                   // same name and phone as another card
  std::map<std::string, std::int64_t> not_kept;  // vCard data with no place on a card, cards added with it
};

// Reads cards from in and adds them to table in one transaction. A card
// whose UID (vCard UID, CSV column UID) a card of the file already has
// updates that card instead (when anything differs); a card without a UID,
// or with a new one, is added and keeps that UID. Every note
// (a value cut, a character replaced by "?", control characters made
// blanks, data left out, a likely duplicate, a card passed over) goes to
// report as a line "line N: ...". Text from the file in a note or an error
// has its control characters escaped. With dry_run nothing
// is written. On an error in the file, error holds "line N: what is wrong",
// nothing is added and false is returned.
bool ImportCards(ContactTable& table, CardFormat format, std::istream& in, bool dry_run, std::ostream& report,
                 ImportSummary& summary, std::string& error);

}  // namespace morvane
