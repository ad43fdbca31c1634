// Writing a card's changes back into a contact's own vCard: only the
// properties of the card fields that changed are rewritten (FN and N for
// the name, ORG, the street, city, state and zip parts of the first ADR,
// NOTE, the TEL lines the two numbers came from); every other line, and
// every unchanged value, stays byte for byte, with the file's own line ends.
#pragma once

#include <string>
#include <string_view>

#include "cardfile/contact_record.h"

namespace morvane {

// vcard holds one contact, which the vCard reader read as the card from;
// the result reads as the card to.
std::string PatchVCard(std::string_view vcard, const ContactRecord& from, const ContactRecord& to);

}  // namespace morvane
