// Cards in Unicode: names of many scripts stored raised and in NFC, found
// by a key typed in lower case, cut to the field's screen columns; values
// other SQLite clients stored (text, BLOBs, numbers) read, found and
// browsed like any card; a card file of the earlier version (code page 437
// BLOBs) converted once, whole or not at all, also when the converter is
// killed, with its rowids, counter, triggers and indexes right.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cardfile/card_text.h"
#include "cardfile/contact_table.h"
#include "platform/store/indexed_table_store.h"
#include "platform/text/unicode_text.h"
#include "tests/cardfile/earlier_card_file.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using testing::ExecSql;
using testing::MakeEarlierCardFile;

// Rows of one query, each row's columns joined by "|".
std::vector<std::string> Query(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::string> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      row += (i ? "|" : "") + std::string(t == nullptr ? "NULL" : t);
    }
    rows.push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

void RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

ContactRecord Named(const std::string& name, const std::string& city = "") {
  ContactRecord c;
  c.Set(0, name);
  c.Set(3, city);
  return c;
}

// The contact names of every card in the order of index, walked with next.
std::vector<std::string> Browse(ContactTable& table, std::string_view index = "Names") {
  std::vector<std::string> names;
  EXPECT_TRUE(table.SetIndex(index));
  ContactRecord c;
  for (; !table.AtEnd(); table.MoveNext()) {
    EXPECT_TRUE(table.Retrieve(c));
    names.emplace_back(c.Trimmed(0));
  }
  return names;
}

// The look-up: the cards whose contact name begins with key raised.
std::vector<std::string> LookUp(ContactTable& table, const std::string& key) {
  const std::string raised = ToUpperNfc(key);
  std::vector<std::string> names;
  EXPECT_TRUE(table.SetIndex("Names"));
  ContactRecord c;
  for (table.SeekGreaterOrEqual(raised); !table.AtEnd() && table.Retrieve(c); table.MoveNext()) {
    if (!c.field[0].starts_with(raised)) break;
    names.emplace_back(c.Trimmed(0));
  }
  return names;
}

class UnicodeCardsTest : public ::testing::Test {
 protected:
  testing::TempDirectory dir_{"morvane-unicode"};
  std::string path_ = (dir_ / "Listings.dat").string();
  ContactTable table_;
};

// Typed (or imported) in lower case, a name of any script is stored in
// upper case and NFC, and a look-up typed in lower case finds it.
TEST_F(UnicodeCardsTest, NamesOfManyScriptsAreStoredRaisedAndFoundInLowerCase) {
  struct Case {
    const char* typed;
    const char* stored;
    const char* key;
  };
  const std::vector<Case> cases{
      {"jürgen müller", "JÜRGEN MÜLLER", "jür"},
      {"françois", "FRANÇOIS", "fran"},
      {"łukasz żółć", "ŁUKASZ ŻÓŁĆ", "łuk"},
      {"çağrı öztürk", "ÇAĞRI ÖZTÜRK", "çağ"},
      {"jiří dvořák", "JIŘÍ DVOŘÁK", "jiř"},
      {"σωκράτης", "ΣΩΚΡΆΤΗΣ", "σωκ"},
      {"пётр иванов", "ПЁТР ИВАНОВ", "пёт"},
      {"דוד לוי", "דוד לוי", "דוד"},
      {"nguyễn văn an", "NGUYỄN VĂN AN", "nguyễn"},
      {"王小明", "王小明", "王小"},
      {"王小红", "王小红", "王小红"},
      {"やまだ たろう", "やまだ たろう", "やま"},
      {"김민준", "김민준", "김"},
      {"jose\xCC\x81", "JOSÉ", "josé"},  // e and a combining acute: one letter
      {"straße", "STRAßE", "straß"},     // ß stays
  };
  for (const auto& c : cases) ASSERT_TRUE(table_.Open(path_) && table_.Insert(Named(c.typed))) << c.typed;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto found = LookUp(table_, c.key);
    EXPECT_NE(std::find(found.begin(), found.end(), c.stored), found.end());
  }
  // The Chinese cards are told apart: each key finds its own.
  EXPECT_EQ(LookUp(table_, "王小"), (std::vector<std::string>{"王小明", "王小红"}));
  EXPECT_EQ(LookUp(table_, "王小红"), (std::vector<std::string>{"王小红"}));
  // Stored as TEXT that sqlite3 matches as it is.
  EXPECT_EQ(Query(path_, "SELECT typeof(HEADING1), HEADING1 FROM Name WHERE HEADING1 = 'JÜRGEN MÜLLER'"),
            (std::vector<std::string>{"text|JÜRGEN MÜLLER"}));
  // Sorted by the stored bytes (code point order).
  std::vector<std::string> want;
  for (const auto& c : cases) want.emplace_back(c.stored);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(Browse(table_), want);
}

// A field holds its width in screen columns: a cut never splits a
// character, a wide one that would cross the edge is left out and a blank
// fills the column.
TEST(ContactRecordTest, WidthsCountScreenColumnsAndCutsFallBetweenCharacters) {
  struct Case {
    int field;
    std::string value, kept;
  };
  const std::vector<Case> cases{
      {0, "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRST"},
      {0, "ÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜ", "ÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖÜÄÖ"},
      {0, "王小明王小明王小明王小明", "王小明王小明王小明王"},
      {0, std::string(19, 'A') + "王", std::string(19, 'A')},  // the wide one would cross
      {4, "E\xCC\x81X", "E\xCC\x81X"},                         // a mark takes no column
      {4, "XE\xCC\x81", "XE\xCC\x81"},                         // and stays with its letter
      {4, "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
      {4, "\xE2\x80\x8B", "\xE2\x80\x8B"},  // zero width alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ContactRecord r;
    r.Set(c.field, c.value);
    EXPECT_EQ(r.Trimmed(c.field), c.kept);
    EXPECT_EQ(ColumnsOf(r.field[c.field]), kFieldWidths[c.field]);
    EXPECT_TRUE(IsValidUtf8(r.field[c.field]));
  }
}

// Another SQLite client stores cards its own way: TEXT (the sqlite3
// shell), a BLOB of UTF-8 or of code page 437 bytes, a number, lower case,
// decomposed accents. Every card is read, browsed once in name order and
// found by a look-up; the count is right.
TEST_F(UnicodeCardsTest, CardsOtherClientsStoredAreReadBrowsedAndFound) {
  ASSERT_TRUE(table_.Open(path_));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(table_.Insert(Named("CARD " + std::to_string(100 + i))));
  table_.CloseFile();
  RunSql(path_,
         "INSERT INTO Name(HEADING1, CITY) VALUES('HAL 5000', 'URBANA'), (CAST('ZOË BLOB' AS BLOB), 'X'),"
         " (x'4d814c4c4552', 'CP437 BLOB'), (5000, 'A NUMBER'), ('ALPHA', 'TEXT'),"
         " ('hal 9000 lower', 'LOWER CASE'), ('Zoe\xCC\x88 Decomposed', 'NOT NFC')");
  ASSERT_TRUE(table_.Open(path_));
  EXPECT_EQ(table_.RecordCount(), 47);
  const auto all = Browse(table_);
  EXPECT_EQ(all.size(), 47u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 47u);  // none twice
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  for (const char* key : {"hal", "zoë", "mül", "5000", "alpha", "card 13", "hal 9", "zoë d"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(LookUp(table_, key).empty());
  }
  EXPECT_EQ(LookUp(table_, "mül"), std::vector<std::string>{"MÜLLER"});
  // The BLOBs are text now, the lower case raised, the accent composed; the
  // file answers sqlite3's queries by name and no note is left.
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM Name WHERE typeof(HEADING1) != 'text'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(
      Query(path_, "SELECT CITY FROM Name WHERE HEADING1 IN ('HAL 9000 LOWER', 'ZOË DECOMPOSED') ORDER BY 1"),
      (std::vector<std::string>{"LOWER CASE", "NOT NFC"}));
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM isam_unsettled"), std::vector<std::string>{"0"});
  EXPECT_EQ(Query(path_, "SELECT CITY FROM Name WHERE HEADING1 = 'ZOË BLOB'"), std::vector<std::string>{"X"});
  // Also while the desk keeps its connection between two actions.
  table_.Close();
  RunSql(path_,
         "INSERT INTO Name(HEADING1) VALUES(CAST('ÉMILE LATER' AS BLOB)), ('élodie later');"
         "UPDATE Name SET HEADING1 = 'alpha again' WHERE HEADING1 = 'ALPHA'");
  ASSERT_TRUE(table_.Open(path_));
  EXPECT_EQ(LookUp(table_, "émile"), std::vector<std::string>{"ÉMILE LATER"});
  EXPECT_EQ(LookUp(table_, "élodie"), std::vector<std::string>{"ÉLODIE LATER"});
  EXPECT_EQ(LookUp(table_, "alpha"), std::vector<std::string>{"ALPHA AGAIN"});
}

// The cursor over a column of every SQLite type (another program's table,
// without the card file's types): next and previous see each record once,
// in SQLite's order NULL < numbers < TEXT < BLOB, also through runs of
// equal keys of each type.
TEST_F(UnicodeCardsTest, TheCursorWalksValuesOfEveryTypeOnce) {
  RunSql(
      path_,
      "CREATE TABLE T(A, B); CREATE INDEX ByA ON T(A);"
      "INSERT INTO T VALUES(NULL, 1), (NULL, 2), (-1e999, 3), (-5, 4), (2, 5), (2.0, 6), (2.5, 7),"
      " ('', 8), ('B', 9), ('B', 10), ('a', 11), (x'', 12), (x'00', 13), (x'00', 14), (x'ff', 15), (3, 16)");
  IndexedTableStore store;
  ASSERT_TRUE(store.OpenDatabase(path_, false));
  ASSERT_TRUE(store.OpenTable("T", {"A", "B"}));
  ASSERT_TRUE(store.SetIndex("ByA"));
  std::vector<std::string> v;
  std::vector<std::string> forward, backward;
  for (store.MoveFirst(); !store.AtEnd(); store.MoveNext()) {
    ASSERT_TRUE(store.Retrieve(v));
    forward.push_back(v[1]);
  }
  for (store.MoveLast(); !store.AtEnd(); store.MovePrevious()) {
    ASSERT_TRUE(store.Retrieve(v));
    backward.insert(backward.begin(), v[1]);
  }
  const std::vector<std::string> order{"1", "2", "3",  "4",  "5",  "6",  "7",  "16",
                                       "8", "9", "10", "11", "12", "13", "14", "15"};
  EXPECT_EQ(forward, order);
  EXPECT_EQ(backward, order);
}

// One card of the earlier version per case: its bytes and the card text it
// becomes.
struct Earlier {
  std::string bytes, text;
};
const std::vector<Earlier>& EarlierCards() {
  static const std::vector<Earlier> cards{
      {"HANS M\x81LLER", "HANS MÜLLER"},  // ü, never raised before
      {"FRAN\x87OIS", "FRANÇOIS"},        // ç
      {"\x8E"
       "BERG",
       "ÄBERG"},                                  // Ä
      {"CAF\x82 \xE1\xC9\xCD\xBB", "CAFÉ ß╔═╗"},  // é, ß and frame glyphs
      {"SMITH", "SMITH"},
      {"", ""},
  };
  return cards;
}

bool MakeEarlier(const std::string& path, std::int64_t n) {
  const auto& cards = EarlierCards();
  return MakeEarlierCardFile(path, n, [&](std::int64_t k, std::vector<std::string>& f) {
    const Earlier& e = cards[static_cast<std::size_t>(k) % cards.size()];
    f[0] = e.bytes;
    f[1] = "CO " + std::to_string(k);
    f[3] = e.bytes;
    f[8] = std::to_string(5550000 + k);
  });
}

// "BLOB" or "TEXT" (the declared type of HEADING1), the records and
// whether every value is exactly the earlier or the converted form.
std::string State(const std::string& path, std::int64_t n) {
  const auto type = Query(path, "SELECT type FROM pragma_table_info('Name') WHERE name = 'HEADING1'");
  if (Query(path, "PRAGMA integrity_check") != std::vector<std::string>{"ok"}) return "damaged";
  const auto rows =
      Query(path, "SELECT rowid, hex(HEADING1), hex(CITY), typeof(HEADING1) FROM Name ORDER BY rowid");
  if (static_cast<std::int64_t>(rows.size()) != n) return "lost cards";
  const bool earlier = type.at(0) == "BLOB";
  const auto hex = [](const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) (h += digits[c >> 4]) += digits[c & 15];
    return h;
  };
  const auto& cards = EarlierCards();
  for (std::int64_t k = 0; k < n; ++k) {
    const Earlier& e = cards[static_cast<std::size_t>(k) % cards.size()];
    const std::string v = hex(earlier ? e.bytes : e.text);
    const std::string want = std::to_string(k + 1) + "|" + v + "|" + v + "|" + (earlier ? "blob" : "text");
    if (rows[static_cast<std::size_t>(k)] != want) return "mixed at row " + std::to_string(k + 1);
  }
  return type.at(0);
}

// The first open that may write converts every card in one transaction:
// same rowids (the cards' identities), same counter and triggers, the ten
// indexes, the letters as the desk showed them, now in Unicode's upper
// case; a second open finds nothing left to do.
TEST_F(UnicodeCardsTest, AnEarlierCardFileIsConvertedOnceWithEverythingKept) {
  const std::int64_t n = 600;
  ASSERT_TRUE(MakeEarlier(path_, n));
  RunSql(path_, "INSERT INTO Name(HEADING1, CITY) VALUES('HAL 5000', 'TEXT BY SQLITE3')");  // another client
  ASSERT_EQ(State(path_, n + 1), "mixed at row 601");
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(path_, message)) << message;
  EXPECT_EQ(Query(path_, "SELECT DISTINCT type FROM pragma_table_info('Name')"),
            std::vector<std::string>{"TEXT"});
  EXPECT_EQ(Query(path_, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Name'"),
            std::vector<std::string>{"10"});
  EXPECT_EQ(
      Query(path_,
            "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' "
            "AND tbl_name = 'Name' ORDER BY name)"),
      std::vector<std::string>{
          "isam_count_add_Name isam_count_remove_Name isam_unsettled_add_Name isam_unsettled_change_Name"});
  EXPECT_EQ(Query(path_, "SELECT records FROM isam_counter"), std::vector<std::string>{"601"});
  RunSql(path_, "DELETE FROM Name WHERE rowid = 601");  // the counter's triggers still count
  EXPECT_EQ(Query(path_, "SELECT records FROM isam_counter"), std::vector<std::string>{"600"});
  EXPECT_EQ(State(path_, n), "TEXT");
  ASSERT_TRUE(table_.Open(path_));
  EXPECT_EQ(table_.RecordCount(), n);
  EXPECT_EQ(LookUp(table_, "hans m").size(), 100u);
  EXPECT_EQ(LookUp(table_, "äb").size(), 100u);
  std::int64_t seen = 0;
  ASSERT_TRUE(table_.ForEach("", [&](const ContactRecord& c, std::int64_t id) {
    EXPECT_EQ(c.Trimmed(1), "CO " + std::to_string(id - 1));  // each card kept its number
    ++seen;
    return true;
  }));
  EXPECT_EQ(seen, n);
  // The next open changes nothing.
  const auto version = Query(path_, "PRAGMA schema_version");
  table_.CloseFile();
  ASSERT_TRUE(table_.Open(path_));
  EXPECT_EQ(Query(path_, "PRAGMA schema_version"), version);
}

// A converter killed at any moment leaves the earlier file whole or the
// converted one whole, never a mix; the next open converts what is left.
TEST_F(UnicodeCardsTest, AConverterKilledAtAnyPointLeavesTheOldFileOrTheNew) {
  const std::int64_t n = 30000;
  const std::string pristine = (dir_ / "pristine.dat").string();
  ASSERT_TRUE(MakeEarlier(pristine, n));
  const auto fresh_copy = [&] {
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(path_ + end);
    fs::copy_file(pristine, path_);
  };
  // How long a whole conversion takes here.
  fresh_copy();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(table_.Open(path_)) << table_.LastError();
  const auto took = std::chrono::steady_clock::now() - start;
  table_.CloseFile();
  ASSERT_EQ(State(path_, n), "TEXT");
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  std::map<std::string, int> outcomes;
  for (int step = 0; step <= 10; ++step) {
    fresh_copy();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ContactTable converter;
      ::_exit(converter.Open(path_) ? 0 : 1);
    }
    ::usleep(static_cast<useconds_t>(micros * step / 10 + 200));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const std::string state = State(path_, n);
    SCOPED_TRACE("killed after " + std::to_string(micros * step / 10 + 200) + " us");
    EXPECT_TRUE(state == "BLOB" || state == "TEXT") << state;
    ++outcomes[state];
    // Whatever was left, the next open reads every card right.
    ContactTable after;
    ASSERT_TRUE(after.Open(path_)) << after.LastError();
    EXPECT_EQ(after.RecordCount(), n);
    after.CloseFile();
    EXPECT_EQ(State(path_, n), "TEXT");
  }
  EXPECT_GT(outcomes["BLOB"], 0);  // some kills came before the commit
}

}  // namespace
}  // namespace morvane
