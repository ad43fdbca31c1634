// The store's cursor: the current index, the navigation statements of each
// order (prepared once), the moves and seeks that land on a record (also
// by its rowid), and reading the current record or every record.
#include <cmath>
#include <cstdint>
#include <functional>

#include "platform/store/store_sql.h"

namespace morvane {

using namespace store;

// Matches the name with SameWord, and on success always returns true, even if the table is empty
// and the cursor ends up past the last record. An unknown name leaves the current order and
// position as they were.
bool IndexedTableStore::SetIndex(std::string_view name) {
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    if (SameWord(indexes_[i].name, name)) {
      current_ = static_cast<int>(i);
      // The kept key_ came from the previous order's column, so the cursor must land afresh before
      // Step may bind that key to this index's statements.
      MoveFirst();
      return true;
    }
  }
  return Fail("there is no index " + std::string(name));
}

// From here on the records come in rowid order, and MoveNext and MovePrevious work from rowid_
// alone.
void IndexedTableStore::ClearIndex() {
  current_ = -1;
  MoveFirst();
}

std::string IndexedTableStore::CurrentIndexName() const {
  return current_ < 0 ? std::string() : indexes_[static_cast<std::size_t>(current_)].name;
}

// Gives the statement for one kind of move in the current order, preparing it on first use and
// keeping it in its slot. On nullptr the callers put the cursor at its end.
IndexedTableStore::Stmt* IndexedTableStore::Navigation(int which) const {
  if (!IsOpen()) {
    Fail("the table is not open");
    return nullptr;
  }
  // The shift by one gives rowid order row 0: current_ -1 uses nav[0], and the index at position 2
  // uses nav[3].
  auto& slot = db_->nav[static_cast<std::size_t>(current_ + 1)][static_cast<std::size_t>(which)];
  if (slot) return slot.get();
  const std::string t = Quoted(table_);
  std::string sql;
  if (current_ < 0) {
    const std::string from = "SELECT rowid FROM " + t + " NOT INDEXED ";
    switch (which) {
      case kFirst: sql = from + "ORDER BY rowid LIMIT 1"; break;
      case kLast: sql = from + "ORDER BY rowid DESC LIMIT 1"; break;
      // The rowid is ?2 here too, although there is no ?1, so that Step can bind it at the same
      // place in either order.
      case kNextGreater: sql = from + "WHERE rowid > ?2 ORDER BY rowid LIMIT 1"; break;
      case kPrevLess: sql = from + "WHERE rowid < ?2 ORDER BY rowid DESC LIMIT 1"; break;
      default: Fail("no index is current"); return nullptr;
    }
  } else {
    const auto& ix = indexes_[static_cast<std::size_t>(current_)];
    const std::string c = Quoted(ix.column);
    // The key is selected beside the rowid because Land stores it for the next Step. With INDEXED
    // BY, SQLite refuses the statement rather than walk the table by another path.
    const std::string from = "SELECT rowid, " + c + " FROM " + t + " INDEXED BY " + Quoted(ix.name) + " ";
    switch (which) {
      case kFirst: sql = from + "ORDER BY " + c + ", rowid LIMIT 1"; break;
      case kLast: sql = from + "ORDER BY " + c + " DESC, rowid DESC LIMIT 1"; break;
      case kSeek: sql = from + "WHERE " + c + " >= ?1 ORDER BY " + c + ", rowid LIMIT 1"; break;
      // Within a run of equal keys: by rowid on the index entries of that
      // key (IS: a run of NULLs too).
      case kNextEqual: sql = from + "WHERE " + c + " IS ?1 AND rowid > ?2 ORDER BY rowid LIMIT 1"; break;
      case kPrevEqual: sql = from + "WHERE " + c + " IS ?1 AND rowid < ?2 ORDER BY rowid DESC LIMIT 1"; break;
      // Past the run: the first entry of the next (or last of the previous) key.
      case kNextGreater: sql = from + "WHERE " + c + " > ?1 ORDER BY " + c + ", rowid LIMIT 1"; break;
      case kPrevLess: sql = from + "WHERE " + c + " < ?1 ORDER BY " + c + " DESC, rowid DESC LIMIT 1"; break;
      default: return nullptr;
    }
  }
  return Prepare(slot, sql);
}

// before_first matters only while at_end_ is set: it tells which side the cursor fell off, and so
// which move brings it back.
void IndexedTableStore::SetAtEnd(bool before_first) {
  at_end_ = true;
  before_first_ = before_first;
}

// Steps s once: a row becomes the current record, no row puts the cursor at
// its far end.
void IndexedTableStore::Land(Stmt& s, bool with_key) {
  const int rc = s.Step();
  if (rc == SQLITE_ROW) {
    rowid_ = s.Int(0);
    if (with_key) {
      // The storage class is kept with the value, since SQLite orders the integer 5 apart from the
      // text '5', and BindKey must hand back exactly what was read. Text and blobs share
      // key_.bytes, and only the type tells them apart.
      key_.type = sqlite3_column_type(s.s, 1);
      if (key_.type == SQLITE_INTEGER) key_.integer = s.Int(1);
      else if (key_.type == SQLITE_FLOAT)
        key_.real = sqlite3_column_double(s.s, 1);
      else
        s.BlobInto(1, key_.bytes);
    }
    at_end_ = false;
    before_first_ = false;
    return;
  }
  // A failed step leaves the cursor at its end just as running out of rows does; only the recorded
  // error tells the two apart.
  if (rc != SQLITE_DONE) FailSql("cannot move in the table");
  SetAtEnd(false);
}

void IndexedTableStore::MoveFirst() {
  Stmt* s = Navigation(kFirst);
  if (s == nullptr) return SetAtEnd(false);
  Using u(*s);
  // The rowid-order statements return a single column, so a key may be read only when an index is
  // current.
  Land(*s, current_ >= 0);
}

void IndexedTableStore::MoveLast() {
  Stmt* s = Navigation(kLast);
  if (s == nullptr) return SetAtEnd(false);
  Using u(*s);
  Land(*s, current_ >= 0);
}

// Needs a current index; in rowid order Navigation fails and the cursor goes to its end. With keys
// a, c, c, a seek for b lands on the c with the lower rowid, and a seek for d finds no row.
void IndexedTableStore::SeekGreaterOrEqual(std::string_view key) {
  Stmt* s = Navigation(kSeek);
  if (s == nullptr) return SetAtEnd(false);
  Using u(*s);
  // Columns of the earlier form hold BLOBs, which every text sorts below.
  if (columns_blob_) s->BindBlob(1, key);
  else
    s->BindText(1, key);
  Land(*s, true);
}

void IndexedTableStore::BindKey(Stmt& s, const Key& key) {
  switch (key.type) {
    case SQLITE_INTEGER: s.BindInt(1, key.integer); break;
    case SQLITE_FLOAT: sqlite3_bind_double(s.s, 1, key.real); break;
    case SQLITE_BLOB: s.BindBlob(1, key.bytes); break;
    case SQLITE_NULL: sqlite3_bind_null(s.s, 1); break;
    default: s.BindText(1, key.bytes); break;
  }
}

// One step in the current order: first among the equal keys by rowid (the
// `equal` statement), else to the next key (the `beyond` statement).
void IndexedTableStore::Step(int equal, int beyond) {
  // Take entries A at rowid 3, A at rowid 7 and B at rowid 1. From A/3 the equal statement finds
  // 7; from A/7 it finds nothing and the beyond statement lands on B/1. Rowid order has no equal
  // keys, so it skips this part.
  if (current_ >= 0) {
    Stmt* eq = Navigation(equal);
    if (eq == nullptr) return SetAtEnd(false);
    Using u(*eq);
    BindKey(*eq, key_);
    eq->BindInt(2, rowid_);
    const int rc = eq->Step();
    if (rc == SQLITE_ROW) {
      // Only the rowid changes: the row was found by its equal key, so key_ still holds.
      rowid_ = eq->Int(0);
      return;
    }
    if (rc != SQLITE_DONE) {
      FailSql("cannot move in the table");
      return SetAtEnd(false);
    }
  }
  const bool forward = beyond == kNextGreater;
  // Nothing compares greater than NULL: past a run of NULLs comes the
  // first value of any type, the first at or above minus infinity.
  if (current_ >= 0 && key_.type == SQLITE_NULL && forward) {
    Stmt* seek = Navigation(kSeek);
    if (seek == nullptr) return SetAtEnd(false);
    Using u(*seek);
    sqlite3_bind_double(seek->s, 1, -HUGE_VAL);
    return Land(*seek, true);
  }
  Stmt* next = Navigation(beyond);
  if (next == nullptr) return SetAtEnd(false);
  {
    Using u(*next);
    if (current_ >= 0) BindKey(*next, key_);
    next->BindInt(2, rowid_);
    Land(*next, current_ >= 0);
  }
  // Nor less than anything: before the smallest value come the NULLs.
  if (at_end_ && current_ >= 0 && !forward && key_.type != SQLITE_NULL) {
    Stmt* nulls = Navigation(kPrevEqual);
    if (nulls == nullptr) return SetAtEnd(false);
    Using u(*nulls);
    sqlite3_bind_null(nulls->s, 1);
    // Descending from this bound gives the NULL entry with the highest rowid below it, the end of
    // the run nearest the smallest value.
    nulls->BindInt(2, INT64_MAX);
    Land(*nulls, true);
  }
}

// Past the last record this does nothing; before the first it enters at the first record.
void IndexedTableStore::MoveNext() {
  if (at_end_) {
    if (before_first_) MoveFirst();
    return;
  }
  Step(kNextEqual, kNextGreater);
}

void IndexedTableStore::MovePrevious() {
  if (at_end_) {
    if (!before_first_) MoveLast();
    return;
  }
  Step(kPrevEqual, kPrevLess);
  // Land and Step mark every end as past the last. Walking backwards the cursor is before the
  // first, and without this change MoveNext would stay put and MovePrevious would jump to the last
  // record.
  if (at_end_) before_first_ = true;
}

bool IndexedTableStore::AtEnd() const { return at_end_; }

bool IndexedTableStore::GoTo(std::int64_t rowid) {
  if (!IsOpen()) return Fail("the table is not open");
  // Only the rowid is looked up here and key_ is not refreshed, so the cursor must leave any index
  // order. This holds even when the record is not found.
  current_ = -1;
  Stmt* st = db_->go_to ? db_->go_to.get()
                        : Prepare(db_->go_to, "SELECT rowid FROM " + Quoted(table_) + " WHERE rowid = ?1");
  if (st == nullptr) return false;
  Using u(*st);
  st->BindInt(1, rowid);
  const int rc = st->Step();
  if (rc == SQLITE_ROW) {
    rowid_ = rowid;
    at_end_ = before_first_ = false;
    return true;
  }
  SetAtEnd(false);
  if (rc != SQLITE_DONE) return FailSql("cannot read the table");
  return Fail("there is no record " + std::to_string(rowid));
}

bool IndexedTableStore::Retrieve(std::vector<std::string>& values) const {
  if (!IsOpen()) return Fail("the table is not open");
  // No error is recorded here: being at the end is an ordinary state, which the caller can tell by
  // AtEnd.
  if (at_end_) return false;
  Stmt* s = db_->retrieve.get();
  if (s == nullptr) {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns_.size(); ++i) sql += (i ? ", " : "") + Quoted(columns_[i]);
    sql += " FROM " + Quoted(table_) + " WHERE rowid = ?1";
    s = Prepare(db_->retrieve, sql);
  }
  if (s == nullptr) return false;
  Using u(*s);
  s->BindInt(1, rowid_);
  const int rc = s->Step();
  if (rc != SQLITE_ROW) {
    // The cursor holds a rowid, not an open row, so the record can be deleted between the move and
    // this read.
    if (rc == SQLITE_DONE) return Fail("the current record is gone");
    return FailSql("cannot read the record");
  }
  values.resize(columns_.size());
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    // The type first: reading the bytes converts a number.
    const int type = sqlite3_column_type(s->s, static_cast<int>(i));
    s->BlobInto(static_cast<int>(i), values[i]);
    Filter(static_cast<int>(i), type, values[i]);
  }
  return true;
}

// Looks at indexed columns only. The limit applies to the joined result, not to each index.
bool IndexedTableStore::RowsHoldingBlobs(std::vector<std::int64_t>& rowids, int limit) {
  rowids.clear();
  if (!IsOpen()) return Fail("the table is not open");
  if (indexes_.empty()) return true;
  Stmt* st = db_->blobs.get();
  if (st == nullptr) {
    std::string sql;
    for (const auto& ix : indexes_) {
      // UNION drops duplicates, so a row with blobs in two indexed columns is listed once.
      if (!sql.empty()) sql += " UNION ";
      // SQLite sorts blobs after numbers and text, and x'' is the smallest blob, so this range
      // holds the blobs alone, at the far end of the index.
      sql += "SELECT rowid FROM " + Quoted(table_) + " INDEXED BY " + Quoted(ix.name) + " WHERE " +
             Quoted(ix.column) + " >= x''";
    }
    st = Prepare(db_->blobs, sql + " LIMIT ?1");
    if (st == nullptr) return false;
  }
  Using u(*st);
  st->BindInt(1, limit);
  int rc;
  while ((rc = st->Step()) == SQLITE_ROW) rowids.push_back(st->Int(0));
  if (rc != SQLITE_DONE) return FailSql("cannot read the table");
  return true;
}

// The value changes when another connection commits a change to the file, not for this
// connection's own commits. Only compare it with an earlier result; -1 means failure.
std::int64_t IndexedTableStore::DataVersion() {
  if (!IsOpen()) return -1;
  Stmt* st = db_->data_version ? db_->data_version.get() : Prepare(db_->data_version, "PRAGMA data_version");
  if (st == nullptr) return -1;
  Using u(*st);
  return st->Step() == SQLITE_ROW ? st->Int(0) : -1;
}

// Leaves the cursor where it is. A visitor that returns false ends the scan early, and that still
// counts as success.
bool IndexedTableStore::ScanAll(
    std::string_view index_name,
    const std::function<bool(std::int64_t rowid, const std::vector<std::string>& values)>& visit) {
  if (!IsOpen()) return Fail("the table is not open");
  std::string sql = "SELECT rowid";
  for (const auto& c : columns_) sql += ", " + Quoted(c);
  sql += " FROM " + Quoted(table_);
  if (index_name.empty()) {
    sql += " NOT INDEXED ORDER BY rowid";
  } else {
    const IndexInfo* ix = nullptr;
    for (const auto& i : indexes_)
      if (SameWord(i.name, index_name)) ix = &i;
    if (ix == nullptr) return Fail("there is no index " + std::string(index_name));
    sql += " INDEXED BY " + Quoted(ix->name) + " ORDER BY " + Quoted(ix->column) + ", rowid";
  }
  // The statement belongs to this call, so a visitor that moves the cursor does not disturb the
  // scan.
  std::unique_ptr<Stmt> st;
  if (Prepare(st, sql) == nullptr) return false;
  // One vector serves all rows, so a visitor must copy what it wants to keep.
  std::vector<std::string> values(columns_.size());
  int rc;
  while ((rc = st->Step()) == SQLITE_ROW) {
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      // Column 0 is the rowid, hence the shift by one.
      const int type = sqlite3_column_type(st->s, static_cast<int>(i + 1));
      st->BlobInto(static_cast<int>(i + 1), values[i]);
      Filter(static_cast<int>(i), type, values[i]);
    }
    if (!visit(st->Int(0), values)) return true;
  }
  // Comes before the look at rc, so a scan that seemed to finish normally is also refused if the
  // file is no longer as opened.
  if (!db_->StillAsOpened(path_)) return Fail(kChangedWhileRead);
  if (rc != SQLITE_DONE) return FailSql("cannot read the table");
  return true;
}

}  // namespace morvane
