// The sync of the card file with a vdir. In order: the files of the folder
// (new, changed, unchanged), the files that went, the cards changed at the
// desk, the cards never synced with the folder; then the files are written
// and removed, what is in step is remembered, and the card file commits.
#include "cardfile/card_sync.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/card_identity.h"
#include "cardfile/card_sync_state.h"
#include "cardfile/exchange_text.h"
#include "cardfile/vcard_patch.h"
#include "cardfile/vcard_reader.h"
#include "platform/files/file_services.h"
#include "platform/files/vdir_files.h"
#include "platform/text/utf8.h"

namespace morvane {

namespace {

std::int64_t HashOf(std::string_view bytes) { return static_cast<std::int64_t>(exchange::Fnv1a(bytes)); }

// A UID that may stand as a file name as it is.
bool FileSafe(std::string_view uid) {
  if (uid.empty() || uid.size() > 200 || uid[0] == '.') return false;
  for (char c : uid) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

std::string WhoIs(const ContactRecord& card) {
  return Cp437ToUtf8(card.Trimmed(card.Trimmed(0).empty() ? 1 : 0));
}

// Text for a message (a value, a file name): no control character of any
// kind reaches the terminal, and bytes that are no UTF-8 show as "?".
std::string Shown(std::string_view utf8) {
  std::u32string text;
  if (!DecodeUtf8(utf8, text)) {
    text.clear();
    for (const char c : utf8) text += static_cast<unsigned char>(c) < 0x80 ? char32_t(c) : U'?';
  }
  std::string out;
  for (const char32_t c : text) AppendUtf8(out, c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'?' : c);
  return out;
}

class Sync {
 public:
  Sync(ContactTable& table, const std::string& dir, const SyncOptions& options, std::ostream& report,
       SyncSummary& summary, std::string& error)
      : table_(table),
        ids_(table.Identities()),
        dir_(dir),
        options_(options),
        report_(report),
        summary_(summary),
        error_(error),
        state_(table.Store(), AbsolutePath(dir)) {}

  bool Run() {
    summary_ = SyncSummary{};
    bool missing = false;
    if (!ListVdir(dir_, entries_, missing, error_)) return false;
    if (!ids_.Attached()) return Fail("the card file may not be written");
    // The card file's side, all in one transaction; it waits for another
    // writer's lock like every write.
    if (!table_.BeginBatch()) return Fail(table_.LastError());
    const bool ok = Work(missing);
    if (!ok || options_.dry_run) {
      table_.RollbackBatch();
      return ok;
    }
    if (!table_.CommitBatch()) return Fail(table_.LastError());
    return true;
  }

 private:
  struct Row {
    explicit Row(SyncedFile f) : file(std::move(f)) {}
    SyncedFile file;
    bool seen = false;                 // its file is in the folder
    bool handled = false;              // settled by the pass over the files
    bool dirty = false;                // to be saved
    bool forget = false;               // to be forgotten
    std::optional<std::string> copy;   // the contact's vCard to remember
    std::optional<std::size_t> write;  // position in writes_
  };

  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }

  bool Work(bool missing) {
    std::int64_t assigned = 0;
    if (!ids_.AssignMissing(assigned, error_)) return false;
    std::vector<SyncedFile> loaded;
    if (!state_.Load(loaded, error_)) return false;
    // A wrong or unmounted folder must not empty the card file.
    if ((missing || entries_.empty()) && !options_.allow_empty) {
      const std::int64_t synced = state_.CountAll();
      if (synced != 0) {
        const bool here = !loaded.empty();
        const std::int64_t n = here ? static_cast<std::int64_t>(loaded.size()) : synced;
        return Fail(dir_ + (missing ? " does not exist" : " holds no vCard files") + ", but " +
                    std::to_string(n) + " card" + (n == 1 ? " was" : "s were") + " synced " +
                    (here ? "with it" : "with a folder") +
                    " before; nothing was changed (if this is the right folder, --allow-empty goes ahead" +
                    (here ? " and removes those cards)" : ")"));
      }
    }
    rows_.reserve(loaded.size() + entries_.size());
    by_file_.reserve(loaded.size() + entries_.size());
    by_card_.reserve(loaded.size() + entries_.size());
    listed_.reserve(entries_.size());
    for (auto& f : loaded) {
      by_file_.emplace(f.file, rows_.size());
      by_card_.emplace(f.card, rows_.size());
      rows_.emplace_back(std::move(f));
    }
    const std::int64_t cards = ids_.Count();
    if (cards > 0) {
      cards_.reserve(static_cast<std::size_t>(cards));
      order_.reserve(static_cast<std::size_t>(cards));
    }
    if (!ids_.ForEach(
            [this](std::int64_t card, const CardIdentity& id) {
              cards_.emplace(card, id);
              order_.push_back(card);
              return true;
            },
            error_))
      return false;
    for (const auto& e : entries_) listed_.emplace(e.name);
    for (const auto& e : entries_)
      if (!TakeFile(e)) return false;
    const std::size_t known = rows_.size();
    for (std::size_t r = 0; r < known; ++r) {
      if (rows_[r].forget || rows_[r].handled) continue;
      if (!(rows_[r].seen ? CardSide(r) : FileGone(r))) return false;
    }
    for (const std::int64_t card : order_)
      if (!by_card_.contains(card) && !NewCard(card)) return false;
    return Finish(missing);
  }

  bool Card(std::int64_t id, ContactRecord& card) {
    if (table_.GoTo(id) && table_.Retrieve(card)) return true;
    return Fail(table_.LastError());
  }

  std::int64_t RevOf(std::int64_t card) {
    CardIdentity id;
    if (ids_.Get(card, id)) {
      cards_[card] = id;
      return id.rev;
    }
    return 0;
  }

  void Write(std::size_t r, std::string bytes) {
    Row& row = rows_[r];
    row.file.hash = HashOf(bytes);
    if (row.write) {
      writes_[*row.write].bytes = bytes;
    } else {
      row.write = writes_.size();
      writes_.push_back({row.file.file, bytes, {}});
      write_rows_.push_back(r);
    }
    row.copy = std::move(bytes);
    row.dirty = true;
  }

  std::size_t AddRow(SyncedFile f) {
    const std::size_t r = rows_.size();
    by_file_[f.file] = r;
    by_card_[f.card] = r;
    rows_.emplace_back(std::move(f));
    rows_[r].seen = rows_[r].handled = rows_[r].dirty = true;
    return r;
  }

  void Skip(const std::string& name, const std::string& why) {
    report_ << Shown(name) << ": " << Shown(why) << "; skipped\n";
    ++summary_.files_skipped;
  }

  // Reads one file of the folder unless it is as it was.
  bool TakeFile(const VdirEntry& e) {
    const auto it = by_file_.find(e.name);
    Row* row = it == by_file_.end() ? nullptr : &rows_[it->second];
    if (row != nullptr) {
      row->seen = true;
      if (row->file.stat == e.stat) return true;
    }
    std::string bytes, why;
    if (!ReadVdirFile(dir_, e.name, bytes, why)) {
      Skip(e.name, why);
      if (row != nullptr) row->handled = true;
      return true;
    }
    const std::int64_t hash = HashOf(bytes);
    if (row != nullptr && row->file.hash == hash) {
      row->file.stat = e.stat;
      row->dirty = true;
      return true;  // touched, not changed: the card side is still looked at
    }
    std::vector<exchange::RawCard> found;
    std::istringstream in(bytes);
    std::string work;
    const bool read = exchange::ReadVCard(
        in,
        [&](exchange::RawCard& raw) {
          exchange::Convert(raw, work);
          found.push_back(raw);
          return found.size() < 2;
        },
        why);
    if (row != nullptr) row->handled = true;
    if (!read && found.size() < 2) {
      Skip(e.name, why);
      return true;
    }
    if (found.size() != 1) {
      Skip(e.name, found.empty() ? "holds no vCard" : "holds more than one vCard");
      return true;
    }
    const exchange::RawCard& raw = found[0];
    const ContactRecord& from_file = raw.card;
    if (row != nullptr && cards_.contains(row->file.card)) {
      const ContactRecord base = UnpackFields(row->file.fields);
      return Merge(it->second, from_file, &base, bytes, e.stat);
    }
    if (row != nullptr) {  // its card went meanwhile: the file comes in anew
      row->forget = true;
      by_card_.erase(row->file.card);
    }
    std::int64_t card = 0;
    if (!raw.uid.empty() && ids_.Find(raw.uid, card, error_)) {
      if (const auto other = by_card_.find(card); other != by_card_.end() && !rows_[other->second].forget) {
        Row& was = rows_[other->second];
        if (listed_.contains(was.file.file)) {
          Skip(e.name, "its UID " + raw.uid + " is also the UID of " + was.file.file);
          return true;
        }
        // The contact's file was renamed: the same contact under a new name.
        const std::size_t r = other->second;
        by_file_.erase(was.file.file);
        was.file.file = e.name;
        by_file_[e.name] = r;
        was.seen = was.handled = true;
        const ContactRecord base = UnpackFields(was.file.fields);
        return Merge(r, from_file, &base, bytes, e.stat);
      }
      const std::size_t r = AddRow({0, e.name, card, e.stat, hash, 0, std::string()});
      return Merge(r, from_file, nullptr, bytes, e.stat);
    }
    if (!error_.empty()) return false;
    if (from_file.Trimmed(0).empty() && from_file.Trimmed(1).empty()) {
      Skip(e.name, "no contact name and no company");
      return true;
    }
    if (!raw.uid.empty()) ids_.SetNextUid(raw.uid);
    if (!table_.Insert(from_file)) return Fail(table_.LastError());
    card = table_.LastInsertedId();
    ++summary_.cards_added;
    const std::size_t r = AddRow({0, e.name, card, e.stat, hash, RevOf(card), PackFields(from_file)});
    rows_[r].copy = bytes;
    return true;
  }

  // The file's contact against its card: base is the card as last in step
  // (none for a file never synced, whose card then wins every difference).
  bool Merge(std::size_t r, const ContactRecord& from_file, const ContactRecord* base,
             const std::string& bytes, const VdirStat& stat) {
    const std::int64_t id = rows_[r].file.card;
    ContactRecord card;
    if (!Card(id, card)) return false;
    ContactRecord merged = card;
    for (int i = 0; i < kFieldCount; ++i) {
      const std::string& f = from_file.field[i];
      const std::string& c = card.field[i];
      if (f == c) continue;
      const bool file_changed = base == nullptr || f != base->field[i];
      const bool card_changed = base == nullptr || c != base->field[i];
      if (file_changed && !card_changed) {
        merged.field[i] = f;
      } else if (file_changed && card_changed) {
        ++summary_.conflicts;
        report_ << "conflict: \"" << Shown(WhoIs(card)) << "\", " << kFieldNames[static_cast<std::size_t>(i)]
                << ": card file \"" << Shown(Cp437ToUtf8(card.Trimmed(i))) << "\", "
                << Shown(rows_[r].file.file) << " \"" << Shown(Cp437ToUtf8(from_file.Trimmed(i)))
                << "\"; the card file's value is kept\n";
      }
    }
    if (!(merged == card)) {
      if (!table_.Update(merged)) return Fail(table_.LastError());
      ++summary_.cards_updated;
    }
    Row& row = rows_[r];
    row.file.fields = PackFields(merged);
    row.file.synced_rev = RevOf(id);
    row.file.stat = stat;
    row.dirty = true;
    if (merged == from_file) {
      row.file.hash = HashOf(bytes);
      row.copy = bytes;
    } else {
      Write(r, PatchVCard(bytes, from_file, merged));
    }
    return true;
  }

  // A file as it was: what changed at the desk goes into it.
  bool CardSide(std::size_t r) {
    Row& row = rows_[r];
    const auto id = cards_.find(row.file.card);
    if (id == cards_.end()) {  // the card is gone: so goes its file
      removals_.push_back(row.file.file);
      row.forget = true;
      return true;
    }
    if (id->second.rev == row.file.synced_rev) return true;
    ContactRecord card;
    if (!Card(row.file.card, card)) return false;
    row.file.synced_rev = id->second.rev;
    row.dirty = true;
    const ContactRecord base = UnpackFields(row.file.fields);
    if (card == base) return true;
    std::string copy;
    if (!state_.LoadCopy(row.file.item, copy, error_)) return false;
    row.file.fields = PackFields(card);
    Write(r, PatchVCard(copy, base, card));
    return true;
  }

  // A file removed from the folder removes its card, unless the card was
  // changed here since: then the file comes back with the change.
  bool FileGone(std::size_t r) {
    Row& row = rows_[r];
    const auto id = cards_.find(row.file.card);
    if (id == cards_.end()) {
      row.forget = true;
      return true;
    }
    ContactRecord card;
    if (!Card(row.file.card, card)) return false;
    const ContactRecord base = UnpackFields(row.file.fields);
    if (id->second.rev != row.file.synced_rev && !(card == base)) {
      std::string copy;
      if (!state_.LoadCopy(row.file.item, copy, error_)) return false;
      ++summary_.conflicts;
      report_ << "conflict: \"" << Shown(WhoIs(card)) << "\": " << Shown(row.file.file)
              << " was removed from the folder, but the card was changed here since; it is written again\n";
      row.file.fields = PackFields(card);
      row.file.synced_rev = id->second.rev;
      Write(r, PatchVCard(copy, base, card));
      return true;
    }
    if (!table_.GoTo(row.file.card) || !table_.Remove()) return Fail(table_.LastError());
    ++summary_.cards_removed;
    row.forget = true;
    return true;
  }

  // A card never synced with the folder: a new file named after its UID.
  bool NewCard(std::int64_t id) {
    ContactRecord card;
    if (!Card(id, card)) return false;
    const CardIdentity& identity = cards_.at(id);
    std::string name = identity.uid + ".vcf";
    if (!FileSafe(identity.uid) || listed_.contains(name) || by_file_.contains(name))
      name = NewCardUid() + ".vcf";
    const std::size_t r = AddRow({0, name, id, {}, 0, identity.rev, PackFields(card)});
    Write(r, VCardOf(card, identity.uid, RevisionTime(identity.changed)));
    return true;
  }

  bool Finish(bool missing) {
    summary_.files_written = static_cast<std::int64_t>(writes_.size());
    summary_.files_removed = static_cast<std::int64_t>(removals_.size());
    if (options_.dry_run) return true;
    if (missing && !writes_.empty() && !MakeVdir(dir_, error_)) return false;
    if (!WriteVdirFiles(dir_, writes_, error_)) return false;
    for (std::size_t k = 0; k < writes_.size(); ++k) rows_[write_rows_[k]].file.stat = writes_[k].stat;
    if (!RemoveVdirFiles(dir_, removals_, error_)) return false;
    for (auto& row : rows_)
      if (row.forget && row.file.item != 0 && !state_.Forget(row.file.item, error_)) return false;
    for (auto& row : rows_) {
      if (row.forget || !row.dirty) continue;
      if (!state_.Save(row.file, row.copy ? &*row.copy : nullptr, error_)) return false;
    }
    return true;
  }

  ContactTable& table_;
  CardIdentities& ids_;
  std::string dir_;
  const SyncOptions& options_;
  std::ostream& report_;
  SyncSummary& summary_;
  std::string& error_;
  SyncState state_;
  std::vector<VdirEntry> entries_;
  std::unordered_set<std::string> listed_;
  std::vector<Row> rows_;
  std::unordered_map<std::string, std::size_t> by_file_;
  std::unordered_map<std::int64_t, std::size_t> by_card_;
  std::unordered_map<std::int64_t, CardIdentity> cards_;
  std::vector<std::int64_t> order_;
  std::vector<VdirWrite> writes_;
  std::vector<std::size_t> write_rows_;
  std::vector<std::string> removals_;
};

}  // namespace

bool SyncCards(ContactTable& table, const std::string& dir, const SyncOptions& options, std::ostream& report,
               SyncSummary& summary, std::string& error) {
  error.clear();
  if (Sync(table, dir, options, report, summary, error).Run()) return true;
  error = Shown(error);
  return false;
}

}  // namespace morvane
