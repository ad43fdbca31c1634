// The trigger-kept record count of a table (see record_counter.h).
#include "platform/store/record_counter.h"

#include <sqlite3.h>

#include <utility>

namespace morvane {

// A statement prepared once and reset after every use.
struct RecordCounter::Statement {
  sqlite3_stmt* s = nullptr;
  ~Statement() {
    if (s != nullptr) sqlite3_finalize(s);
  }
};

namespace {

constexpr const char* kCounterTable =
    "CREATE TABLE IF NOT EXISTS isam_counter(tbl TEXT PRIMARY KEY, records INTEGER NOT NULL)";

// Resets a statement when the scope ends, so that no read snapshot is held.
struct Reset {
  sqlite3_stmt* s;
  ~Reset() { sqlite3_reset(s); }
};

}  // namespace

RecordCounter::RecordCounter(sqlite3* db, std::string table) : db_(db), table_(std::move(table)) {
  // The table name is a plain word (letters, digits, underscore), so it may
  // stand in the SQL as a name and as a literal.
  const std::string quoted = "\"" + table_ + "\"";
  const std::string literal = "'" + table_ + "'";
  add_name_ = "isam_count_add_" + table_;
  remove_name_ = "isam_count_remove_" + table_;
  add_sql_ = "CREATE TRIGGER \"" + add_name_ + "\" AFTER INSERT ON " + quoted +
             " BEGIN UPDATE isam_counter SET records = records + 1 WHERE tbl = " + literal + "; END";
  remove_sql_ = "CREATE TRIGGER \"" + remove_name_ + "\" AFTER DELETE ON " + quoted +
                " BEGIN UPDATE isam_counter SET records = records - 1 WHERE tbl = " + literal + "; END";
}

RecordCounter::~RecordCounter() = default;

bool RecordCounter::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool RecordCounter::TriggersAsMade() {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1",
                         -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  sqlite3_bind_text(st, 1, table_.c_str(), -1, SQLITE_TRANSIENT);
  bool add = false, remove = false;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (name == nullptr || sql == nullptr) continue;
    if (add_name_ == name) add = add_sql_ == sql;
    if (remove_name_ == name) remove = remove_sql_ == sql;
  }
  sqlite3_finalize(st);
  return add && remove;
}

bool RecordCounter::Inspect() {
  // The counter's statement first: a change of the schema after it was
  // prepared makes SQLite prepare it again, which Count sees.
  trusted_ = PrepareRead() && TriggersAsMade();
  // Triggers in place: the counter itself must pass its check too.
  return trusted_ && InStep();
}

bool RecordCounter::InstallTriggers() {
  return Exec("DROP TRIGGER IF EXISTS \"" + add_name_ + "\"") &&
         Exec("DROP TRIGGER IF EXISTS \"" + remove_name_ + "\"") && Exec(add_sql_) && Exec(remove_sql_);
}

bool RecordCounter::SetRowToCount() {
  // A row that is right already is not written again: a write transaction
  // that changed nothing then leaves the file as it was.
  return Exec("INSERT INTO isam_counter(tbl, records) SELECT '" + table_ + "', count(*) FROM \"" + table_ +
              "\" WHERE true ON CONFLICT(tbl) DO UPDATE SET records = excluded.records "
              "WHERE records IS NOT excluded.records");
}

bool RecordCounter::Repair() {
  if (!Exec(kCounterTable)) return false;
  if (!TriggersAsMade() && !InstallTriggers()) return false;
  if (!SetRowToCount()) return false;
  trusted_ = PrepareRead();
  return trusted_;
}

bool RecordCounter::SetAside() {
  trusted_ = false;
  return Exec("DROP TRIGGER IF EXISTS \"" + add_name_ + "\"") &&
         Exec("DROP TRIGGER IF EXISTS \"" + remove_name_ + "\"");
}

bool RecordCounter::PutBack() {
  if (!InstallTriggers() || !SetRowToCount()) return false;
  trusted_ = PrepareRead();
  return trusted_;
}

std::int64_t RecordCounter::CountRows() {
  if (!rows_) {
    rows_ = std::make_unique<Statement>();
    const std::string sql = "SELECT count(*) FROM \"" + table_ + "\"";
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &rows_->s, nullptr) !=
        SQLITE_OK) {
      rows_.reset();
      return -1;
    }
  }
  Reset reset{rows_->s};
  if (sqlite3_step(rows_->s) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(rows_->s, 0);
}

bool RecordCounter::PrepareRead() {
  if (read_) return true;
  read_ = std::make_unique<Statement>();
  const std::string t = "\"" + table_ + "\"";
  const std::string sql = "SELECT records, typeof(records) = 'integer', (SELECT min(rowid) FROM " + t +
                          "), (SELECT max(rowid) FROM " + t + ") FROM isam_counter WHERE tbl = '" + table_ +
                          "'";
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &read_->s, nullptr) == SQLITE_OK)
    return true;
  read_.reset();  // no counter table: prepared again by the next Inspect
  return false;
}

bool RecordCounter::InStep() {
  std::int64_t n = 0;
  return ReadKept(n);
}

std::int64_t RecordCounter::Count() {
  std::int64_t n = 0;
  return ReadKept(n) ? n : CountRows();
}

bool RecordCounter::ReadKept(std::int64_t& n) {
  if (trusted_ && !PrepareRead()) trusted_ = false;
  // Twice at most: once more when the schema changed since the triggers were
  // looked at (SQLite prepared the statement again) and they are still as
  // made.
  for (int pass = 0; trusted_ && pass < 2; ++pass) {
    sqlite3_stmt* s = read_->s;
    Reset reset{s};
    const int prepared = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0);
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
      trusted_ = false;  // no counter row, or no counter table
      break;
    }
    if (sqlite3_stmt_status(s, SQLITE_STMTSTATUS_REPREPARE, 0) != prepared) {
      sqlite3_reset(s);
      trusted_ = TriggersAsMade();
      continue;
    }
    if (sqlite3_column_int(s, 1) == 0) break;  // not a whole number
    n = sqlite3_column_int64(s, 0);
    if (sqlite3_column_type(s, 2) == SQLITE_NULL) {
      if (n == 0) return true;
      break;
    }
    // Distinct rowids: never more rows than the span from the first to the
    // last (computed without overflow).
    const auto span = static_cast<std::uint64_t>(sqlite3_column_int64(s, 3)) -
                      static_cast<std::uint64_t>(sqlite3_column_int64(s, 2));
    if (n >= 1 && static_cast<std::uint64_t>(n - 1) <= span) return true;
    break;
  }
  trusted_ = false;
  return false;
}

}  // namespace morvane
