// The store's schema: the table made or found with its columns, its
// single-column indexes read, made and removed, the record counter made
// ready or set right, and the cheap check of the file's structure.
#include "platform/store/store_sql.h"

namespace morvane {

using namespace store;

bool IndexedTableStore::TableExists(std::string_view table, bool& exists) {
  exists = false;
  if (!db_) return Fail("the database is not open");
  std::unique_ptr<Stmt> st;
  if (Prepare(st, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE") == nullptr)
    return false;
  st->BindText(1, table);
  const int rc = st->Step();
  if (rc == SQLITE_ROW) exists = true;
  else if (rc != SQLITE_DONE)
    return FailSql("cannot read the table list");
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
    sql += Quoted(columns[i]) + " TEXT NOT NULL DEFAULT ''";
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

bool IndexedTableStore::OpenTable(std::string_view table, const std::vector<std::string>& columns) {
  if (!db_) return Fail("the database is not open");
  if (!IsPlainWord(table)) return Fail("bad table name");
  aside_ = false;
  ReadTransaction reading(db_->handle);
  db_->DropStatements();
  table_.clear();
  columns_.clear();
  // The table's own spelling of its name and columns.
  std::string stored_table;
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE") ==
        nullptr)
      return false;
    st->BindText(1, table);
    const int rc = st->Step();
    if (rc == SQLITE_DONE) return Fail("there is no table " + std::string(table) + " in it");
    if (rc != SQLITE_ROW) return FailSql("cannot read the table list");
    stored_table = st->Text(0);
  }
  std::vector<std::pair<std::string, std::string>> have;  // name, declared type
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT name, type FROM pragma_table_info(?1)") == nullptr) return false;
    st->BindText(1, stored_table);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) have.emplace_back(st->Text(0), st->Text(1));
    if (rc != SQLITE_DONE) return FailSql("cannot read the columns of table " + stored_table);
  }
  columns_blob_ = false;
  unsettled_log_ = false;
  for (const auto& want : columns) {
    const std::pair<std::string, std::string>* found = nullptr;
    for (const auto& h : have)
      if (SameWord(h.first, want)) found = &h;
    if (found == nullptr || !IsPlainWord(found->first))
      return Fail("table " + stored_table + " has no column " + want);
    columns_.push_back(found->first);
    if (SameWord(found->second, "BLOB")) columns_blob_ = true;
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
  // The note of records other programs wrote in another form.
  if (ReadOnly()) InspectUnsettledLog();
  else
    MakeUnsettledLog();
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
  db_->check.reset();
  db_->blobs.reset();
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
  if (Prepare(info, "SELECT name, coll, desc FROM pragma_index_xinfo(?1) WHERE key = 1") == nullptr)
    return false;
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
  else
    MoveFirst();
  return true;
}

bool IndexedTableStore::CheckStructure() {
  if (!IsOpen()) return Fail("the table is not open");
  // Found by OpenDatabase, before the connection was opened.
  if (shorter_than_header_) return Fail("the file is damaged (it is shorter than its header says)");
  // Schema, table and each index: first and last entry, in one statement
  // (prepared once for the indexes as they are).
  Stmt* st = db_->check.get();
  if (st == nullptr) {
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
    st = Prepare(db_->check, sql);
    if (st == nullptr) return false;
  }
  Using u(*st);
  const int rc = st->Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return FailSql("cannot read the table");
  return true;
}

}  // namespace morvane
