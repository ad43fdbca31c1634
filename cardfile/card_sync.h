// Two-way sync of the card file with a vdir (a folder of one vCard per
// file, as CardDAV sync tools and other address books keep it). A card made
// or changed at the desk since the last sync is written to its file (a new
// card as a vCard 3.0 file named after its UID; a synced contact by
// changing only the properties of the fields that changed, PatchVCard); a
// file added or changed in the folder is read into its card (matched by
// UID for a file not seen before); a file removed from the folder removes
// its card. A field changed on both sides keeps the card file's value and
// is reported as a conflict. A contact that comes in with the name and a
// number of a card already there is reported as a likely duplicate, never
// merged. What was in step is remembered in the card
// file (SyncState), so that a sync with nothing changed writes nothing.
//
// The card file's side is one transaction: all of it or nothing. The files
// are written before it commits, so an interrupted sync leaves files that
// the next one finds in step with their cards by their UIDs.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "cardfile/contact_table.h"

namespace morvane {

struct SyncOptions {
  bool dry_run = false;      // report, write nothing
  bool allow_empty = false;  // an empty or missing folder removes the cards synced with it
};

struct SyncSummary {
  std::int64_t cards_added = 0, cards_updated = 0, cards_removed = 0;
  std::int64_t files_written = 0, files_removed = 0, files_skipped = 0;
  std::int64_t conflicts = 0;
  std::int64_t likely_duplicates = 0;  // contacts come in with the name and a number of another card
};

// Syncs table with the folder dir. Conflicts and files passed over go to
// report, one line each. False with error when the sync could not be done
// (the card file and the folder are then as they were, but for files
// already written, which are in step with their cards).
bool SyncCards(ContactTable& table, const std::string& dir, const SyncOptions& options, std::ostream& report,
               SyncSummary& summary, std::string& error);

}  // namespace morvane
