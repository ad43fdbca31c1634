// The merge of two versions of one contact that both changed since they
// were last in step (what a CardDAV sync tool calls a conflict), field by
// field against the contact as the card file last synced it: a field
// changed on one side only takes that side's value, one changed on both
// sides to different values keeps side a's (reported). The result is side
// b's vCard (in a CardDAV pair, the server's) with side a's field changes
// patched into it (PatchVCard), so that the other address book's spelling
// and every property the card has no place for stay as that side has them.
#pragma once

#include <iosfwd>
#include <string>

#include "cardfile/contact_table.h"

namespace morvane {

// a and b are the two versions' vCards; merged gets the one to keep on
// both sides. Fields that differ with no synced copy to tell which side
// changed keep a's value, or b's where a's is empty. False with error when
// a version cannot be read.
bool MergeContactVersions(ContactTable& table, const std::string& a, const std::string& b,
                          std::string& merged, std::ostream& report, std::string& error);

}  // namespace morvane
