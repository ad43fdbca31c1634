// Pieces shared by the card-file actions (card entry and edit, look-up and
// browse): the full-screen card display, the upper-casing of cards and keys,
// the notice shown when the card file refuses an operation, and the seam
// through which a shown card's number reaches the dialer.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/contact_record.h"

namespace morvane {

// Letters a-z raised to A-Z; every other byte as it is.
std::string UpperCase(std::string_view text);

// Shows TheDesk().CardBuffer full screen: labels at column 6 and values at
// column 23 on rows 4 to 13; with browse_line also the browse line on row 15.
void ShowCard(bool browse_line);

// Tells the user, in a message box, that what was asked of the card file
// did not happen and why, waits for one key and removes the box.
void ReportCardFileFailure(const std::string& what, const std::string& reason);

// Dials PHONE1 (which 1) or PHONE2 (which 2) of TheDesk().CardBuffer: the
// field's 20 characters, trailing blanks included, go to the dial hook.
void DialShownCard(int which);

// The dialer the shown cards call; by default DialNumber. An empty hook
// puts DialNumber back.
using DialHook = std::function<void(const std::string& number)>;
void SetDialHook(DialHook hook);

}  // namespace morvane
