// What the files of the indexed table store share, and nothing outside it
// includes: its settings, the checks on names before they go into SQL, the
// prepared statement and its reset, the read transaction, and the
// connection with every statement prepared on it.
//
// The store's files, one job each:
//   indexed_table_store.cpp  the connection: open, settings, busy wait, kept
//                            open between uses (set aside, resumed), close
//   store_file_probe.cpp     what a file is, read without opening it in SQLite
//   store_schema.cpp         table, columns, indexes, counter set-up, checks
//   store_cursor.cpp         set index, seek, first / next / previous, retrieve
//   store_writes.cpp         insert, update, their checks, batches, the count
//   store_names.cpp          the plain-word names that go into SQL
// (store_statement.h is the statement for tables kept beside the store's.)
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/indexed_table_store.h"
#include "platform/store/record_counter.h"

namespace morvane::store {

constexpr int kBusyTimeoutMs = 10000;
// A batch that grows beyond twice the records the table held, plus this
// many, drops its indexes and rebuilds them at commit: from there on that
// is cheaper than inserting into every index.
constexpr std::int64_t kBulkThreshold = 2000;
// Page cache of a connection, in KiB: holds the upper levels of the table
// and its ten indexes at a million records, so that a durable insert or
// update reads few pages from the file.
constexpr const char* kCacheSize = "PRAGMA cache_size=-32768";
// During the load of a big batch: the new table pages stay in memory.
constexpr const char* kBulkCacheSize = "PRAGMA cache_size=-65536";
// While the indexes are built: small sort runs, so that helper threads
// sort them side by side. (Also for the start-up count of the records.)
constexpr const char* kSortCacheSize = "PRAGMA cache_size=-2000";
constexpr std::size_t kMaxColumns = 64;
constexpr const char* kReplaced =
    "the file was deleted or replaced by another program while it was open, so the change is not in it";
constexpr const char* kNotKept =
    "the record was not kept: something in the file (a trigger another program put there) removed or changed "
    "it";
constexpr const char* kChangedWhileRead =
    "another program wrote to the file while it was read (it may only be read here); try again";

// Letters, digits and underscores, not starting with a digit, at most 64:
// safe to put into SQL between double quotes.
bool IsPlainWord(std::string_view s);
// A plain word between double quotes.
std::string Quoted(std::string_view word);
// Equal without regard to the case of ASCII letters.
bool SameWord(std::string_view a, std::string_view b);

// True when the database file at path is shorter than its header says (it
// lost pages at its end). False when a write-ahead log beside it may hold
// the newest pages. Opens and closes the file: never call it while a
// connection of this process has the file open, since closing another
// descriptor of the file drops the connection's locks.
bool ShorterThanHeader(const std::string& path);
// True when a write-ahead log or its shared-memory index lies beside path.
bool LogBeside(const std::string& path);
// True when a log with something in it lies beside path.
bool LogHoldsPages(const std::string& path);
// path as an SQLite file URI that reads it immutable: without locks and
// without its log.
std::string ImmutableUri(const std::string& path);
// Same file, same size, not written since (neither its bytes nor its
// permissions): what a read of an immutable file, and a connection kept
// open across uses, need to be sure of.
bool SameFileUnchanged(const struct stat& a, const struct stat& b);

// Navigation statements kept per index and for the rowid order.
enum Which { kFirst, kLast, kSeek, kNextEqual, kNextGreater, kPrevEqual, kPrevLess, kWhichCount };

// Holds one read transaction over a group of reads (one lock, one
// snapshot), when no transaction is open already.
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db) : db_(db), own_(sqlite3_get_autocommit(db) != 0) {
    if (own_) own_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  ~ReadTransaction() {
    if (own_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* db_;
  bool own_;
};

}  // namespace morvane::store

namespace morvane {

// A prepared statement; reset after every use so that no read snapshot or
// lock is held between calls.
struct IndexedTableStore::Stmt {
  sqlite3_stmt* s = nullptr;
  ~Stmt() {
    if (s != nullptr) sqlite3_finalize(s);
  }
  void BindBlob(int i, std::string_view v) {
    // A null pointer would bind NULL; an empty value must stay an empty BLOB.
    sqlite3_bind_blob(s, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  void BindInt(int i, std::int64_t v) { sqlite3_bind_int64(s, i, v); }
  void BindText(int i, std::string_view v) {
    sqlite3_bind_text(s, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(s); }
  std::int64_t Int(int col) const { return sqlite3_column_int64(s, col); }
  std::string Blob(int col) const {
    const void* p = sqlite3_column_blob(s, col);
    const int n = sqlite3_column_bytes(s, col);
    if (p == nullptr || n <= 0) return {};
    return std::string(static_cast<const char*>(p), static_cast<std::size_t>(n));
  }
  void BlobInto(int col, std::string& into) const {
    const void* p = sqlite3_column_blob(s, col);
    const int n = sqlite3_column_bytes(s, col);
    if (p == nullptr || n <= 0) into.clear();
    else
      into.assign(static_cast<const char*>(p), static_cast<std::size_t>(n));
  }
  std::string Text(int col) const {
    const unsigned char* p = sqlite3_column_text(s, col);
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p));
  }
};

namespace store {

// Resets (and unbinds) a statement when the scope ends.
class Using {
 public:
  explicit Using(IndexedTableStore::Stmt& st) : st_(st) {}
  ~Using() {
    sqlite3_reset(st_.s);
    sqlite3_clear_bindings(st_.s);
  }
  Using(const Using&) = delete;
  Using& operator=(const Using&) = delete;

 private:
  IndexedTableStore::Stmt& st_;
};

}  // namespace store

// The connection and every statement prepared on it, prepared once.
struct IndexedTableStore::Db {
  sqlite3* handle = nullptr;
  // Read as immutable (see OpenDatabase), and the file as it was then.
  bool immutable = false;
  struct stat seen {};
  // False when the file read as immutable has been written since it was
  // opened: what was read may mix two states of it.
  bool StillAsOpened(const std::string& path) const {
    struct stat now {};
    return !immutable || (::stat(path.c_str(), &now) == 0 && store::SameFileUnchanged(seen, now));
  }
  // Set aside (see SetAside): the file and the schema version as they were.
  struct stat aside_seen {};
  int aside_schema = -1;
  // nav[slot][which]: slot 0 is the rowid order, slot i + 1 is index i.
  std::vector<std::array<std::unique_ptr<Stmt>, store::kWhichCount>> nav;
  std::unique_ptr<Stmt> retrieve, insert, update, read_back, begin, commit, rollback, check, schema_version,
      go_to, blobs, data_version, unsettled, settle;
  std::unique_ptr<RecordCounter> counter;

  void DropStatements() {
    nav.clear();
    retrieve.reset();
    insert.reset();
    update.reset();
    read_back.reset();
    check.reset();
    schema_version.reset();
    counter.reset();
    begin.reset();
    commit.reset();
    rollback.reset();
    go_to.reset();
    blobs.reset();
    data_version.reset();
    unsettled.reset();
    settle.reset();
  }
  ~Db() {
    DropStatements();
    if (handle != nullptr) sqlite3_close_v2(handle);
  }
};

}  // namespace morvane
