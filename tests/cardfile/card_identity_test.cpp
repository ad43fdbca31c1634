// Lasting card identities: a UID that no edit changes and a revision that
// every edit bumps, written beside table Name in the same transaction; the
// vCard export carries them, and an import merges by UID instead of doubling.
#include "cardfile/card_identity.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "cardfile/card_exchange.h"
#include "cardfile/contact_table.h"
#include "platform/store/store_statement.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

// Exercises card identities against a card file on disk: records built by Card go in through
// table_, and Identities reads back which UID and revision the store gave them. Export and Import
// pass whole vCard or CSV files as strings, so a test can change the text between the two and see
// whether the import adds, updates or leaves a card. The counts of the latest Import stay in the
// shared summary_, so they must be checked before the next Import replaces them.
ContactRecord Card(std::string_view name, std::string_view phone = {}) {
  ContactRecord c;
  c.Set(0, name);
  c.Set(8, phone);
  return c;
}

class CardIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(table_.Open((dir_ / "Listings.dat").string())) << table_.LastError(); }

  // Card number -> identity.
  std::map<std::int64_t, CardIdentity> Identities(ContactTable& t) {
    // The map sorts by card number, so begin() is the lowest number; the tests take it for the
    // card inserted first and rbegin() for the last.
    std::map<std::int64_t, CardIdentity> out;
    std::string error;
    EXPECT_TRUE(t.Identities().ForEach(
        [&](std::int64_t card, const CardIdentity& id) {
          out[card] = id;
          return true;
        },
        error))
        << error;
    return out;
  }
  std::string Export(ContactTable& t, CardFormat f = CardFormat::kVCard) {
    std::ostringstream out;
    std::int64_t n = 0;
    std::string error;
    EXPECT_TRUE(ExportCards(t, f, out, n, error)) << error;
    return out.str();
  }
  // The import itself must succeed. An empty result means only that nothing was reported: a real
  // import that updates a card also returns "", so the tests look at summary_ as well.
  std::string Import(ContactTable& t, const std::string& text, CardFormat f = CardFormat::kVCard,
                     bool dry = false) {
    std::istringstream in(text);
    std::ostringstream report;
    std::string error;
    EXPECT_TRUE(ImportCards(t, f, in, dry, report, summary_, error)) << error << "\n" << report.str();
    return report.str();
  }
  // Replaces the first occurrence only. A text without `from` fails the test, since an edit that
  // did not apply would leave the import nothing to find.
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  // Declared before table_ and so destroyed after it: the table goes while its directory object
  // still lives.
  testing::TempDirectory dir_{"identity"};
  ContactTable table_;
  ImportSummary summary_;
};

TEST_F(CardIdentityTest, AnEditKeepsTheUidAndBumpsTheRevision) {
  ASSERT_TRUE(table_.Insert(Card("ANN", "1")));
  ASSERT_TRUE(table_.Insert(Card("BOB", "2")));
  auto before = Identities(table_);
  ASSERT_EQ(before.size(), 2u);
  // A lower-case UUID of version 7: the 7 opens the third group, and [89ab] opens the fourth for
  // the variant bits.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& [card, id] : before) {
    EXPECT_TRUE(std::regex_match(id.uid, uuid)) << id.uid;
    EXPECT_EQ(id.rev, 1);
  }
  EXPECT_NE(before.begin()->second.uid, before.rbegin()->second.uid);
  ASSERT_TRUE(table_.SetIndex("Names"));
  table_.SeekGreaterOrEqual("ANN");
  ASSERT_TRUE(table_.Update(Card("ANNE SMITH", "1")));
  // No new seek is needed: the first Update changed the key from ANN to ANNE SMITH, yet the table
  // still stands on that card. Two updates take its revision from 1 to 3.
  ASSERT_TRUE(table_.Update(Card("ANNE SMYTH", "1")));
  table_.Close();
  // A second table reads the identities from the file, not from anything table_ may still hold.
  ContactTable again;
  ASSERT_TRUE(again.Open((dir_ / "Listings.dat").string()));
  auto after = Identities(again);
  const std::int64_t ann = before.begin()->first;
  EXPECT_EQ(after[ann].uid, before[ann].uid);
  EXPECT_EQ(after[ann].rev, 3);
  EXPECT_EQ(after.rbegin()->second.rev, 1);  // the other card untouched
}

TEST_F(CardIdentityTest, ARefusedWriteLeavesNoIdentityBehind) {
  // The identity goes with its card in one transaction: a UID that some card
  // already holds makes the insert fail, and no card is added.
  ASSERT_TRUE(table_.Insert(Card("ANN")));
  const std::string uid = Identities(table_).begin()->second.uid;
  // Makes the next insert use ANN's UID, a clash that generated UIDs would not bring about.
  table_.Identities().SetNextUid(uid);
  EXPECT_FALSE(table_.Insert(Card("BOB")));
  EXPECT_EQ(table_.RecordCount(), 1);
  EXPECT_EQ(Identities(table_).size(), 1u);
}

TEST_F(CardIdentityTest, OldCardsGetTheirsOnceAndTheExportCarriesUidAndRev) {
  ASSERT_TRUE(table_.Insert(Card("ANN")));
  ASSERT_TRUE(table_.Insert(Card("BOB")));
  std::string error;
  // Cards from before the identities existed.
  ASSERT_TRUE(RunStoreSql(table_.Store(), "DELETE FROM card_identity", error)) << error;
  // The export itself gives the cards their new identities: the DELETE left none, and two exist
  // right after it.
  const std::string first = Export(table_);
  const auto ids = Identities(table_);
  ASSERT_EQ(ids.size(), 2u);
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // UUIDs of version 7 begin with their time, so their text sorts in the order they were made.
  EXPECT_LT(ids.begin()->second.uid, ids.rbegin()->second.uid);  // in the order of the cards
  for (const auto& [card, id] : ids) {
    EXPECT_TRUE(std::regex_match(id.uid, uuid)) << id.uid;
    // REV must follow UID directly, and it holds the time of the last change, not the revision
    // counter.
    EXPECT_NE(first.find("\r\nUID:" + id.uid + "\r\nREV:" + RevisionTime(id.changed) + "\r\n"),
              std::string::npos)
        << first;
  }
  EXPECT_TRUE(std::regex_search(first, std::regex("REV:20[0-9]{6}T[0-9]{6}Z\r\n")));
  EXPECT_EQ(Export(table_), first);  // and they keep them
}

TEST(RevisionTimeTest, IsUtcBasicFormat) {
  EXPECT_EQ(RevisionTime(0), "19700101T000000Z");
  // 1798071772 is 20811 days of 86400 seconds and 1372 seconds more: 24 December 2026, 00:22:52.
  EXPECT_EQ(RevisionTime(1798071772), "20261224T002252Z");
}

TEST_F(CardIdentityTest, ImportingAnExportOfTheSameFileChangesNothing) {
  ASSERT_TRUE(table_.Insert(Card("ANN", "1")));
  ASSERT_TRUE(table_.Insert(Card("BOB", "2")));
  const std::string text = Export(table_);
  const auto before = Identities(table_);
  EXPECT_EQ(Import(table_, text), "");
  EXPECT_EQ(summary_.added, 0);
  EXPECT_EQ(summary_.updated, 0);
  EXPECT_EQ(summary_.unchanged, 2);
  EXPECT_EQ(table_.RecordCount(), 2);
  const auto after = Identities(table_);
  ASSERT_EQ(after.size(), 2u);
  // The counts alone would not show a card rewritten with equal values; its revision would be 2
  // here instead of 1.
  for (const auto& [card, id] : before) EXPECT_EQ(after.at(card).rev, id.rev);
}

TEST_F(CardIdentityTest, AChangedCardOfTheSameUidUpdatesItAndADryRunSaysSo) {
  ASSERT_TRUE(table_.Insert(Card("ANN", "1")));
  const std::string changed =
      Replace(Export(table_), "TEL;TYPE=VOICE,PREF:1", "TEL;TYPE=VOICE,PREF:555-0199");
  EXPECT_EQ(Import(table_, changed, CardFormat::kVCard, true), "line 1: card \"ANN\": updated\n");
  EXPECT_EQ(summary_.updated, 1);
  ContactRecord got;
  ASSERT_TRUE(table_.GoTo(Identities(table_).begin()->first) && table_.Retrieve(got));
  EXPECT_EQ(got.Trimmed(8), "1");  // the dry run wrote nothing
  EXPECT_EQ(Import(table_, changed), "");
  EXPECT_EQ(summary_.added, 0);
  EXPECT_EQ(summary_.updated, 1);
  EXPECT_EQ(table_.RecordCount(), 1);
  ASSERT_TRUE(table_.GoTo(Identities(table_).begin()->first) && table_.Retrieve(got));
  EXPECT_EQ(got.Trimmed(8), "555-0199");
  // One real update after the insert gives 2; a dry run that touched the identity would have made
  // it 3.
  EXPECT_EQ(Identities(table_).begin()->second.rev, 2);
}

TEST_F(CardIdentityTest, CardsFromAnotherFileKeepTheirUidsAndACsvUidColumnMerges) {
  ContactTable other;
  ASSERT_TRUE(other.Open((dir_ / "other.dat").string()));
  const std::string vcards =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-contact-1\r\nFN:Ann Lee\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Uid\r\nEND:VCARD\r\n";
  Import(other, vcards);
  EXPECT_EQ(summary_.added, 2);
  std::int64_t card = 0;
  std::string error;
  EXPECT_TRUE(other.Identities().Find("phone-contact-1", card, error));
  // The one without a UID gets a new one as soon as a writer needs it.
  EXPECT_NE(Export(other).find("UID:"), std::string::npos);
  EXPECT_EQ(Identities(other).size(), 2u);
  // The search starts at 5, just past the first BEGIN, so the cut leaves Ann's vCard alone.
  Import(other, vcards.substr(0, vcards.find("BEGIN", 5)));
  EXPECT_EQ(summary_.unchanged, 1);
  EXPECT_EQ(other.RecordCount(), 2);
  // CSV: a UID column names the card to update; rows without one are added.
  Import(other,
         "UID,NAME,PHONE\r\nphone-contact-1,Ann Lee,777\r\n,Carl,1\r\nnew-2,Dora,2\r\nnew-2,Dora,3\r\n",
         CardFormat::kCsv);
  // Carl and the first Dora row are new, which takes the table from 2 cards to 4.
  EXPECT_EQ(summary_.added, 2);
  EXPECT_EQ(summary_.updated, 2);  // Ann, and Dora's second row
  EXPECT_EQ(other.RecordCount(), 4);
  ContactRecord got;
  ASSERT_TRUE(other.GoTo(card) && other.Retrieve(got));
  EXPECT_EQ(got.Trimmed(0), "ANN LEE");
  EXPECT_EQ(got.Trimmed(8), "777");
  ASSERT_TRUE(other.Identities().Find("new-2", card, error));
  ASSERT_TRUE(other.GoTo(card) && other.Retrieve(got));
  EXPECT_EQ(got.Trimmed(8), "3");
}

TEST_F(CardIdentityTest, AUidTwiceInOneFileIsOneCardAlsoInANewFile) {
  const std::string twice =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:same\r\nFN:Ann\r\nTEL:1\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:other\r\nFN:Bob\r\nEND:VCARD\r\n"
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:same\r\nFN:Ann\r\nTEL:2\r\nEND:VCARD\r\n";
  // The dry run goes first, while the table is empty. It stores nothing, yet must count the second
  // "same" as an update, so it has to remember the UIDs met earlier in the text. After the real
  // import both UIDs would exist and nothing would count as added.
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "import");
    Import(table_, twice, CardFormat::kVCard, dry);
    EXPECT_EQ(summary_.added, 2);
    EXPECT_EQ(summary_.updated, 1);
  }
  EXPECT_EQ(table_.RecordCount(), 2);
  std::int64_t card = 0;
  std::string error;
  ASSERT_TRUE(table_.Identities().Find("same", card, error));
  ContactRecord got;
  ASSERT_TRUE(table_.GoTo(card) && table_.Retrieve(got));
  EXPECT_EQ(got.Trimmed(8), "2");
}

TEST_F(CardIdentityTest, ATableOfTheirNameButAnotherShapeIsRefused) {
  table_.Close();
  {
    ContactTable t;
    ASSERT_TRUE(t.Open((dir_ / "foreign.dat").string()));
    std::string error;
    ASSERT_TRUE(RunStoreSql(t.Store(), "DROP TABLE card_identity; CREATE TABLE card_identity(x, y)", error));
  }
  // The table that changed the shape is gone by now, so this Open has to check the file afresh.
  ContactTable t;
  EXPECT_FALSE(t.Open((dir_ / "foreign.dat").string()));
  EXPECT_NE(t.LastError().find("card_identity"), std::string::npos) << t.LastError();
}

}  // namespace
}  // namespace morvane
