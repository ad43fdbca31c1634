// The card file: creation with its ten indexes, walks in each index's order,
// updates that move a card, the count, and files that are no card file.
#include "cardfile/contact_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cardfile/card_text.h"
#include "platform/store/indexed_table_store.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A card from values written as UTF-8 or as code page 437 bytes (the
// letters above 127 as the earlier card file kept them): the card holds
// them as UTF-8, raised, as the card file stores them.
ContactRecord Card(std::initializer_list<std::pair<int, std::string>> fields) {
  ContactRecord c;
  for (const auto& [i, v] : fields) c.Set(i, CardTextOf(v));
  return c;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class ContactTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cards-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/Listings.dat";
  }
  void TearDown() override {
    table_.Close();
    fs::remove_all(dir_);
  }
  void Create() {
    std::string message;
    ASSERT_TRUE(EnsureCardDatabase(path_, message)) << message;
    ASSERT_TRUE(table_.Open(path_)) << table_.LastError();
  }
  // Field `field` of every card from the current position to the end.
  std::vector<std::string> WalkForward(int field) {
    std::vector<std::string> out;
    ContactRecord c;
    for (; !table_.AtEnd(); table_.MoveNext()) {
      EXPECT_TRUE(table_.Retrieve(c));
      out.push_back(std::string(c.Trimmed(field)) + "|" + std::string(c.Trimmed(1)));
    }
    return out;
  }

  std::string dir_, path_;
  ContactTable table_;
};

TEST_F(ContactTableTest, FirstRunCreatesTableNameWithTheTenIndexes) {
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(path_, message)) << message;
  EXPECT_TRUE(fs::exists(path_));
  IndexedTableStore store;
  ASSERT_TRUE(store.OpenDatabase(path_, false));
  std::vector<std::string> columns(kColumnNames.begin(), kColumnNames.end());
  ASSERT_TRUE(store.OpenTable("Name", columns)) << store.LastError();
  std::vector<std::pair<std::string, std::string>> got, want;
  for (const auto& ix : store.Indexes()) got.emplace_back(ix.name, ix.column);
  for (int i = 0; i < kFieldCount; ++i) want.emplace_back(kIndexNames[i], kColumnNames[i]);
  EXPECT_EQ(got, want);
  store.Close();
  ASSERT_TRUE(table_.Open(path_));
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_TRUE(table_.AtEnd());
  EXPECT_EQ(table_.CurrentIndexName(), "");
}

TEST_F(ContactTableTest, ExistingFileIsFoundWhateverTheCaseOfItsName) {
  const std::string upper = dir_ + "/LISTINGS.DAT";
  {
    ContactTable t;
    ASSERT_TRUE(t.Open(upper));
    ASSERT_TRUE(t.Insert(Card({{0, "SMITH"}})));
  }
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(path_, message)) << message;
  ASSERT_TRUE(table_.Open(path_));
  EXPECT_EQ(table_.RecordCount(), 1);
  EXPECT_FALSE(fs::exists(path_));  // no second card file was made
}

TEST_F(ContactTableTest, CardsComeBackExactlyAsStored) {
  Create();
  ContactRecord full;
  for (int i = 0; i < kFieldCount; ++i) full.Set(i, std::string(kFieldWidths[i], static_cast<char>('A' + i)));
  const std::vector<ContactRecord> cards{full, Card({{0, "  LEADING"}, {6, "A  B"}}), ContactRecord(),
                                         Card({{1, "\x80\x9A\xE1 CAF\x90"}})};
  for (const auto& c : cards) ASSERT_TRUE(table_.Insert(c));
  table_.Close();
  ASSERT_TRUE(table_.Open(path_));
  std::vector<ContactRecord> back;
  for (ContactRecord c; !table_.AtEnd(); table_.MoveNext()) {
    ASSERT_TRUE(table_.Retrieve(c));
    back.push_back(c);
  }
  EXPECT_EQ(back, cards);
  EXPECT_EQ(table_.RecordCount(), 4);
}

// In every index: equal keys are all found, in the order they were stored,
// seek lands on the first key >= the typed one, previous walks back.
TEST_F(ContactTableTest, EachIndexOrdersByItsColumnWithDuplicatesKept) {
  Create();
  const std::vector<std::string> keys{"SMITH",
                                      "JONES",
                                      "SMITH",
                                      "",
                                      "SMYTHE",
                                      "\xC3\x84"
                                      "BERG",
                                      "SMITH"};
  for (int f = 0; f < kFieldCount; ++f) {
    for (std::size_t k = 0; k < keys.size(); ++k)
      ASSERT_TRUE(
          table_.Insert(Card({{f, keys[k]}, {1, "F" + std::to_string(f) + "#" + std::to_string(k)}})));
  }
  for (int f = 0; f < kFieldCount; ++f) {
    SCOPED_TRACE(kIndexNames[f]);
    if (f == 1) continue;  // field 1 carries the tags below
    ASSERT_TRUE(table_.SetIndex(kIndexNames[f]));
    const std::string tag = "F" + std::to_string(f) + "#";
    auto cut = [&](const std::string& k) {
      ContactRecord c;
      c.Set(f, k);
      return std::string(c.Trimmed(f));
    };
    // Expected: the keys cut to the width (in columns), by unsigned bytes, ties in the
    // order stored, from the first one >= "SMITH" (cut as well).
    std::vector<std::pair<std::basic_string<unsigned char>, std::size_t>> model;
    for (std::size_t k = 0; k < keys.size(); ++k) {
      const std::string v = cut(keys[k]);
      model.emplace_back(std::basic_string<unsigned char>(v.begin(), v.end()), k);
    }
    std::sort(model.begin(), model.end());
    const std::string from = cut("SMITH");
    std::vector<std::string> want;
    for (const auto& [v, k] : model)
      if (std::string(v.begin(), v.end()) >= from)  // char_traits compares unsigned
        want.push_back(std::string(v.begin(), v.end()) + "|" + tag + std::to_string(k));
    table_.SeekGreaterOrEqual(from);
    std::vector<std::string> mine;
    for (const auto& s : WalkForward(f))
      if (s.find("|" + tag) != std::string::npos) mine.push_back(s);
    EXPECT_EQ(mine, want);
    EXPECT_EQ(mine.size(), 5u);  // SMITH x3, SMYTHE (or SM x4), the letter above 127
    // The user's key may carry trailing blanks: "SMITH " still finds SMITH.
    table_.SeekGreaterOrEqual(from + " ");
    ContactRecord c;
    ASSERT_TRUE(table_.Retrieve(c));
    EXPECT_EQ(c.Trimmed(f), from);
    table_.SeekGreaterOrEqual(cut("SMYTHE") + "\x01");
    table_.MovePrevious();
    ASSERT_TRUE(table_.Retrieve(c));
    EXPECT_EQ(c.Trimmed(f), f == 4 ? "SM" : "SMYTHE");
  }
  // Field 1 (company) holds the tags, so its own order is the tags' order.
  ASSERT_TRUE(table_.SetIndex("names2"));
  EXPECT_EQ(table_.CurrentIndexName(), "Names2");
  ContactRecord c;
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c.Trimmed(1), "F0#0");
  EXPECT_EQ(table_.RecordCount(), static_cast<std::int64_t>(kFieldCount * keys.size()));
}

TEST_F(ContactTableTest, EditingTheNameMovesTheCardInTheNamesOrder) {
  Create();
  for (const char* n : {"ADAMS", "BAKER", "CLARK", "DAVIS"}) ASSERT_TRUE(table_.Insert(Card({{0, n}})));
  ASSERT_TRUE(table_.SetIndex("Names"));
  table_.SeekGreaterOrEqual("BAKER");
  ContactRecord c;
  ASSERT_TRUE(table_.Retrieve(c));
  c.Set(0, "ZIMMER");
  ASSERT_TRUE(table_.Update(c));
  table_.MoveNext();
  EXPECT_TRUE(table_.AtEnd());  // ZIMMER is last now
  table_.MovePrevious();
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c.Trimmed(0), "ZIMMER");
  table_.Close();
  ASSERT_TRUE(table_.Open(path_));
  ASSERT_TRUE(table_.SetIndex("Names"));
  EXPECT_EQ(WalkForward(0), (std::vector<std::string>{"ADAMS|", "CLARK|", "DAVIS|", "ZIMMER|"}));
  table_.SeekGreaterOrEqual("ZIMMER");
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c.Trimmed(0), "ZIMMER");
  EXPECT_EQ(table_.RecordCount(), 4);
}

TEST_F(ContactTableTest, MissingOrMisplacedIndexesAreRebuilt) {
  Create();
  ASSERT_TRUE(table_.Insert(Card({{0, "SMITH"}, {6, "VIP"}})));
  table_.Close();
  {
    IndexedTableStore store;
    std::vector<std::string> columns(kColumnNames.begin(), kColumnNames.end());
    ASSERT_TRUE(store.OpenDatabase(path_, false));
    ASSERT_TRUE(store.OpenTable("Name", columns));
    ASSERT_TRUE(store.DropIndex("Notes"));
    ASSERT_TRUE(store.DropIndex("Town"));
    ASSERT_TRUE(store.CreateIndex("Town", "ZIP"));  // on the wrong column
  }
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(path_, message)) << message;
  ASSERT_TRUE(table_.Open(path_));
  ASSERT_TRUE(table_.SetIndex("Notes"));
  table_.SeekGreaterOrEqual("VIP");
  ContactRecord c;
  ASSERT_TRUE(table_.Retrieve(c));
  EXPECT_EQ(c.Trimmed(0), "SMITH");
  table_.Close();
  IndexedTableStore store;
  std::vector<std::string> columns(kColumnNames.begin(), kColumnNames.end());
  ASSERT_TRUE(store.OpenDatabase(path_, false));
  ASSERT_TRUE(store.OpenTable("Name", columns));
  std::set<std::pair<std::string, std::string>> got, want;
  for (const auto& ix : store.Indexes()) got.emplace(ix.name, ix.column);
  for (int i = 0; i < kFieldCount; ++i) want.emplace(kIndexNames[i], kColumnNames[i]);
  EXPECT_EQ(got, want);
}

// Files that are no usable card file: refused with a message naming the file
// and what is wrong, and left byte for byte as they were.
TEST_F(ContactTableTest, UnusableFilesAreReportedAndLeftUntouched) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  auto card_file = [](const std::string& p) {
    ContactTable t;
    ASSERT_TRUE(t.Open(p));
    ASSERT_TRUE(t.BeginBatch());
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(t.Insert(Card({{0, "CARD " + std::to_string(i)}})));
    ASSERT_TRUE(t.CommitBatch());
  };
  auto overwrite = [](const std::string& p, std::size_t at, std::size_t n) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    f << std::string(n, '\xAA');
  };
  const std::vector<Case> cases{
      {"text", [](const std::string& p) { std::ofstream(p) << "HEADING1,PHONE1\nSMITH,555-1234\n"; },
       "not a database file"},
      {"short", [](const std::string& p) { std::ofstream(p) << "SQLite"; }, "not a database file"},
      {"other database",
       [](const std::string& p) {
         IndexedTableStore s;
         ASSERT_TRUE(s.OpenDatabase(p, true));
         ASSERT_TRUE(s.CreateTable("Notes", {"TEXT"}));
       },
       "no table Name"},
      {"table without the card columns",
       [](const std::string& p) {
         IndexedTableStore s;
         ASSERT_TRUE(s.OpenDatabase(p, true));
         ASSERT_TRUE(s.CreateTable("Name", {"HEADING1", "PHONE1"}));
       },
       "no column HEADING2"},
      {"damaged header",
       [&](const std::string& p) {
         card_file(p);
         overwrite(p, 16, 8);
       },
       ""},
      {"damaged table root",
       [&](const std::string& p) {
         card_file(p);
         overwrite(p, 4096, 4096);
       },
       "damaged"},
      {"truncated",
       [&](const std::string& p) {
         card_file(p);
         fs::resize_file(p, fs::file_size(p) / 2);
       },
       "damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    c.make(path_);
    ASSERT_FALSE(fs::exists(path_ + "-wal"));
    const std::string before = ReadAll(path_);
    const auto files = Listing(dir_);
    std::string message;
    EXPECT_FALSE(EnsureCardDatabase(path_, message));
    EXPECT_NE(message.find(path_), std::string::npos) << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(ReadAll(path_), before);
    EXPECT_EQ(Listing(dir_), files);
    ContactTable t;
    EXPECT_FALSE(t.Open(path_) && t.CreateIndexes() && t.Insert(Card({{0, "X"}})));
    EXPECT_EQ(ReadAll(path_), before);
  }
}

// Between two uses the card file is kept open: cards another program
// stored meanwhile are there, and a file deleted, replaced or overwritten
// in the meantime is not used: the next Open takes the file now at the
// path (a new card file when there is none), or refuses it as on the
// first open.
TEST_F(ContactTableTest, EachOpenUsesTheFileNowAtThePath) {
  Create();
  ASSERT_TRUE(table_.Insert(Card({{0, "OLD"}})));
  table_.Close();
  {
    ContactTable other;
    ASSERT_TRUE(other.Open(path_));
    ASSERT_TRUE(other.Insert(Card({{0, "OTHER"}})));
  }
  ASSERT_TRUE(table_.Open(path_)) << table_.LastError();
  EXPECT_EQ(table_.RecordCount(), 2);
  table_.Close();

  const std::string fresh = dir_ + "/fresh.dat";
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(fresh, message)) << message;
  {
    ContactTable other;
    ASSERT_TRUE(other.Open(fresh));
    ASSERT_TRUE(other.Insert(Card({{0, "NEW"}})));
  }
  fs::rename(fresh, path_);
  ASSERT_TRUE(table_.Open(path_)) << table_.LastError();
  ASSERT_TRUE(table_.SetIndex("Names"));
  EXPECT_EQ(WalkForward(0), std::vector<std::string>{"NEW|"});
  ASSERT_TRUE(table_.Insert(Card({{0, "MORE"}})));
  table_.Close();
  {
    ContactTable other;
    ASSERT_TRUE(other.Open(path_));
    EXPECT_EQ(other.RecordCount(), 2);
  }

  for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
  ASSERT_TRUE(table_.Open(path_)) << table_.LastError();
  EXPECT_EQ(table_.RecordCount(), 0);
  EXPECT_TRUE(table_.SetIndex("Ph2"));  // made anew, with its indexes
  table_.Close();

  const std::string text = "NAME,PHONE\nSMITH,555\n";
  std::ofstream(path_, std::ios::binary) << text;  // the same file, rewritten
  EXPECT_FALSE(table_.Open(path_));
  EXPECT_NE(table_.LastError().find("not a database file"), std::string::npos) << table_.LastError();
  EXPECT_EQ(ReadAll(path_), text);
}

}  // namespace
}  // namespace morvane
