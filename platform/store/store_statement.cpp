// Prepared statements on the connection of an indexed table store.
#include "platform/store/store_statement.h"

#include <sqlite3.h>

namespace morvane {

// Runs one prepared statement on a connection borrowed from the store: the destructor finalizes
// the statement and leaves the connection open. Values are bound first, Row steps, and the column
// readers apply while Row has returned true. Without a connection or after a failed prepare stmt_
// stays null; binds and Reset then do nothing, and Row reports failure.
StoreStatement::StoreStatement(const IndexedTableStore& store, std::string_view sql)
    : db_(store.Connection()) {
  if (db_ == nullptr) return;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    failed_ = true;
  }
}

StoreStatement::~StoreStatement() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

void StoreStatement::BindInt(int i, std::int64_t v) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, i, v);
}

void StoreStatement::BindText(int i, std::string_view v) {
  if (stmt_ != nullptr)
    sqlite3_bind_text(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

void StoreStatement::BindBlob(int i, std::string_view v) {
  if (stmt_ != nullptr)
    sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
}

bool StoreStatement::Row() {
  if (stmt_ == nullptr) {
    failed_ = true;
    return false;
  }
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  failed_ = rc != SQLITE_DONE;
  // A finished run loses its bindings here, so bind again before the next one. After an error the
  // reset is left to Run or the caller.
  if (!failed_) Reset();
  return false;
}

bool StoreStatement::Run() {
  while (Row()) {
  }
  const bool ok = !failed_;
  // Needed after a failed step; after a finished one it is a harmless repeat.
  Reset();
  return ok;
}

void StoreStatement::Reset() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  // sqlite3_reset keeps bound values; clearing them makes a forgotten parameter NULL instead of
  // the previous value.
  sqlite3_clear_bindings(stmt_);
}

std::int64_t StoreStatement::Int(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string_view StoreStatement::Bytes(int col) const {
  const void* p = sqlite3_column_blob(stmt_, col);
  const int n = sqlite3_column_bytes(stmt_, col);
  // NULL and a zero-length value both come back empty; IsNull tells them apart.
  if (p == nullptr || n <= 0) return {};
  return {static_cast<const char*>(p), static_cast<std::size_t>(n)};
}

bool StoreStatement::IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

// The count belongs to the connection, so read it before another statement there changes rows.
std::int64_t StoreStatement::Changes() const { return db_ == nullptr ? 0 : sqlite3_changes64(db_); }

std::string StoreStatement::Error() const {
  return db_ == nullptr ? std::string("the database is not open") : std::string(sqlite3_errmsg(db_));
}

bool RunStoreSql(const IndexedTableStore& store, const char* sql, std::string& error) {
  sqlite3* db = store.Connection();
  if (db == nullptr) {
    error = "the database is not open";
    return false;
  }
  char* msg = nullptr;
  // Stops at the first error; statements before it keep their effect unless a surrounding
  // transaction is rolled back.
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) error = msg != nullptr ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

}  // namespace morvane
