// The store's writes: the write transaction and its checks (the file still
// the one opened, the record read back as written), insert, update and
// delete with the observer of tables kept beside, the record count, and
// batches with the indexes set aside during a big load.
#include <algorithm>
#include <span>

#include "platform/store/store_sql.h"

namespace morvane {

using namespace store;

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
    if (sqlite3_column_type(s->s, col) != SQLITE_TEXT) return false;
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
      sqlite3_bind_text(ins->s, static_cast<int>(i + 1), v.empty() ? "" : v.data(),
                        static_cast<int>(v.size()), SQLITE_STATIC);
    }
    if (ins->Step() != SQLITE_DONE) {
      FailSql("cannot add the record");
      WriteRollback();
      return false;
    }
  }
  last_inserted_ = sqlite3_last_insert_rowid(db_->handle);
  // Letters beyond ASCII are noted by the trigger as another program's
  // would be: this program's own need no settling.
  for (const std::string_view v : values) {
    if (std::none_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
      continue;
    if (!ClearUnsettled(last_inserted_)) {
      WriteRollback();
      return false;
    }
    break;
  }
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
    for (std::size_t i = 0; i < values.size(); ++i) up->BindText(static_cast<int>(i + 1), values[i]);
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
  // Stored in this program's form now: no note of another's is left.
  if (!ClearUnsettled(rowid_)) {
    WriteRollback();
    return false;
  }
  {
    std::string_view views[kMaxColumns];
    const std::size_t n = std::min(values.size(), kMaxColumns);
    for (std::size_t i = 0; i < n; ++i) views[i] = values[i];
    if (values.size() > kMaxColumns ||
        !ReadBackMatches(rowid_, std::span<const std::string_view>(views, n))) {
      WriteRollback();
      return Fail(kNotKept);
    }
  }
  if (!Observe(rowid_, Write::kUpdate)) return false;
  if (!WriteCommit()) return false;
  // The cursor stays on the record, now at its new key.
  if (current_ >= 0) {
    key_.type = SQLITE_TEXT;
    key_.bytes = values[static_cast<std::size_t>(index_column_[static_cast<std::size_t>(current_)])];
  }
  return true;
}

bool IndexedTableStore::Observe(std::int64_t rowid, Write what) {
  if (!write_observer_ || write_observer_(rowid, what)) return true;
  if (error_.empty()) Fail("cannot keep the tables beside the records in step");
  WriteRollback();
  return false;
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
  if (!ClearUnsettled(rowid_) || !Observe(rowid_, Write::kDelete)) {
    WriteRollback();
    return false;
  }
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
  // batch's, none taken away by a trigger of another program. The kept
  // counter counts what such a trigger removes too (its own triggers fire
  // for every row), so a trusted one serves without a scan of the table:
  // a short batch of a sync in a big card file costs no count of it.
  const std::int64_t base = db_->counter->Count();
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
  // The counter's triggers too: the commit counts the records once. And
  // the note's: the batch is this program's own writes.
  if (!db_->counter->SetAside()) return FailSql("cannot set the record counter aside for the bulk load");
  if (!SuspendUnsettledLog()) return false;
  indexes_suspended_ = true;
  return true;
}

bool IndexedTableStore::RestoreIndexes() {
  // Sorting in several runs lets helper threads share the work.
  Exec(kSortCacheSize);
  Exec("PRAGMA threads=4");
  bool ok = true;
  for (const auto& ix : indexes_) {
    const std::string sql =
        "CREATE INDEX " + Quoted(ix.name) + " ON " + Quoted(table_) + "(" + Quoted(ix.column) + ")";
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
  bool ok = RestoreUnsettledLog();
  if (ok && indexes_suspended_) ok = RestoreIndexes();
  if (ok) {
    const std::int64_t counted = db_->counter->Count();
    if (counted < 0) ok = FailSql("cannot count the records");
    else if (counted != batch_base_ + batch_added_)
      ok = Fail(
          "not every record was kept: something in the file (a trigger another program put there) "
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
  else
    WriteRollback();
  Exec(kCacheSize);
  if (!committed && was_suspended) LoadIndexes();  // the rollback brought them back
  if (!committed) db_->counter->Inspect();
  log_suspended_ = false;  // made again, or brought back by the rollback
  return committed;
}

void IndexedTableStore::RollbackBatch() {
  if (!in_batch_) return;
  in_batch_ = false;
  batch_added_ = 0;
  indexes_suspended_ = false;
  WriteRollback();
  log_suspended_ = false;  // the rollback brought the note's triggers back
  Exec(kCacheSize);
  db_->counter->Inspect();  // the rollback brought its triggers back
}

}  // namespace morvane
