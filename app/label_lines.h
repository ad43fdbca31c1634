// The printed lines of one mailing label: empty, the name, the company
// (left out when blank), the street, "city, state  zip", then empty lines
// so that every label is six lines high. Fields lose their trailing blanks
// and keep their leading ones; a control byte in a card (only another
// program can put one there) prints as a blank.
#pragma once

#include <string>
#include <vector>

#include "cardfile/contact_record.h"

namespace morvane {

std::vector<std::string> MailingLabelLines(const ContactRecord& card);

}  // namespace morvane
