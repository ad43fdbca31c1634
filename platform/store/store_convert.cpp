// The store's conversion of a table whose columns the earlier version
// declared BLOB: the table made again with TEXT columns and every value
// converted, in one write transaction, with its rowids, indexes and
// triggers as they were.
#include <cmath>

#include "platform/store/store_sql.h"

namespace morvane {

using namespace store;

namespace {

// The SQL function morvane_convert(column position, value) over the
// caller's converter, registered on the connection for the transaction.
void ConvertValue(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const auto& convert = *static_cast<const IndexedTableStore::Converter*>(sqlite3_user_data(ctx));
  const int column = sqlite3_value_int(argv[0]);
  const int type = sqlite3_value_type(argv[1]);
  const auto* p = static_cast<const char*>(sqlite3_value_blob(argv[1]));
  const int n = sqlite3_value_bytes(argv[1]);
  const std::string text =
      convert(column, type, std::string_view(p == nullptr ? "" : p, p == nullptr ? 0 : n));
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

constexpr const char* kConvertFunction = "morvane_convert";

}  // namespace

bool IndexedTableStore::ConvertToText(const Converter& convert) {
  if (!IsOpen()) return Fail("the table is not open");
  if (in_batch_) return Fail("a batch is open");
  if (!columns_blob_) return true;
  const std::string table = table_;
  const std::vector<std::string> columns = columns_;
  if (sqlite3_create_function_v2(db_->handle, kConvertFunction, 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                 const_cast<Converter*>(&convert), ConvertValue, nullptr, nullptr,
                                 nullptr) != SQLITE_OK)
    return FailSql("cannot convert the table");
  struct Unregister {
    sqlite3* db;
    ~Unregister() {
      sqlite3_create_function_v2(db, kConvertFunction, 2, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr,
                                 nullptr);
    }
  } unregister{db_->handle};
  if (!WriteBegin()) return false;
  bool ok = true;
  const auto fail = [&](const std::string& what) {
    FailSql(what);
    WriteRollback();
    ok = false;
    return false;
  };
  // Under the lock: still in the earlier form? (Another copy of the
  // program may have converted it since it was opened.)
  struct Column {
    std::string name, type;
    int ours = -1;  // position among the opened columns
  };
  std::vector<Column> all;
  bool still_blob = false;
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT name, type FROM pragma_table_info(?1) ORDER BY cid") == nullptr)
      return fail("cannot read the columns");
    st->BindText(1, table);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) {
      Column c{st->Text(0), st->Text(1), -1};
      if (!IsPlainWord(c.name)) return fail("a column name is not a plain word");
      for (std::size_t i = 0; i < columns.size(); ++i)
        if (SameWord(columns[i], c.name)) c.ours = static_cast<int>(i);
      if (c.ours >= 0 && SameWord(c.type, "BLOB")) still_blob = true;
      all.push_back(std::move(c));
    }
    if (rc != SQLITE_DONE) return fail("cannot read the columns");
  }
  if (!still_blob) {
    WriteRollback();
    return OpenTable(table, columns) && MakeReady();
  }
  // The indexes and triggers on the table, to be made again as they were.
  std::vector<std::string> again;
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st,
                "SELECT sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('index', 'trigger') "
                "AND sql IS NOT NULL ORDER BY type = 'trigger', rowid") == nullptr)
      return fail("cannot read the schema");
    st->BindText(1, table);
    int rc;
    while ((rc = st->Step()) == SQLITE_ROW) again.push_back(st->Text(0));
    if (rc != SQLITE_DONE) return fail("cannot read the schema");
  }
  std::int64_t before = -1;
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT count(*) FROM " + Quoted(table)) == nullptr || st->Step() != SQLITE_ROW)
      return fail("cannot count the records");
    before = st->Int(0);
  }
  const std::string made = table + "_converted";
  if (!IsPlainWord(made)) return fail("the table name is too long");
  std::string create = "CREATE TABLE " + Quoted(made) + "(";
  std::string names = "rowid", selected = "rowid";
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Column& c = all[i];
    create += (i ? ", " : "") + Quoted(c.name);
    names += ", " + Quoted(c.name);
    if (c.ours >= 0) {
      create += " TEXT NOT NULL DEFAULT ''";
      selected +=
          ", " + std::string(kConvertFunction) + "(" + std::to_string(c.ours) + ", " + Quoted(c.name) + ")";
    } else {
      // Another program's column: its declared type, if it is a plain word.
      if (IsPlainWord(c.type)) create += " " + c.type;
      selected += ", " + Quoted(c.name);
    }
  }
  create += ")";
  Exec(kBulkCacheSize);
  const std::string copy = "INSERT INTO " + Quoted(made) + "(" + names + ") SELECT " + selected + " FROM " +
                           Quoted(table) + " NOT INDEXED ORDER BY rowid";
  const std::string drop = "DROP TABLE " + Quoted(table);
  const std::string rename = "ALTER TABLE " + Quoted(made) + " RENAME TO " + Quoted(table);
  if (!Exec(create.c_str()) || !Exec(copy.c_str())) return fail("cannot convert the records");
  if (!Exec(drop.c_str()) || !Exec(rename.c_str())) return fail("cannot put the converted records in place");
  Exec(kSortCacheSize);
  Exec("PRAGMA threads=4");
  for (const auto& sql : again)
    if (!Exec(sql.c_str())) {
      Exec("PRAGMA threads=0");
      return fail("cannot make the indexes and triggers again");
    }
  Exec("PRAGMA threads=0");
  Exec(kCacheSize);
  {
    std::unique_ptr<Stmt> st;
    if (Prepare(st, "SELECT count(*) FROM " + Quoted(table)) == nullptr || st->Step() != SQLITE_ROW)
      return fail("cannot count the records");
    if (st->Int(0) != before) {
      WriteRollback();
      return Fail("not every record was converted; the file was left as it was");
    }
  }
  if (!WriteCommit()) return false;
  return ok && OpenTable(table, columns) && MakeReady();
}

}  // namespace morvane
