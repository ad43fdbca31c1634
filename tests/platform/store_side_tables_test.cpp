// Tables kept beside a store's table: a write observer that runs inside the
// same transaction (its refusal undoes the record's write, in a single
// write and in a batch), records found and removed by their number with the
// count in step, and statements on the same connection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/store/indexed_table_store.h"
#include "platform/store/store_statement.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

// Gives each test a new store with a one-column table T, and a table side that the write observer
// fills. side holds one row for each record number, telling the last write to that record, and
// refuse_ makes the observer turn writes down.
class SideTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = (dir_ / "t.db").string();
    ASSERT_TRUE(store_.OpenDatabase(path, true)) << store_.LastError();
    ASSERT_TRUE(store_.CreateTable("T", {"A"})) << store_.LastError();
    ASSERT_TRUE(store_.OpenTable("T", {"A"})) << store_.LastError();
    ASSERT_TRUE(store_.MakeReady()) << store_.LastError();
    std::string error;
    // side must exist before the first record is written: without it the observer's statement
    // would fail, and the write would be refused.
    ASSERT_TRUE(RunStoreSql(store_, "CREATE TABLE side(rec INTEGER PRIMARY KEY, what TEXT)", error)) << error;
    store_.SetWriteObserver([this](std::int64_t rowid, IndexedTableStore::Write what) {
      if (refuse_) return false;
      // rec is the primary key, so a later write replaces the earlier row: record 1 inserted and
      // then updated leaves only "1:update".
      StoreStatement s(store_, "INSERT OR REPLACE INTO side(rec, what) VALUES(?1, ?2)");
      s.BindInt(1, rowid);
      s.BindText(2, what == IndexedTableStore::Write::kInsert   ? "insert"
                    : what == IndexedTableStore::Write::kUpdate ? "update"
                                                                : "delete");
      return s.Run();
    });
  }
  std::vector<std::string> Side() {
    std::vector<std::string> out;
    StoreStatement s(store_, "SELECT rec, what FROM side ORDER BY rec");
    while (s.Row()) out.push_back(std::to_string(s.Int(0)) + ":" + std::string(s.Bytes(1)));
    return out;
  }

  // Declared before store_ so that it is destroyed after it: the database is closed before its
  // directory goes.
  testing::TempDirectory dir_{"side"};
  IndexedTableStore store_;
  bool refuse_ = false;
};

TEST_F(SideTablesTest, TheObserverWritesInTheRecordsTransaction) {
  ASSERT_TRUE(store_.Insert(std::vector<std::string>{"one"}));
  const std::int64_t first = store_.LastInsertedRowid();
  ASSERT_TRUE(store_.Insert(std::vector<std::string>{"two"}));
  // Update works on the current record, so the test first moves back from the second record to the
  // first.
  ASSERT_TRUE(store_.GoTo(first));
  ASSERT_TRUE(store_.Update(std::vector<std::string>{"uno"}));
  EXPECT_EQ(Side(), (std::vector<std::string>{"1:update", "2:insert"}));
  refuse_ = true;
  EXPECT_FALSE(store_.Insert(std::vector<std::string>{"three"}));
  EXPECT_FALSE(store_.Update(std::vector<std::string>{"eins"}));
  EXPECT_EQ(store_.RecordCount(), 2);
  std::vector<std::string> values;
  // Moves to the record again and reads it from the store, to show that the refused "eins" left
  // "uno" in place.
  ASSERT_TRUE(store_.GoTo(first) && store_.Retrieve(values));
  EXPECT_EQ(values[0], "uno");
  refuse_ = false;
  ASSERT_TRUE(store_.DeleteCurrent());
  EXPECT_EQ(store_.RecordCount(), 1);
  EXPECT_FALSE(store_.GoTo(first));
  // The removed record keeps its row in side, because the observer notes a removal as one more
  // write.
  EXPECT_EQ(Side(), (std::vector<std::string>{"1:delete", "2:insert"}));
}

TEST_F(SideTablesTest, ABatchWithRemovalsCountsThemAndARefusalUndoesIt) {
  ASSERT_TRUE(store_.Insert(std::vector<std::string>{"one"}));
  ASSERT_TRUE(store_.BeginBatch());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_.Insert(std::vector<std::string>{"b" + std::to_string(i)}));
  ASSERT_TRUE(store_.GoTo(1) && store_.DeleteCurrent());
  // One record before the batch, three added and one removed: 1 + 3 - 1 = 3, already right before
  // the commit.
  EXPECT_EQ(store_.RecordCount(), 3);
  ASSERT_TRUE(store_.CommitBatch());
  EXPECT_EQ(store_.RecordCount(), 3);
  ASSERT_TRUE(store_.BeginBatch());
  ASSERT_TRUE(store_.Insert(std::vector<std::string>{"kept only with the batch"}));
  refuse_ = true;
  EXPECT_FALSE(store_.Insert(std::vector<std::string>{"refused"}));
  // Takes back the insert that was accepted in this batch too, so the count returns to 3.
  store_.RollbackBatch();
  EXPECT_EQ(store_.RecordCount(), 3);
  // Records 1 to 4 have a row each, the removed one included. A fifth would mean that the
  // observer's row had outlived the rolled-back insert.
  EXPECT_EQ(Side().size(), 4u);
}

}  // namespace
}  // namespace morvane
