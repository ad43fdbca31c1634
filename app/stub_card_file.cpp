// Placeholder until the card-file actions land: each returns at once.
#include "app/desk.h"

namespace morvane {
void WriteNewRecord(ContactTable&) {}
bool LookUp(ContactTable&, int) { return false; }
void EditCard(ContactTable&) {}
bool BrowseCards(ContactTable&) { return false; }
}  // namespace morvane
