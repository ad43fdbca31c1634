// A card file as the earlier version wrote it: table Name with its ten
// columns declared BLOB holding code page 437 bytes, the counter table with
// the triggers that keep it, and the ten indexes. Made with SQLite alone,
// for the tests and the bench of the conversion.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cardfile/contact_record.h"
#include "cardfile/contact_table.h"

namespace morvane::testing {

inline bool ExecSql(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The triggers the counter keeps, as this program makes them (read from a
// card file made afresh next to path).
inline std::vector<std::string> CounterTriggers(const std::string& scratch) {
  std::vector<std::string> sql;
  {
    ContactTable t;
    if (!t.Open(scratch)) return sql;
  }
  sqlite3* db = nullptr;
  sqlite3_open(scratch.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'isam_count%' ORDER BY name",
      -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    sql.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  sqlite3_close(db);
  return sql;
}

// Writes the earlier card file at path with the cards that card(i, fields)
// gives for i = 0 .. n-1 (ten values of bytes each, without trailing
// blanks). The indexes are made after the cards, as a bulk load does.
inline bool MakeEarlierCardFile(const std::string& path, std::int64_t n,
                                const std::function<void(std::int64_t, std::vector<std::string>&)>& card) {
  const std::vector<std::string> triggers = CounterTriggers(path + ".scratch");
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  std::string create = "CREATE TABLE \"Name\"(";
  for (int i = 0; i < kFieldCount; ++i)
    create += (i ? ", \"" : "\"") + std::string(kColumnNames[i]) + "\" BLOB NOT NULL DEFAULT x''";
  create += ")";
  bool ok = ExecSql(db, "PRAGMA journal_mode=WAL") && ExecSql(db, "BEGIN") && ExecSql(db, create) &&
            ExecSql(db, "CREATE TABLE isam_counter(tbl TEXT PRIMARY KEY, records INTEGER NOT NULL)") &&
            ExecSql(db, "INSERT INTO isam_counter VALUES('Name', " + std::to_string(n) + ")");
  sqlite3_stmt* ins = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO \"Name\" VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                                -1, &ins, nullptr) == SQLITE_OK;
  std::vector<std::string> fields(kFieldCount);
  for (std::int64_t k = 0; ok && k < n; ++k) {
    for (auto& f : fields) f.clear();
    card(k, fields);
    for (int i = 0; i < kFieldCount; ++i)
      sqlite3_bind_blob(ins, i + 1, fields[i].empty() ? "" : fields[i].data(),
                        static_cast<int>(fields[i].size()), SQLITE_TRANSIENT);
    ok = sqlite3_step(ins) == SQLITE_DONE;
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  for (int i = 0; ok && i < kFieldCount; ++i)
    ok = ExecSql(db, "CREATE INDEX \"" + std::string(kIndexNames[i]) + "\" ON \"Name\"(\"" +
                         std::string(kColumnNames[i]) + "\")");
  for (const auto& t : triggers) ok = ok && ExecSql(db, t);
  ok = ok && !triggers.empty() && ExecSql(db, "COMMIT");
  sqlite3_close(db);
  std::remove((path + ".scratch").c_str());
  std::remove((path + ".scratch-wal").c_str());
  std::remove((path + ".scratch-shm").c_str());
  return ok;
}

}  // namespace morvane::testing
