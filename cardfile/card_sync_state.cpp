// Reading and writing the sync's memory of a folder in the card file.
#include "cardfile/card_sync_state.h"

#include <algorithm>

#include "cardfile/card_text.h"
#include "platform/store/store_statement.h"

namespace morvane {

// The ten fields without their trailing blanks, each ended by a line feed
// (card text holds no control characters). The earlier form, the ten padded
// fields of code page 437 bytes one after another (256 bytes, no line feed),
// is still read.
std::string PackFields(const ContactRecord& card) {
  std::string out;
  out.reserve(256);
  // Even a blank card packs to ten line feeds, so text from here holds at least one, and
  // UnpackFields relies on that to tell it from the earlier padded form.
  for (int i = 0; i < kFieldCount; ++i) (out += card.Trimmed(i)) += '\n';
  return out;
}

// A line feed anywhere in the text selects the newer form; without one the text is cut by the
// column widths. Text that ends early sets only the fields it reaches. For example "SMITH\n\n"
// sets field 0 to SMITH and field 1 to nothing, then the loop stops.
ContactRecord UnpackFields(const std::string& packed) {
  ContactRecord card;
  std::string_view rest = packed;
  if (packed.find('\n') != std::string::npos) {
    for (int i = 0; i < kFieldCount && !rest.empty(); ++i) {
      // find gives npos when the last field has no line feed after it; min turns that into the
      // rest of the text.
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      card.Set(i, CardTextOf(rest.substr(0, end)));
      // The min keeps the step over the line feed from running past the end, which remove_prefix
      // does not allow.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return card;
  }
  std::size_t at = 0;
  for (int i = 0; i < kFieldCount; ++i) {
    const auto w = static_cast<std::size_t>(kFieldWidths[static_cast<std::size_t>(i)]);
    // The check comes first because substr throws when its start lies beyond the end; a last field
    // that is cut short is simply taken as far as it goes.
    if (at < packed.size()) card.Set(i, CardTextFromCp437(std::string_view(packed).substr(at, w)));
    at += w;
  }
  return card;
}

// Only a reference to the store is kept, so the store must outlive this object and its prepared
// statements.
SyncState::SyncState(const IndexedTableStore& store) : store_(store) {}
// Defined here and not in the header, where StoreStatement is only declared: unique_ptr needs the
// complete type to delete it.
SyncState::~SyncState() = default;

// Settles dir_, which the queries limited to one folder bind, so it must succeed before Load,
// CardsNotSynced, FileOfCard or Save is called. Each lookup runs only if the ones before it found
// nothing, and a failed read ends the search, so that an error is never taken for a folder not
// seen before.
bool SyncState::UseFolder(const VdirIdentity& identity, const std::string& spelt, bool write,
                          std::string& error) {
  const auto fail = [&error](const StoreStatement& s) {
    error = "cannot read what was synced before: " + s.Error();
    return false;
  };
  dir_.clear();
  bool known = false;
  if (identity.inode != 0) {
    StoreStatement same(store_, "SELECT key FROM sync_folder WHERE device = ?1 AND inode = ?2");
    same.BindInt(1, static_cast<std::int64_t>(identity.device));
    same.BindInt(2, identity.inode);
    if (same.Row()) dir_.assign(same.Bytes(0)), known = true;
    else if (same.Failed())
      return fail(same);
  }
  if (!known) {
    // This finds a folder made anew at the same path, whose inode has changed; the write at the
    // end then stores the new inode under the old key.
    StoreStatement at(store_, "SELECT key FROM sync_folder WHERE path = ?1");
    at.BindText(1, identity.path);
    if (at.Row()) dir_.assign(at.Bytes(0)), known = true;
    else if (at.Failed())
      return fail(at);
  }
  if (!known) {
    // Files kept before folders were: under the path as it was spelt.
    for (const std::string& old : {identity.path, spelt}) {
      // A key already in sync_folder belongs to a folder that the two lookups above did not match
      // with this one, so its files are not taken over.
      StoreStatement kept(store_,
                          "SELECT 1 FROM sync_file WHERE dir = ?1 AND NOT EXISTS "
                          "(SELECT 1 FROM sync_folder WHERE key = ?1) LIMIT 1");
      kept.BindText(1, old);
      if (kept.Row()) {
        dir_ = old;
        break;
      }
      if (kept.Failed()) return fail(kept);
    }
  }
  if (dir_.empty()) {
    dir_ = identity.path;
    // With "/a/cards" taken, "/a/cards (2)" is tried, then "/a/cards (3)". Both tables are
    // searched, since files can be kept under a key that has no sync_folder row.
    for (int n = 2;; ++n) {  // a key another folder had before is not taken
      StoreStatement taken(store_,
                           "SELECT 1 FROM sync_folder WHERE key = ?1 UNION ALL "
                           "SELECT 1 FROM sync_file WHERE dir = ?1 LIMIT 1");
      taken.BindText(1, dir_);
      if (!taken.Row()) {
        if (taken.Failed()) return fail(taken);
        break;
      }
      dir_ = identity.path + " (" + std::to_string(n) + ")";
    }
  }
  // Without write the key is only held in dir_, which is enough for the reading methods.
  if (!write) return true;
  // The cards of a folder found by their numbers (which cards are new to it).
  if (!RunStoreSql(store_, "CREATE INDEX IF NOT EXISTS sync_file_card ON sync_file(dir, card)", error)) {
    error = "cannot index what was synced: " + error;
    return false;
  }
  // An inode of 0 identifies no folder, so nothing is stored and a row remembered earlier keeps
  // its device and inode.
  if (identity.inode == 0) return true;
  // A folder that was moved keeps its key and only its path changes here, so its sync_file rows
  // need no change.
  StoreStatement remember(store_,
                          "INSERT INTO sync_folder(key, device, inode, path) VALUES(?1, ?2, ?3, ?4) "
                          "ON CONFLICT(key) DO UPDATE SET device = excluded.device, inode = excluded.inode, "
                          "path = excluded.path");
  remember.BindText(1, dir_);
  remember.BindInt(2, static_cast<std::int64_t>(identity.device));
  remember.BindInt(3, identity.inode);
  remember.BindText(4, identity.path);
  if (remember.Run()) return true;
  error = "cannot remember the synced folder: " + remember.Error();
  return false;
}

// Rows are handed to take as they are read, so take may already have had some files when this
// returns false. The LEFT JOIN keeps files whose card is gone.
bool SyncState::Load(const std::function<void(SyncedFile&&, std::int64_t)>& take, std::string& error) {
  StoreStatement all(store_,
                     "SELECT f.item, f.file, f.card, f.size, f.mtime_ns, f.inode, f.hash, f.synced_rev, "
                     "coalesce(i.rev, -1) FROM sync_file f LEFT JOIN card_identity i ON i.card = f.card "
                     "WHERE f.dir = ?1");
  all.BindText(1, dir_);
  while (all.Row()) {
    SyncedFile f;
    f.item = all.Int(0);
    f.file.assign(all.Bytes(1));
    f.card = all.Int(2);
    f.stat = {all.Int(3), all.Int(4), all.Int(5)};
    f.hash = all.Int(6);
    f.synced_rev = all.Int(7);
    take(std::move(f), all.Int(8));
  }
  if (all.Failed()) {
    error = "cannot read what was synced before: " + all.Error();
    return false;
  }
  return true;
}

// Counts across folders without using dir_. A count yields a row even for an empty table, so no
// row means the read failed.
std::int64_t SyncState::CountAll() {
  StoreStatement count(store_, "SELECT count(*) FROM sync_file");
  return count.Row() ? count.Int(0) : -1;
}

// Made for reading in batches: pass the last number received as the next after. With cards 3, 5
// and 9 unsynced and most 2, after 0 gives 3 and 5, and after 5 gives 9.
bool SyncState::CardsNotSynced(std::int64_t after, std::size_t most, std::vector<std::int64_t>& cards,
                               std::string& error) {
  cards.clear();
  if (!not_synced_)
    not_synced_ = std::make_unique<StoreStatement>(
        store_,
        "SELECT i.card FROM card_identity i WHERE i.card > ?1 AND NOT EXISTS "
        "(SELECT 1 FROM sync_file f WHERE f.dir = ?2 AND f.card = i.card) ORDER BY i.card LIMIT ?3");
  not_synced_->BindInt(1, after);
  not_synced_->BindText(2, dir_);
  not_synced_->BindInt(3, static_cast<std::int64_t>(most));
  while (not_synced_->Row()) cards.push_back(not_synced_->Int(0));
  if (!not_synced_->Failed()) return true;
  error = "cannot read the card identities: " + not_synced_->Error();
  return false;
}

bool SyncState::LoadFields(std::int64_t item, std::string& fields, std::string& error) {
  if (!load_fields_)
    load_fields_ = std::make_unique<StoreStatement>(store_, "SELECT fields FROM sync_file WHERE item = ?1");
  load_fields_->BindInt(1, item);
  const bool found = load_fields_->Row();
  if (found) fields.assign(load_fields_->Bytes(0));
  else
    error = "what was synced of a contact is missing from the card file";
  // Reset comes after the bytes are copied out, because SQLite's column data does not outlive it.
  load_fields_->Reset();
  return found;
}

// No row is not an error here: the result is true with file empty, and false is kept for a failed
// read.
bool SyncState::FileOfCard(std::int64_t card, std::string& file, std::string& error) {
  if (!file_of_card_)
    file_of_card_ = std::make_unique<StoreStatement>(
        store_, "SELECT file FROM sync_file WHERE dir = ?1 AND card = ?2 LIMIT 1");
  file_of_card_->BindText(1, dir_);
  file_of_card_->BindInt(2, card);
  file.clear();
  if (file_of_card_->Row()) file.assign(file_of_card_->Bytes(0));
  const bool failed = file_of_card_->Failed();
  if (failed) error = "cannot read what was synced before: " + file_of_card_->Error();
  file_of_card_->Reset();
  return !failed;
}

bool SyncState::LoadCopy(std::int64_t item, std::string& vcard, std::string& error) {
  if (!load_copy_)
    load_copy_ = std::make_unique<StoreStatement>(store_, "SELECT vcard FROM sync_copy WHERE item = ?1");
  load_copy_->BindInt(1, item);
  const bool found = load_copy_->Row();
  if (found) vcard.assign(load_copy_->Bytes(0));
  else
    error = "the synced copy of a contact is missing from the card file";
  load_copy_->Reset();
  return found;
}

// An f with item 0 is inserted and gets its new item, so saving the same f again updates that row.
// A null vcard leaves a copy stored earlier as it is.
bool SyncState::Save(SyncedFile& f, const std::string* vcard, std::string& error) {
  if (!insert_) {
    insert_ = std::make_unique<StoreStatement>(
        store_,
        "INSERT INTO sync_file(dir, file, card, size, mtime_ns, inode, hash, synced_rev, fields) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) RETURNING item");
    update_ = std::make_unique<StoreStatement>(store_,
                                               "UPDATE sync_file SET dir = ?1, file = ?2, card = ?3, size = "
                                               "?4, mtime_ns = ?5, inode = ?6, hash = ?7, "
                                               "synced_rev = ?8, fields = ?9 WHERE item = ?10");
    copy_ = std::make_unique<StoreStatement>(store_,
                                             "INSERT OR REPLACE INTO sync_copy(item, vcard) VALUES(?1, ?2)");
  }
  // Both statements number their first nine parameters alike, so the binding is shared; only the
  // update has a tenth.
  StoreStatement& s = f.item == 0 ? *insert_ : *update_;
  s.BindText(1, dir_);
  s.BindText(2, f.file);
  s.BindInt(3, f.card);
  s.BindInt(4, f.stat.size);
  s.BindInt(5, f.stat.mtime_ns);
  s.BindInt(6, f.stat.inode);
  s.BindInt(7, f.hash);
  s.BindInt(8, f.synced_rev);
  s.BindBlob(9, f.fields);
  bool ok;
  if (f.item == 0) {
    ok = s.Row();
    if (ok) f.item = s.Int(0);
    // Run stands first so that the insert is finished even when Row gave nothing; the item was
    // read before it, while its row was current.
    ok = s.Run() && ok;
  } else {
    s.BindInt(10, f.item);
    ok = s.Run();
  }
  // The copy is keyed by item, so it can only follow the file's row. If it fails, that row is
  // already written, and undoing it is left to the caller's transaction.
  if (ok && vcard != nullptr) {
    copy_->BindInt(1, f.item);
    copy_->BindBlob(2, *vcard);
    ok = copy_->Run();
    if (!ok) error = "cannot remember the synced files: " + copy_->Error();
  } else if (!ok) {
    error = "cannot remember the synced files: " + s.Error();
  }
  return ok;
}

// MergeContactVersions takes the prior as its base before the copy, so dropping the prior makes
// the copy the base again. With V1 kept, a call with V2 leaves V1 unless replace is set.
bool SyncState::SetPrior(std::int64_t item, const std::string* prior, bool replace, std::string& error) {
  if (!prior_keep_) {
    prior_keep_ = std::make_unique<StoreStatement>(
        store_, "INSERT OR IGNORE INTO sync_prior(item, vcard) VALUES(?1, ?2)");
    prior_set_ = std::make_unique<StoreStatement>(
        store_, "INSERT OR REPLACE INTO sync_prior(item, vcard) VALUES(?1, ?2)");
    prior_drop_ = std::make_unique<StoreStatement>(store_, "DELETE FROM sync_prior WHERE item = ?1");
  }
  // A null prior means drop, whatever replace says; the delete has no second parameter, hence the
  // check before the blob is bound.
  StoreStatement& s = prior == nullptr ? *prior_drop_ : replace ? *prior_set_ : *prior_keep_;
  s.BindInt(1, item);
  if (prior != nullptr) s.BindBlob(2, *prior);
  if (s.Run()) return true;
  error = "cannot remember the synced files: " + s.Error();
  return false;
}

// Clears the item from sync_file, sync_copy and sync_prior; the card itself is not touched. The
// steps stop at the first failure, so earlier deletions stand unless the caller rolls back.
bool SyncState::Forget(std::int64_t item, std::string& error) {
  if (!forget_) {
    forget_ = std::make_unique<StoreStatement>(store_, "DELETE FROM sync_file WHERE item = ?1");
    forget_copy_ = std::make_unique<StoreStatement>(store_, "DELETE FROM sync_copy WHERE item = ?1");
  }
  forget_->BindInt(1, item);
  forget_copy_->BindInt(1, item);
  if (forget_->Run() && forget_copy_->Run() && SetPrior(item, nullptr, true, error)) return true;
  error = "cannot remember the synced files: " + forget_->Error();
  return false;
}

}  // namespace morvane
