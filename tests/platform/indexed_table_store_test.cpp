// The indexed table store against a real SQLite file in a fresh directory:
// byte order of the indexes, walks through runs of equal keys, the cursor
// after an update, the counter (also when other SQLite clients change the
// table or the counter), batches, a second process on the lock, and writes
// that SQLite reports done but that did not keep the record.
#include "platform/store/indexed_table_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace morvane {
namespace {

namespace fs = std::filesystem;

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "store-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/t.db";
  }
  void TearDown() override {
    store_.Close();
    fs::remove_all(dir_);
  }

  // Table T(A, B) with index ByA on A.
  void OpenFresh() {
    ASSERT_TRUE(store_.OpenDatabase(path_, true)) << store_.LastError();
    ASSERT_TRUE(store_.CreateTable("T", {"A", "B"})) << store_.LastError();
    ASSERT_TRUE(store_.OpenTable("T", {"A", "B"})) << store_.LastError();
    ASSERT_TRUE(store_.MakeReady()) << store_.LastError();
    ASSERT_TRUE(store_.CreateIndex("ByA", "A")) << store_.LastError();
  }

  std::string Current() {
    std::vector<std::string> v;
    EXPECT_TRUE(store_.Retrieve(v));
    return v.size() == 2 ? v[0] + "/" + v[1] : "?";
  }

  // Runs sql on the file as another SQLite client would; the first value
  // of its last row, as text.
  std::string Other(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    std::string last;
    char* error = nullptr;
    const int rc = sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
          *static_cast<std::string*>(out) = n > 0 && values[0] != nullptr ? values[0] : "NULL";
          return 0;
        },
        &last, &error);
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (error != nullptr ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    return last;
  }

  void Reopen() {
    store_.Close();
    ASSERT_TRUE(store_.OpenDatabase(path_, false)) << store_.LastError();
    ASSERT_TRUE(store_.OpenTable("T", {"A", "B"})) << store_.LastError();
    ASSERT_TRUE(store_.MakeReady()) << store_.LastError();
  }

  std::string dir_, path_;
  IndexedTableStore store_;
};

// Cards added and removed by another SQLite client (the sqlite3 shell, say)
// are counted: the schema's triggers run in every client.
TEST_F(StoreTest, CountFollowsAnotherClientsInsertsAndDeletes) {
  OpenFresh();
  for (const char* a : {"A", "B", "C"}) ASSERT_TRUE(store_.Insert({a, ""}));
  Other("INSERT INTO T(A, B) VALUES(x'44', x''), (x'45', x''); DELETE FROM T WHERE A = 'A'");
  EXPECT_EQ(store_.RecordCount(), 4);  // the same connection sees it
  Other("DELETE FROM T");
  EXPECT_EQ(store_.RecordCount(), 0);
  ASSERT_TRUE(store_.Insert({"F", ""}));
  Reopen();
  EXPECT_EQ(store_.RecordCount(), 1);
  EXPECT_EQ(Other("SELECT records FROM isam_counter WHERE tbl = 'T'"), "1");
}

// A counter another program damaged, or a file whose triggers are missing
// or changed: the records are counted, and a writer's open sets the
// counter and the triggers right, so that afterwards the counter is in step.
TEST_F(StoreTest, CounterNotInStepIsCountedAndSetRight) {
  struct Case {
    const char* what;
    const char* sql;
  } const cases[] = {
      {"text", "UPDATE isam_counter SET records = 'abc'"},
      {"huge", "UPDATE isam_counter SET records = 9223372036854775807"},
      {"negative", "UPDATE isam_counter SET records = -3"},
      {"zero", "UPDATE isam_counter SET records = 0"},
      {"more than rows", "UPDATE isam_counter SET records = 4"},
      {"a real", "UPDATE isam_counter SET records = 3.5"},
      {"no row", "DELETE FROM isam_counter"},
      {"no counter table", "DROP TABLE isam_counter"},
      {"old file: no triggers, rows added without counting",
       "DROP TRIGGER isam_count_add_T; DROP TRIGGER isam_count_remove_T; INSERT INTO T(A, B) VALUES(x'58', "
       "x'')"},
      {"trigger changed",
       "DROP TRIGGER isam_count_add_T; CREATE TRIGGER isam_count_add_T AFTER INSERT ON T "
       "BEGIN UPDATE isam_counter SET records = records + 2 WHERE tbl = 'T'; END"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_.Close();
    fs::remove(path_);
    fs::remove(path_ + "-wal");
    fs::remove(path_ + "-shm");
    OpenFresh();
    for (const char* a : {"A", "B", "C"}) ASSERT_TRUE(store_.Insert({a, ""}));
    Other(c.sql);
    const std::int64_t rows = std::stoll(Other("SELECT count(*) FROM T"));
    EXPECT_EQ(store_.RecordCount(), rows);  // counted, on the connection open before
    Reopen();                               // a writer's open sets it right
    EXPECT_EQ(Other("SELECT records FROM isam_counter WHERE tbl = 'T'"), std::to_string(rows));
    ASSERT_TRUE(store_.Insert({"N", ""}));
    Other("INSERT INTO T(A, B) VALUES(x'4f', x'')");
    EXPECT_EQ(Other("SELECT records FROM isam_counter WHERE tbl = 'T'"), std::to_string(rows + 2));
    EXPECT_EQ(store_.RecordCount(), rows + 2);
  }
}

// A counter table another program made in a shape of its own: the
// counter cannot be kept, but records are still stored and counted.
TEST_F(StoreTest, CounterTableOfAnotherShapeDoesNotStopTheStore) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"A", ""}));
  Other("DROP TABLE isam_counter; CREATE TABLE isam_counter(x)");
  ASSERT_TRUE(store_.Insert({"B", ""})) << store_.LastError();
  Reopen();
  ASSERT_TRUE(store_.Insert({"C", ""})) << store_.LastError();
  Other("INSERT INTO T(A, B) VALUES(x'44', x'')");
  EXPECT_EQ(store_.RecordCount(), 4);
}

// A counter set to a wrong number that could be right (within the span of
// the rowids) is found only by counting: the start-up check does that.
TEST_F(StoreTest, PlausibleWrongCounterIsSetRightByTheCountCheck) {
  OpenFresh();
  for (const char* a : {"A", "B", "C", "D"}) ASSERT_TRUE(store_.Insert({a, ""}));
  Other("UPDATE isam_counter SET records = 3");
  EXPECT_EQ(store_.RecordCount(), 3);
  ASSERT_TRUE(store_.CorrectRecordCount()) << store_.LastError();
  EXPECT_EQ(store_.RecordCount(), 4);
  EXPECT_EQ(Other("SELECT records FROM isam_counter WHERE tbl = 'T'"), "4");
}

// Opening a file whose counter needs setting right while another program
// holds the write lock does not wait: the records are counted meanwhile.
TEST_F(StoreTest, OpeningDoesNotWaitForAnotherWriterToSetTheCounterRight) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"A", ""}));
  Other("UPDATE isam_counter SET records = 'abc'");
  IndexedTableStore writer;
  ASSERT_TRUE(writer.OpenDatabase(path_, false));
  ASSERT_TRUE(writer.OpenTable("T", {"A", "B"}));
  ASSERT_TRUE(writer.BeginBatch());  // holds the lock (and sets the counter right, uncommitted)
  int waits = 0;
  store_.SetBusyWait([&](int) { return ++waits < 1000; });
  Reopen();
  EXPECT_EQ(waits, 0);
  EXPECT_EQ(store_.RecordCount(), 1);
  writer.RollbackBatch();
  EXPECT_EQ(store_.RecordCount(), 1);
}

// The busy wait decides how long a write waits for another writer: as
// long as it says (here until it lets the other writer finish), or not at
// all; a wait that throws gives up too. A write given up changes nothing.
TEST_F(StoreTest, BusyWaitDecidesHowLongAWriteWaits) {
  OpenFresh();
  IndexedTableStore other;
  ASSERT_TRUE(other.OpenDatabase(path_, false));
  ASSERT_TRUE(other.OpenTable("T", {"A", "B"}));
  ASSERT_TRUE(other.MakeReady());
  ASSERT_TRUE(other.BeginBatch());
  ASSERT_TRUE(other.Insert({"OTHER", ""}));
  std::vector<int> attempts;
  store_.SetBusyWait([&](int attempt) {
    attempts.push_back(attempt);
    if (attempt == 30) {
      EXPECT_TRUE(other.CommitBatch());
    }
    return true;
  });
  ASSERT_TRUE(store_.Insert({"MINE", ""})) << store_.LastError();
  ASSERT_EQ(attempts.size(), 31u);
  EXPECT_EQ(attempts.front(), 0);
  EXPECT_EQ(store_.RecordCount(), 2);

  ASSERT_TRUE(other.BeginBatch());
  store_.SetBusyWait([](int) { return false; });
  EXPECT_FALSE(store_.Insert({"GIVEN UP", ""}));
  EXPECT_NE(store_.LastError().find("locked"), std::string::npos) << store_.LastError();
  store_.SetBusyWait([](int) -> bool { throw std::runtime_error("stop"); });
  EXPECT_FALSE(store_.Insert({"THROWN", ""}));
  other.RollbackBatch();
  store_.SetBusyWait({});
  EXPECT_EQ(store_.RecordCount(), 2);
  EXPECT_EQ(Other("SELECT count(*) FROM T"), "2");
}

// SQLite reports these writes done, but the record is not what was written:
// a trigger of another program deletes or changes it. Each is refused, and
// nothing of it stays in the file.
TEST_F(StoreTest, WriteATriggerUndidIsRefusedAndRolledBack) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"KEPT", "1"}));
  Other(
      "CREATE TRIGGER gone AFTER INSERT ON T BEGIN DELETE FROM T WHERE rowid = NEW.rowid; END;"
      "CREATE TRIGGER changed AFTER UPDATE ON T BEGIN UPDATE T SET B = x'3f' WHERE rowid = NEW.rowid AND B "
      "<> x'3f'; END");
  EXPECT_FALSE(store_.Insert({"LOST", ""}));
  EXPECT_NE(store_.LastError().find("not kept"), std::string::npos) << store_.LastError();
  ASSERT_TRUE(store_.SetIndex("ByA"));
  EXPECT_FALSE(store_.Update({"KEPT", "2"}));
  EXPECT_NE(store_.LastError().find("not kept"), std::string::npos) << store_.LastError();
  ASSERT_TRUE(store_.BeginBatch());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_.Insert({"BATCH", ""}));
  EXPECT_FALSE(store_.CommitBatch());
  EXPECT_NE(store_.LastError().find("not every record was kept"), std::string::npos) << store_.LastError();
  EXPECT_EQ(Other("SELECT count(*) || ' ' || group_concat(CAST(A AS TEXT) || CAST(B AS TEXT)) FROM T"),
            "1 KEPT1");
  EXPECT_EQ(store_.RecordCount(), 1);
  Other("DROP TRIGGER gone; DROP TRIGGER changed");
  ASSERT_TRUE(store_.Insert({"LATER", ""})) << store_.LastError();
  EXPECT_EQ(store_.RecordCount(), 2);
}

// The file deleted or replaced after it was opened: a write that SQLite
// would report done went into a file nobody will open again; refused.
TEST_F(StoreTest, WriteToAFileDeletedOrReplacedSinceItWasOpenedIsRefused) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"A", ""}));
  const std::string aside = dir_ + "/aside.db";
  fs::copy_file(path_, aside);
  fs::rename(aside, path_);  // the same content, another file
  EXPECT_FALSE(store_.Insert({"B", ""}));
  EXPECT_NE(store_.LastError().find("replaced"), std::string::npos) << store_.LastError();
  Reopen();
  ASSERT_TRUE(store_.Insert({"B", ""})) << store_.LastError();
  fs::remove(path_);
  EXPECT_FALSE(store_.Insert({"C", ""}));
  ASSERT_TRUE(store_.SetIndex("ByA"));
  EXPECT_FALSE(store_.Update({"D", ""}));
  EXPECT_NE(store_.LastError().find("deleted"), std::string::npos) << store_.LastError();
}

TEST_F(StoreTest, EmptyTableIsAtEndEverywhere) {
  OpenFresh();
  EXPECT_TRUE(store_.AtEnd());
  EXPECT_EQ(store_.RecordCount(), 0);
  ASSERT_TRUE(store_.SetIndex("bya"));  // names match without regard to case
  EXPECT_EQ(store_.CurrentIndexName(), "ByA");
  store_.MoveFirst();
  EXPECT_TRUE(store_.AtEnd());
  store_.SeekGreaterOrEqual("");
  EXPECT_TRUE(store_.AtEnd());
  store_.MovePrevious();
  EXPECT_TRUE(store_.AtEnd());
  std::vector<std::string> v{"kept"};
  EXPECT_FALSE(store_.Retrieve(v));
  EXPECT_EQ(v, std::vector<std::string>{"kept"});
  EXPECT_FALSE(store_.SetIndex("Nope"));
  EXPECT_EQ(store_.CurrentIndexName(), "ByA");
}

// Walks, seeks and reverse walks agree with a sorted model of
// (unsigned bytes of the key, insertion order), with many equal keys,
// empty values and bytes above 127.
TEST_F(StoreTest, OrderIsByteOrderThenInsertionOrder) {
  OpenFresh();
  const std::vector<std::string> alphabet{"",     "",      "",  "A", "AB",   "B",
                                          "\x80", "\x90X", "Z", "a", "\xE1", "AB\xFF"};
  std::mt19937 rng(7);
  std::vector<std::pair<std::string, int>> model;
  ASSERT_TRUE(store_.BeginBatch());
  for (int i = 0; i < 400; ++i) {
    const std::string key = alphabet[rng() % alphabet.size()];
    ASSERT_TRUE(store_.Insert({key, std::to_string(i)}));
    model.emplace_back(key, i);
  }
  ASSERT_TRUE(store_.CommitBatch());
  auto byte_less = [](const std::pair<std::string, int>& x, const std::pair<std::string, int>& y) {
    const auto ux = std::basic_string<unsigned char>(x.first.begin(), x.first.end());
    const auto uy = std::basic_string<unsigned char>(y.first.begin(), y.first.end());
    return std::tie(ux, x.second) < std::tie(uy, y.second);
  };
  std::sort(model.begin(), model.end(), byte_less);
  auto name = [](const std::pair<std::string, int>& m) { return m.first + "/" + std::to_string(m.second); };

  ASSERT_TRUE(store_.SetIndex("ByA"));
  std::vector<std::string> forward, backward, expected;
  for (const auto& m : model) expected.push_back(name(m));
  for (; !store_.AtEnd(); store_.MoveNext()) forward.push_back(Current());
  EXPECT_EQ(forward, expected);
  store_.MoveNext();  // stays at the end
  EXPECT_TRUE(store_.AtEnd());
  for (store_.MovePrevious(); !store_.AtEnd(); store_.MovePrevious()) backward.push_back(Current());
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  store_.MoveNext();  // from before the first: the first
  ASSERT_FALSE(store_.AtEnd());
  EXPECT_EQ(Current(), expected.front());

  for (const std::string key : {"", "A", "AA", "AB", "AB ", "\x80", "\x85", "b", "\xFF"}) {
    store_.SeekGreaterOrEqual(key);
    const auto it = std::lower_bound(model.begin(), model.end(), std::make_pair(key, -1), byte_less);
    if (it == model.end()) {
      EXPECT_TRUE(store_.AtEnd()) << "seek " << key;
    } else {
      ASSERT_FALSE(store_.AtEnd()) << "seek " << key;
      EXPECT_EQ(Current(), name(*it)) << "seek " << key;
    }
  }
}

TEST_F(StoreTest, UpdatedRecordIsWalkedFromItsNewKey) {
  OpenFresh();
  for (const char* k : {"B", "D", "F", "H"}) ASSERT_TRUE(store_.Insert({k, "x"}));
  ASSERT_TRUE(store_.SetIndex("ByA"));
  store_.SeekGreaterOrEqual("D");
  ASSERT_EQ(Current(), "D/x");
  ASSERT_TRUE(store_.Update({"G", "moved"}));
  EXPECT_EQ(Current(), "G/moved");  // still the current record
  store_.MoveNext();
  EXPECT_EQ(Current(), "H/x");
  store_.MovePrevious();
  store_.MovePrevious();
  EXPECT_EQ(Current(), "F/x");
  store_.MovePrevious();
  EXPECT_EQ(Current(), "B/x");
  EXPECT_EQ(store_.RecordCount(), 4);  // an update adds nothing
}

TEST_F(StoreTest, WithoutIndexRecordsComeInInsertionOrder) {
  OpenFresh();
  for (const char* k : {"C", "A", "B"}) ASSERT_TRUE(store_.Insert({k, ""}));
  store_.ClearIndex();
  EXPECT_EQ(store_.CurrentIndexName(), "");
  std::vector<std::string> seen;
  for (; !store_.AtEnd(); store_.MoveNext()) seen.push_back(Current());
  EXPECT_EQ(seen, (std::vector<std::string>{"C/", "A/", "B/"}));
}

TEST_F(StoreTest, CountSurvivesReopenAndBatchesAreAllOrNothing) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"A", "1"}));
  ASSERT_TRUE(store_.BeginBatch());
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(store_.Insert({"B", std::to_string(i)}));
  EXPECT_EQ(store_.RecordCount(), 51);
  store_.RollbackBatch();
  EXPECT_EQ(store_.RecordCount(), 1);
  ASSERT_TRUE(store_.BeginBatch());
  ASSERT_TRUE(store_.Insert({"C", "2"}));
  store_.Close();  // closing without commit forgets the batch
  ASSERT_TRUE(store_.OpenDatabase(path_, false));
  ASSERT_TRUE(store_.OpenTable("t", {"a", "b"}));  // names without regard to case
  ASSERT_TRUE(store_.MakeReady());
  EXPECT_EQ(store_.RecordCount(), 1);
  ASSERT_TRUE(store_.BeginBatch());
  for (int i = 0; i < 40000; ++i) ASSERT_TRUE(store_.Insert({"D", ""}));
  ASSERT_TRUE(store_.CommitBatch());
  EXPECT_EQ(store_.RecordCount(), 40001);  // beyond 16 bits
  ASSERT_EQ(store_.Indexes().size(), 1u);
  EXPECT_EQ(store_.Indexes()[0].name, "ByA");
  EXPECT_EQ(store_.Indexes()[0].column, "A");
}

TEST_F(StoreTest, FileIsWriteAheadLogged) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"A", "B"}));
  store_.Close();
  std::ifstream in(path_, std::ios::binary);
  std::string header(100, '\0');
  in.read(header.data(), 100);
  EXPECT_EQ(header.substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(header[18], 2);  // write version 2: WAL
  EXPECT_EQ(header[19], 2);
}

TEST_F(StoreTest, MissingAndForeignFilesAreRefusedUntouched) {
  EXPECT_FALSE(store_.OpenDatabase(path_, false));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(IndexedTableStore::ProbeFile(path_), IndexedTableStore::FileKind::kAbsent);
  const std::string text = "NAME,PHONE\nSMITH,555\n";
  std::ofstream(path_, std::ios::binary) << text;
  EXPECT_EQ(IndexedTableStore::ProbeFile(path_), IndexedTableStore::FileKind::kNotDatabase);
  EXPECT_FALSE(store_.OpenDatabase(path_, true));
  EXPECT_NE(store_.LastError().find(path_), std::string::npos);
  std::ifstream in(path_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
}

// A second process that finds the file locked waits for the lock and then
// stores its record; it does not fail.
TEST_F(StoreTest, SecondProcessWaitsForTheWriteLock) {
  OpenFresh();
  store_.Close();  // no connection may be carried across the fork
  int go[2], waiting[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(waiting), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char g = 0;
    bool ok = read(go[0], &g, 1) == 1;
    IndexedTableStore other;
    other.SetBusyObserver([&] { (void)!write(waiting[1], "w", 1); });
    ok = ok && other.OpenDatabase(path_, false) && other.OpenTable("T", {"A", "B"}) && other.MakeReady() &&
         other.Insert({"CHILD", ""}) && other.RecordCount() == 2;
    (void)!write(done[1], ok ? "1" : "0", 1);
    _exit(0);
  }
  ASSERT_TRUE(store_.OpenDatabase(path_, false));
  ASSERT_TRUE(store_.OpenTable("T", {"A", "B"}));
  ASSERT_TRUE(store_.MakeReady());
  ASSERT_TRUE(store_.BeginBatch());  // holds the write lock
  ASSERT_TRUE(store_.Insert({"PARENT", ""}));
  ASSERT_EQ(write(go[1], "g", 1), 1);
  char c = 0;
  ASSERT_EQ(read(waiting[0], &c, 1), 1);  // the child is now waiting on the lock
  ASSERT_TRUE(store_.CommitBatch());
  ASSERT_EQ(read(done[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(store_.RecordCount(), 2);
  ASSERT_TRUE(store_.SetIndex("ByA"));
  EXPECT_EQ(Current(), "CHILD/");
  store_.MoveNext();
  EXPECT_EQ(Current(), "PARENT/");
}

// A table set aside keeps its connection but holds nothing: another client
// writes, and checkpoints the whole log (which a reader's snapshot would
// stop), and the table taken up again sees what it wrote.
TEST_F(StoreTest, TableSetAsideHoldsNothingAndSeesOtherClientsCommits) {
  OpenFresh();
  ASSERT_TRUE(store_.Insert({"A", ""}));
  ASSERT_TRUE(store_.SetIndex("ByA"));
  store_.SetAside();
  EXPECT_FALSE(store_.IsOpen());
  Other("BEGIN IMMEDIATE; INSERT INTO T(A, B) VALUES(x'42', x'31'); COMMIT");
  ASSERT_TRUE(store_.Resume(path_)) << store_.LastError();
  EXPECT_EQ(store_.CurrentIndexName(), "");
  EXPECT_EQ(Current(), "A/");
  EXPECT_EQ(store_.RecordCount(), 2);
  ASSERT_TRUE(store_.SetIndex("ByA"));
  store_.SeekGreaterOrEqual("B");
  EXPECT_EQ(Current(), "B/1");
  ASSERT_TRUE(store_.Insert({"C", ""}));
  // Setting aside leaves nothing of its own in the log (a log left at the
  // path would be read as part of any file put there next).
  store_.SetAside();
  EXPECT_EQ(fs::file_size(path_ + "-wal"), 0u);
  EXPECT_EQ(Other("PRAGMA wal_checkpoint(TRUNCATE)"), "0");  // 0: no reader kept it from any page
  ASSERT_TRUE(store_.Resume(path_)) << store_.LastError();
  EXPECT_EQ(store_.RecordCount(), 3);
}

// A table set aside is not taken up again when its file is no longer the
// one at the path as it was: deleted, replaced, written or changed in
// place, another schema, another path. The connection is closed and a
// fresh open finds the file as it is now.
TEST_F(StoreTest, TableSetAsideIsNotTakenUpForAnotherOrChangedFile) {
  struct Case {
    const char* what;
    std::function<void()> change;
  } const cases[] = {
      {"deleted", [&] { fs::remove(path_); }},
      {"replaced",
       [&] {
         fs::copy_file(path_, dir_ + "/copy.db");
         fs::rename(dir_ + "/copy.db", path_);
       }},
      {"permissions changed",
       [&] { fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write); }},
      {"written in place",
       [&] { std::ofstream(path_, std::ios::binary | std::ios::in | std::ios::out) << "S"; }},
      {"another schema", [&] { Other("CREATE INDEX ByB ON T(B)"); }},
      {"another path", [&] { fs::copy_file(path_, dir_ + "/other.db"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store_.Close();
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    OpenFresh();
    ASSERT_TRUE(store_.Insert({"A", ""}));
    store_.SetAside();
    c.change();
    const std::string path = std::string(c.what) == "another path" ? dir_ + "/other.db" : path_;
    EXPECT_FALSE(store_.Resume(path));
    EXPECT_FALSE(store_.IsOpen());
  }
  // A fresh open after another schema: the index another client made is
  // there.
  store_.Close();
  Other("CREATE INDEX ByB ON T(B)");
  Reopen();
  std::vector<std::string> have;
  for (const auto& ix : store_.Indexes()) have.push_back(ix.name);
  EXPECT_EQ(have, (std::vector<std::string>{"ByA", "ByB"}));
}

}  // namespace
}  // namespace morvane
