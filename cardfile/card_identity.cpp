// Card UIDs and revisions in table card_identity, kept in step with table
// Name through the store's write observer; the making and checking of every
// table kept beside Name.
#include "cardfile/card_identity.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <vector>

#include "platform/store/store_statement.h"
#include "platform/text/utf8.h"

namespace morvane {

namespace {

struct SideTable {
  const char* name;
  const char* create;
  const char* columns[12];
};

// Every table kept beside Name. A new column goes at the end of a list.
constexpr SideTable kSideTables[] = {
    {"card_identity",
     "CREATE TABLE IF NOT EXISTS card_identity(card INTEGER PRIMARY KEY, uid TEXT NOT NULL UNIQUE, "
     "rev INTEGER NOT NULL, changed INTEGER NOT NULL)",
     {"card", "uid", "rev", "changed"}},
    // A file of a synced folder: its name, what it was like (size, change
    // time, inode, content hash) and the card's fields and revision when
    // they were last in step.
    {"sync_file",
     "CREATE TABLE IF NOT EXISTS sync_file(item INTEGER PRIMARY KEY, dir TEXT NOT NULL, file TEXT NOT NULL, "
     "card INTEGER NOT NULL, size INTEGER NOT NULL, mtime_ns INTEGER NOT NULL, inode INTEGER NOT NULL, "
     "hash INTEGER NOT NULL, synced_rev INTEGER NOT NULL, fields BLOB NOT NULL, UNIQUE(dir, file))",
     {"item", "dir", "file", "card", "size", "mtime_ns", "inode", "hash", "synced_rev", "fields"}},
    // A synced folder by what it is: the file system and inode of the
    // folder and its resolved path; key is what its files are kept under.
    {"sync_folder",
     "CREATE TABLE IF NOT EXISTS sync_folder(key TEXT PRIMARY KEY, device INTEGER NOT NULL, "
     "inode INTEGER NOT NULL, path TEXT NOT NULL)",
     {"key", "device", "inode", "path"}},
    // The contact as it was when it last came in from its folder, kept
    // while the sync has since written the desk's changes into it: what
    // the other side of a CardDAV sync last agreed on (the merge's base).
    {"sync_prior",
     "CREATE TABLE IF NOT EXISTS sync_prior(item INTEGER PRIMARY KEY, vcard BLOB NOT NULL)",
     {"item", "vcard"}},
    // The contact's own vCard as last synced, kept whole.
    {"sync_copy",
     "CREATE TABLE IF NOT EXISTS sync_copy(item INTEGER PRIMARY KEY, vcard BLOB NOT NULL)",
     {"item", "vcard"}},
};

std::int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool PrepareSideTables(const IndexedTableStore& store, std::string& error) {
  bool missing = false;
  for (const auto& t : kSideTables) {
    StoreStatement cols(store, "SELECT name FROM pragma_table_info(?1)");
    cols.BindText(1, t.name);
    int have = 0, want = 0;
    bool any = false;
    while (cols.Row()) {
      any = true;
      const std::string_view name = cols.Bytes(0);
      for (const char* c : t.columns)
        if (c != nullptr && name == c) ++have;
    }
    if (cols.Failed()) {
      error = "cannot read the tables: " + cols.Error();
      return false;
    }
    for (const char* c : t.columns) want += c != nullptr;
    if (!any) missing = true;
    else if (have != want) {
      error = std::string("it holds a table ") + t.name + " that is not the card file's own";
      return false;
    }
  }
  if (!missing || store.ReadOnly()) return true;
  std::string sql = "BEGIN IMMEDIATE;";
  for (const auto& t : kSideTables) sql += std::string(t.create) + ";";
  sql += "COMMIT;";
  if (!RunStoreSql(store, sql.c_str(), error)) {
    std::string ignored;
    RunStoreSql(store, "ROLLBACK", ignored);
    error = "cannot add the tables of the card identities: " + error;
    return false;
  }
  return true;
}

std::string NewCardUid() {
  static std::mutex mutex;
  static std::mt19937_64 random{std::random_device{}() ^
                                (static_cast<std::uint64_t>(std::random_device{}()) << 32)};
  static std::uint64_t last_ms = 0, sequence = 0;
  std::uint64_t ms, seq, tail;
  {
    std::lock_guard lock(mutex);
    ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
    if (ms <= last_ms) {
      ms = last_ms;
      ++sequence;  // several in one millisecond stay in order
    } else {
      last_ms = ms;
      sequence = random() & 0x1FF;
    }
    seq = sequence & 0xFFF;
    if (sequence > 0xFFF) {  // the sequence ran out: the next millisecond
      last_ms = ++ms;
      sequence = seq = 0;
    }
    tail = random();
  }
  // Time-ordered layout: 48 bits of milliseconds, version 7, 12 bits of
  // sequence, variant, 62 random bits.
  const std::uint64_t hi = (ms << 16) | 0x7000 | seq;
  const std::uint64_t lo = (tail & 0x3FFFFFFFFFFFFFFFull) | 0x8000000000000000ull;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const std::uint64_t word = i < 8 ? hi : lo;
    const int shift = 56 - 8 * (i % 8);
    const auto byte = static_cast<unsigned>((word >> shift) & 0xFF);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

bool UsableUid(std::string_view uid) {
  if (uid.empty() || uid.size() > 255) return false;
  std::u32string text;
  if (!DecodeUtf8(uid, text)) return false;
  for (const char32_t c : text)
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029) return false;
  return true;
}

std::string RevisionTime(std::int64_t seconds) {
  const auto days =
      std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{seconds}});
  const std::chrono::year_month_day ymd{days};
  const std::int64_t in_day = seconds - std::chrono::sys_seconds{days}.time_since_epoch().count();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

CardIdentities::CardIdentities(IndexedTableStore& store) : store_(store) {}
CardIdentities::~CardIdentities() { Detach(); }

bool CardIdentities::Attach(std::string& error) {
  Detach();
  if (!PrepareSideTables(store_, error)) return false;
  // A read-only file whose identities were never added: nothing to keep.
  StoreStatement there(store_, "SELECT 1 FROM sqlite_master WHERE name = 'card_identity'");
  if (!there.Row()) return true;
  there.Reset();
  clear_ = std::make_unique<StoreStatement>(store_, "DELETE FROM card_identity WHERE card = ?1");
  // A card number that a card removed outside the program left behind
  // starts afresh.
  insert_ = std::make_unique<StoreStatement>(
      store_,
      "INSERT INTO card_identity(card, uid, rev, changed) VALUES(?1, ?2, 1, ?3) "
      "ON CONFLICT(card) DO UPDATE SET uid = excluded.uid, rev = 1, changed = excluded.changed");
  bump_ = std::make_unique<StoreStatement>(
      store_,
      "INSERT INTO card_identity(card, uid, rev, changed) VALUES(?1, ?2, 1, ?3) "
      "ON CONFLICT(card) DO UPDATE SET rev = rev + 1, changed = excluded.changed");
  find_ = std::make_unique<StoreStatement>(store_, "SELECT card FROM card_identity WHERE uid = ?1");
  get_ =
      std::make_unique<StoreStatement>(store_, "SELECT uid, rev, changed FROM card_identity WHERE card = ?1");
  if (!clear_->Ok() || !insert_->Ok() || !bump_->Ok() || !find_->Ok()) {
    error = "cannot use the card identities: " + clear_->Error();
    Detach();
    return false;
  }
  store_.SetWriteObserver(
      [this](std::int64_t card, IndexedTableStore::Write what) { return Observe(card, what); });
  attached_ = true;
  return true;
}

void CardIdentities::Detach() {
  if (attached_) store_.SetWriteObserver(nullptr);
  attached_ = false;
  clear_.reset();
  insert_.reset();
  bump_.reset();
  find_.reset();
  get_.reset();
}

bool CardIdentities::Observe(std::int64_t card, IndexedTableStore::Write what) {
  switch (what) {
    case IndexedTableStore::Write::kDelete: clear_->BindInt(1, card); return clear_->Run();
    case IndexedTableStore::Write::kInsert: {
      // The many cards of an import without UIDs of their own get theirs
      // all at once when first needed (AssignMissing), which costs a
      // fraction of one statement per card.
      if (next_uid_.empty() && store_.InBatch()) return true;
      insert_->BindInt(1, card);
      insert_->BindText(2, next_uid_.empty() ? NewCardUid() : next_uid_);
      insert_->BindInt(3, Now());
      next_uid_.clear();
      return insert_->Run();
    }
    case IndexedTableStore::Write::kUpdate:
      bump_->BindInt(1, card);
      bump_->BindText(2, NewCardUid());
      bump_->BindInt(3, Now());
      return bump_->Run();
  }
  return false;
}

bool CardIdentities::AssignMissing(std::int64_t& assigned, std::string& error) {
  assigned = 0;
  if (!attached_) {
    error = "the card file may not be written";
    return false;
  }
  // A card file that may only be read keeps the cards it has as they are.
  if (store_.ReadOnly()) return true;
  // Every card has one when there are as many identities as cards (they
  // go with their cards), which costs no scan of the cards.
  if (Count() == store_.RecordCount()) return true;
  const bool own = !store_.InBatch();
  // Time-ordered UIDs made in one statement: 48 bits of milliseconds, the
  // version, the card's number (so that they go to the end of the UID
  // index in order), the variant and 18 random bits. Outside a batch they
  // are made in transactions of a range of card numbers each, so that no
  // other writer waits long for the file.
  StoreStatement add(store_,
                     "INSERT INTO card_identity(card, uid, rev, changed) "
                     "SELECT n.rowid, printf('%08x-%04x-7%03x-%04x-%012x', ?1 >> 16, ?1 & 65535, "
                     "(n.rowid >> 44) & 4095, 32768 | ((n.rowid >> 30) & 16383), "
                     "((n.rowid & 1073741823) << 18) | (random() & 262143)), 1, ?2 "
                     "FROM \"Name\" n WHERE n.rowid BETWEEN ?3 AND ?4 AND "
                     "NOT EXISTS (SELECT 1 FROM card_identity i WHERE i.card = n.rowid) ORDER BY n.rowid");
  std::int64_t last = 0;
  {
    StoreStatement top(store_, "SELECT max(rowid) FROM \"Name\"");
    if (top.Row()) last = top.Int(0);
  }
  constexpr std::int64_t kRange = 20000;
  for (std::int64_t from = std::numeric_limits<std::int64_t>::min(); from <= last;) {
    const std::int64_t to = own ? (from < 0 ? 0 : from) + kRange - 1 : last;
    if (own && !RunStoreSql(store_, "BEGIN IMMEDIATE", error)) return false;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    add.BindInt(1, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    add.BindInt(2, std::chrono::duration_cast<std::chrono::seconds>(now).count());
    add.BindInt(3, from);
    add.BindInt(4, to);
    if (!add.Run()) {
      error = "cannot store the card identities: " + add.Error();
      std::string ignored;
      if (own) RunStoreSql(store_, "ROLLBACK", ignored);
      return false;
    }
    assigned += add.Changes();
    if (own && !RunStoreSql(store_, "COMMIT", error)) {
      std::string ignored;
      RunStoreSql(store_, "ROLLBACK", ignored);
      return false;
    }
    if (to >= last) break;
    from = to + 1;
  }
  return true;
}

bool CardIdentities::Find(std::string_view uid, std::int64_t& card, std::string& error) {
  if (!find_) return false;
  find_->BindText(1, uid);
  const bool found = find_->Row();
  if (found) card = find_->Int(0);
  if (find_->Failed()) error = "cannot read the card identities: " + find_->Error();
  find_->Reset();
  return found;
}

std::int64_t CardIdentities::Count() {
  StoreStatement count(store_, "SELECT count(*) FROM card_identity");
  return count.Row() ? count.Int(0) : -1;
}

bool CardIdentities::Get(std::int64_t card, CardIdentity& id) {
  if (!get_) return false;
  get_->BindInt(1, card);
  const bool found = get_->Row();
  if (found) {
    id.uid.assign(get_->Bytes(0));
    id.rev = get_->Int(1);
    id.changed = get_->Int(2);
  }
  get_->Reset();
  return found;
}

bool CardIdentities::ForEach(const std::function<bool(std::int64_t, const CardIdentity&)>& visit,
                             std::string& error) {
  StoreStatement all(store_, "SELECT card, uid, rev, changed FROM card_identity ORDER BY card");
  CardIdentity id;
  while (all.Row()) {
    id.uid.assign(all.Bytes(1));
    id.rev = all.Int(2);
    id.changed = all.Int(3);
    if (!visit(all.Int(0), id)) return true;
  }
  if (all.Failed()) {
    // No table in a read-only file that never had identities: no cards have one.
    if (!attached_ && store_.ReadOnly()) return true;
    error = "cannot read the card identities: " + all.Error();
    return false;
  }
  return true;
}

}  // namespace morvane
