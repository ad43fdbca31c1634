// The sync of the card file with a vdir. In order: the folder is locked for
// this sync alone, known by what it is, and cleared of the temporary files
// of syncs cut short; every card gets its UID in a transaction of its own;
// then the files of the folder (new, changed, unchanged), the files that
// went, the cards changed at the desk and the cards never synced with the
// folder are taken in steps of a few hundred, each step one short
// transaction that writes its files before it commits what is in step.
//
// Why that order holds after a cut at any moment: a card's UID is in the
// card file before any file that names it is in the folder; a file renamed
// into the folder whose step did not commit is found again by its UID
// (and its content equals the card, or carries the changes the step was
// taking in); a card taken in from a file whose step did not commit is
// taken in again from the same file.
#include "cardfile/card_sync.h"

#include <chrono>
#include <deque>
#include <limits>
#include <memory>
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
#include "platform/store/store_statement.h"
#include "platform/text/utf8.h"

namespace morvane {

namespace {

using exchange::ShownInReport;

// A step ends after this many files or cards taken, or this long inside
// its transaction, whichever comes first, so that the desk never waits
// long to store a card.
constexpr std::size_t kStepItems = 2048;
constexpr auto kStepTime = std::chrono::milliseconds(250);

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
        state_(table.Store()) {}

  bool Run() {
    summary_ = SyncSummary{};
    bool missing = false;
    std::vector<std::string> leftovers;
    if (!ids_.Attached()) return Fail("the card file may not be written");
    VdirIdentity identity;
    if (IsFolder(SystemFiles(), dir_)) {
      // Listed under the lock: a sync that held it may have written.
      bool busy = false;
      if (!lock_.Take(dir_, busy, error_)) return false;
    }
    if (!ListVdir(dir_, listing_, leftovers, missing, error_)) return false;
    if (!missing) {
      if (!IdentifyVdir(dir_, identity, error_)) return false;
      if (!leftovers.empty() && !options_.dry_run) {
        RemoveVdirLeftovers(dir_, leftovers);
        report_ << leftovers.size() << " temporary file" << (leftovers.size() == 1 ? "" : "s")
                << " of a sync cut short removed\n";
      }
    } else {
      identity.path = AbsolutePath(dir_);
    }
    // What a sync reads once (the counts that tell whether every card has
    // its UID, the memory of the folder) is not worth a large cache.
    LeanCache();
    // The UIDs of every card and the folder's identity, committed before
    // any file is written (a dry run rolls them back at once).
    // The UIDs of many cards are made in short transactions of their own.
    std::int64_t made = 0;
    if (!options_.dry_run && !ids_.AssignMissing(made, error_)) return false;
    if (!table_.BeginBatch()) return Fail(table_.LastError());
    std::int64_t assigned = 0;
    if (!ids_.AssignMissing(assigned, error_) ||
        !state_.UseFolder(identity, AbsolutePath(dir_), !options_.dry_run, error_)) {
      table_.RollbackBatch();
      return false;
    }
    if (options_.dry_run) table_.RollbackBatch();
    else if (!table_.CommitBatch())
      return Fail(table_.LastError());
    // The rest is read outside any transaction; each step takes the lock
    // only to check and store what it found.
    LeanCache();
    step_started_ = std::chrono::steady_clock::now();
    BeginRead();
    const bool ok = Work(missing);
    EndRead();
    return ok;
  }

 private:
  struct Row {
    explicit Row(SyncedFile f) : file(std::move(f)) {}
    SyncedFile file;
    bool seen = false;           // its file is in the folder
    bool handled = false;        // settled by the pass over the files
    bool dirty = false;          // to be saved
    bool forget = false;         // to be forgotten
    std::int64_t card_rev = -1;  // its card's revision when the sync began; -1: no card
    bool fields_loaded = false;  // file.fields read from the card file (they are read when needed)
    bool remove_card = false;    // its card goes (its file went)
    bool stale = false;          // its card was stored at the desk since it was read
    bool added = false;          // its card came in from its file in this step
    bool rev_now = false;        // in step with the card as it is now: its revision is kept
    bool replace_prior = false, drop_prior = false;
    // What the step under way does with the row, only for the rows it
    // touches: the memory of a sync goes with what changed.
    struct Work {
      std::optional<std::string> copy;      // the contact's vCard to remember
      std::optional<std::size_t> write;     // position in writes_
      std::optional<ContactRecord> update;  // the card as it is to be, stored once its file is written
      std::optional<ContactRecord> insert;  // its card, to come in from its file
      std::string insert_uid;               // with this UID
      // The card's revision when its value was read for this step: a card
      // stored at the desk since waits for the next sync.
      std::optional<std::int64_t> planned_rev;
      // What the contact was as it last came in from the folder: kept when
      // the desk's changes are written into it (replace_prior: this one
      // replaces one kept before); dropped when the copy itself came in.
      std::optional<std::string> prior;
    };
    std::unique_ptr<Work> work;
    Work& W() {
      if (!work) work = std::make_unique<Work>();
      return *work;
    }
  };

  bool Fail(const std::string& what) {
    if (error_.empty()) error_ = what;
    return false;
  }

  bool Work(bool missing) {
    // A file as it was, whose card is as it was, is only marked in the
    // listing; the others go straight into the rows: a deque grows without
    // moving them, and the names they hold are the keys of by_file_.
    std::size_t synced_here = 0;
    if (!state_.Load(
            [this, &synced_here](SyncedFile&& f, std::int64_t rev) {
              ++synced_here;
              const std::size_t at = listing_.Find(f.file);
              if (at != VdirListing::npos && listing_.Stat(at) == f.stat && rev == f.synced_rev) {
                listing_.SetMark(at, kInStep);
                return;
              }
              const std::size_t r = rows_.size();
              rows_.emplace_back(std::move(f));
              rows_[r].card_rev = rev;
              by_file_.emplace(rows_[r].file.file, r);
              by_card_.emplace(rows_[r].file.card, r);
              if (at != VdirListing::npos) {
                rows_[r].seen = true;
                listing_.SetMark(at, static_cast<std::uint32_t>(kFirstRow + r));
              }
            },
            error_))
      return false;
    // A wrong or unmounted folder must not empty the card file.
    if ((missing || listing_.empty()) && !options_.allow_empty) {
      const std::int64_t synced = state_.CountAll();
      if (synced != 0) {
        const bool here = synced_here != 0;
        const std::int64_t n = here ? static_cast<std::int64_t>(synced_here) : synced;
        return Fail(dir_ + (missing ? " does not exist" : " holds no vCard files") + ", but " +
                    std::to_string(n) + " card" + (n == 1 ? " was" : "s were") + " synced " +
                    (here ? "with it" : "with a folder") +
                    " before; nothing was changed (if this is the right folder, --allow-empty goes ahead" +
                    (here ? " and removes those cards)" : ")"));
      }
    }
    missing_ = missing;

    for (std::size_t at = 0; at < listing_.size(); ++at)
      if (listing_.Mark(at) != kInStep && (!TakeFile(at) || !StepDone())) return false;
    const std::size_t known = rows_.size();
    for (std::size_t r = 0; r < known; ++r) {
      if (rows_[r].forget || rows_[r].handled) continue;
      if (!(rows_[r].seen ? CardSide(r) : FileGone(r)) || !StepDone()) return false;
    }
    // The cards never synced with the folder, a page at a time (read
    // between the steps, so each page sees what the steps before stored).
    // Once their step is done, their rows go: the card file has them (or,
    // in a dry run, would), and each card comes up once, so a first sync
    // of many cards holds only a step's worth.
    const std::size_t settled = rows_.size();
    std::vector<std::int64_t> page;
    for (std::int64_t after = std::numeric_limits<std::int64_t>::min();;) {
      if (!state_.CardsNotSynced(after, 512, page, error_)) return false;
      if (page.empty()) break;
      for (const std::int64_t card : page) {
        if (by_card_.contains(card)) continue;
        if (!NewCard(card) || !StepDone()) return false;
        if (step_rows_.empty()) Release(settled);
      }
      after = page.back();
    }
    if (!Step()) return false;
    if (options_.dry_run) {
      // A dry run makes no UIDs (it rolls back the transaction that would
      // have made them), so the cards without one are not among the pages:
      // each would get a file of its own.
      const std::int64_t with_uid = ids_.Count(), cards = table_.RecordCount();
      if (with_uid >= 0 && cards > with_uid) summary_.files_written += cards - with_uid;
    }
    return true;
  }

  // The rows from first on, their steps all done.
  void Release(std::size_t first) {
    for (std::size_t r = first; r < rows_.size(); ++r) {
      by_file_.erase(rows_[r].file.file);
      by_card_.erase(rows_[r].file.card);
    }
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.end());
  }

  // The fields of row r as last in step, read from the card file when
  // first needed; null (error set) when they cannot be read.
  const std::string* FieldsOf(std::size_t r) {
    Row& row = rows_[r];
    if (!row.fields_loaded && row.file.item != 0 &&
        !state_.LoadFields(row.file.item, row.file.fields, error_))
      return nullptr;
    row.fields_loaded = true;
    return &row.file.fields;
  }

  bool Card(std::int64_t id, ContactRecord& card) {
    if (table_.GoTo(id) && table_.Retrieve(card)) return true;
    return Fail(table_.LastError());
  }

  std::int64_t RevOf(std::int64_t card) {
    CardIdentity id;
    return ids_.Get(card, id) ? id.rev : 0;
  }

  // Row r's file is to be bytes; replaces is the file there as read (none
  // for a file that is to be new).
  void Write(std::size_t r, std::string bytes, std::optional<VdirStat> replaces) {
    Row& row = rows_[r];
    row.file.hash = HashOf(bytes);
    if (row.W().write) {
      writes_[*row.W().write].bytes = bytes;
    } else {
      row.W().write = writes_.size();
      VdirWrite w;
      w.name = row.file.file;
      w.bytes = bytes;
      w.replaces = replaces;
      writes_.push_back(std::move(w));
    }
    row.W().copy = std::move(bytes);
    Touch(r);
  }

  void Touch(std::size_t r) {
    if (!rows_[r].dirty) step_rows_.push_back(r);
    rows_[r].dirty = true;
  }

  std::size_t AddRow(SyncedFile f) {
    const std::size_t r = rows_.size();
    rows_.emplace_back(std::move(f));
    by_file_[rows_[r].file.file] = r;
    by_card_[rows_[r].file.card] = r;
    rows_[r].seen = rows_[r].handled = true;
    rows_[r].fields_loaded = true;
    Touch(r);
    return r;
  }

  void Skip(const std::string& name, const std::string& why) {
    report_ << ShownInReport(name) << ": " << ShownInReport(why) << "; skipped\n";
    ++summary_.files_skipped;
  }

  // One step's worth found: it is written and stored.
  bool StepDone() {
    ++step_items_;
    if (step_items_ < kStepItems && std::chrono::steady_clock::now() - step_started_ < kStepTime) return true;
    if (!Step()) return false;
    BeginRead();
    step_started_ = std::chrono::steady_clock::now();
    return true;
  }

  // What a step reads of the card file between two steps is read in one
  // read transaction: one look at the card file's locks for the step, not
  // one for every query. The card file keeps a write-ahead log, so a
  // reader never holds up the desk's stores; the step ends it before it
  // takes the lock, and checks there what the desk stored meanwhile.
  void BeginRead() {
    if (options_.dry_run || reading_) return;
    std::string ignored;
    reading_ = RunStoreSql(table_.Store(), "BEGIN", ignored);
  }
  void EndRead() {
    if (!reading_) return;
    std::string ignored;
    if (!RunStoreSql(table_.Store(), "COMMIT", ignored)) RunStoreSql(table_.Store(), "ROLLBACK", ignored);
    reading_ = false;
  }

  // The step's share of the lock: the revisions of the cards it read are
  // checked (one the desk stored since waits for the next sync), its files
  // renamed into place, its card changes and what is in step stored, and
  // the transaction committed.
  bool Step() {
    EndRead();
    if (writes_.empty() && removals_.empty() && step_rows_.empty()) {
      step_items_ = 0;
      return true;
    }
    if (!options_.dry_run) {
      if (missing_ && !writes_.empty()) {
        if (!MakeVdir(dir_, error_)) return false;
        missing_ = false;
      }
      if (!PrepareVdirFiles(dir_, writes_, error_)) return false;
      if (!table_.BeginBatch()) {
        DropVdirTemps(writes_);
        return Fail(table_.LastError());
      }
      LeanCache();  // a step is no bulk load
    }
    const bool ok = Apply();
    if (options_.dry_run) return ok;
    if (!ok) {
      DropVdirTemps(writes_);
      table_.RollbackBatch();
      return false;
    }
    if (!table_.CommitBatch()) return Fail(table_.LastError());
    LeanCache();  // the commit set the card file's own again
    return true;
  }

  void LeanCache() {
    std::string ignored;
    RunStoreSql(table_.Store(), "PRAGMA cache_size=-4096", ignored);
  }

  // Under the lock: places the step's files, then stores the card changes
  // that go with the files written and what is now in step. A file that
  // another program changed since it was read is left for the next sync,
  // and so is the card change that came with it; so is a card the desk
  // stored since it was read.
  bool Apply() {
    step_items_ = 0;
    for (const std::size_t r : step_rows_) {
      Row& row = rows_[r];
      if (!row.W().planned_rev || RevOf(row.file.card) == *row.W().planned_rev) continue;
      row.stale = true;
      if (row.W().write) writes_[*row.W().write].skip = true;
    }
    std::int64_t placed = 0;
    if (!options_.dry_run) {
      if (!PlaceVdirFiles(dir_, writes_, error_)) return false;
      if (!RemoveVdirFiles(dir_, removals_, error_)) return false;
    }
    for (const auto& w : writes_) placed += !w.skip;
    summary_.files_written += placed;
    summary_.files_removed += static_cast<std::int64_t>(removals_.size());
    for (const auto& w : writes_) {
      if (!w.changed_meanwhile) continue;
      --summary_.files_written;
      report_ << ShownInReport(w.name)
              << ": changed by another program while this sync read it; left as it is for the "
              << "next sync\n";
    }
    for (const std::size_t r : step_rows_) {
      Row& row = rows_[r];
      row.dirty = false;
      const bool stale = row.stale;
      row.stale = false;
      row.W().planned_rev.reset();
      if (row.W().write) {
        const VdirWrite& w = writes_[*row.W().write];
        row.W().write.reset();
        if (w.changed_meanwhile || stale) {
          row.W().update.reset();
          row.remove_card = false;
          continue;
        }
        row.file.stat = w.stat;
      }
      if (stale) {
        row.W().update.reset();
        row.remove_card = false;
        row.forget = false;
        continue;
      }
      if (row.W().insert) {
        if (!options_.dry_run) {
          ids_.SetNextUid(row.W().insert_uid);
          if (!table_.Insert(*row.W().insert)) return Fail(table_.LastError());
          row.file.card = table_.LastInsertedId();
          by_card_[row.file.card] = r;
          if (!ReportLikelyDuplicate(row.file.file, *row.W().insert, row.file.card)) return false;
        }
        row.W().insert.reset();
      }
      if (row.W().update) {
        if (!options_.dry_run && (!table_.GoTo(row.file.card) || !table_.Update(*row.W().update)))
          return Fail(table_.LastError());
        ++summary_.cards_updated;
        row.W().update.reset();
      }
      if (row.remove_card) {
        if (!options_.dry_run && (!table_.GoTo(row.file.card) || !table_.Remove()))
          return Fail(table_.LastError());
        ++summary_.cards_removed;
        row.remove_card = false;
      }
      if (options_.dry_run) continue;
      if (row.forget) {
        if (row.file.item != 0 && !state_.Forget(row.file.item, error_)) return false;
        continue;
      }
      if (row.rev_now) row.file.synced_rev = RevOf(row.file.card);
      row.rev_now = false;
      if (!FieldsOf(r)) return false;
      if (!state_.Save(row.file, row.W().copy ? &*row.W().copy : nullptr, error_)) return false;
      if ((row.W().prior || row.drop_prior) &&
          !state_.SetPrior(row.file.item, row.W().prior ? &*row.W().prior : nullptr, row.replace_prior,
                           error_))
        return false;
      row.W().copy.reset();
      row.W().prior.reset();
      row.replace_prior = row.drop_prior = false;
      row.added = false;
    }
    for (const auto& rm : removals_) {
      if (!rm.changed_meanwhile) continue;
      --summary_.files_removed;
      report_ << ShownInReport(rm.name)
              << ": changed by another program while this sync read it; not removed, left for "
              << "the next sync\n";
    }
    for (std::size_t k = 0; k < removals_.size(); ++k) {
      // A file changed since keeps what was in step: the next sync reads it
      // anew and, its card being gone, takes it in again.
      const Row& row = rows_[removal_rows_[k]];
      if (!options_.dry_run && !removals_[k].changed_meanwhile && row.file.item != 0 &&
          !state_.Forget(row.file.item, error_))
        return false;
    }
    for (const std::size_t r : step_rows_) rows_[r].work.reset();
    writes_.clear();
    removals_.clear();
    removal_rows_.clear();
    step_rows_.clear();
    return true;
  }

  // Reads one file of the folder (listed at at) unless it is as it was.
  bool TakeFile(std::size_t at) {
    const std::string name(listing_.Name(at));
    const std::uint32_t mark = listing_.Mark(at);
    const std::size_t r_file = mark >= kFirstRow ? mark - kFirstRow : rows_.size();
    Row* row = mark >= kFirstRow ? &rows_[r_file] : nullptr;
    if (row != nullptr && row->file.stat == listing_.Stat(at)) return true;
    std::string bytes, why;
    VdirStat read;
    if (!ReadVdirFile(dir_, name, bytes, read, why)) {
      Skip(name, why);
      if (row != nullptr) row->handled = true;
      return true;
    }
    const std::int64_t hash = HashOf(bytes);
    if (row != nullptr && row->file.hash == hash) {
      row->file.stat = read;
      Touch(r_file);
      return true;  // touched, not changed: the card side is still looked at
    }
    std::vector<exchange::RawCard> found;
    std::istringstream in(bytes);
    std::string work;
    const bool ok = exchange::ReadVCard(
        in,
        [&](exchange::RawCard& raw) {
          exchange::Convert(raw, work);
          found.push_back(raw);
          return found.size() < 2;
        },
        why);
    if (row != nullptr) row->handled = true;
    if (!ok && found.size() < 2) {
      Skip(name, why);
      return true;
    }
    if (found.size() != 1) {
      Skip(name, found.empty() ? "holds no vCard" : "holds more than one vCard");
      return true;
    }
    exchange::RawCard& raw = found[0];
    if (!raw.uid.empty() && !UsableUid(raw.uid)) {
      Skip(name, "its UID holds control characters or is longer than 255 bytes");
      return true;
    }
    const ContactRecord& from_file = raw.card;
    if (row != nullptr && row->card_rev >= 0) {
      const std::string* fields = FieldsOf(r_file);
      if (fields == nullptr) return false;
      const ContactRecord base = UnpackFields(*fields);
      return Merge(r_file, from_file, &base, bytes, read);
    }
    if (row != nullptr) {  // its card went meanwhile: the file comes in anew
      row->forget = true;
      Touch(r_file);
      by_card_.erase(row->file.card);
    }
    std::int64_t card = 0;
    if (!raw.uid.empty() && ids_.Find(raw.uid, card, error_)) {
      const auto other = by_card_.find(card);
      if (other == by_card_.end()) {
        // A card whose own file is in step (so not among the rows).
        std::string file;
        if (!state_.FileOfCard(card, file, error_)) return false;
        if (!file.empty()) {
          Skip(name, "its UID " + raw.uid + " is also the UID of " + file);
          return true;
        }
      } else if (!rows_[other->second].forget) {
        Row& was = rows_[other->second];
        if (listing_.Find(was.file.file) != VdirListing::npos) {
          Skip(name, "its UID " + raw.uid + " is also the UID of " + was.file.file);
          return true;
        }
        // The contact's file was renamed: the same contact under a new name.
        const std::size_t r = other->second;
        by_file_.erase(was.file.file);
        was.file.file = name;
        by_file_[was.file.file] = r;
        was.seen = was.handled = true;
        const std::string* fields = FieldsOf(r);
        if (fields == nullptr) return false;
        const ContactRecord base = UnpackFields(*fields);
        return Merge(r, from_file, &base, bytes, read);
      }
      // A file that names a card never synced with it (written by a sync
      // cut short, or the folder's memory lost): the same contact.
      const std::size_t r = AddRow({0, name, card, read, hash, 0, std::string()});
      return Merge(r, from_file, nullptr, bytes, read);
    }
    if (!error_.empty()) return false;
    if (from_file.Trimmed(0).empty() && from_file.Trimmed(1).empty()) {
      Skip(name, "no contact name and no company");
      return true;
    }
    if (!raw.uid.empty()) {
      // Two new files of one UID in a step: the second waits (it is then
      // matched with the card the first one made).
      if (const auto other = pending_uids_.find(raw.uid); other != pending_uids_.end()) {
        Skip(name, "its UID " + raw.uid + " is also the UID of " + other->second);
        return true;
      }
      pending_uids_.emplace(raw.uid, name);
    }
    ++summary_.cards_added;
    const std::size_t r = rows_.size();
    rows_.emplace_back(SyncedFile{0, name, 0, read, hash, 0, PackFields(from_file)});
    rows_[r].fields_loaded = true;
    by_file_[rows_[r].file.file] = r;
    rows_[r].seen = rows_[r].handled = true;
    Touch(r);
    rows_[r].W().insert = from_file;
    rows_[r].W().insert_uid = raw.uid.empty() ? NewCardUid() : raw.uid;
    rows_[r].W().copy = bytes;
    rows_[r].added = true;
    rows_[r].rev_now = true;
    return true;
  }

  // The file's contact against its card: base is the card as last in step
  // (none for a file never synced, whose card then wins every difference).
  bool Merge(std::size_t r, const ContactRecord& from_file, const ContactRecord* base,
             const std::string& bytes, const VdirStat& read) {
    const std::int64_t id = rows_[r].file.card;
    const std::int64_t rev = RevOf(id);  // before the card: a store between is seen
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
        report_ << "conflict: \"" << ShownInReport(WhoIsUtf8(card)) << "\", "
                << kFieldNames[static_cast<std::size_t>(i)] << ": card file \""
                << ShownInReport(FieldUtf8(card.Trimmed(i))) << "\", " << ShownInReport(rows_[r].file.file)
                << " \"" << ShownInReport(FieldUtf8(from_file.Trimmed(i)))
                << "\"; the card file's value is kept\n";
      }
    }
    Row& row = rows_[r];
    row.file.fields = PackFields(merged);
    row.fields_loaded = true;
    row.file.stat = read;
    row.rev_now = true;
    row.W().planned_rev = rev;
    Touch(r);
    if (merged == from_file) {
      row.file.hash = HashOf(bytes);
      row.W().copy = bytes;
      row.drop_prior = true;
    } else {
      row.W().prior = bytes;
      row.replace_prior = true;
      Write(r, PatchVCard(bytes, from_file, merged), read);
    }
    if (!(merged == card)) row.W().update = merged;  // stored with the step, once the file is written
    return true;
  }

  // A file as it was: what changed at the desk goes into it.
  bool CardSide(std::size_t r) {
    Row& row = rows_[r];
    const VdirStat listed = listing_.Stat(listing_.Find(row.file.file));
    if (row.card_rev < 0) {  // the card is gone: so goes its file
      removals_.push_back({row.file.file, listed});
      removal_rows_.push_back(r);
      row.forget = true;
      return true;
    }
    // A card the desk stores after the sync began waits for the next one.
    if (row.card_rev == row.file.synced_rev) return true;
    const std::int64_t rev = RevOf(row.file.card);
    ContactRecord card;
    if (!Card(row.file.card, card)) return false;
    row.rev_now = true;
    row.W().planned_rev = rev;
    Touch(r);
    const std::string* fields = FieldsOf(r);
    if (fields == nullptr) return false;
    const ContactRecord base = UnpackFields(*fields);
    if (card == base) return true;
    std::string copy;
    if (!state_.LoadCopy(row.file.item, copy, error_)) return false;
    row.file.fields = PackFields(card);
    row.fields_loaded = true;
    Write(r, PatchVCard(copy, base, card), listed);
    row.W().prior = std::move(copy);  // unless an older one is kept
    return true;
  }

  // A file removed from the folder removes its card, unless the card was
  // changed here since: then the file comes back with the change.
  bool FileGone(std::size_t r) {
    Row& row = rows_[r];
    if (row.card_rev < 0) {
      row.forget = true;
      Touch(r);
      return true;
    }
    const std::int64_t rev = RevOf(row.file.card);
    ContactRecord card;
    if (!Card(row.file.card, card)) return false;
    row.W().planned_rev = rev;
    const std::string* fields = FieldsOf(r);
    if (fields == nullptr) return false;
    const ContactRecord base = UnpackFields(*fields);
    if (row.card_rev != row.file.synced_rev && !(card == base)) {
      std::string copy;
      if (!state_.LoadCopy(row.file.item, copy, error_)) return false;
      ++summary_.conflicts;
      report_ << "conflict: \"" << ShownInReport(WhoIsUtf8(card)) << "\": " << ShownInReport(row.file.file)
              << " was removed from the folder, but the card was changed here since; it is written again\n";
      row.file.fields = PackFields(card);
      row.fields_loaded = true;
      row.rev_now = true;
      Write(r, PatchVCard(copy, base, card), std::nullopt);
      return true;
    }
    row.remove_card = true;
    row.forget = true;
    Touch(r);
    return true;
  }

  // Another card with the same name and one of the same numbers: said,
  // both kept.
  bool ReportLikelyDuplicate(const std::string& file, const ContactRecord& card, std::int64_t id) {
    const std::string_view name = card.Trimmed(0), one = card.Trimmed(8), two = card.Trimmed(9);
    if (name.empty() || (one.empty() && two.empty())) return true;
    if (!same_) {
      same_ = std::make_unique<StoreStatement>(
          table_.Store(),
          "SELECT rowid FROM \"Name\" WHERE \"HEADING1\" = ?1 AND rowid <> ?4 AND "
          "(\"PHONE1\" IN (?2, ?3) OR \"PHONE2\" IN (?2, ?3)) LIMIT 1");
    }
    same_->BindText(1, name);
    same_->BindText(2, one.empty() ? two : one);
    same_->BindText(3, two.empty() ? one : two);
    same_->BindInt(4, id);
    const bool found = same_->Row();
    same_->Reset();
    if (!found) return true;
    ++summary_.likely_duplicates;
    report_ << ShownInReport(file) << ": \"" << ShownInReport(WhoIsUtf8(card))
            << "\" has the name and a number of a card already there; a likely duplicate, both kept\n";
    return true;
  }

  // A card never synced with the folder: a new file named after its UID.
  bool NewCard(std::int64_t id) {
    CardIdentity identity;
    if (!ids_.Get(id, identity)) return true;  // gone since the sync began
    ContactRecord card;
    if (!Card(id, card)) return false;
    std::string name = identity.uid + ".vcf";
    if (!FileSafe(identity.uid) || listing_.Find(name) != VdirListing::npos || by_file_.contains(name))
      name = NewCardUid() + ".vcf";
    const std::size_t r = AddRow({0, name, id, {}, 0, identity.rev, PackFields(card)});
    rows_[r].rev_now = true;
    rows_[r].W().planned_rev = identity.rev;
    Write(r, VCardOf(card, identity.uid, RevisionTime(identity.changed)), std::nullopt);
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
  VdirLock lock_;
  bool missing_ = false;
  // The folder's files; each marked 0 (no file of that name was in step),
  // kInStep (in step, card and file as they were: not among the rows) or
  // kFirstRow + its row.
  static constexpr std::uint32_t kInStep = 1, kFirstRow = 2;
  VdirListing listing_;
  // The files in step whose file or card changed since, the files gone,
  // the files and cards new to the folder.
  std::deque<Row> rows_;
  std::unordered_map<std::string_view, std::size_t> by_file_;  // names held by rows_
  std::unordered_map<std::int64_t, std::size_t> by_card_;
  // The step under way.
  std::vector<VdirWrite> writes_;
  bool reading_ = false;  // a read transaction is open (BeginRead)
  std::vector<VdirRemoval> removals_;
  std::vector<std::size_t> removal_rows_, step_rows_;
  std::size_t step_items_ = 0;
  std::chrono::steady_clock::time_point step_started_;
  std::unique_ptr<StoreStatement> same_;
  std::unordered_map<std::string, std::string> pending_uids_;  // UIDs of new files -> their files
};

}  // namespace

bool SyncCards(ContactTable& table, const std::string& dir, const SyncOptions& options, std::ostream& report,
               SyncSummary& summary, std::string& error) {
  error.clear();
  if (Sync(table, dir, options, report, summary, error).Run()) return true;
  error = ShownInReport(error);
  return false;
}

}  // namespace morvane
