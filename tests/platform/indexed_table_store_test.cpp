// The indexed table store against a real SQLite file in a fresh directory:
// byte order of the indexes, walks through runs of equal keys, the cursor
// after an update, the counter, batches, and a second process on the lock.
#include "platform/indexed_table_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

  std::string dir_, path_;
  IndexedTableStore store_;
};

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
  const std::vector<std::string> alphabet{"", "", "", "A", "AB", "B", "\x80", "\x90X", "Z", "a", "\xE1", "AB\xFF"};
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

}  // namespace
}  // namespace morvane
