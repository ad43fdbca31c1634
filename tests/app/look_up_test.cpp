// Look-up and browse: the question, the card display, walking the matches
// of a key in the field's order, the end of the matches, the dial and edit
// requests from a shown card, and the browse of every card in name order.
#include <gtest/gtest.h>

#include "tests/app/card_file_fixture.h"

namespace morvane {
namespace {

constexpr int kCardText = 15 + 16 * 1;  // 15 on 9
constexpr int kCardLabel = 10;          // 10 on 0

// Numbers reach the dialer at the full column width, so expected values have to be padded:
// "555-0401" with width 20 gets 12 blanks behind it. Text longer than the width would be cut by
// the resize.
std::string Pad(std::string_view text, int width) {
  std::string s(text);
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

class LookUpTest : public CardFileTest {
 protected:
  void SetUp() override {
    CardFileTest::SetUp();
    // The cards are stored out of name order, so a walk that merely followed the writing order
    // would show. Four names begin with SM for the prefix tests, two cards share BOSTON to test
    // ties, and JONES has no second number to test dialing a blank.
    Store({Card("SMITH, ANN", "ACME", "BOSTON", "MA", "555-0101", "555-0102"),
           Card("JONES", "ZENITH", "AUSTIN", "TX", "555-0201"),
           Card("SMALL, TED", "BOLT CO", "CHICAGO", "IL", "555-0301"),
           Card("SMYTHE", "", "DENVER", "CO", "555-0401", "555-0402"),
           Card("SMITH, AL", "CRANE", "ALBANY", "NY", "555-0501"),
           Card("TAYLOR", "DELTA", "BOSTON", "MA", "555-0601")});
  }

  // Runs a look-up on item with the keys typed; the name shown at every
  // snapshot is collected.
  std::vector<std::string> ShownNames() const {
    // Reads the name field at row 4, column 23, 20 wide, and drops the padding. A card with a
    // blank name gives an empty string, and a card snapped twice appears twice, so the list also
    // tells how often each card stayed up.
    std::vector<std::string> names;
    for (const auto& s : snaps_) {
      std::string name = SnapText(s, 4, 23, 20);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      names.push_back(name);
    }
    return names;
  }

  // The key sequence: the question's answer, then on every card a snapshot
  // and the given key.
  void Answer(std::string_view key, const std::vector<std::string>& card_keys) {
    // This just queues keys, so it has to come before the call to LookUp that consumes them. One
    // snapshot goes ahead of each card key, which makes the number of names in ShownNames equal
    // the number of card keys.
    console_.Type(key);
    console_.Type("\r");
    for (const auto& k : card_keys) {
      Snap();
      // An extended key comes as two bytes, a zero and then the scan code, and must be sent as one
      // key. Typed as text it would arrive as two separate characters.
      if (k.size() == 2 && k[0] == '\0') {
        console_.Key(static_cast<unsigned char>(k[1]));
      } else {
        console_.Type(k);
      }
    }
  }

  ContactTable table_;
};

TEST_F(LookUpTest, QuestionWithTheLabelAndTheEchoedKey) {
  struct {
    int item;
    const char* question;
  } const cases[] = {{1, " Which Contact? "},  {2, " Which Company? "},   {3, " Which Street Address? "},
                     {4, " Which City? "},     {5, " Which State? "},     {6, " Which Zip? "},
                     {7, " Which Comments? "}, {8, " Which Comments2? "}, {9, " Which Phone# 1? "},
                     {10, " Which Phone# 2? "}};
  for (const auto& c : cases) {
    // All ten rounds share one fixture, so the snapshots of the previous round have to go before
    // the count below can be one.
    snaps_.clear();
    // No stored card has a field beginning with "qq", so the look-up ends right after the
    // question. The snapshot falls between the typing and Enter, while the echo is still on the
    // screen.
    console_.Type("qq");
    Snap();
    console_.Type("\r");
    EXPECT_FALSE(LookUp(table_, c.item));
    ASSERT_EQ(snaps_.size(), 1u);
    const std::string q = c.question;
    const int len = static_cast<int>(q.size());
    // The question starts at column 28 and the echo follows it directly. For " Which Zip? ", 12
    // characters long, the last question cell is column 39 and the typed key starts at column 40,
    // where the attribute changes.
    EXPECT_EQ(SnapText(snaps_[0], 12, 28, len), q) << c.item;
    EXPECT_EQ(SnapAttr(snaps_[0], 12, 28), kCardText);
    EXPECT_EQ(SnapAttr(snaps_[0], 12, 27 + len), kCardText);
    EXPECT_EQ(SnapText(snaps_[0], 12, 28 + len, 2), "qq");
    EXPECT_EQ(SnapAttr(snaps_[0], 12, 28 + len), kCardLabel);
    EXPECT_EQ(SnapText(snaps_[0], 11, 1, 80), std::string(80, ' '));
  }
}

TEST_F(LookUpTest, CardDisplayAndPromptLines) {
  Answer("jo", {"\x1b"});
  EXPECT_FALSE(LookUp(table_, 1));
  ASSERT_EQ(snaps_.size(), 1u);
  const ScreenCells& s = snaps_[0];
  const char* labels[] = {
      "       Contact:", "       Company:", "Street Address:", "          City:", "         State:",
      "      Zip Code:", "      Comments:", "    Comments 2:", "  Telephone #1:", "  Telephone #2:"};
  const ContactRecord want = Card("JONES", "ZENITH", "AUSTIN", "TX", "555-0201");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(SnapText(s, 4 + i, 6, 15), labels[i]);
    EXPECT_EQ(SnapAttr(s, 4 + i, 6), kCardLabel);
    EXPECT_EQ(SnapAttr(s, 4 + i, 20), kCardLabel);
    const int width = kFieldWidths[static_cast<std::size_t>(i)];
    // The comparison covers the whole column with its padding, so the blanks behind a short value
    // count too. The attribute checks below take the first and last cell of the field, columns 23
    // and 42 for the 20-wide name.
    EXPECT_EQ(SnapText(s, 4 + i, 23, width), want.field[static_cast<std::size_t>(i)]);
    EXPECT_EQ(SnapAttr(s, 4 + i, 23), kCardText);
    EXPECT_EQ(SnapAttr(s, 4 + i, 22 + width), kCardText);
    EXPECT_EQ(SnapAttr(s, 4 + i, 1), kCardText);  // cleared in 15 on 9
  }
  EXPECT_EQ(SnapText(s, 22, 16, 50), "   Press <Enter> for next match - <Esc> to Exit.  ");
  EXPECT_EQ(SnapText(s, 23, 16, 50), " Press F9 to dial Phone# 1 / F10 to dial Phone# 2 ");
  EXPECT_EQ(SnapText(s, 24, 26, 30), " PRESS F4 to EDIT THIS RECORD.");
  EXPECT_EQ(SnapAttr(s, 22, 16), kCardText);
  EXPECT_EQ(SnapAttr(s, 24, 55), kCardText);
  EXPECT_EQ(SnapText(s, 15, 1, 80), std::string(80, ' '));  // no browse line
}

TEST_F(LookUpTest, TwoLetterKeyInLowerCaseWalksTheMatchesInNameOrder) {
  // Four cards match and four Enters are typed: three move on and the fourth steps past SMYTHE,
  // where TAYLOR no longer matches. The empty script shows that the look-up then ended without
  // asking for another key, and the table must be closed again.
  Answer("sm", {"\r", "\r", "\r", "\r"});
  EXPECT_FALSE(LookUp(table_, 1));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"SMALL, TED", "SMITH, AL", "SMITH, ANN", "SMYTHE"}));
  EXPECT_TRUE(console_.terminal.script.empty());
  EXPECT_FALSE(table_.IsOpen());
}

TEST_F(LookUpTest, MatchesWalkInTheChosenFieldsOrder) {
  Answer("BOSTON", {"\r", "\r"});
  EXPECT_FALSE(LookUp(table_, 4));
  // Equal cities keep the order in which the cards were written.
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"SMITH, ANN", "TAYLOR"}));
  EXPECT_TRUE(console_.terminal.script.empty());
}

TEST_F(LookUpTest, EmptyKeyWalksTheWholeTableInTheFieldsOrder) {
  // An empty key matches every card. The cities come in the order ALBANY, AUSTIN, BOSTON, BOSTON,
  // CHICAGO, DENVER, and the sixth Enter runs off the end.
  Answer("", {"\r", "\r", "\r", "\r", "\r", "\r"});
  EXPECT_FALSE(LookUp(table_, 4));  // by city
  EXPECT_EQ(ShownNames(),
            (std::vector<std::string>{"SMITH, AL", "JONES", "SMITH, ANN", "TAYLOR", "SMALL, TED", "SMYTHE"}));
  EXPECT_TRUE(console_.terminal.script.empty());
}

TEST_F(LookUpTest, EndsSilentlyWhenNothingMatches) {
  struct {
    int item;
    const char* key;
  } const cases[] = {{1, "smz"}, {1, "zzz"}, {5, "mas"}, {5, "cal"}, {1, "SMITH, ANN and more text"}};
  // The keys fail in different ways: "smz" sorts between SMYTHE and TAYLOR, "zzz" lies past the
  // last card, and "mas" is longer than the state column. Cut to two letters, "mas" would wrongly
  // find both MA cards.
  for (const auto& c : cases) {
    snaps_.clear();
    console_.Type(c.key);
    console_.Type("\r");
    EXPECT_FALSE(LookUp(table_, c.item)) << c.key;
    EXPECT_EQ(console_.Text(4, 6, 15), std::string(15, ' ')) << c.key << ": no card is shown";
    EXPECT_TRUE(dialed_.empty());
    EXPECT_FALSE(table_.IsOpen());
  }
}

TEST_F(LookUpTest, KeyAsLongAsTheFieldStillMatches) {
  Answer("ma", {"\r", "\x1b"});
  EXPECT_FALSE(LookUp(table_, 5));
  EXPECT_EQ(ShownNames().size(), 2u);
}

TEST_F(LookUpTest, EscapeEndsAndOtherKeysRepeatThePrompts) {
  // Neither "q" nor Tab is a command here, so both leave SMALL, TED on the screen. Three snapshots
  // of the same name prove that no key moved the walk before Escape ended it.
  Answer("sm", {"q", "\t", "\x1b"});
  EXPECT_FALSE(LookUp(table_, 1));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"SMALL, TED", "SMALL, TED", "SMALL, TED"}));
  EXPECT_TRUE(console_.terminal.script.empty());
}

TEST_F(LookUpTest, F9AndF10HandTheNumbersToTheDialerAndTheCardStays) {
  // The dialed list shows that "*" acts like F9 and "@" like F10. None of the four dial keys
  // leaves the card, hence five snapshots of SMYTHE, the last one before Escape.
  Answer("smy", {ExtendedKey(scan::F9), ExtendedKey(scan::F10), "*", "@", "\x1b"});
  EXPECT_FALSE(LookUp(table_, 1));
  EXPECT_EQ(dialed_, (std::vector<std::string>{Pad("555-0401", 20), Pad("555-0402", 20), Pad("555-0401", 20),
                                               Pad("555-0402", 20)}));
  EXPECT_EQ(ShownNames(), std::vector<std::string>(5, "SMYTHE"));
}

TEST_F(LookUpTest, F4EndsWithAnEditRequestAndTheCardCurrent) {
  // Enter moves from SMITH, AL to SMITH, ANN before F4 is pressed. A true result leaves the table
  // open on that card with the same record in the desk's CardBuffer, so the caller can edit it;
  // the look-ups that return false leave the table closed.
  Answer("smith", {"\r", ExtendedKey(scan::F4)});
  EXPECT_TRUE(LookUp(table_, 1));
  ASSERT_TRUE(table_.IsOpen());
  ContactRecord current;
  ASSERT_TRUE(table_.Retrieve(current));
  EXPECT_EQ(current.Trimmed(0), "SMITH, ANN");
  EXPECT_EQ(TheDesk().CardBuffer, current);
}

TEST_F(LookUpTest, TildeTypedIsTheSameAsF4) {
  Answer("jo", {"~"});
  EXPECT_TRUE(LookUp(table_, 1));
}

TEST_F(LookUpTest, TwoCardsWithTheSameNameAreBothFound) {
  // Names need not be unique: the second JONES is stored beside the first, and the walk must step
  // from one to the other instead of skipping or repeating equal keys.
  Store({Card("JONES", "SECOND")});
  Answer("jones", {"\r", "\r"});
  EXPECT_FALSE(LookUp(table_, 1));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"JONES", "JONES"}));
}

TEST_F(LookUpTest, HotKeyPressedOnACardRunsAfterTheNextKeyWhichIsThenActedOn) {
  int helps = 0;
  TrapHotKey(1, [&] { ++helps; });
  EnableHotKey(1);
  console_.Type("sm\r");
  console_.Key(scan::F1);
  Snap();
  console_.Type("\r");  // help runs, then Enter moves to the next card
  Snap();
  console_.Type("\x1b");
  EXPECT_FALSE(LookUp(table_, 1));
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"SMALL, TED", "SMITH, AL"}));
}

using EmptyTableTest = CardFileTest;

TEST_F(EmptyTableTest, LookUpEndsRightAfterTheQuestion) {
  ContactTable table;
  console_.Type("\r");
  EXPECT_FALSE(LookUp(table, 1));
  EXPECT_TRUE(console_.terminal.script.empty());
}

TEST_F(EmptyTableTest, BrowseShowsOneBlankCardAndDialsItsBlankNumber) {
  // The buffer is filled beforehand so that an old card showing through would be noticed. The
  // browse must show blanks instead, and F9 then dials 20 blanks.
  TheDesk().CardBuffer = Card("LEFTOVER");
  ContactTable table;
  Snap();
  console_.Key(scan::F9);
  Snap();
  console_.Type("x");
  EXPECT_FALSE(BrowseCards(table));
  ASSERT_EQ(snaps_.size(), 2u);
  for (const auto& s : snaps_) {
    EXPECT_EQ(SnapText(s, 4, 6, 15), "       Contact:");
    EXPECT_EQ(SnapText(s, 4, 23, 20), std::string(20, ' '));
  }
  EXPECT_EQ(dialed_, std::vector<std::string>{std::string(20, ' ')});
  EXPECT_TRUE(console_.terminal.script.empty());
  EXPECT_FALSE(table.IsOpen());
}

using BrowseTest = LookUpTest;

TEST_F(BrowseTest, EveryCardInNameOrderWithTheBrowseLine) {
  // Enter and the space bar take turns to show that either one moves on. The sixth key, a space on
  // TAYLOR, ends the browse.
  for (int i = 0; i < 6; ++i) {
    Snap();
    console_.Type(i % 2 ? " " : "\r");
  }
  EXPECT_FALSE(BrowseCards(table_));
  EXPECT_EQ(ShownNames(),
            (std::vector<std::string>{"JONES", "SMALL, TED", "SMITH, AL", "SMITH, ANN", "SMYTHE", "TAYLOR"}));
  const ScreenCells& s = snaps_[0];
  EXPECT_EQ(SnapText(s, 15, 18, 46), " Press any key to continue or <Esc> for menu. ");
  // The value is 116, foreground 4 on background 7. The prompts below start at column 18 here, two
  // columns further right than in a look-up, and row 24 stays blank because the browse shows no
  // edit line.
  EXPECT_EQ(SnapAttr(s, 15, 18), 4 + 16 * 7);
  EXPECT_EQ(SnapText(s, 22, 18, 50), "   Press <Enter> for next match - <Esc> to Exit.  ");
  EXPECT_EQ(SnapText(s, 23, 18, 50), " Press F9 to dial Phone# 1 / F10 to dial Phone# 2 ");
  EXPECT_EQ(SnapAttr(s, 23, 18), kCardText);
  EXPECT_EQ(SnapText(s, 24, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(console_.terminal.script.empty());
  EXPECT_FALSE(table_.IsOpen());
}

TEST_F(BrowseTest, EscapeOnTheFirstCardEnds) {
  Snap();
  console_.Type("\x1b");
  EXPECT_FALSE(BrowseCards(table_));
  EXPECT_EQ(ShownNames(), std::vector<std::string>{"JONES"});
}

TEST_F(BrowseTest, DialOnACardShowsTheSameCardAgain) {
  // F10 comes first, and since JONES has no second number it dials 20 blanks. F9 then dials the
  // first one. Both leave JONES up, so its name is snapped three times before Enter brings SMALL,
  // TED.
  Snap();
  console_.Key(scan::F10);
  Snap();
  console_.Key(scan::F9);
  Snap();
  console_.Type("\r");
  Snap();
  console_.Type("\x1b");
  EXPECT_FALSE(BrowseCards(table_));
  EXPECT_EQ(ShownNames(), (std::vector<std::string>{"JONES", "JONES", "JONES", "SMALL, TED"}));
  EXPECT_EQ(dialed_, (std::vector<std::string>{std::string(20, ' '), Pad("555-0201", 20)}));
}

TEST_F(BrowseTest, UnopenableCardFileIsReported) {
  // SetUp has already stored cards in this directory, so it is emptied first; otherwise the name
  // would be taken by a real file and the directory could not be created in its place.
  std::filesystem::remove_all(dir_.Path());
  std::filesystem::create_directory(dir_.Path());
  std::filesystem::create_directory(path_);  // a directory where the file should be
  Snap();
  console_.Type("x");
  EXPECT_FALSE(BrowseCards(table_));
  ASSERT_EQ(snaps_.size(), 1u);
  std::string box;
  // Columns 20 to 59 of rows 9 to 20 are joined, so the test does not depend on the exact row of
  // the message. The sentence still has to stand unbroken on one row to be found.
  for (int r = 9; r <= 20; ++r) box += SnapText(snaps_[0], r, 20, 40);
  EXPECT_NE(box.find("The card file could not be opened."), std::string::npos) << box;
  EXPECT_TRUE(console_.terminal.script.empty());
}

}  // namespace
}  // namespace morvane
