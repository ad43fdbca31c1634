#include "platform/indexed_table_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/record_counter.h"

namespace morvane {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// A batch that grows beyond twice the records the table held, plus this
// many, drops its indexes and rebuilds them at commit: from there on that
// is cheaper than inserting into every index.
constexpr std::int64_t kBulkThreshold = 2000;
// Page cache of a connection, in KiB: holds the upper levels of the table
// and its ten indexes at a million records, so that a durable insert or
// update reads few pages from the file.
constexpr const char* kCacheSize = "PRAGMA cache_size=-32768";
// During the load of a big batch: the new table pages stay in memory.
constexpr const char* kBulkCacheSize = "PRAGMA cache_size=-65536";
// While the indexes are built: small sort runs, so that helper threads
// sort them side by side. (Also for the start-up count of the records.)
constexpr const char* kSortCacheSize = "PRAGMA cache_size=-2000";
constexpr std::size_t kMaxColumns = 64;
constexpr const char* kReplaced =
    "the file was deleted or replaced by another program while it was open, so the change is not in it";
constexpr const char* kNotKept =
    "the record was not kept: something in the file (a trigger another program put there) removed or changed it";
constexpr const char* kChangedWhileRead =
    "another program wrote to the file while it was read (it may only be read here); try again";

bool IsPlainWord(std::string_view s) {
  if (s.empty() || s.size() > 64) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && i > 0)) return false;
  }
  return true;
}

std::string Quoted(std::string_view word) {
  std::string q = "\"";
  q += word;
  q += '"';
  return q;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::uint64_t BigEndian(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// True when a write-ahead log or its shared-memory index lies beside path.
bool LogBeside(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path + "-wal", ec) || std::filesystem::exists(path + "-shm", ec);
}

// True when a log with something in it lies beside path.
bool LogHoldsPages(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path + "-wal", ec);
  return !ec && size > 0;
}

// path as an SQLite file URI that reads it immutable: without locks and
// without its log.
std::string ImmutableUri(const std::string& path) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).string();
  if (ec) full = path;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : full) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri + "?immutable=1";
}

// Same file, same size, not written since: what a read of an immutable
// file needs to be sure of.
bool SameFileUnchanged(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Navigation statements kept per index and for the rowid order.
enum Which { kFirst, kLast, kSeek, kNextEqual, kNextGreater, kPrevEqual, kPrevLess, kWhichCount };

}  // namespace

// A prepared statement; reset after every use so that no read snapshot or
// lock is held between calls.
struct IndexedTableStore::Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() {
    if (s != nullptr) sqlite3_finalize(s);
  }
  void BindBlob(int i, std::string_view v) {
    // A null pointer would bind NULL; an empty value must stay an empty BLOB.
    sqlite3_bind_blob(s, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
  void BindText(int i, std::string_view v) {
    sqlite3_bind_text(s, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(s); }
  std::int64_t Int(int col) const { return sqlite3_column_int64(s, col); }
  std::string Blob(int col) const {
    const void* p = sqlite3_column_blob(s, col);
    const int n = sqlite3_column_bytes(s, col);
    if (p == nullptr || n <= 0) return {};
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(n));
  }
  void BlobInto(int col, std::string& into) const {
    const void* p = sqlite3_column_blob(s, col);
    const int n = sqlite3_column_bytes(s, col);
    if (p == nullptr || n <= 0) into.clear();
    else into.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
  }
  std::string Text(int col) const {
    const unsigned char* p = sqlite3_column_text(s, col);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p));
  }
};

namespace {

// Resets (and unbinds) a statement when the scope ends.
class Using {
 public:
  explicit Using(IndexedTableStore::Stmt& st) : st_(st) {}
  ~Using() {
    sqlite3_reset(st_.s);
    sqlite3_clear_bindings(st_.s);
  }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;

 private:
  IndexedTableStore::Stmt& st_;
};

}  // namespace

// The connection and every statement prepared on it, prepared once.
struct IndexedTableStore::Db {
  sqlite3* handle = nullptr;
  // Read as immutable (see OpenDatabase), and the file as it was then.
  bool immutable = false;
  struct stat seen {};
  // False when the file read as immutable has been written since it was
  // opened: what was read may mix two states of it.
  bool StillAsOpened(const std::string& path) const {
    struct stat now {};
    return !immutable || (::stat(path.c_str(), &now) == 0 && SameFileUnchanged(seen, now));
  }
  // nav[slot][which]: slot 0 is the rowid order, slot i + 1 is index i.
  std::vector<std::array<std::unique_ptr<Stmt>, kWhichCount>> nav;
  std::unique_ptr<Stmt> retrieve, insert, update, read_back, begin, commit, rollback, go_to;
  std::unique_ptr<RecordCounter> counter;

  void DropStatements() {
    nav.clear();
    retrieve.reset();
    insert.reset();
    update.reset();
    read_back.reset();
    counter.reset();
    begin.reset();
    commit.reset();
    rollback.reset();
    go_to.reset();
  }
  ~Db() {
    DropStatements();
    if (handle != nullptr) sqlite3_close_v2(handle);
  }
};

IndexedTableStore::FileKind IndexedTableStore::ProbeFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return FileKind::kAbsent;
  if (!std::filesystem::is_regular_file(path, ec)) return FileKind::kNotDatabase;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return FileKind::kNotDatabase;
  if (size == 0) {
    const auto wal = std::filesystem::file_size(path + "-wal", ec);
    if (ec || wal == 0) return FileKind::kEmpty;
    return FileKind::kDatabase;  // the log holds what was committed
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileKind::kDatabase;  // unreadable: the open that follows says why
  char header[16] = {};
  in.read(header, sizeof header);
  if (in.gcount() != static_cast<std::streamsize>(sizeof header)) return FileKind::kNotDatabase;
  if (std::memcmp(header, "SQLite format 3\0", 16) != 0) return FileKind::kNotDatabase;
  return FileKind::kDatabase;
}

IndexedTableStore::IndexedTableStore() = default;

// Waits for another connection's lock: as the busy wait says, or else with
// growing pauses up to kBusyTimeoutMs in all; 0 gives up and the statement
// reports SQLITE_BUSY. Nothing may be thrown through SQLite.
int IndexedTableStore::OnBusy(void* self, int attempt) {
  static constexpr int kPauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
  constexpr int kSteps = static_cast<int>(sizeof kPauses / sizeof kPauses[0]);
  auto* store = static_cast<IndexedTableStore*>(self);
  if (store->no_wait_) return 0;
  try {
    if (attempt == 0 && store->busy_observer_) store->busy_observer_();
    if (store->busy_wait_) return store->busy_wait_(attempt) ? 1 : 0;
  } catch (...) {
    return 0;
  }
  int waited = 0;
  for (int i = 0; i < attempt && i < kSteps; ++i) waited += kPauses[i];
  if (attempt >= kSteps) waited += (attempt - kSteps) * kPauses[kSteps - 1];
  if (waited >= kBusyTimeoutMs) return 0;
  sqlite3_sleep(kPauses[attempt < kSteps ? attempt : kSteps - 1]);
  return 1;
}
IndexedTableStore::~IndexedTableStore() { Close(); }

bool IndexedTableStore::Fail(const std::string& what) const {
  error_ = path_ + ": " + what;
  return false;
}

bool IndexedTableStore::FailSql(const std::string& what) const {
  std::string reason = "unknown error";
  if (db_ && db_->handle != nullptr) {
    const int code = sqlite3_extended_errcode(db_->handle) & 0xff;
    switch (code) {
      case SQLITE_NOTADB: reason = "not a database file"; break;
      case SQLITE_CORRUPT: reason = "the file is damaged (" + std::string(sqlite3_errmsg(db_->handle)) + ")"; break;
      case SQLITE_BUSY:
      case SQLITE_LOCKED: reason = "the file is in use by another program and stayed locked"; break;
      case SQLITE_FULL: reason = "the disk is full"; break;
      case SQLITE_READONLY: reason = "the file cannot be written (read-only)"; break;
      case SQLITE_CANTOPEN:
      case SQLITE_IOERR: {
        // With the system's reason where there is one.
        const int e = sqlite3_system_errno(db_->handle);
        if (code == SQLITE_CANTOPEN) reason = e != 0 ? std::strerror(e) : "the file cannot be opened";
        else reason = std::string(sqlite3_errmsg(db_->handle)) + (e != 0 ? std::string(": ") + std::strerror(e) : "");
        break;
      }
      case SQLITE_PERM: reason = "permission denied"; break;
      default: reason = sqlite3_errmsg(db_->handle); break;
    }
  }
  return Fail(what + ": " + reason);
}

bool IndexedTableStore::Exec(const char* sql) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db_->handle, sql, nullptr, nullptr, &msg);
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

IndexedTableStore::Stmt* IndexedTableStore::Prepare(std::unique_ptr<Stmt>& slot,
                                                    const std::string& sql) const {
  if (slot) return slot.get();
  auto st = std::make_unique<Stmt>();
  if (sqlite3_prepare_v3(db_->handle, sql.c_str(), static_cast<int>(sql.size()),
                         SQLITE_PREPARE_PERSISTENT, &st->s, nullptr) != SQLITE_OK) {
    FailSql("cannot prepare a statement");
    return nullptr;
  }
  slot = std::move(st);
  return slot.get();
}

bool IndexedTableStore::OpenDatabase(const std::string& path, bool create) {
  Close();
  path_ = path;
  error_.clear();
  const FileKind kind = ProbeFile(path);
  if (kind == FileKind::kAbsent && !create) return Fail("the file does not exist");
  if (kind == FileKind::kNotDatabase) return Fail("not a database file");
  // A file shorter than its header says has lost pages at its end. (With a
  // write-ahead log present the log may hold the newest pages: skip.) Read
  // here, before SQLite opens the file: closing any other descriptor of the
  // file while the connection is open would drop the connection's locks, and
  // another process could then checkpoint and reset the log under it.
  shorter_than_header_ = false;
  {
    std::error_code ec;
    const auto wal = std::filesystem::file_size(path + "-wal", ec);
    if (kind == FileKind::kDatabase && (ec || wal == 0)) {
      std::ifstream in(path, std::ios::binary);
      unsigned char h[100] = {};
      in.read(reinterpret_cast<char*>(h), sizeof h);
      if (in.gcount() == static_cast<std::streamsize>(sizeof h)) {
        std::uint64_t page = BigEndian(h + 16, 2);
        if (page == 1) page = 65536;
        const std::uint64_t pages = BigEndian(h + 28, 4);
        const bool valid = BigEndian(h + 24, 4) == BigEndian(h + 92, 4) && pages > 0;
        const auto size = std::filesystem::file_size(path, ec);
        shorter_than_header_ = valid && !ec && size < page * pages;
      }
    }
  }
  struct stat before {};
  const bool existed = ::stat(path.c_str(), &before) == 0;
  // A file refused after this (no card file, damaged) keeps the log and
  // shared-memory files it came with: it is not checkpointed on close.
  const bool had_log = LogBeside(path);
  // A WAL file that this user may only read, in a directory they may not
  // write, cannot be read the usual way: SQLite cannot make the -shm file
  // through which it reads the log. With no log beside it everything is in
  // the file itself, which is then read as immutable (without locks);
  // another program could still write it meanwhile, so every read checks
  // afterwards that the file was not written since it was opened.
  for (int attempt = 0;; ++attempt) {
    db_ = std::make_unique<Db>();
    std::string name = path;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create) flags |= SQLITE_OPEN_CREATE;
    if (attempt == 1) {
      name = ImmutableUri(path);
      flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
      db_->immutable = ::stat(path.c_str(), &db_->seen) == 0;
      if (!db_->immutable) {
        db_.reset();
        return Fail("cannot read the database: " + std::string(std::strerror(errno)));
      }
    }
    if (sqlite3_open_v2(name.c_str(), &db_->handle, flags, nullptr) != SQLITE_OK) {
      FailSql("cannot open the file");
      db_.reset();
      return false;
    }
    sqlite3_extended_result_codes(db_->handle, 1);
    sqlite3_busy_handler(db_->handle, &IndexedTableStore::OnBusy, this);
    if (had_log) sqlite3_db_config(db_->handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Connection settings only: nothing here writes to the file.
    Exec("PRAGMA trusted_schema=OFF");
    Exec("PRAGMA synchronous=FULL");
    Exec(kCacheSize);
    // Checkpoints (which copy the log into the file and sync it) come every
    // 4,000 log pages instead of every 1,000: fewer syncs of the database
    // file per durable change. Each commit is still synced to the log.
    Exec("PRAGMA wal_autocheckpoint=4000");
    // After a checkpoint a log that a big batch made long is cut back.
    Exec("PRAGMA journal_size_limit=67108864");
    // Reading the schema tells a database from anything else.
    sqlite3_stmt* probe = nullptr;
    int rc = sqlite3_prepare_v2(db_->handle, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(probe);
    sqlite3_finalize(probe);
    if (rc == SQLITE_ROW) break;
    const int code = sqlite3_extended_errcode(db_->handle) & 0xff;
    const bool unreadable_log = attempt == 0 && !create && (code == SQLITE_READONLY || code == SQLITE_CANTOPEN);
    if (unreadable_log && !LogHoldsPages(path)) continue;
    if (unreadable_log) {
      db_.reset();
      return Fail("cannot read the database: its log " + path +
                  "-wal holds changes that only a user who may write to its directory can read");
    }
    FailSql("cannot read the database");
    db_.reset();
    return false;
  }
  // The file SQLite opened: the one at the path now, and (when it was
  // there before) the same one as before the open.
  struct stat now {};
  if (::stat(path.c_str(), &now) != 0 || (existed && (now.st_dev != before.st_dev || now.st_ino != before.st_ino))) {
    Fail("the file was replaced by another program while it was opened");
    db_.reset();
    return false;
  }
  identity_known_ = true;
  device_ = static_cast<std::uint64_t>(now.st_dev);
  inode_ = static_cast<std::uint64_t>(now.st_ino);
  return true;
}

bool IndexedTableStore::SameFileAsOpened() const {
  if (!identity_known_) return true;
  struct stat now {};
  return ::stat(path_.c_str(), &now) == 0 && static_cast<std::uint64_t>(now.st_dev) == device_ &&
         static_cast<std::uint64_t>(now.st_ino) == inode_;
}

void IndexedTableStore::Close() {
  if (db_ && in_batch_) RollbackBatch();
  in_batch_ = false;
  batch_added_ = 0;
  identity_known_ = false;
  db_.reset();
  table_.clear();
  columns_.clear();
  indexes_.clear();
  index_column_.clear();
  current_ = -1;
  at_end_ = true;
  before_first_ = false;
  rowid_ = 0;
  key_.clear();
}

bool IndexedTableStore::IsOpen() const { return db_ != nullptr && !table_.empty(); }

bool IndexedTableStore::ReadOnly() const {
  return db_ != nullptr && sqlite3_db_readonly(db_->handle, "main") == 1;
}

bool IndexedTableStore::TableExists(std::string_view table, bool& exists) {
  exists = false;
  if (!db_) return Fail("the database is not open");
  std::unique_ptr<Stmt> st;
  if (Prepare(st, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE") == nullptr)
    return false;
  st->BindText(1, table);
  const int rc = st->Step();
  if (rc == SQLITE_ROW) exists = true;
  else if (rc != SQLITE_DONE) return FailSql("cannot read the table list");
  return true;
}

bool IndexedTableStore::CreateTable(std::string_view table, const std::vector<std::string>& columns) {
  if (!db_) return Fail("the database is not open");
  if (!IsPlainWord(table)) return Fail("bad table name");
  if (columns.empty()) return Fail("a table needs columns");
  std::string sql = "CREATE TABLE IF NOT EXISTS " + Quoted(table) + "(";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!IsPlainWord(columns[i])) return Fail("bad column name");
    if (i > 0) sql += ", ";
    sql += Quoted(columns[i]) + " BLOB NOT NULL DEFAULT x''";
  }
  sql += ")";
  if (!Exec("PRAGMA journal_mode=WAL")) return FailSql("cannot set the journal mode");
  if (!Exec("BEGIN IMMEDIATE")) return FailSql("cannot lock the database");
  std::unique_ptr<Stmt> counter;
  bool ok = Exec(sql.c_str()) &&
            Exec("CREATE TABLE IF NOT EXISTS isam_counter(tbl TEXT PRIMARY KEY, records INTEGER NOT NULL)") &&
            Prepare(counter, "INSERT OR IGNORE INTO isam_counter(tbl, records) VALUES(?1, 0)") != nullptr;
  if (ok) {
    counter->BindText(1, table);
    ok = counter->Step() == SQLITE_DONE;
    counter.reset();
  }
  if (ok) ok = Exec("COMMIT");
  if (!ok) {
    FailSql("cannot create the table");
    if (!sqlite3_get_autocommit(db_->handle)) Exec("ROLLBACK");
    return false;
  }
  return true;
}

namespace {
// Holds one read transaction over a group of reads (one lock, one
// snapshot), when no transaction is open already.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db) : db_(db), own_(sqlite3_get_autocommit(db) != 0) {
    if (own_) own_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~ReadTransaction() {
    if (own_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* db_;
  bool own_;
};
}  // namespace

bool IndexedTableStore::OpenTable(std::string_view table, const std::vector<std::string>& columns) {
  if (!db_) return Fail("the database is not open");
  if (!IsPlainWord(table)) return Fail("bad table name");
  ReadTransaction reading(db_->handle);
  db_->DropStatements();
  table_.clear();
  columns_.clear();
  // The table's own spelling of its name and columns.
  std::string stored_table;
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE") == nullptr)
      return false;
    st->BindText(1, table);
    const int rc = st->Step();
    if (rc == SQLITE_DONE) return Fail("there is no table " + std::string(table) + " in it");
    if (rc != SQLITE_ROW) return FailSql("cannot read the table list");
    stored_table = st->Text(0);
  }
  std::vector<std::string> have;
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT name FROM pragma_table_info(?1)") == nullptr) return false;
    st->BindText(1, stored_table);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) have.push_back(st->Text(0));
    if (rc != SQLITE_DONE) return FailSql("cannot read the columns of table " + stored_table);
  }
  for (const auto& want : columns) {
    const std::string* found = nullptr;
    for (const auto& h : have)
      if (SameWord(h, want)) found = &h;
    if (found == nullptr || !IsPlainWord(*found))
      return Fail("table " + stored_table + " has no column " + want);
    columns_.push_back(*found);
  }
  table_ = stored_table;
  if (!LoadIndexes()) {
    table_.clear();
    return false;
  }
  db_->counter = std::make_unique<RecordCounter>(db_->handle, table_);
  current_ = -1;
  MoveFirst();
  return true;
}

bool IndexedTableStore::MakeReady() {
  if (!IsOpen()) return Fail("the table is not open");
  sqlite3_db_config(db_->handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);  // a card file: used as usual
  if (!Exec("PRAGMA journal_mode=WAL")) return FailSql("cannot set the journal mode");
  // A counter that is not in step (no triggers yet, or changed by another
  // program) is set right now if nobody else is writing; otherwise the
  // records are counted until a writer does it.
  if (!db_->counter->Inspect() && !ReadOnly()) TryRepairCounter();
  error_.clear();
  return true;
}

// Within the caller's write transaction. A counter that cannot be set
// right (a counter table another program made differently) leaves nothing
// of the attempt behind and does not stop the write: the records are then
// counted.
bool IndexedTableStore::RepairCounterLocked() {
  if (!Exec("SAVEPOINT isam_counter_repair")) return FailSql("cannot set up the record counter");
  const bool ok = db_->counter->Repair();
  if (!ok) {
    FailSql("cannot set up the record counter");
    Exec("ROLLBACK TO isam_counter_repair");
    db_->counter->SetAside();  // its triggers would make every insert fail
  }
  Exec("RELEASE isam_counter_repair");
  return ok;
}

// In a write transaction of its own, taken only when the lock is free at
// once: opening never waits for another program's write.
bool IndexedTableStore::TryRepairCounter() {
  if (in_batch_ || !sqlite3_get_autocommit(db_->handle)) return false;
  no_wait_ = true;
  const bool locked = Exec("BEGIN IMMEDIATE");
  no_wait_ = false;
  if (!locked) return false;
  // Inspected again under the lock: another copy may have set it right.
  bool ok = db_->counter->Inspect() || RepairCounterLocked();
  ok = ok && Exec("COMMIT");
  if (!ok) {
    if (!sqlite3_get_autocommit(db_->handle)) Exec("ROLLBACK");
    db_->counter->Inspect();
  }
  return ok;
}

bool IndexedTableStore::CorrectRecordCount() {
  if (!IsOpen()) return Fail("the table is not open");
  std::int64_t counted = -1, kept = -1;
  {
    // A scan of an index that is read once: through a small page cache,
    // which costs less to fill than the large one.
    Exec(kSortCacheSize);
    ReadTransaction reading(db_->handle);
    counted = db_->counter->CountRows();
    if (db_->counter->Inspect()) kept = db_->counter->Count();
  }
  Exec(kCacheSize);
  if (counted < 0) return FailSql("cannot count the records");
  if (kept == counted || ReadOnly()) return true;
  // Not in step: set right under the lock (the records counted again there).
  no_wait_ = true;
  const bool locked = Exec("BEGIN IMMEDIATE");
  no_wait_ = false;
  if (!locked) return true;  // another program is writing: the next writer will
  const bool ok = RepairCounterLocked() && Exec("COMMIT");
  if (!ok && !sqlite3_get_autocommit(db_->handle)) Exec("ROLLBACK");
  return ok || FailSql("cannot set the record counter right");
}

bool IndexedTableStore::LoadIndexes() {
  indexes_.clear();
  index_column_.clear();
  db_->nav.clear();
  std::vector<std::string> names;
  {
    std::unique_ptr<Stmt> st;
    // In the order they were made.
    if (Prepare(st,
                "SELECT m.name FROM sqlite_master m JOIN pragma_index_list(?1) l ON l.name = m.name "
                "WHERE m.type = 'index' AND l.origin = 'c' AND l.partial = 0 ORDER BY m.rowid") == nullptr)
      return false;
    st->BindText(1, table_);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) names.push_back(st->Text(0));
    if (rc != SQLITE_DONE) return FailSql("cannot read the indexes of table " + table_);
  }
  std::unique_ptr<Stmt> info;
  if (Prepare(info, "SELECT name, coll, desc FROM pragma_index_xinfo(?1) WHERE key = 1") == nullptr) return false;
  for (const auto& name : names) {
    if (!IsPlainWord(name)) continue;
    info->BindText(1, name);
    std::vector<std::string> cols;
    bool plain = true;
    int rc;
    while ((rc = info->Step()) == SQLITE_ROW) {
      if (sqlite3_column_type(info->s, 0) == SQLITE_NULL) plain = false;  // an expression
      cols.push_back(info->Text(0));
      if (!SameWord(info->Text(1), "BINARY") || info->Int(2) != 0) plain = false;
    }
    sqlite3_reset(info->s);
    if (rc != SQLITE_DONE) return FailSql("cannot read index " + name);
    if (!plain || cols.size() != 1) continue;
    int position = -1;
    for (std::size_t c = 0; c < columns_.size(); ++c)
      if (SameWord(columns_[c], cols[0])) position = static_cast<int>(c);
    if (position < 0) continue;
    indexes_.push_back({name, columns_[static_cast<std::size_t>(position)]});
    index_column_.push_back(position);
  }
  db_->nav.resize(indexes_.size() + 1);
  return true;
}

bool IndexedTableStore::CreateIndex(std::string_view name, std::string_view column) {
  if (!IsOpen()) return Fail("the table is not open");
  if (!IsPlainWord(name) || !IsPlainWord(column)) return Fail("bad index or column name");
  // IF NOT EXISTS: another process may have made it since the list was read.
  const std::string sql =
      "CREATE INDEX IF NOT EXISTS " + Quoted(name) + " ON " + Quoted(table_) + "(" + Quoted(column) + ")";
  if (!WriteBegin()) return false;
  if (!Exec(sql.c_str())) {
    FailSql("cannot create index " + std::string(name));
    WriteRollback();
    return false;
  }
  if (!WriteCommit()) return false;
  const auto name_of_current = CurrentIndexName();
  if (!LoadIndexes()) return false;
  if (!name_of_current.empty()) SetIndex(name_of_current);
  return true;
}

bool IndexedTableStore::DropIndex(std::string_view name) {
  if (!IsOpen()) return Fail("the table is not open");
  if (!IsPlainWord(name)) return Fail("bad index name");
  const std::string sql = "DROP INDEX IF EXISTS " + Quoted(name);
  if (!WriteBegin()) return false;
  if (!Exec(sql.c_str())) {
    FailSql("cannot remove index " + std::string(name));
    WriteRollback();
    return false;
  }
  if (!WriteCommit()) return false;
  const bool was_current = current_ >= 0 && SameWord(indexes_[static_cast<std::size_t>(current_)].name, name);
  const auto name_of_current = CurrentIndexName();
  if (!LoadIndexes()) return false;
  current_ = -1;
  if (!was_current && !name_of_current.empty()) SetIndex(name_of_current);
  else MoveFirst();
  return true;
}

bool IndexedTableStore::CheckStructure() {
  if (!IsOpen()) return Fail("the table is not open");
  // Found by OpenDatabase, before the connection was opened.
  if (shorter_than_header_) return Fail("the file is damaged (it is shorter than its header says)");
  // Schema, table and each index: first and last entry, in one statement.
  const std::string t = Quoted(table_);
  std::string sql = "SELECT (SELECT count(*) FROM sqlite_master WHERE length(sql) >= 0)";
  sql += ", (SELECT rowid FROM " + t + " NOT INDEXED ORDER BY rowid LIMIT 1)";
  sql += ", (SELECT rowid FROM " + t + " NOT INDEXED ORDER BY rowid DESC LIMIT 1)";
  for (const auto& ix : indexes_) {
    const std::string c = Quoted(ix.column);
    const std::string from = " FROM " + t + " INDEXED BY " + Quoted(ix.name) + " ORDER BY " + c;
    sql += ", (SELECT length(" + c + ")" + from + " LIMIT 1)";
    sql += ", (SELECT length(" + c + ")" + from + " DESC LIMIT 1)";
  }
  std::unique_ptr<Stmt> st;
  if (Prepare(st, sql) == nullptr) return false;
  const int rc = st->Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailSql("cannot read the table");
  return true;
}

bool IndexedTableStore::SetIndex(std::string_view name) {
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    if (SameWord(indexes_[i].name, name)) {
      current_ = static_cast<int>(i);
      MoveFirst();
      return true;
    }
  }
  return Fail("there is no index " + std::string(name));
}

void IndexedTableStore::ClearIndex() {
  current_ = -1;
  MoveFirst();
}

std::string IndexedTableStore::CurrentIndexName() const {
  return current_ < 0 ? std::string() : indexes_[static_cast<std::size_t>(current_)].name;
}

IndexedTableStore::Stmt* IndexedTableStore::Navigation(int which) const {
  if (!IsOpen()) {
    Fail("the table is not open");
    return nullptr;
  }
  auto& slot = db_->nav[static_cast<std::size_t>(current_ + 1)][static_cast<std::size_t>(which)];
  if (slot) return slot.get();
  const std::string t = Quoted(table_);
  std::string sql;
  if (current_ < 0) {
    const std::string from = "SELECT rowid FROM " + t + " NOT INDEXED ";
    switch (which) {
      case kFirst: sql = from + "ORDER BY rowid LIMIT 1"; break;
      case kLast: sql = from + "ORDER BY rowid DESC LIMIT 1"; break;
      case kNextGreater: sql = from + "WHERE rowid > ?2 ORDER BY rowid LIMIT 1"; break;
      case kPrevLess: sql = from + "WHERE rowid < ?2 ORDER BY rowid DESC LIMIT 1"; break;
      default: Fail("no index is current"); return nullptr;
    }
  } else {
    const auto& ix = indexes_[static_cast<std::size_t>(current_)];
    const std::string c = Quoted(ix.column);
    const std::string from = "SELECT rowid, " + c + " FROM " + t + " INDEXED BY " + Quoted(ix.name) + " ";
    switch (which) {
      case kFirst: sql = from + "ORDER BY " + c + ", rowid LIMIT 1"; break;
      case kLast: sql = from + "ORDER BY " + c + " DESC, rowid DESC LIMIT 1"; break;
      case kSeek: sql = from + "WHERE " + c + " >= ?1 ORDER BY " + c + ", rowid LIMIT 1"; break;
      // Within a run of equal keys: by rowid on the index entries of that key.
      case kNextEqual: sql = from + "WHERE " + c + " = ?1 AND rowid > ?2 ORDER BY rowid LIMIT 1"; break;
      case kPrevEqual: sql = from + "WHERE " + c + " = ?1 AND rowid < ?2 ORDER BY rowid DESC LIMIT 1"; break;
      // Past the run: the first entry of the next (or last of the previous) key.
      case kNextGreater: sql = from + "WHERE " + c + " > ?1 ORDER BY " + c + ", rowid LIMIT 1"; break;
      case kPrevLess: sql = from + "WHERE " + c + " < ?1 ORDER BY " + c + " DESC, rowid DESC LIMIT 1"; break;
      default: return nullptr;
    }
  }
  return Prepare(slot, sql);
}

void IndexedTableStore::SetAtEnd(bool before_first) {
  at_end_ = true;
  before_first_ = before_first;
}

// Steps s once: a row becomes the current record, no row puts the cursor at
// its far end.
void IndexedTableStore::Land(Stmt& s, bool with_key) {
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    rowid_ = s.Int(0);
    if (with_key) key_ = s.Blob(1);
    at_end_ = false;
    before_first_ = false;
    return;
  }
  if (rc != SQLITE_DONE) FailSql("cannot move in the table");
  SetAtEnd(false);
}

void IndexedTableStore::MoveFirst() {
  Stmt* s = Navigation(kFirst);
  if (s == nullptr) return SetAtEnd(false);
  Using u(*s);
  Land(*s, current_ >= 0);
}

void IndexedTableStore::MoveLast() {
  Stmt* s = Navigation(kLast);
  if (s == nullptr) return SetAtEnd(false);
  Using u(*s);
  Land(*s, current_ >= 0);
}

void IndexedTableStore::SeekGreaterOrEqual(std::string_view key) {
  Stmt* s = Navigation(kSeek);
  if (s == nullptr) return SetAtEnd(false);
  Using u(*s);
  s->BindBlob(1, key);
  Land(*s, true);
}

// One step in the current order: first among the equal keys by rowid (the
// `equal` statement), else to the next key (the `beyond` statement).
void IndexedTableStore::Step(int equal, int beyond) {
  if (current_ >= 0) {
    Stmt* eq = Navigation(equal);
    if (eq == nullptr) return SetAtEnd(false);
    Using u(*eq);
    eq->BindBlob(1, key_);
    eq->BindInt(2, rowid_);
    const int rc = eq->Step();
    if (rc == SQLITE_ROW) {
      rowid_ = eq->Int(0);
      return;
    }
    if (rc != SQLITE_DONE) {
      FailSql("cannot move in the table");
      return SetAtEnd(false);
    }
  }
  Stmt* next = Navigation(beyond);
  if (next == nullptr) return SetAtEnd(false);
  Using u(*next);
  if (current_ >= 0) next->BindBlob(1, key_);
  next->BindInt(2, rowid_);
  Land(*next, current_ >= 0);
}

void IndexedTableStore::MoveNext() {
  if (at_end_) {
    if (before_first_) MoveFirst();
    return;
  }
  Step(kNextEqual, kNextGreater);
}

void IndexedTableStore::MovePrevious() {
  if (at_end_) {
    if (!before_first_) MoveLast();
    return;
  }
  Step(kPrevEqual, kPrevLess);
  if (at_end_) before_first_ = true;
}

bool IndexedTableStore::AtEnd() const { return at_end_; }

bool IndexedTableStore::Retrieve(std::vector<std::string>& values) const {
  if (!IsOpen()) return Fail("the table is not open");
  if (at_end_) return false;
  Stmt* s = db_->retrieve.get();
  if (s == nullptr) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + Quoted(columns_[i]);
    sql += " FROM " + Quoted(table_) + " WHERE rowid = ?1";
    s = Prepare(db_->retrieve, sql);
  }
  if (s == nullptr) return false;
  Using u(*s);
  s->BindInt(1, rowid_);
  const int rc = s->Step();
  if (rc != SQLITE_ROW) {
    if (rc == SQLITE_DONE) return Fail("the current record is gone");
    return FailSql("cannot read the record");
  }
  values.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) s->BlobInto(static_cast<int>(i), values[i]);
  return true;
}

// Takes the write lock (waiting for another writer as the busy wait says).
// A file deleted or replaced since it was opened is not written at all, and
// a counter that is not in step is set right in the same transaction.
bool IndexedTableStore::WriteBegin() {
  if (in_batch_) return true;
  Stmt* s = Prepare(db_->begin, "BEGIN IMMEDIATE");
  if (s == nullptr) return false;
  {
    Using u(*s);
    if (s->Step() != SQLITE_DONE) return FailSql("cannot lock the file for writing");
  }
  if (!SameFileAsOpened()) {
    WriteRollback();
    return Fail(kReplaced);
  }
  if (db_->counter && !db_->counter->InStep() && !db_->counter->Inspect()) {
    RepairCounterLocked();
    error_.clear();
  }
  return true;
}

// Commits; a commit that went into a file no longer at the path (deleted
// or replaced meanwhile) did not store the change where anyone will find it.
bool IndexedTableStore::WriteCommit() {
  if (in_batch_) return true;
  Stmt* s = Prepare(db_->commit, "COMMIT");
  if (s == nullptr) {
    WriteRollback();
    return false;
  }
  {
    Using u(*s);
    if (s->Step() != SQLITE_DONE) {
      FailSql("cannot store the change");
      WriteRollback();
      return false;
    }
  }
  if (!SameFileAsOpened()) return Fail(kReplaced);
  return true;
}

// The record at rowid holds exactly values (read inside the transaction
// that wrote it).
bool IndexedTableStore::ReadBackMatches(std::int64_t rowid, std::span<const std::string_view> values) {
  Stmt* s = db_->read_back.get();
  if (s == nullptr) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + Quoted(columns_[i]);
    sql += " FROM " + Quoted(table_) + " WHERE rowid = ?1";
    s = Prepare(db_->read_back, sql);
  }
  if (s == nullptr) return false;
  Using u(*s);
  s->BindInt(1, rowid);
  if (s->Step() != SQLITE_ROW) return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int col = static_cast<int>(i);
    if (sqlite3_column_type(s->s, col) != SQLITE_BLOB && !values[i].empty()) return false;
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s->s, col));
    const auto n = static_cast<std::size_t>(sqlite3_column_bytes(s->s, col));
    if (std::string_view(p == nullptr ? "" : p, p == nullptr ? 0 : n) != values[i]) return false;
  }
  return true;
}

void IndexedTableStore::WriteRollback() {
  if (in_batch_) return;  // the batch's owner decides
  if (db_ && db_->handle != nullptr && !sqlite3_get_autocommit(db_->handle)) Exec("ROLLBACK");
}

bool IndexedTableStore::Insert(const std::vector<std::string>& values) {
  if (values.size() > kMaxColumns) {
    const std::vector<std::string_view> many(values.begin(), values.end());
    return Insert(std::span<const std::string_view>(many));
  }
  std::string_view views[kMaxColumns];
  for (std::size_t i = 0; i < values.size(); ++i) views[i] = values[i];
  return Insert(std::span<const std::string_view>(views, values.size()));
}

bool IndexedTableStore::Insert(std::span<const std::string_view> values) {
  if (!IsOpen()) return Fail("the table is not open");
  if (values.size() != columns_.size()) return Fail("wrong number of values");
  Stmt* ins = db_->insert.get();
  if (ins == nullptr) {
    std::string sql = "INSERT INTO " + Quoted(table_) + "(";
    for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + Quoted(columns_[i]);
    sql += ") VALUES(";
    for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", ?" : "?") + std::to_string(i + 1);
    sql += ")";
    ins = Prepare(db_->insert, sql);
  }
  if (ins == nullptr) return false;
  if (!WriteBegin()) return false;
  {
    Using u(*ins);
    // The values outlive the step: no copy.
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string_view v = values[i];
      sqlite3_bind_blob(ins->s, static_cast<int>(i + 1), v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                        SQLITE_STATIC);
    }
    if (ins->Step() != SQLITE_DONE) {
      FailSql("cannot add the record");
      WriteRollback();
      return false;
    }
  }
  last_inserted_ = sqlite3_last_insert_rowid(db_->handle);
  if (!Observe(last_inserted_, Write::kInsert)) return false;
  if (in_batch_) {
    ++batch_added_;  // checked against the records counted at commit
    if (!indexes_suspended_ && !indexes_.empty() && batch_added_ > 2 * batch_base_ + kBulkThreshold)
      return SuspendIndexes();
    return true;
  }
  // The counter's trigger has counted it; a trigger of another program may
  // have taken it away again.
  if (!ReadBackMatches(sqlite3_last_insert_rowid(db_->handle), values)) {
    WriteRollback();
    return Fail(kNotKept);
  }
  return WriteCommit();
}

bool IndexedTableStore::Update(const std::vector<std::string>& values) {
  if (!IsOpen()) return Fail("the table is not open");
  if (at_end_) return Fail("no record is current");
  if (values.size() != columns_.size()) return Fail("wrong number of values");
  Stmt* up = db_->update.get();
  if (up == nullptr) {
    std::string sql = "UPDATE " + Quoted(table_) + " SET ";
    for (std::size_t i = 0; i < columns_.size(); ++i)
      sql += (i ? ", " : "") + Quoted(columns_[i]) + " = ?" + std::to_string(i + 1);
    sql += " WHERE rowid = ?" + std::to_string(columns_.size() + 1);
    up = Prepare(db_->update, sql);
  }
  if (up == nullptr) return false;
  if (!WriteBegin()) return false;
  {
    Using u(*up);
    for (std::size_t i = 0; i < values.size(); ++i) up->BindBlob(static_cast<int>(i + 1), values[i]);
    up->BindInt(static_cast<int>(values.size() + 1), rowid_);
    if (up->Step() != SQLITE_DONE) {
      FailSql("cannot replace the record");
      WriteRollback();
      return false;
    }
    if (sqlite3_changes(db_->handle) != 1) {
      WriteRollback();
      return Fail("the current record is gone");
    }
  }
  {
    std::string_view views[kMaxColumns];
    const std::size_t n = std::min(values.size(), kMaxColumns);
    for (std::size_t i = 0; i < n; ++i) views[i] = values[i];
    if (values.size() > kMaxColumns || !ReadBackMatches(rowid_, std::span<const std::string_view>(views, n))) {
      WriteRollback();
      return Fail(kNotKept);
    }
  }
  if (!Observe(rowid_, Write::kUpdate)) return false;
  if (!WriteCommit()) return false;
  // The cursor stays on the record, now at its new key.
  if (current_ >= 0) key_ = values[static_cast<std::size_t>(index_column_[static_cast<std::size_t>(current_)])];
  return true;
}

bool IndexedTableStore::Observe(std::int64_t rowid, Write what) {
  if (!write_observer_ || write_observer_(rowid, what)) return true;
  if (error_.empty()) Fail("cannot keep the tables beside the records in step");
  WriteRollback();
  return false;
}

sqlite3* IndexedTableStore::Connection() const { return db_ ? db_->handle : nullptr; }

bool IndexedTableStore::GoTo(std::int64_t rowid) {
  if (!IsOpen()) return Fail("the table is not open");
  current_ = -1;
  Stmt* st = db_->go_to ? db_->go_to.get() : Prepare(db_->go_to, "SELECT rowid FROM " + Quoted(table_) + " WHERE rowid = ?1");
  if (st == nullptr) return false;
  Using u(*st);
  st->BindInt(1, rowid);
  const int rc = st->Step();
  if (rc == SQLITE_ROW) {
    rowid_ = rowid;
    at_end_ = before_first_ = false;
    return true;
  }
  SetAtEnd(false);
  if (rc != SQLITE_DONE) return FailSql("cannot read the table");
  return Fail("there is no record " + std::to_string(rowid));
}

bool IndexedTableStore::DeleteCurrent() {
  if (!IsOpen()) return Fail("the table is not open");
  if (at_end_) return Fail("no record is current");
  std::unique_ptr<Stmt> del;
  if (Prepare(del, "DELETE FROM " + Quoted(table_) + " WHERE rowid = ?1") == nullptr) return false;
  if (!WriteBegin()) return false;
  del->BindInt(1, rowid_);
  if (del->Step() != SQLITE_DONE || sqlite3_changes(db_->handle) != 1) {
    FailSql("cannot remove the record");
    WriteRollback();
    return false;
  }
  if (!Observe(rowid_, Write::kDelete)) return false;
  // The counter's trigger counts it out; a batch's records are counted
  // against it at commit.
  if (in_batch_) --batch_added_;
  SetAtEnd(false);
  return WriteCommit();
}

std::int64_t IndexedTableStore::RecordCount() const {
  if (!IsOpen()) {
    Fail("the table is not open");
    return -1;
  }
  // Inside a batch: the records counted when it began and those it added.
  if (in_batch_) return batch_base_ + batch_added_;
  const std::int64_t n = db_->counter->Count();
  if (!db_->StillAsOpened(path_)) {
    Fail(kChangedWhileRead);
    return -1;
  }
  if (n < 0) FailSql("cannot count the records");
  return n;
}

bool IndexedTableStore::BeginBatch() {
  if (!IsOpen()) return Fail("the table is not open");
  if (in_batch_) return Fail("a batch is already open");
  Exec(kBulkCacheSize);
  if (!WriteBegin()) return false;
  // Counted under the lock: at commit the records must be these and the
  // batch's, none taken away by a trigger of another program.
  const std::int64_t base = db_->counter->CountRows();
  if (base < 0) {
    FailSql("cannot count the records");
    WriteRollback();
    return false;
  }
  in_batch_ = true;
  batch_added_ = 0;
  batch_base_ = base;
  indexes_suspended_ = false;
  return true;
}

bool IndexedTableStore::SuspendIndexes() {
  for (const auto& ix : indexes_) {
    const std::string sql = "DROP INDEX " + Quoted(ix.name);
    if (!Exec(sql.c_str())) return FailSql("cannot set index " + ix.name + " aside for the bulk load");
  }
  // The counter's triggers too: the commit counts the records once.
  if (!db_->counter->SetAside()) return FailSql("cannot set the record counter aside for the bulk load");
  indexes_suspended_ = true;
  return true;
}

bool IndexedTableStore::RestoreIndexes() {
  // Sorting in several runs lets helper threads share the work.
  Exec(kSortCacheSize);
  Exec("PRAGMA threads=4");
  bool ok = true;
  for (const auto& ix : indexes_) {
    const std::string sql = "CREATE INDEX " + Quoted(ix.name) + " ON " + Quoted(table_) + "(" + Quoted(ix.column) + ")";
    if (!Exec(sql.c_str())) {
      ok = FailSql("cannot build index " + ix.name);
      break;
    }
  }
  Exec("PRAGMA threads=0");
  if (ok) indexes_suspended_ = false;
  return ok;
}

bool IndexedTableStore::CommitBatch() {
  if (!in_batch_) return Fail("no batch is open");
  bool ok = true;
  if (indexes_suspended_) ok = RestoreIndexes();
  if (ok) {
    const std::int64_t counted = db_->counter->CountRows();
    if (counted < 0) ok = FailSql("cannot count the records");
    else if (counted != batch_base_ + batch_added_)
      ok = Fail("not every record was kept: something in the file (a trigger another program put there) "
                "removed some of them");
  }
  // The counter (and its triggers, when they were set aside) as the
  // records now stand; should that fail, the records are counted until a
  // writer sets it right.
  if (ok && !RepairCounterLocked()) error_.clear();
  in_batch_ = false;
  batch_added_ = 0;
  const bool was_suspended = indexes_suspended_;
  indexes_suspended_ = false;
  bool committed = false;
  if (ok) committed = WriteCommit();
  else WriteRollback();
  Exec(kCacheSize);
  if (!committed && was_suspended) LoadIndexes();  // the rollback brought them back
  if (!committed) db_->counter->Inspect();
  return committed;
}

void IndexedTableStore::RollbackBatch() {
  if (!in_batch_) return;
  in_batch_ = false;
  batch_added_ = 0;
  indexes_suspended_ = false;
  WriteRollback();
  Exec(kCacheSize);
  db_->counter->Inspect();  // the rollback brought its triggers back
}

bool IndexedTableStore::ScanAll(
    std::string_view index_name,
    const std::function<bool(std::int64_t rowid, const std::vector<std::string>& values)>& visit) {
  if (!IsOpen()) return Fail("the table is not open");
  std::string sql = "SELECT rowid";
  for (const auto& c : columns_) sql += ", " + Quoted(c);
  sql += " FROM " + Quoted(table_);
  if (index_name.empty()) {
    sql += " NOT INDEXED ORDER BY rowid";
  } else {
    const IndexInfo* ix = nullptr;
    for (const auto& i : indexes_)
      if (SameWord(i.name, index_name)) ix = &i;
    if (ix == nullptr) return Fail("there is no index " + std::string(index_name));
    sql += " INDEXED BY " + Quoted(ix->name) + " ORDER BY " + Quoted(ix->column) + ", rowid";
  }
  std::unique_ptr<Stmt> st;
  if (Prepare(st, sql) == nullptr) return false;
  std::vector<std::string> values(columns_.size());
  int rc;
  while ((rc = st->Step()) == SQLITE_ROW) {
    for (std::size_t i = 0; i < columns_.size(); ++i) st->BlobInto(static_cast<int>(i + 1), values[i]);
    if (!visit(st->Int(0), values)) return true;
  }
  if (!db_->StillAsOpened(path_)) return Fail(kChangedWhileRead);
  if (rc != SQLITE_DONE) return FailSql("cannot read the table");
  return true;
}

}  // namespace morvane
