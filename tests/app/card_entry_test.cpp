// Card entry and card edit: the form as the user sees it, the card stored
// in upper case, the refusal of a card without name and company, the edit
// that moves a card in the name order, and a card file that refuses to
// store (nothing lost without a word, the form offered again, nothing
// stored harmed).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include "app/main_loop.h"
#include "tests/app/card_file_fixture.h"
#include "widgets/message_box.h"

namespace morvane {
namespace {

constexpr int kBar = 7 + 16 * 1;     // 7 on 9: white on blue
constexpr int kLabel = 10;           // 10 on 0
constexpr int kStored = 0 + 16 * 7;  // 0 on 7: black on white
constexpr int kCleared = 9;          // 9 on 0, the colours in force before

const char* const kLabels[] = {
    "     Contact Name: ", "          Company: ", "   Street Address: ", "             City: ",
    "  State (2 Chars): ", "         Zip Code: ", "Comments 1, Codes: ", "Comments 2, Codes: ",
    "         Phone #1: ", "         Phone #2: "};

std::string Pad(std::string_view text, int width) {
  std::string s(text);
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

class CardEntryTest : public CardFileTest {
 protected:
  // The box of a store that failed, as a snapshot shows it.
  static std::string BoxText(const ScreenCells& snap) {
    std::string box;
    for (int r = 9; r <= 20; ++r) box += SnapText(snap, r, 20, 40) + "\n";
    return box;
  }
};

TEST_F(CardEntryTest, EntryFormCellsAndColours) {
  Snap();
  console_.Type("\x1b");
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  WriteNewRecord(table);
  ASSERT_EQ(snaps_.size(), 1u);
  const ScreenCells& form = snaps_[0];
  for (int i = 0; i < 10; ++i) {
    const int row = 6 + i;
    EXPECT_EQ(SnapText(form, row, 1, 19), kLabels[i]) << "row " << row;
    for (int c = 1; c <= 19; ++c) EXPECT_EQ(SnapAttr(form, row, c), kLabel) << row << "," << c;
    EXPECT_EQ(SnapText(form, row, 20, 3), "   ");
    EXPECT_EQ(SnapAttr(form, row, 20), kCleared);
    const int width = kFieldWidths[static_cast<std::size_t>(i)];
    EXPECT_EQ(SnapText(form, row, 23, width), std::string(static_cast<std::size_t>(width), ' '));
    for (int c = 23; c < 23 + width; ++c) EXPECT_EQ(SnapAttr(form, row, c), kBar) << row << "," << c;
    EXPECT_EQ(SnapAttr(form, row, 23 + width), kCleared) << "the bar of row " << row << " is too long";
  }
  EXPECT_EQ(SnapText(form, 20, 23, 34), " Press <Esc> to save this record. ");
  EXPECT_EQ(SnapAttr(form, 20, 23), kLabel);
  EXPECT_EQ(SnapAttr(form, 20, 56), kLabel);
  EXPECT_EQ(SnapText(form, 5, 1, 80), std::string(80, ' '));
  EXPECT_EQ(SnapAttr(form, 5, 1), kCleared);
}

TEST_F(CardEntryTest, EscapeOnTheEmptyFormCancelsWithTheBeep) {
  console_.Type("\x1b");
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  WriteNewRecord(table);
  EXPECT_EQ(console_.Text(6, 23, 22), " FUNCTION CANCELLED...");
  EXPECT_EQ(console_.Attr(6, 23), kBar);
  EXPECT_EQ(console_.speaker.bells, 1);
  EXPECT_EQ(table.RecordCount(), 0);
  table.Close();
  EXPECT_TRUE(Stored().empty());
}

TEST_F(CardEntryTest, BlanksOnlyInNameAndCompanyCancelsToo) {
  console_.Type("   \r    \rSOMEWHERE\x1b");
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  WriteNewRecord(table);
  EXPECT_EQ(console_.speaker.bells, 1);
  table.Close();
  EXPECT_TRUE(Stored().empty());
}

TEST_F(CardEntryTest, TypedCardIsStoredInUpperCase) {
  console_.Type(
      "smith, jo\racme widgets\r12 elm st.\rspringfield\ril\r62704-1\r"
      "met at fair; code b7\rline two\r(217) 555-0100\r555-0199 x12\x1b");
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  WriteNewRecord(table);
  table.Close();
  const auto cards = Stored();
  ASSERT_EQ(cards.size(), 1u);
  ContactRecord want;
  const char* values[] = {
      "SMITH, JO", "ACME WIDGETS",         "12 ELM ST.", "SPRINGFIELD",    "IL",
      "62704-1",   "MET AT FAIR; CODE B7", "LINE TWO",   "(217) 555-0100", "555-0199 X12"};
  for (int i = 0; i < 10; ++i) want.Set(i, values[i]);
  EXPECT_EQ(cards[0], want);
  EXPECT_EQ(TheDesk().CardBuffer, want);
  EXPECT_EQ(console_.speaker.bells, 0);
}

TEST_F(CardEntryTest, CompanyAloneOrNameAloneIsStoredAndDuplicatesAreKept) {
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  console_.Type("\racme\x1b");
  WriteNewRecord(table);
  console_.Type("jones\x1b");
  WriteNewRecord(table);
  console_.Type("jones\x1b");
  WriteNewRecord(table);
  table.Close();
  const auto cards = Stored("Names2");
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].Trimmed(0), "JONES");
  EXPECT_EQ(cards[1].Trimmed(0), "JONES");
  EXPECT_EQ(cards[2].Trimmed(0), "");
  EXPECT_EQ(cards[2].Trimmed(1), "ACME");
}

TEST_F(CardEntryTest, EntryOpensTheCardFileItselfWhenItWasNotOpen) {
  ContactTable table;  // not opened
  console_.Type("jones\x1b");
  WriteNewRecord(table);
  table.Close();
  ASSERT_EQ(Stored().size(), 1u);
}

// A full disk refuses the card: the user is told, no other key than Enter
// or Escape answers, and Enter brings the form back with the card as it was
// typed, to be stored once there is room (F2 here makes the room).
TEST_F(CardEntryTest, CardTheStoreRefusesIsReportedAndOfferedAgain) {
  Store({Card("ADAMS", "OLD CO")});
  std::optional<FullDisk> full;
  TrapHotKey(2, [&] { full.reset(); });
  EnableHotKey(2);
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  console_.Type("baker\rbolts\x1b");
  Snap();
  console_.Type("x ");  // no answer: the box stays
  Snap();
  console_.Type("\r");  // back to the card
  Snap();
  console_.Key(scan::F2);
  console_.Type("\x1b");
  full.emplace();
  WriteNewRecord(table);
  EXPECT_TRUE(console_.terminal.script.empty());
  ASSERT_EQ(snaps_.size(), 3u);
  for (int i = 0; i < 2; ++i) {
    const std::string box = BoxText(snaps_[static_cast<std::size_t>(i)]);
    EXPECT_NE(box.find("The card was not saved."), std::string::npos) << box;
    EXPECT_NE(box.find("<Enter> to go back to the card"), std::string::npos) << box;
    EXPECT_EQ(SnapAttr(snaps_[static_cast<std::size_t>(i)], 9, 18), 49);  // the frame in FrameColor
  }
  // The form again, with the values as they were typed.
  EXPECT_EQ(SnapText(snaps_[2], 6, 1, 19), "     Contact Name: ");
  EXPECT_EQ(SnapText(snaps_[2], 6, 23, 6), "baker ");
  EXPECT_EQ(SnapText(snaps_[2], 7, 23, 6), "bolts ");
  EXPECT_EQ(SnapAttr(snaps_[2], 6, 23), kBar);
  EXPECT_EQ(SnapText(snaps_[2], 20, 23, 34), " Press <Esc> to save this record. ");
  table.Close();
  const auto cards = Stored();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0], Card("ADAMS", "OLD CO"));
  EXPECT_EQ(cards[1], Card("BAKER", "BOLTS"));
}

// Escape in the box leaves the card unsaved, and what was stored is whole.
TEST_F(CardEntryTest, EscapeLeavesARefusedCardUnsaved) {
  Store({Card("ADAMS", "OLD CO")});
  ContactTable table;
  ASSERT_TRUE(table.Open(path_));
  console_.Type("baker\x1b");
  console_.After(100);
  console_.Type("\x1b");
  {
    FullDisk full;
    WriteNewRecord(table);
  }
  EXPECT_TRUE(console_.terminal.script.empty());
  EXPECT_FALSE(MessageBoxShown());
  table.Close();
  const auto cards = Stored();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0], Card("ADAMS", "OLD CO"));
}

void Damage(const std::string& path) {
  std::ofstream damaged(path, std::ios::binary | std::ios::trunc);
  damaged << "this is not a card file at all, just some text that happens to be here";
}

TEST_F(CardEntryTest, DamagedCardFileIsReportedAndLeftAsItIs) {
  Damage(path_);
  std::ifstream in(path_, std::ios::binary);
  const std::string before((std::istreambuf_iterator<char>(in)), {});
  ContactTable table;
  EXPECT_FALSE(table.Open(path_));
  console_.Type("baker\x1b\r");  // the Enter is typed ahead of the box: it does not answer it
  Snap();
  console_.Type("\x1b");
  WriteNewRecord(table);
  EXPECT_TRUE(console_.terminal.script.empty());
  ASSERT_EQ(snaps_.size(), 1u);
  std::string box;
  for (int r = 9; r <= 20; ++r) box += SnapText(snaps_[0], r, 20, 40);
  EXPECT_NE(box.find("The card was not saved"), std::string::npos) << box;
  std::ifstream again(path_, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before);
}

TEST_F(CardEntryTest, NoticeAbandonedByF3LeavesNoBoxBehind) {
  Damage(path_);
  TrapHotKey(3, [] { throw ReturnToMainLoop{}; });
  EnableHotKey(3);
  ContactTable table;
  console_.Type("baker\x1b");
  console_.Key(scan::F3);
  console_.Type("x");
  EXPECT_THROW(WriteNewRecord(table), ReturnToMainLoop);
  EXPECT_FALSE(MessageBoxShown());
}

// The edit is reached from a look-up: F4 on the shown card.
class CardEditTest : public CardFileTest {
 protected:
  // Looks the card up by the beginning of its name and asks to edit it.
  bool LookUpForEdit(ContactTable& table, std::string_view key) {
    console_.Type(key);
    console_.Type("\r");
    console_.Key(scan::F4);
    return LookUp(table, 1);
  }
};

TEST_F(CardEditTest, EditShowsStoredValuesAndMovesTheCardInNameOrder) {
  Store({Card("ADAMS"), Card("CARTER")});
  {
    ContactTable table;
    ASSERT_TRUE(table.Open(path_));
    console_.Type("baker\rbolts inc\x1b");  // typed in lower case
    WriteNewRecord(table);
  }
  ContactTable table;
  ASSERT_TRUE(LookUpForEdit(table, "ba"));
  Snap();
  console_.Type("zimmer");
  console_.Type("\x1b");
  EditCard(table);

  ASSERT_EQ(snaps_.size(), 1u);
  const ScreenCells& form = snaps_[0];
  EXPECT_EQ(SnapText(form, 6, 1, 19), "     Contact Name: ");
  EXPECT_EQ(SnapText(form, 6, 23, 20), Pad("BAKER", 20));
  EXPECT_EQ(SnapText(form, 7, 23, 35), Pad("BOLTS INC", 35));
  EXPECT_EQ(SnapAttr(form, 6, 23), kStored);
  EXPECT_EQ(SnapAttr(form, 6, 42), kStored);
  EXPECT_EQ(SnapAttr(form, 15, 23), kStored);
  EXPECT_EQ(SnapText(form, 20, 23, 34), " Press <Esc> to save this record. ");

  EXPECT_EQ(console_.Text(23, 33, 15), " File Updated. ");
  EXPECT_EQ(console_.Text(6, 23, 6), "zimmer");  // as typed on the screen
  table.Close();
  const auto cards = Stored();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].Trimmed(0), "ADAMS");
  EXPECT_EQ(cards[1].Trimmed(0), "CARTER");
  EXPECT_EQ(cards[2].Trimmed(0), "ZIMMER");
  EXPECT_EQ(cards[2].Trimmed(1), "BOLTS INC");

  // The next look-up by name finds it under the new name.
  snaps_.clear();
  console_.Type("zi\r");
  Snap();
  console_.Type("\x1b");
  EXPECT_FALSE(LookUp(table, 1));
  ASSERT_EQ(snaps_.size(), 1u);
  EXPECT_EQ(SnapText(snaps_[0], 4, 23, 20), Pad("ZIMMER", 20));
}

TEST_F(CardEditTest, CardBlankedByAnEditIsStillReplaced) {
  Store({Card("ADAMS", "A CO", "AMES", "IA", "555-0101")});
  ContactTable table;
  ASSERT_TRUE(LookUpForEdit(table, "ad"));
  for (int width : kFieldWidths) {
    for (int i = 0; i < width; ++i) console_.Key(scan::Del);
    console_.Key(scan::Down);
  }
  console_.Type("\x1b");
  EditCard(table);
  EXPECT_EQ(console_.speaker.bells, 0);
  EXPECT_EQ(console_.Text(23, 33, 15), " File Updated. ");
  table.Close();
  const auto cards = Stored();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0], ContactRecord{});
}

TEST_F(CardEditTest, UpdateTheStoreRefusesIsReportedAndTheCardKeepsItsValues) {
  Store({Card("ADAMS", "A CO")});
  ContactTable table;
  ASSERT_TRUE(LookUpForEdit(table, "ad"));
  console_.Type("BROWN\x1b");
  Snap();
  console_.Type("\x1b");
  {
    FullDisk full;
    EditCard(table);
  }
  EXPECT_TRUE(console_.terminal.script.empty());
  ASSERT_EQ(snaps_.size(), 1u);
  std::string box;
  for (int r = 9; r <= 20; ++r) box += SnapText(snaps_[0], r, 20, 40);
  EXPECT_NE(box.find("The changes were not saved"), std::string::npos) << box;
  EXPECT_NE(console_.Text(23, 33, 15), " File Updated. ");
  table.Close();
  const auto cards = Stored();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0], Card("ADAMS", "A CO"));
}

// The headless terminal with a hook at every poll, where another program
// can let go of the card file at the time the test chooses.
class PolledTerminal : public Terminal {
 public:
  explicit PolledTerminal(testing::FakeTerminal& inner) : inner_(inner) {}
  void Present(const ScreenCells& cells, const CursorState& cursor, int row, int column) override {
    inner_.Present(cells, cursor, row, column);
  }
  bool Poll(InputEvent& event, int timeout_ms) override {
    if (on_poll) on_poll();
    return inner_.Poll(event, timeout_ms);
  }
  bool HasColors() const override { return inner_.HasColors(); }
  bool HasMouse() const override { return inner_.HasMouse(); }
  void Bell() override { inner_.Bell(); }
  std::function<void()> on_poll;

 private:
  testing::FakeTerminal& inner_;
};

// Another program holds the card file so that nobody may even read it:
// Create, "Write new record" still brings up the empty form at once, since
// the form needs nothing from the file, and the card typed into it is
// stored once the file is free, the desk saying meanwhile that it waits.
class CardEntryHeldFileTest : public CardEntryTest {
 protected:
  void SetUp() override {
    ConsoleDevices devices = InstalledDevices();
    devices.terminal = &polled;
    InstallConsole(devices);
    CardEntryTest::SetUp();
    TheDesk().Cards.CloseFile();
  }
  PolledTerminal polled{console_.terminal};
};

TEST_F(CardEntryHeldFileTest, TheEmptyFormComesAtOnceWhileAnotherProgramHoldsTheCardFile) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM Name;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(other);
  bool shown_waiting = false;
  polled.on_poll = [&] {
    if (other == nullptr || console_.clock.now_ms < 3000) return;
    shown_waiting = console_.Text(18, 12, 27) == "Waiting for the card file: ";
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    other = nullptr;
  };

  Snap();  // the form, as soon as it waits for a key
  console_.After(100);
  console_.Type("held\x1b");
  Desk& desk = TheDesk();
  desk.MenuKey = "\r";
  desk.SelectedMenu = 1;
  desk.SelectedItem = 1;
  Dispatch();
  if (other != nullptr) sqlite3_close(other);

  ASSERT_EQ(snaps_.size(), 1u);
  EXPECT_EQ(SnapText(snaps_[0], 20, 23, 34), " Press <Esc> to save this record. ");
  EXPECT_EQ(SnapText(snaps_[0], 6, 1, 19), kLabels[0]);
  EXPECT_TRUE(shown_waiting);
  EXPECT_FALSE(MessageBoxShown());
  std::vector<std::string> names;
  for (const auto& card : Stored()) names.emplace_back(card.Trimmed(0));
  EXPECT_EQ(names, std::vector<std::string>{"HELD"});
}

}  // namespace
}  // namespace morvane
