// A card on its way in from another address book: the values as read from
// the file (Unicode), then converted as card entry stores them (UTF-8 in
// NFC, upper case, cut to the field widths), with what became of each.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cardfile/contact_record.h"

namespace morvane::exchange {

// What became of one value on its way into a field.
struct FieldNote {
  bool cut = false;
  int replaced = 0;  // characters with no place on a card, now "?" (none since cards hold Unicode)
  int controls = 0;  // control characters (line breaks, tabs, ...) made blanks or dropped
};

// Unicode text as the field card entry would store: UTF-8, control
// characters (tabs, line breaks) as blanks (dropped at the end, with the
// blanks there), raised to upper case, in NFC, cut to the width in screen
// columns between two characters.
// The result goes to bytes (whose buffer is reused from card to card).
void ToField(std::u32string_view text, int width, FieldNote& note, std::string& bytes);

// A card as read from a file, before conversion.
struct RawCard {
  int line = 0;
  std::array<std::u32string, kFieldCount> value;
  std::vector<std::string> not_kept;  // names of data left out
  std::string uid;                    // the contact's UID (UTF-8, as written), empty when none
  // A display name with no structured name beside it: an organisation's
  // card when it stores as the company does (then the name stays empty).
  bool name_may_be_company = false;
  // The values converted (ToField), with what became of each.
  ContactRecord card;
  std::array<FieldNote, kFieldCount> notes;
};

// Converts the values of raw into raw.card; bytes is a work buffer.
void Convert(RawCard& raw, std::string& bytes);

// Takes each card a reader finds; false stops the reading.
using CardSink = std::function<bool(RawCard&)>;

}  // namespace morvane::exchange
