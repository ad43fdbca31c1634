// The record count of one table of the indexed table store, kept in the
// file itself so that reading it costs a look-up, not a scan.
//
// The count lives in a row of the table isam_counter (tbl, records). Two
// triggers in the schema keep it in step: every insert into the table adds
// one and every delete takes one away, whichever SQLite client made the
// change, since every client runs the schema's triggers. A file made before
// the triggers existed, or one whose triggers or counter another program
// changed, is put right by Repair, which needs the write lock.
//
// A counter read is checked before it is believed: it must be a whole
// number, 0 exactly when the table is empty, and no larger than the span
// of the table's rowids (two look-ups at the ends of the table). A counter
// that fails the check, or a table whose triggers are missing or not as this
// program makes them, is not believed: the rows are counted instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace morvane {

class RecordCounter {
 public:
  // table must be a plain word, spelt as in the schema; db stays open for
  // the counter's life.
  RecordCounter(sqlite3* db, std::string table);
  ~RecordCounter();
  RecordCounter(const RecordCounter&) = delete;
  RecordCounter& operator=(const RecordCounter&) = delete;

  // Reads whether the triggers are there exactly as Repair makes them and
  // the counter passes its check; the result is also Trusted(). Writes
  // nothing; a schema that cannot be read counts as not in step.
  bool Inspect();
  // True when the last Inspect or Repair found the counter kept in step.
  bool Trusted() const { return trusted_; }
  // Trusted, and the counter passes its check now (a few look-ups; a
  // change of the schema since Inspect has the triggers looked at again).
  bool InStep();

  // Inside a write transaction the caller holds: makes the counter table,
  // its row and the two triggers where missing or different, and sets the
  // row to the number of rows. Afterwards the counter is trusted.
  bool Repair();

  // For a bulk load inside one write transaction: without the triggers the
  // load does not touch the counter row for every record. SetAside drops
  // them; PutBack makes them again and sets the row to the number of rows.
  bool SetAside();
  bool PutBack();

  // The number of records: the counter when it is trusted and passes its
  // check, else the rows counted. -1 on failure (the connection's error
  // says why).
  std::int64_t Count();
  // The rows counted (a scan of the smallest index). -1 on failure.
  std::int64_t CountRows();

 private:
  struct Statement;
  bool Exec(const std::string& sql);
  bool TriggersAsMade();
  bool InstallTriggers();
  bool SetRowToCount();
  bool PrepareRead();
  bool ReadKept(std::int64_t& n);

  sqlite3* db_;
  std::string table_;
  std::string add_name_, remove_name_;  // the triggers' names
  std::string add_sql_, remove_sql_;    // their text, as the schema keeps it
  std::unique_ptr<Statement> read_;     // counter and the table's rowid span
  std::unique_ptr<Statement> rows_;     // count(*)
  bool trusted_ = false;
};

}  // namespace morvane
