// Cards from vCard files of versions 2.1, 3.0 and 4.0: folded lines,
// quoted-printable, character sets, escapes, structured values; the parts a
// card has no place for are named on the card.
#pragma once

#include <istream>
#include <string>
#include <string_view>

#include "cardfile/imported_card.h"
#include "cardfile/vcard_lines.h"

namespace morvane::exchange {

// Reads every vCard of in, handing each card to sink. False with error
// "line N: ..." on the first fault in the file.
bool ReadVCard(std::istream& in, const CardSink& sink, std::string& error);

// Reads text, which must hold exactly one vCard, into card (not yet
// converted: Convert) and the layout of its lines.
bool ReadOneVCard(std::string_view text, RawCard& card, VCardLayout& layout, std::string& error);

}  // namespace morvane::exchange
