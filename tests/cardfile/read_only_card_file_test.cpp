// A card file this user may only read, in a directory they may not write:
// it is still read whole, the cards still in its write-ahead log too;
// nothing is made beside it; a change by another program while it is read
// is reported instead of passed off as one state of the file; a log that
// cannot be read is said so instead of hidden. Root may write anywhere, so
// as root the reading runs in a child process as the user nobody.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "cardfile/contact_table.h"
#include "tests/cardfile/earlier_card_file.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

ContactRecord Named(const std::string& name) {
  ContactRecord c;
  c.Set(0, name);
  return c;
}

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Write permission taken from dir and its files, or given back.
void SetWritable(const fs::path& dir, bool writable) {
  for (const auto& e : fs::directory_iterator(dir)) ::chmod(e.path().c_str(), writable ? 0644 : 0444);
  ::chmod(dir.c_str(), writable ? 0755 : 0555);
}

// What a reader finds in an open card file: "N cards: A,B,C" (the count
// and the names in name order) or "error: ...".
std::string Found(ContactTable& table) {
  std::string names;
  if (!table.ForEach("Names", [&](const ContactRecord& c, std::int64_t) {
        names += (names.empty() ? "" : ",") + std::string(c.Trimmed(0));
        return true;
      }))
    return "error: " + table.LastError();
  const std::int64_t n = table.RecordCount();
  if (n < 0) return "error: " + table.LastError();
  return std::to_string(n) + " cards: " + names;
}

std::string Read(const fs::path& dir) {
  ContactTable table;
  if (!table.Open((dir / "Listings.dat").string())) return "error: " + table.LastError();
  return Found(table);
}

// Found, by a user who may only read dir and its files. The file is opened,
// then meanwhile runs (as the owner, who may write), then it is read.
// (look says what is read: Found unless given.)
std::string ReadAsReader(const fs::path& dir, const std::function<void()>& meanwhile = {},
                         const std::function<std::string(ContactTable&)>& look = Found) {
  SetWritable(dir, false);
  std::string result;
  if (::geteuid() != 0) {
    ContactTable table;
    if (!table.Open((dir / "Listings.dat").string())) {
      result = "error: " + table.LastError();
    } else {
      if (meanwhile) {
        SetWritable(dir, true);
        meanwhile();
        SetWritable(dir, false);
      }
      result = look(table);
    }
    SetWritable(dir, true);
    return result;
  }
  // As nobody in a child: it opens the file, says so, waits for the word
  // that meanwhile has run here, reads, and hands back what it found.
  int opened[2], go[2], found[2];
  if (::pipe(opened) != 0 || ::pipe(go) != 0 || ::pipe(found) != 0) return "error: no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    ContactTable table;
    std::string text;
    const bool ok = table.Open((dir / "Listings.dat").string());
    if (!ok) text = "error: " + table.LastError();
    char c = 1;
    if (::write(opened[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
    if (ok) text = look(table);
    const bool written = ::write(found[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(opened[1]);
  ::close(go[0]);
  ::close(found[1]);
  char c;
  if (::read(opened[0], &c, 1) == 1 && meanwhile) meanwhile();
  c = 1;
  (void)!::write(go[1], &c, 1);
  ::close(go[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(found[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(n));
  ::close(opened[0]);
  ::close(found[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    result += " (the reader ended with status " + std::to_string(status) + ")";
  SetWritable(dir, true);
  return result;
}

class ReadOnlyCardFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir_.Path().c_str(), 0755);
    ContactTable table;
    ASSERT_TRUE(table.Open(file_)) << table.LastError();
    for (const char* name : {"CARL", "ADA", "BOB"}) ASSERT_TRUE(table.Insert(Named(name)));
  }  // closed: everything is in the file, the log is gone

  testing::TempDirectory dir_{"read-only-cards"};
  const std::string file_ = (dir_ / "Listings.dat").string();
};

TEST_F(ReadOnlyCardFileTest, IsReadWholeAndNothingIsMadeBesideIt) {
  ASSERT_EQ(Listing(dir_.Path()), std::set<std::string>{"Listings.dat"});
  EXPECT_EQ(ReadAsReader(dir_.Path()), "3 cards: ADA,BOB,CARL");
  EXPECT_EQ(Listing(dir_.Path()), std::set<std::string>{"Listings.dat"});
}

TEST_F(ReadOnlyCardFileTest, CardsStillInTheLogAreRead) {
  // The desk program still has the file open: its last card is in the log.
  ContactTable writer;
  ASSERT_TRUE(writer.Open(file_));
  ASSERT_TRUE(writer.Insert(Named("DORA")));
  ASSERT_GT(fs::file_size(file_ + "-wal"), 0u);
  EXPECT_EQ(ReadAsReader(dir_.Path()), "4 cards: ADA,BOB,CARL,DORA");
}

TEST_F(ReadOnlyCardFileTest, AChangeWhileItIsReadIsReported) {
  const std::string found = ReadAsReader(dir_.Path(), [this] {
    ContactTable writer;
    ASSERT_TRUE(writer.Open(file_));
    ASSERT_TRUE(writer.Insert(Named("EVE")));
  });
  EXPECT_EQ(found.rfind("error: ", 0), 0u) << found;
  EXPECT_NE(found.find("another program wrote to the file while it was read"), std::string::npos) << found;
  EXPECT_EQ(ReadAsReader(dir_.Path()), "4 cards: ADA,BOB,CARL,EVE");  // read again: all of it
}

// A log with cards in it but no shared-memory file (left by a crash) can
// only be read by a user who may make that file: said so, not hidden.
TEST_F(ReadOnlyCardFileTest, ALogThatCannotBeReadIsSaidSo) {
  testing::TempDirectory copy{"read-only-copy"};
  ::chmod(copy.Path().c_str(), 0755);
  {
    ContactTable writer;
    ASSERT_TRUE(writer.Open(file_));
    ASSERT_TRUE(writer.Insert(Named("DORA")));
    fs::copy_file(file_, copy / "Listings.dat");
    fs::copy_file(file_ + "-wal", copy / "Listings.dat-wal");
  }
  const std::string found = ReadAsReader(copy.Path());
  EXPECT_NE(found.find("its log " + (copy / "Listings.dat").string() +
                       "-wal holds changes that only a user who may write to its directory can read"),
            std::string::npos)
      << found;
  EXPECT_EQ(Listing(copy.Path()), (std::set<std::string>{"Listings.dat", "Listings.dat-wal"}));
  EXPECT_EQ(Read(copy.Path()), "4 cards: ADA,BOB,CARL,DORA");  // its owner reads it all
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

// A card file of the earlier version (code page 437 BLOBs) that may only be
// read is read as it is: its cards in Unicode, in name order, the file
// not converted and nothing made beside it.
TEST(ReadOnlyEarlierCardFileTest, IsReadWithoutConverting) {
  testing::TempDirectory dir{"read-only-earlier"};
  ::chmod(dir.Path().c_str(), 0755);
  const std::string file = (dir / "Listings.dat").string();
  const std::vector<std::string> names{"M\x81LLER",
                                       "\x8E"
                                       "BERG",
                                       "ADA"};
  ASSERT_TRUE(testing::MakeEarlierCardFile(file, 3, [&](std::int64_t k, std::vector<std::string>& f) {
    f[0] = names[static_cast<std::size_t>(k)];
  }));
  const auto declared = [&file] {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT type FROM pragma_table_info('Name') WHERE cid = 0", -1, &st, nullptr);
    std::string type =
        sqlite3_step(st) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : "";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return type;
  };
  const auto before = Listing(dir.Path());
  const auto size = fs::file_size(file);
  EXPECT_EQ(ReadAsReader(dir.Path()), "3 cards: ADA,MÜLLER,ÄBERG");
  EXPECT_EQ(Listing(dir.Path()), before);
  EXPECT_EQ(fs::file_size(file), size);
  EXPECT_EQ(declared(), "BLOB");
  // A look-up seeks the key among the earlier bytes.
  const auto look_up = [](ContactTable& table) {
    std::string found;
    ContactRecord card;
    for (const char* key : {"m", "ad",
                            "\xC3\x84"
                            "b"}) {  // "Äb"
      table.SetIndex("Names");
      table.SeekGreaterOrEqual(key);
      found += (found.empty() ? "" : ",") +
               (table.AtEnd() || !table.Retrieve(card) ? std::string("-") : std::string(card.Trimmed(0)));
    }
    return found;
  };
  EXPECT_EQ(ReadAsReader(dir.Path(), {}, look_up), "MÜLLER,ADA,ÄBERG");
  // The owner's next open converts it.
  EXPECT_EQ(Read(dir.Path()), "3 cards: ADA,MÜLLER,ÄBERG");
  EXPECT_EQ(declared(), "TEXT");
}

}  // namespace
}  // namespace morvane
