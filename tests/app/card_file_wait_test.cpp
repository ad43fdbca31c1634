// A card stored at the desk while another program writes to the card file:
// the desk waits with the screen alive, says so in a box after about half a
// second, stores the card once the lock is free; Escape in the box goes back
// to the form with every typed value in it (entry and edit). And stores
// that SQLite reports done but that did not keep the card: a trigger of
// another program that deletes it, the file replaced under the program.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "tests/app/card_file_fixture.h"
#include "widgets/message_box.h"

namespace morvane {
namespace {

// The headless terminal with a look at every poll and every screen shown:
// what another program does "meanwhile" happens at a poll, at the time the
// test chooses.
class WatchedTerminal : public Terminal {
 public:
  explicit WatchedTerminal(testing::FakeTerminal& inner) : inner_(inner) {}
  void Present(const ScreenCells& cells, const CursorState& cursor, int row, int column) override {
    inner_.Present(cells, cursor, row, column);
    if (on_present) on_present(cells);
  }
  bool Poll(InputEvent& event, int timeout_ms) override {
    if (on_poll) on_poll();
    return inner_.Poll(event, timeout_ms);
  }
  bool HasColors() const override { return inner_.HasColors(); }
  bool HasMouse() const override { return inner_.HasMouse(); }
  void Bell() override { inner_.Bell(); }

  std::function<void()> on_poll;
  std::function<void(const ScreenCells&)> on_present;

 private:
  testing::FakeTerminal& inner_;
};

class CardFileWaitTest : public CardFileTest {
 protected:
  void SetUp() override {
    ConsoleDevices devices = InstalledDevices();
    devices.terminal = &watched_;
    InstallConsole(devices);
    CardFileTest::SetUp();
    watched_.on_present = [this](const ScreenCells& cells) {
      if (SnapText(cells, 18, 12, 56) == kWaitLine && box_shown_at_ < 0) {
        box_shown_at_ = console_.clock.now_ms;
        box_ = cells;
      }
    };
  }

  // Another program holds the write lock from now on, with a card of its
  // own not yet committed.
  void OtherProgramWrites() {
    ASSERT_TRUE(other_.Open(path_)) << other_.LastError();
    ASSERT_TRUE(other_.BeginBatch()) << other_.LastError();
    ASSERT_TRUE(other_.Insert(Card("OTHER")));
  }
  // ... and commits at the first poll from time ms on.
  void OtherProgramCommitsAt(std::int64_t ms) {
    watched_.on_poll = [this, ms] {
      if (console_.clock.now_ms >= ms && !committed_) {
        committed_ = true;
        ASSERT_TRUE(other_.CommitBatch()) << other_.LastError();
      }
    };
  }

  static std::vector<std::string> Names(const std::vector<ContactRecord>& cards) {
    std::vector<std::string> names;
    for (const auto& c : cards) names.emplace_back(c.Trimmed(0));
    return names;
  }

  static constexpr const char* kWaitLine = "Waiting for the card file: another program is writing...";

  WatchedTerminal watched_{console_.terminal};
  ContactTable other_;
  bool committed_ = false;
  std::int64_t box_shown_at_ = -1;
  ScreenCells box_{};
};

TEST_F(CardFileWaitTest, CardIsStoredOnceTheOtherWriterIsDoneAndTheBoxSaysWhy) {
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  OtherProgramWrites();
  OtherProgramCommitsAt(15000);
  console_.Type("baker\x1b");
  console_.After(200);
  console_.Type("q");  // typed before the box: dropped
  console_.After(2000);
  console_.Type("zz");  // typed while it shows: dropped
  WriteNewRecord(table);

  EXPECT_TRUE(committed_);
  EXPECT_GE(box_shown_at_, 500);
  EXPECT_LT(box_shown_at_, 1000);
  EXPECT_EQ(SnapText(box_, 17, 10, 60), "\xC9" + std::string(58, '\xCD') + "\xBB");
  EXPECT_EQ(SnapText(box_, 19, 12, 21), "<Esc> to stop waiting");
  EXPECT_EQ(SnapAttr(box_, 18, 12), 48);         // TextColor
  EXPECT_EQ(SnapText(box_, 6, 23, 5), "baker");  // the card stays in sight above it
  EXPECT_FALSE(MessageBoxShown());
  EXPECT_EQ(ReadKeyDirectNoWait(), "");  // nothing typed during the wait is left over
  EXPECT_GE(console_.clock.now_ms, 15000);
  table.Close();
  const auto cards = Stored();
  EXPECT_EQ(Names(cards), (std::vector<std::string>{"BAKER", "OTHER"}));
}

// Escape in the box: back to the form with every typed value, nothing
// stored; once the other program is done the same card is stored.
TEST_F(CardFileWaitTest, EscapeGoesBackToTheFormWithTheTypedValues) {
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  OtherProgramWrites();
  TrapHotKey(2, [this] {
    ASSERT_TRUE(other_.CommitBatch());
    committed_ = true;
  });
  EnableHotKey(2);
  console_.Type("baker\rbolts inc\r12 elm\x1b");
  console_.After(3000);
  console_.Type("\x1b");
  Snap();
  console_.Key(scan::F2);  // the other program finishes
  console_.After(100);
  console_.Type("\x1b");
  WriteNewRecord(table);

  ASSERT_EQ(snaps_.size(), 1u);
  const ScreenCells& form = snaps_[0];
  EXPECT_EQ(SnapText(form, 6, 23, 6), "baker ");
  EXPECT_EQ(SnapText(form, 7, 23, 10), "bolts inc ");
  EXPECT_EQ(SnapText(form, 8, 23, 7), "12 elm ");
  EXPECT_EQ(SnapText(form, 18, 12, 7), std::string(7, ' '));  // the box is gone
  EXPECT_EQ(SnapText(form, 20, 23, 34), " Press <Esc> to save this record. ");
  EXPECT_TRUE(committed_);
  table.Close();
  const auto cards = Stored();
  ContactRecord want = Card("BAKER", "BOLTS INC");
  want.Set(2, "12 ELM");
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0], want);
  EXPECT_EQ(cards[1].Trimmed(0), "OTHER");
}

// The same for an edit (F4 on a card found by a look-up).
TEST_F(CardFileWaitTest, EditWaitsAndEscapeKeepsTheChanges) {
  Store({Card("ADAMS", "A CO")});
  ContactTable table;
  console_.Type("ad\r");
  console_.Key(scan::F4);
  ASSERT_TRUE(LookUp(table, 1));
  OtherProgramWrites();
  TrapHotKey(2, [this] {
    ASSERT_TRUE(other_.CommitBatch());
    committed_ = true;
  });
  EnableHotKey(2);
  console_.Type("BROWN\x1b");
  console_.After(3000);
  console_.Type("\x1b");
  Snap();
  console_.Key(scan::F2);
  console_.After(100);
  console_.Type("\x1b");
  console_.After(100);
  console_.Type(" ");  // ends the " File Updated. " pause
  EditCard(table);

  EXPECT_GE(box_shown_at_, 500);
  ASSERT_EQ(snaps_.size(), 1u);
  EXPECT_EQ(SnapText(snaps_[0], 6, 23, 6), "BROWN ");
  EXPECT_EQ(SnapText(snaps_[0], 7, 23, 5), "A CO ");
  EXPECT_EQ(console_.Text(23, 33, 15), " File Updated. ");
  table.Close();
  EXPECT_EQ(Names(Stored()), (std::vector<std::string>{"BROWN", "OTHER"}));
}

// Runs sql on the card file as another SQLite client would.
void OtherClient(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
  EXPECT_EQ(rc, SQLITE_OK) << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A trigger another program put in the file deletes every new card: SQLite
// reports the insert done, but the card is not there. It is reported as not
// stored and the form comes back; once the trigger is gone (F2) it is stored.
TEST_F(CardFileWaitTest, CardATriggerTookAwayIsReportedAndTheFormKept) {
  OtherClient(path_,
              "CREATE TRIGGER gone AFTER INSERT ON Name BEGIN DELETE FROM Name WHERE rowid = NEW.rowid; END");
  TrapHotKey(2, [this] { OtherClient(path_, "DROP TRIGGER gone"); });
  EnableHotKey(2);
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  console_.Type("baker\rbolts\x1b");
  Snap();
  console_.Type("\r");
  Snap();
  console_.Key(scan::F2);
  console_.After(100);
  console_.Type("\x1b");
  WriteNewRecord(table);

  ASSERT_EQ(snaps_.size(), 2u);
  std::string box;
  for (int r = 9; r <= 20; ++r) box += SnapText(snaps_[0], r, 20, 40);
  EXPECT_NE(box.find("The card was not saved."), std::string::npos) << box;
  EXPECT_NE(box.find("not kept"), std::string::npos) << box;
  EXPECT_EQ(SnapText(snaps_[1], 6, 23, 6), "baker ");
  EXPECT_EQ(SnapText(snaps_[1], 7, 23, 6), "bolts ");
  table.Close();
  EXPECT_EQ(Names(Stored()), std::vector<std::string>{"BAKER"});
  ASSERT_TRUE(table.Open(path_));
  EXPECT_EQ(table.RecordCount(), 1);
}

// The card file deleted, or replaced by another file, while the entry form
// was open: the card cannot be in the file at the path, so it is reported
// as not stored; back in the form, Escape stores it in the file now there.
TEST_F(CardFileWaitTest, CardFileDeletedOrReplacedUnderTheFormIsReported) {
  namespace fs = std::filesystem;
  const std::string fresh = (dir_ / "fresh.dat").string();
  std::string message;
  ASSERT_TRUE(EnsureCardDatabase(fresh, message)) << message;
  const std::function<void()> cases[] = {
      [&] { fs::rename(fresh, path_); },
      [&] {
        fs::remove(path_);
        fs::remove(path_ + "-wal");
        fs::remove(path_ + "-shm");
      },
  };
  for (const auto& change : cases) {
    snaps_.clear();
    ContactTable table;
    ASSERT_TRUE(table.Open(path_));
    change();
    console_.Type("baker\x1b");
    Snap();
    console_.Type("\r");
    console_.After(100);
    console_.Type("\x1b");
    WriteNewRecord(table);
    ASSERT_EQ(snaps_.size(), 1u);
    std::string box;
    for (int r = 9; r <= 20; ++r) box += SnapText(snaps_[0], r, 20, 40);
    EXPECT_NE(box.find("replaced"), std::string::npos) << box;
    table.Close();
    EXPECT_EQ(Names(Stored()), std::vector<std::string>{"BAKER"});
  }
}

}  // namespace
}  // namespace morvane
