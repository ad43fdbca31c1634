// Indexed table store: one table of N byte-string columns in an SQLite
// database file, with named single-column non-unique indexes and an ISAM
// cursor (set index, seek >=, first / next / previous, retrieve, insert,
// update, at end, record count).
//
// Values are written as TEXT (the caller's UTF-8) into columns declared
// TEXT, so every index orders its column by the bytes (memcmp, shorter
// prefix first). Other clients may store any type in a column: SQLite
// orders NULL < numbers < TEXT < BLOB, and the cursor keeps the type of
// the key it stands on, so that a walk passes through all of them in that
// order and no record is skipped or seen twice; a read gives a value of
// any type as its bytes (a number as its text, NULL as empty). The cursor
// is (index, key, rowid): equal keys are walked in rowid order, every statement is reset after its step and
// nothing stays open between calls, so a record updated under the cursor is
// found again at its new place. Each move is one or two indexed look-ups,
// also inside long runs of equal keys.
//
// Durability: WAL journal with synchronous=FULL, so every commit is synced to
// the WAL before the call returns and survives a crash or a power cut. Writes
// begin with BEGIN IMMEDIATE; a statement that finds the file locked by
// another connection waits for it (SetBusyWait says how). A change that
// SQLite reports done is checked: the record written is read back inside the
// transaction (a trigger of another program may have removed it), and after
// the commit the file at the path must still be the one written (same device
// and inode): otherwise the change is reported as not stored.
//
// A connection can be kept open between uses of the table (SetAside and
// Resume), holding no read transaction and no lock of a writer meanwhile,
// and is used again only for the same file, unchanged on disk. While it is
// open nothing else in the process may open and close the file outside
// SQLite (ProbeFile and OpenDatabase do, so do them with it closed):
// closing another descriptor of a file drops all of the process's locks
// on it.
//
// The record count is a counter row that triggers in the schema keep in step
// with every insert and delete by any client (record_counter.h), so reading
// it costs a few look-ups; a counter that is not in step is counted afresh
// and set right by the next writer.
//
// Identifiers (table, column and index names) come from the program and are
// checked to be plain words; values are only ever bound, never put in SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace morvane {

class IndexedTableStore {
 public:
  // Facts about an existing file, read without changing it.
  enum class FileKind {
    kAbsent,       // no such file
    kEmpty,        // zero bytes and no write-ahead log: nothing stored yet
    kNotDatabase,  // present but not an SQLite database
    kDatabase,     // starts with the SQLite header (or cannot be read: opening it says why)
  };
  static FileKind ProbeFile(const std::string& path);

  struct IndexInfo {
    std::string name;    // as stored
    std::string column;  // indexed column, as stored
  };

  IndexedTableStore();
  ~IndexedTableStore();  // closes
  IndexedTableStore(const IndexedTableStore&) = delete;
  IndexedTableStore& operator=(const IndexedTableStore&) = delete;

  // Opens the database file. With create, a missing file is created; without
  // it, a missing file is an error. Sets synchronous=FULL and the busy wait
  // for this connection. Reads the schema, so a file that is no database is
  // refused; opening writes nothing to an existing file (the WAL journal is
  // set by CreateTable and MakeReady).
  bool OpenDatabase(const std::string& path, bool create);

  // Creates table `table` with the given BLOB columns and its counter row,
  // in one transaction, when the table does not exist yet; sets WAL.
  bool CreateTable(std::string_view table, const std::vector<std::string>& columns);

  // Attaches the cursor to an existing table. Every column in columns must
  // exist in it (matched without regard to case); records are read and
  // written in that column order. Reads the table's single-column indexes
  // and writes nothing. Afterwards no index is current and the first record
  // (rowid order) is current.
  bool OpenTable(std::string_view table, const std::vector<std::string>& columns);
  // Readies an opened table for use: WAL journal, and the record counter
  // with its triggers made or set right where they are missing or not in
  // step (only when the write lock is free at once: otherwise the records
  // are counted until a writer sets the counter right). The first call that
  // may write.
  bool MakeReady();
  // True when any of the opened columns is declared BLOB, as the earlier
  // version of the store made them (its values are bytes of the caller's
  // earlier form).
  // A seek in such a table looks for its key as a BLOB.
  bool ColumnsDeclaredBlob() const { return columns_blob_; }
  // Rewrites the table in one transaction: every opened column declared
  // TEXT and each of its values replaced by convert(column position, SQLite
  // type, bytes) (a number as its text, NULL as empty), stored as TEXT;
  // other columns, rowids, indexes and triggers stay as they are. A kill
  // at any point leaves the table as it was or as converted, never a mix.
  // Done only while the columns are still declared BLOB (another copy of
  // the program may have converted them meanwhile). Afterwards as after
  // OpenTable and MakeReady.
  using Converter = std::function<std::string(int column, int type, std::string_view bytes)>;
  bool ConvertToText(const Converter& convert);
  // How Retrieve and ScanAll hand over each value: filter gets its column
  // position, its SQLite type and its bytes, and may change them in place.
  using ValueFilter = std::function<void(int column, int type, std::string& value)>;
  // Rowids (up to limit) of records with a BLOB in an indexed column:
  // values of another program that SQLite orders after every TEXT value, so
  // that a seek for a text key never reaches them. One look-up per index.
  bool RowsHoldingBlobs(std::vector<std::int64_t>& rowids, int limit);
  // Records another program wrote with a value this program would not have
  // stored as it is (not TEXT, or TEXT with anything but printable ASCII
  // without the letters a-z: lower case, or letters beyond ASCII, which may
  // be lower case or not in NFC) are noted by two triggers in the schema,
  // whichever client wrote them, in the table isam_unsettled. The caller
  // stores them again in its own form (Update clears the note of its
  // record; the program's own inserts leave none). Made by MakeReady when
  // the file may be written and nobody else is writing.
  bool RowsUnsettled(std::vector<std::int64_t>& rowids, int limit);
  // Forgets the note of a record (one that is gone).
  bool ForgetUnsettled(std::int64_t rowid);
  // A number that changes whenever another connection commits a change to
  // the file (SQLite's data_version); -1 when it cannot be read.
  std::int64_t DataVersion();
  void SetValueFilter(ValueFilter filter) { value_filter_ = std::move(filter); }

  // Counts the records and, when the counter disagrees and the write lock is
  // free at once, sets it right. A scan: for the start-up check, not for
  // every open.
  bool CorrectRecordCount();

  void Close();  // harmless when not open
  // Ends the use of the table but keeps the connection, so that Resume can
  // take the table up again without opening the file anew. Nothing is held
  // meanwhile: no transaction, no statement stepping, no batch (an open one
  // is forgotten), so the next read sees what other programs committed, as
  // after an open. First the write-ahead log is checkpointed and cut to
  // nothing (when no other program is using it at that moment), so that no
  // log of this connection's is left at the path should the file be
  // replaced. Then notes the file as it is now (device, inode, size,
  // modification and change times) and the schema's version. A table not
  // open is closed; harmless when set aside already. While set aside, the
  // table is not open.
  void SetAside();
  // Takes up the table set aside again, as OpenTable and MakeReady leave it
  // (no index current, the first record current, the record counter
  // inspected), when path is the path opened and names the very file the
  // connection has, unchanged since SetAside (commits of other programs go
  // to the write-ahead log and leave it so) and with the same schema
  // version. Otherwise the connection is closed and the result is false:
  // open the file afresh, which checks it.
  bool Resume(const std::string& path);
  bool IsOpen() const;
  // True when the database could only be opened for reading (the file or
  // its directory may not be written by this user).
  bool ReadOnly() const;

  // Table and database inspection (file must be open).
  bool TableExists(std::string_view table, bool& exists);
  // Cheap structural check: reads the schema and one root-to-leaf path of
  // the table and of each of its indexes. Finds a damaged file header, schema
  // or root pages without reading every page.
  bool CheckStructure();

  const std::vector<IndexInfo>& Indexes() const { return indexes_; }
  // Adds a non-unique index on one column; existing records are indexed.
  // An index of that name already there (made meanwhile by another
  // process) is left as it is: check Indexes() afterwards.
  bool CreateIndex(std::string_view name, std::string_view column);
  // Removes an index (used to rebuild one that is on the wrong column).
  bool DropIndex(std::string_view name);

  // Index names are matched without regard to case. False when there is no
  // such index (the current index is then unchanged).
  bool SetIndex(std::string_view name);
  // Records in rowid order (no index current).
  void ClearIndex();
  std::string CurrentIndexName() const;  // empty when none

  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  void SeekGreaterOrEqual(std::string_view key);
  bool AtEnd() const;

  // Values of the current record, in the column order of OpenTable.
  bool Retrieve(std::vector<std::string>& values) const;
  // Adds a record; the cursor does not move.
  bool Insert(const std::vector<std::string>& values);
  bool Insert(std::span<const std::string_view> values);
  // Replaces the current record; the cursor stays on it, at its new key.
  bool Update(const std::vector<std::string>& values);

  // Calls visit with the rowid and values of every record, in the order of
  // the named index (rowid order when name is empty), from one consistent
  // snapshot; visit returns false to stop. Does not move the cursor.
  bool ScanAll(std::string_view index_name,
               const std::function<bool(std::int64_t rowid, const std::vector<std::string>& values)>& visit);

  // Number of records: the counter row when it is in step, else the
  // records counted. -1 on failure.
  std::int64_t RecordCount() const;

  // Records by rowid, for callers that keep rowids of their own: GoTo makes
  // the record current in rowid order (no index current; false when there is
  // no such record), DeleteCurrent removes the current record and counts it
  // out, in one transaction (or in the open batch), and LastInsertedRowid is
  // the rowid the last Insert gave.
  bool GoTo(std::int64_t rowid);
  bool DeleteCurrent();
  std::int64_t LastInsertedRowid() const { return last_inserted_; }
  // Called inside the transaction of every insert, update and delete, with
  // the record's rowid, so that tables kept beside this one change in the
  // same transaction; returning false undoes the write.
  enum class Write { kInsert, kUpdate, kDelete };
  void SetWriteObserver(std::function<bool(std::int64_t rowid, Write what)> observer) {
    write_observer_ = std::move(observer);
  }
  // The connection, for statements on tables kept beside this one
  // (platform/store_statement.h).
  sqlite3* Connection() const;

  // Groups many inserts into one transaction: nothing of it is stored until
  // CommitBatch, and RollbackBatch (or Close) forgets all of it. A batch that
  // grows well beyond the records already there drops the indexes inside the
  // transaction and builds them again at commit, which is several times
  // faster than inserting into every index; the cursor must not be moved
  // while a batch is open.
  bool BeginBatch();
  bool CommitBatch();
  void RollbackBatch();
  bool InBatch() const { return in_batch_; }

  // Called once each time a statement finds the file locked by another
  // connection and starts to wait for it.
  void SetBusyObserver(std::function<void()> observer) { busy_observer_ = std::move(observer); }
  // How a statement waits while another connection holds the lock: called
  // again and again for as long as the lock is held, with the number of
  // calls before it in this wait (0 when a wait begins). It pauses a little
  // itself and returns true to try again, or false to give up: the
  // operation then fails, the file unchanged. An exception from it gives up
  // too. Without one, the store pauses in growing steps and gives up after
  // 10 s.
  using BusyWait = std::function<bool(int attempt)>;
  void SetBusyWait(BusyWait wait) { busy_wait_ = std::move(wait); }

  // The file as opened, and the reason of the last failure.
  const std::string& Path() const { return path_; }
  const std::string& LastError() const { return error_; }

  struct Stmt;  // a prepared statement (opaque)

 private:
  struct Db;

  bool Fail(const std::string& what) const;
  bool FailSql(const std::string& what) const;
  bool Exec(const char* sql);
  bool LoadIndexes();
  Stmt* Prepare(std::unique_ptr<Stmt>& slot, const std::string& sql) const;
  Stmt* Navigation(int which) const;
  void Step(int equal, int beyond);
  bool WriteBegin();
  bool WriteCommit();
  void WriteRollback();
  void Land(Stmt& s, bool with_key);
  void SetAtEnd(bool before_first);
  bool RepairCounterLocked();
  int SchemaVersion();  // -1 when it cannot be read
  void ResetCursor();
  bool TryRepairCounter();
  bool SameFileAsOpened() const;
  bool ReadBackMatches(std::int64_t rowid, std::span<const std::string_view> values);

  std::unique_ptr<Db> db_;
  std::string path_;
  std::string table_;
  std::vector<std::string> columns_;  // as stored in the table
  std::vector<IndexInfo> indexes_;
  std::vector<int> index_column_;  // column position of each index, -1 if not ours
  bool columns_blob_ = false;      // an opened column is declared BLOB
  bool unsettled_log_ = false;     // the triggers of isam_unsettled are there
  bool log_suspended_ = false;     // dropped inside the open batch
  bool MakeUnsettledLog();
  bool SuspendUnsettledLog();
  bool RestoreUnsettledLog();
  bool InspectUnsettledLog();
  bool ClearUnsettled(std::int64_t rowid);
  ValueFilter value_filter_;
  void Filter(int column, int type, std::string& value) const {
    if (value_filter_) value_filter_(column, type, value);
  }

  // Cursor.
  int current_ = -1;  // position in indexes_, -1 = rowid order
  bool at_end_ = true;
  bool before_first_ = false;  // at end on the near side (previous from first)
  std::int64_t rowid_ = 0;
  // The current record's indexed value with its SQLite type, bound back
  // as that type.
  struct Key {
    int type = 3;  // SQLITE_TEXT
    std::string bytes;
    std::int64_t integer = 0;
    double real = 0;
  };
  Key key_;
  static void BindKey(Stmt& s, const Key& key);

  bool aside_ = false;  // see SetAside
  bool in_batch_ = false;
  std::int64_t batch_added_ = 0;
  std::int64_t batch_base_ = 0;       // records before the batch
  bool indexes_suspended_ = false;    // dropped inside the open batch
  bool shorter_than_header_ = false;  // seen by OpenDatabase
  bool SuspendIndexes();
  bool RestoreIndexes();
  std::function<void()> busy_observer_;
  BusyWait busy_wait_;
  bool no_wait_ = false;  // a lock held by another gives up at once
  // The file as opened: a write that SQLite reports done is stored only if
  // the path still names this file.
  bool identity_known_ = false;
  std::uint64_t device_ = 0, inode_ = 0;
  std::function<bool(std::int64_t, Write)> write_observer_;
  std::int64_t last_inserted_ = 0;
  bool Observe(std::int64_t rowid, Write what);
  static int OnBusy(void* self, int attempt);
  mutable std::string error_;
};

}  // namespace morvane
