// Statements on tables kept beside an indexed table, in the same database
// file and on the same connection, so that they share its transactions. The
// SQL text comes from the program; every value is bound, never put in it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/indexed_table_store.h"

struct sqlite3_stmt;

namespace morvane {

class StoreStatement {
 public:
  // Prepares sql on the store's connection; Ok() tells whether it could.
  StoreStatement(const IndexedTableStore& store, std::string_view sql);
  ~StoreStatement();
  StoreStatement(const StoreStatement&) = delete;
  StoreStatement& operator=(const StoreStatement&) = delete;

  bool Ok() const { return stmt_ != nullptr; }

  // Parameters are numbered from 1. The bound text or bytes are copied.
  void BindInt(int i, std::int64_t v);
  void BindText(int i, std::string_view v);
  void BindBlob(int i, std::string_view v);

  // One step: true when it gave a row. False when it is done or failed
  // (Failed() tells which); the statement is then reset for the next use.
  bool Row();
  // Steps to the end and resets; false when it failed.
  bool Run();
  bool Failed() const { return failed_; }
  // Reset and unbind, ready to be used again.
  void Reset();

  // Columns of the row, numbered from 0; the views live until the next step.
  std::int64_t Int(int col) const;
  std::string_view Bytes(int col) const;
  bool IsNull(int col) const;

  // Rows changed by the last insert, update or delete on the connection.
  std::int64_t Changes() const;

  // The reason of the last failure.
  std::string Error() const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

// Runs statements without parameters (a schema, a script) in one call.
bool RunStoreSql(const IndexedTableStore& store, const char* sql, std::string& error);

}  // namespace morvane
