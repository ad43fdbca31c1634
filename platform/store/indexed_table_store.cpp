// The store's connection: opening the file (settings, the read-only and
// immutable fallbacks, the identity of the file opened), the wait for
// another connection's lock, failures in plain words, the connection set
// aside between uses and taken up again, and closing.
// See store_sql.h for the store's other files.
#include "platform/store/indexed_table_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/store/store_sql.h"

namespace morvane {

using namespace store;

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
      case SQLITE_CORRUPT:
        reason = "the file is damaged (" + std::string(sqlite3_errmsg(db_->handle)) + ")";
        break;
      case SQLITE_BUSY:
      case SQLITE_LOCKED: reason = "the file is in use by another program and stayed locked"; break;
      case SQLITE_FULL: reason = "the disk is full"; break;
      case SQLITE_READONLY: reason = "the file cannot be written (read-only)"; break;
      case SQLITE_CANTOPEN:
      case SQLITE_IOERR: {
        // With the system's reason where there is one.
        const int e = sqlite3_system_errno(db_->handle);
        if (code == SQLITE_CANTOPEN) reason = e != 0 ? std::strerror(e) : "the file cannot be opened";
        else
          reason =
              std::string(sqlite3_errmsg(db_->handle)) + (e != 0 ? std::string(": ") + std::strerror(e) : "");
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
  if (sqlite3_prepare_v3(db_->handle, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &st->s, nullptr) != SQLITE_OK) {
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
  shorter_than_header_ = kind == FileKind::kDatabase && ShorterThanHeader(path);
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
    const bool unreadable_log =
        attempt == 0 && !create && (code == SQLITE_READONLY || code == SQLITE_CANTOPEN);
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
  if (::stat(path.c_str(), &now) != 0 ||
      (existed && (now.st_dev != before.st_dev || now.st_ino != before.st_ino))) {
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
  aside_ = false;
  identity_known_ = false;
  db_.reset();
  table_.clear();
  columns_.clear();
  indexes_.clear();
  index_column_.clear();
  ResetCursor();
}

void IndexedTableStore::ResetCursor() {
  current_ = -1;
  at_end_ = true;
  before_first_ = false;
  rowid_ = 0;
  key_ = Key{};
}

int IndexedTableStore::SchemaVersion() {
  Stmt* s = Prepare(db_->schema_version, "PRAGMA schema_version");
  if (s == nullptr) return -1;
  Using u(*s);
  return s->Step() == SQLITE_ROW ? static_cast<int>(s->Int(0)) : -1;
}

void IndexedTableStore::SetAside() {
  if (aside_) return;
  if (!IsOpen()) return Close();
  if (in_batch_) RollbackBatch();
  if (!sqlite3_get_autocommit(db_->handle)) Exec("ROLLBACK");
  const std::string error = error_;  // the last failure stays readable
  // Nothing of this connection's is left in the log, and the log is cut to
  // nothing: were the file deleted or replaced meanwhile, a log left at the
  // path would be read as part of the next file there. Without waiting for
  // another program (which then has the log open itself).
  if (!ReadOnly()) {
    no_wait_ = true;
    sqlite3_wal_checkpoint_v2(db_->handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    no_wait_ = false;
  }
  struct stat now {};
  const int version = SchemaVersion();
  error_ = error;
  if (version < 0 || ::stat(path_.c_str(), &now) != 0 || !SameFileAsOpened()) return Close();
  db_->aside_seen = now;
  db_->aside_schema = version;
  aside_ = true;
  ResetCursor();
}

bool IndexedTableStore::Resume(const std::string& path) {
  if (!aside_) {
    Close();
    return false;
  }
  aside_ = false;
  struct stat now {};
  const bool there = ::stat(path_.c_str(), &now) == 0;
  if (path != path_ || !there || !SameFileUnchanged(db_->aside_seen, now) ||
      SchemaVersion() != db_->aside_schema) {
    // A file written in place by another program (not through SQLite) is
    // not written into again: no checkpoint of the log on close.
    if (there && now.st_dev == db_->aside_seen.st_dev && now.st_ino == db_->aside_seen.st_ino &&
        !SameFileUnchanged(db_->aside_seen, now))
      sqlite3_db_config(db_->handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    Close();
    return false;
  }
  error_.clear();
  // The counter as MakeReady leaves it: set right now when it is not in
  // step and nobody else is writing.
  if (!db_->counter->InStep() && !db_->counter->Inspect() && !ReadOnly()) TryRepairCounter();
  error_.clear();
  current_ = -1;
  MoveFirst();
  return true;
}

bool IndexedTableStore::IsOpen() const { return db_ != nullptr && !table_.empty() && !aside_; }

sqlite3* IndexedTableStore::Connection() const { return db_ ? db_->handle : nullptr; }

bool IndexedTableStore::ReadOnly() const {
  return db_ != nullptr && !aside_ && sqlite3_db_readonly(db_->handle, "main") == 1;
}

}  // namespace morvane
