// The field-by-field merge of two versions of a contact against the copy
// last synced.
#include "cardfile/card_sync_merge.h"

#include <ostream>

#include "cardfile/card_exchange.h"
#include "cardfile/exchange_text.h"
#include "cardfile/vcard_patch.h"
#include "cardfile/vcard_reader.h"
#include "platform/store/store_statement.h"

namespace morvane {

namespace {

bool ReadVersion(const std::string& text, const char* side, exchange::RawCard& raw, std::string& error) {
  exchange::VCardLayout layout;
  std::string why, work;
  if (!exchange::ReadOneVCard(text, raw, layout, why)) {
    error = std::string("version ") + side + ": " + why;
    return false;
  }
  exchange::Convert(raw, work);
  return true;
}

// The contact as it last came in from its folder (what both sides of the
// CardDAV sync last agreed on), found by its UID.
bool SyncedCopy(ContactTable& table, const std::string& uid, std::string& copy) {
  if (uid.empty()) return false;
  StoreStatement find(
      table.Store(),
      "SELECT coalesce(p.vcard, c.vcard) FROM card_identity i JOIN sync_file f ON f.card = i.card "
      "JOIN sync_copy c ON c.item = f.item LEFT JOIN sync_prior p ON p.item = f.item "
      "WHERE i.uid = ?1 LIMIT 1");
  find.BindText(1, uid);
  if (!find.Row()) return false;
  copy.assign(find.Bytes(0));
  return true;
}

}  // namespace

bool MergeContactVersions(ContactTable& table, const std::string& a, const std::string& b,
                          std::string& merged, std::ostream& report, std::string& error) {
  exchange::RawCard ra, rb, rbase;
  if (!ReadVersion(a, "a", ra, error) || !ReadVersion(b, "b", rb, error)) return false;
  std::string copy;
  const bool have_base =
      SyncedCopy(table, ra.uid.empty() ? rb.uid : ra.uid, copy) && ReadVersion(copy, "synced", rbase, error);
  error.clear();
  ContactRecord result = ra.card;
  const ContactRecord& fa = ra.card;
  const ContactRecord& fb = rb.card;
  for (int i = 0; i < kFieldCount; ++i) {
    if (fa.field[i] == fb.field[i]) continue;
    const auto column = kColumnNames[static_cast<std::size_t>(i)];
    if (have_base) {
      const std::string& base = rbase.card.field[i];
      if (fa.field[i] == base) {
        result.field[i] = fb.field[i];
        continue;
      }
      if (fb.field[i] == base) continue;
    } else if (fa.Trimmed(i).empty()) {
      result.field[i] = fb.field[i];
      continue;
    }
    report << "conflict: \"" << exchange::Escaped(WhoIsUtf8(fa)) << "\", " << column << ": a \""
           << exchange::Escaped(FieldUtf8(fa.Trimmed(i))) << "\", b \""
           << exchange::Escaped(FieldUtf8(fb.Trimmed(i))) << "\"; a's value is kept\n";
  }
  // Side b's text (the other address book's own spelling and every
  // property the card has no place for) with side a's changes in it.
  merged = result == fb ? b : PatchVCard(b, fb, result);
  return true;
}

}  // namespace morvane
