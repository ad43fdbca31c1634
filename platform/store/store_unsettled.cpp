// The note of records another program wrote in a form other than this
// program's own: the table isam_unsettled, its two triggers (made once,
// run by every client), reading the notes and clearing them.
#include "platform/store/store_sql.h"

namespace morvane {

using namespace store;

namespace {

constexpr const char* kLogTable =
    "CREATE TABLE IF NOT EXISTS isam_unsettled(tbl TEXT NOT NULL, row INTEGER NOT NULL, "
    "PRIMARY KEY(tbl, row)) WITHOUT ROWID";

std::string TriggerName(const std::string& table, bool insert) {
  return "isam_unsettled_" + std::string(insert ? "add_" : "change_") + table;
}

// Any value not TEXT, or holding a character other than printable ASCII
// without a-z (GLOB's class: blank to backquote, brace to tilde).
std::string TriggerSql(const std::string& table, const std::vector<std::string>& columns, bool insert) {
  std::string when;
  for (const auto& c : columns) {
    const std::string v = "NEW." + Quoted(c);
    when += (when.empty() ? "" : " OR ") + ("typeof(" + v + ") <> 'text' OR " + v + " GLOB '*[^ -`{-~]*'");
  }
  return "CREATE TRIGGER " + Quoted(TriggerName(table, insert)) +
         (insert ? " AFTER INSERT ON " : " AFTER UPDATE ON ") + Quoted(table) + " WHEN " + when +
         " BEGIN INSERT OR IGNORE INTO isam_unsettled(tbl, row) VALUES('" + table + "', NEW.rowid); END";
}

}  // namespace

// Both triggers there, exactly as made here.
bool IndexedTableStore::InspectUnsettledLog() {
  unsettled_log_ = false;
  std::unique_ptr<Stmt> st;
  if (Prepare(st, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1") == nullptr)
    return false;
  st->BindText(1, table_);
  bool add = false, change = false;
  while (st->Step() == SQLITE_ROW) {
    const std::string name = st->Text(0), sql = st->Text(1);
    if (name == TriggerName(table_, true)) add = sql == TriggerSql(table_, columns_, true);
    if (name == TriggerName(table_, false)) change = sql == TriggerSql(table_, columns_, false);
  }
  unsettled_log_ = add && change;
  return unsettled_log_;
}

// In a write transaction of its own, taken only when the lock is free at
// once; a failure leaves nothing behind and the notes unused.
bool IndexedTableStore::MakeUnsettledLog() {
  if (InspectUnsettledLog() || ReadOnly() || in_batch_ || !sqlite3_get_autocommit(db_->handle))
    return unsettled_log_;
  no_wait_ = true;
  const bool locked = Exec("BEGIN IMMEDIATE");
  no_wait_ = false;
  if (!locked) return false;
  const std::string drop_add = "DROP TRIGGER IF EXISTS " + Quoted(TriggerName(table_, true));
  const std::string drop_change = "DROP TRIGGER IF EXISTS " + Quoted(TriggerName(table_, false));
  const std::string add = TriggerSql(table_, columns_, true), change = TriggerSql(table_, columns_, false);
  const bool ok = Exec(kLogTable) && Exec(drop_add.c_str()) && Exec(drop_change.c_str()) &&
                  Exec(add.c_str()) && Exec(change.c_str()) && Exec("COMMIT");
  if (!ok && !sqlite3_get_autocommit(db_->handle)) Exec("ROLLBACK");
  error_.clear();
  return InspectUnsettledLog();
}

bool IndexedTableStore::RowsUnsettled(std::vector<std::int64_t>& rowids, int limit) {
  rowids.clear();
  if (!IsOpen()) return Fail("the table is not open");
  if (!unsettled_log_) return true;
  Stmt* st = db_->unsettled
                 ? db_->unsettled.get()
                 : Prepare(db_->unsettled, "SELECT row FROM isam_unsettled WHERE tbl = ?1 LIMIT ?2");
  if (st == nullptr) return false;
  Using u(*st);
  st->BindText(1, table_);
  st->BindInt(2, limit);
  int rc;
  while ((rc = st->Step()) == SQLITE_ROW) rowids.push_back(st->Int(0));
  if (rc != SQLITE_DONE) return FailSql("cannot read the table");
  return true;
}

// A bulk load is this program's own writes only (it holds the write lock):
// its inserts go without the triggers' test, and the triggers come back at
// the commit, in the same transaction (a rollback brings them back too).
bool IndexedTableStore::SuspendUnsettledLog() {
  if (!unsettled_log_ || log_suspended_) return true;
  const std::string drop_add = "DROP TRIGGER IF EXISTS " + Quoted(TriggerName(table_, true));
  const std::string drop_change = "DROP TRIGGER IF EXISTS " + Quoted(TriggerName(table_, false));
  if (!Exec(drop_add.c_str()) || !Exec(drop_change.c_str())) return FailSql("cannot set the note aside");
  log_suspended_ = true;
  return true;
}

bool IndexedTableStore::RestoreUnsettledLog() {
  if (!log_suspended_) return true;
  const std::string add = TriggerSql(table_, columns_, true), change = TriggerSql(table_, columns_, false);
  if (!Exec(add.c_str()) || !Exec(change.c_str())) return FailSql("cannot put the note back");
  log_suspended_ = false;
  return true;
}

// Inside the caller's write transaction (or one of its own).
bool IndexedTableStore::ClearUnsettled(std::int64_t rowid) {
  if (!unsettled_log_ || log_suspended_) return true;
  Stmt* st = db_->settle ? db_->settle.get()
                         : Prepare(db_->settle, "DELETE FROM isam_unsettled WHERE tbl = ?1 AND row = ?2");
  if (st == nullptr) return false;
  Using u(*st);
  st->BindText(1, table_);
  st->BindInt(2, rowid);
  return st->Step() == SQLITE_DONE || FailSql("cannot clear the note of a record");
}

bool IndexedTableStore::ForgetUnsettled(std::int64_t rowid) {
  if (!IsOpen()) return Fail("the table is not open");
  if (!WriteBegin()) return false;
  if (!ClearUnsettled(rowid)) {
    WriteRollback();
    return false;
  }
  return WriteCommit();
}

}  // namespace morvane
