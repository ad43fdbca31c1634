// The sync of the card file with a folder of vCards: contacts come in and
// cards go out, an edit on either side reaches the other with everything
// else of the contact kept byte for byte, conflicts keep the card file's
// value, removals, refusals, bad files, and a sync with nothing changed
// that writes nothing.
#include "cardfile/card_sync.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "cardfile/card_identity.h"
#include "cardfile/contact_table.h"
#include "cardfile/vcard_patch.h"
#include "platform/store/store_statement.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Runs SyncCards between a card file and a folder of .vcf files, and at the end PatchVCard on its
// own. A test changes the folder with Put or a card with EditCard, calls Sync, then checks the
// report, the counts in summary_ and the bytes on disk. The order of calls matters: a first Sync
// brings both sides in step, and later ones judge edits and removals against that state. kJane is
// the shared contact; its BDAY and folded PHOTO let a test see whether a rewrite kept the rest of
// the file.
const std::string kJane =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Phone//EN\r\n"
    "UID:jane-0001\r\n"
    "FN:Jane van der Berg\r\n"
    "N:van der Berg;Jane;;;\r\n"
    "EMAIL;TYPE=INTERNET:jane@example.org\r\n"
    "BDAY:1980-04-01\r\n"
    "TEL;TYPE=CELL:+31 20 555 0100\r\n"
    "NOTE:Met at the fair\\, 2019\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/"
    "2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKD\r\n"
    " A8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/\r\n"
    "END:VCARD\r\n";

ContactRecord Card(std::string_view name, std::string_view phone = {}) {
  ContactRecord c;
  c.Set(0, name);
  c.Set(8, phone);
  return c;
}

class CardSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The card file lies beside the folder, not in it, so it is never among the entries that Files
    // and Stamps list.
    db_ = (tmp_ / "Listings.dat").string();
    vdir_ = (tmp_ / "contacts").string();
    fs::create_directory(vdir_);
    ASSERT_TRUE(table_.Open(db_)) << table_.LastError();
  }

  // Runs a sync; returns what it reported.
  std::string Sync(bool ok = true, SyncOptions options = {}) {
    std::ostringstream report;
    std::string error;
    EXPECT_EQ(SyncCards(table_, vdir_, options, report, summary_, error), ok) << error << "\n"
                                                                              << report.str();
    // Kept for the tests of a refused sync, which look for words in it. Like summary_, it speaks
    // for the latest call only.
    error_ = error;
    return report.str();
  }
  // Replaces a file of the same name. The temporary stream closes at the end of the statement, so
  // the bytes are in the file before the next Sync reads it.
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(fs::path(vdir_) / name, std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string, so a comparison with expected bytes fails
  // instead of stopping the test.
  std::string Get(const std::string& name) {
    std::ifstream in(fs::path(vdir_) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every file of the folder: name -> bytes.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(vdir_))
      out[e.path().filename().string()] = Get(e.path().filename().string());
    return out;
  }
  // Name, inode and change time of every file: what a rewrite changes.
  std::map<std::string, std::pair<ino_t, std::int64_t>> Stamps() {
    std::map<std::string, std::pair<ino_t, std::int64_t>> out;
    for (const auto& e : fs::directory_iterator(vdir_)) {
      struct stat st {};
      stat(e.path().c_str(), &st);
      // A file swapped for a new one shows in the inode, one written in place in the time. Seconds
      // and nanoseconds become one number: 2 s and 5 ns give 2000000005.
      out[e.path().filename().string()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
    }
    return out;
  }
  // The card that has uid.
  ContactRecord CardOf(const std::string& uid) {
    std::int64_t id = 0;
    std::string error;
    EXPECT_TRUE(table_.Identities().Find(uid, id, error)) << uid;
    ContactRecord c;
    // GoTo leaves table_ standing on this card, and EditCard depends on that.
    EXPECT_TRUE(table_.GoTo(id) && table_.Retrieve(c));
    return c;
  }
  std::int64_t RevOf(const std::string& uid) {
    std::int64_t id = 0;
    std::string error;
    table_.Identities().Find(uid, id, error);
    CardIdentity ident;
    table_.Identities().Get(id, ident);
    return ident.rev;
  }
  // Replaces card uid by edit(card), as the desk's edit does.
  template <typename Edit>
  void EditCard(const std::string& uid, Edit edit) {
    ContactRecord c = CardOf(uid);
    edit(c);
    // Update writes to the card table_ stands on, which CardOf has just set. An `edit` that moved
    // table_ would send the change to another card.
    ASSERT_TRUE(table_.Update(c)) << table_.LastError();
  }
  // Only the first occurrence changes. Replacing "END:VCARD" by a new line followed by "END:VCARD"
  // is how a test expects a property added at the end.
  static std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  // Declared before table_ and so destroyed after it, as the card file lies in this directory.
  testing::TempDirectory tmp_{"sync"};
  std::string db_, vdir_;
  ContactTable table_;
  SyncSummary summary_;
  std::string error_;
};

TEST_F(CardSyncTest, ContactsComeInCardsGoOutAndASecondSyncWritesNothing) {
  ASSERT_TRUE(table_.Insert(Card("AL DESK", "555-0199")));
  Put("jane.vcf", kJane);
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.cards_added, 1);
  EXPECT_EQ(summary_.files_written, 1);
  const ContactRecord jane = CardOf("jane-0001");
  EXPECT_EQ(jane.Trimmed(0), "JANE VAN DER BERG");
  // The file's "\," is an escaped comma; the card holds the plain comma, with the letters raised.
  EXPECT_EQ(jane.Trimmed(6), "MET AT THE FAIR, 2019");
  EXPECT_EQ(jane.Trimmed(8), "+31 20 555 0100");
  // The desk's card went out as a vCard 3.0 file named after its UID.
  std::string al_uid;
  // There are two cards, so the UID that is not Jane's is the desk card's. It was generated, so
  // the test has to look it up to know the file's name.
  table_.Identities().ForEach(
      [&](std::int64_t, const CardIdentity& id) {
        if (id.uid != "jane-0001") al_uid = id.uid;
        return true;
      },
      error_);
  const std::string al = Get(al_uid + ".vcf");
  // The comparison stops before REV, whose value depends on the clock.
  EXPECT_EQ(al.substr(0, al.find("REV:")), "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + al_uid + "\r\n");
  EXPECT_NE(al.find("\r\nFN:AL DESK\r\n"), std::string::npos) << al;
  EXPECT_EQ(Get("jane.vcf"), kJane);  // the contact's file untouched

  const auto files = Files();
  const auto stamps = Stamps();
  // In write-ahead mode a commit goes to the "-wal" file first, so its size and time show a write
  // that the main file does not show yet. Both structs start zeroed, so a "-wal" file absent
  // before and after compares equal.
  struct stat db_before {
  }, wal_before{};
  stat(db_.c_str(), &db_before);
  stat((db_ + "-wal").c_str(), &wal_before);
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.cards_added + summary_.cards_updated + summary_.cards_removed, 0);
  EXPECT_EQ(summary_.files_written + summary_.files_removed, 0);
  EXPECT_EQ(Stamps(), stamps);
  EXPECT_EQ(Files(), files);
  EXPECT_EQ(RevOf("jane-0001"), 1);
  struct stat db_after {
  }, wal_after{};
  stat(db_.c_str(), &db_after);
  stat((db_ + "-wal").c_str(), &wal_after);
  EXPECT_EQ(db_after.st_size, db_before.st_size);
  EXPECT_EQ(wal_after.st_size, wal_before.st_size);
  EXPECT_EQ(wal_after.st_mtim.tv_nsec, wal_before.st_mtim.tv_nsec);
}

TEST_F(CardSyncTest, AnEditAtTheDeskChangesOnlyItsPropertiesInTheContactsFile) {
  Put("jane.vcf", kJane);
  Sync();
  EditCard("jane-0001", [](ContactRecord& c) {
    c.Set(8, "+31 20 555 0199");
    c.Set(3, "AMSTERDAM");
  });
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.files_written, 1);
  // The card already has the new values, so only the file is behind.
  EXPECT_EQ(summary_.cards_updated, 0);
  // The TEL line keeps its TYPE=CELL and gets the new number. The file had no address, so an ADR
  // goes in before END:VCARD, with the town as the fourth of its seven parts.
  EXPECT_EQ(Get("jane.vcf"),
            Replace(Replace(kJane, "TEL;TYPE=CELL:+31 20 555 0100", "TEL;TYPE=CELL:+31 20 555 0199"),
                    "END:VCARD", "ADR:;;;AMSTERDAM;;;\r\nEND:VCARD"));
  // A name edit rewrites FN and N, and nothing else.
  EditCard("jane-0001", [](ContactRecord& c) { c.Set(0, "JANE BERG"); });
  Sync();
  // FN takes the card's raised text. In N only the family name changes, from "van der Berg" to
  // "BERG"; the given name differs from the card's in case alone and stays "Jane".
  const std::string now = Get("jane.vcf");
  EXPECT_NE(now.find("\r\nFN:JANE "
                     "BERG\r\nN:BERG;Jane;;;\r\nEMAIL;TYPE=INTERNET:jane@example.org\r\nBDAY:1980-04-01\r\n"),
            std::string::npos)
      << now;
  EXPECT_NE(now.find("UID:jane-0001\r\n"), std::string::npos);
  EXPECT_NE(now.find(" A8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/\r\n"), std::string::npos);
  // The sync must know the file it wrote itself, or its own output would come back as a change of
  // the contact.
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.files_written, 0);
}

TEST_F(CardSyncTest, AChangedFileComesInAndAFieldChangedOnBothSidesKeepsTheCardFiles) {
  Put("jane.vcf", kJane);
  Sync();
  Put("jane.vcf",
      Replace(Replace(kJane, "+31 20 555 0100", "+31 6 1234"), "FN:Jane van der Berg", "FN:Jane Berg"));
  EditCard("jane-0001", [](ContactRecord& c) { c.Set(8, "+31 20 999"); });
  // Each side is compared with the last sync. The phone left 555 0100 on both sides, to 999 in the
  // card and to 1234 in the file, so it is a conflict; the name changed in the file only and is
  // taken in. The message still names the card as it was before that.
  EXPECT_EQ(Sync(),
            "conflict: \"JANE VAN DER BERG\", Phone #1: card file \"+31 20 999\", jane.vcf \"+31 6 1234\"; "
            "the card file's value is kept\n");
  EXPECT_EQ(summary_.conflicts, 1);
  // Both sides are written: the card takes the name from the file, and the file takes the phone
  // from the card.
  EXPECT_EQ(summary_.cards_updated, 1);
  EXPECT_EQ(summary_.files_written, 1);
  const ContactRecord c = CardOf("jane-0001");
  EXPECT_EQ(c.Trimmed(0), "JANE BERG");  // changed in the file only
  EXPECT_EQ(c.Trimmed(8), "+31 20 999");
  const std::string file = Get("jane.vcf");
  EXPECT_NE(file.find("\r\nFN:Jane Berg\r\n"), std::string::npos) << file;  // its own spelling
  EXPECT_NE(file.find("\r\nTEL;TYPE=CELL:+31 20 999\r\n"), std::string::npos) << file;
  // A conflict is reported once; by now both sides hold the kept value.
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.files_written + summary_.cards_updated, 0);
}

TEST_F(CardSyncTest, ARemovedFileRemovesItsCardAndAnEmptyFolderIsRefused) {
  Put("jane.vcf", kJane);
  Put("bob.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bob-2\r\nFN:Bob\r\nEND:VCARD\r\n");
  Sync();
  ASSERT_EQ(table_.RecordCount(), 2);
  fs::remove(fs::path(vdir_) / "bob.vcf");
  // One file gone while jane.vcf is still there counts as a deletion by the user and is carried
  // out.
  Sync();
  EXPECT_EQ(summary_.cards_removed, 1);
  EXPECT_EQ(table_.RecordCount(), 1);
  fs::remove(fs::path(vdir_) / "jane.vcf");
  const std::string right_path = vdir_;
  vdir_ = (tmp_ / "typo").string();
  // Bob's card is gone by now, so the message speaks of 1 card. Taking a mistyped path for a
  // folder emptied on purpose would remove that card too.
  Sync(false);
  EXPECT_NE(error_.find("does not exist, but 1 card was synced with a folder before; nothing was changed"),
            std::string::npos)
      << error_;
  // The refused sync must not create the mistyped folder either, as an empty one would then exist
  // at that path.
  EXPECT_FALSE(fs::exists(vdir_));
  vdir_ = right_path;
  // The right folder is refused as well once it is empty; only allow_empty lets the removal of the
  // last card through.
  Sync(false);
  EXPECT_NE(error_.find("holds no vCard files"), std::string::npos) << error_;
  EXPECT_EQ(table_.RecordCount(), 1);
  SyncOptions go_ahead;
  go_ahead.allow_empty = true;
  Sync(true, go_ahead);
  EXPECT_EQ(summary_.cards_removed, 1);
  EXPECT_EQ(table_.RecordCount(), 0);
}

TEST_F(CardSyncTest, BadFilesAreReportedByNameAndLineAndTheRestSyncs) {
  Put("jane.vcf", kJane);
  Put("broken.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Half\r\nthis is no vCard line\r\nEND:VCARD\r\n");
  // The whole file is passed over, not read up to its first vCard, although that one alone would
  // be valid.
  Put("two.vcf", kJane + kJane);
  // The name holds the bytes 0x1b and 0x9b. The report shows one "?" for each and keeps the
  // printable "[2J" between them, which gives "?[2J?.vcf".
  Put("\x1b[2J\x9b.vcf", "BEGIN:VCARD\r\nVERSION:9.9\r\nEND:VCARD\r\n");
  // Sync expects success here: files that cannot be read as one contact are skipped and do not
  // fail the run.
  const std::string report = Sync();
  EXPECT_NE(report.find("broken.vcf: line 4: not a vCard line (NAME:value expected); skipped\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("two.vcf: holds more than one vCard; skipped\n"), std::string::npos) << report;
  // No control byte of a file's name reaches the terminal.
  EXPECT_NE(report.find("?[2J?.vcf: line 2: vCard version \"9.9\" is not one of 2.1, 3.0 and 4.0; skipped\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(summary_.files_skipped, 3);
  EXPECT_EQ(summary_.cards_added, 1);
  EXPECT_EQ(table_.RecordCount(), 1);
}

TEST_F(CardSyncTest, ADryRunWritesNothingAndAFileInTheWayWaitsForTheNextSync) {
  // A card's file is named after its UID, so a fixed UID lets the test know the name al-1.vcf
  // beforehand.
  table_.Identities().SetNextUid("al-1");
  ASSERT_TRUE(table_.Insert(Card("AL DESK")));
  Put("jane.vcf", kJane);
  SyncOptions dry;
  dry.dry_run = true;
  Sync(true, dry);
  // The dry run counts what a real sync would do, Jane coming in and the desk card going out,
  // while the table keeps its 1 card and the folder its 1 file.
  EXPECT_EQ(summary_.cards_added, 1);
  EXPECT_EQ(summary_.files_written, 1);
  EXPECT_EQ(table_.RecordCount(), 1);
  EXPECT_EQ(Files().size(), 1u);
  // Something else in the way of the card's file: it is left alone and
  // said, the contact that came in is kept, and the next sync writes the
  // card's file once the name is free.
  fs::create_directory(fs::path(vdir_) / "al-1.vcf");
  EXPECT_EQ(
      Sync(),
      "al-1.vcf: changed by another program while this sync read it; left as it is for the next sync\n");
  EXPECT_EQ(summary_.files_written, 0);
  // Jane's card was stored although the other card's file could not be written: one blocked file
  // does not undo the rest.
  EXPECT_EQ(table_.RecordCount(), 2);
  fs::remove(fs::path(vdir_) / "al-1.vcf");
  Sync();
  EXPECT_EQ(summary_.files_written, 1);
  // Jane is in step since the sync before, so only the file that had to wait is written.
  EXPECT_EQ(summary_.cards_added, 0);
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CardSyncTest, ADryRunCountsTheCardsThatHaveNoUidYet) {
  // Cards of an earlier version or a big import have no UID until a sync
  // gives them one; a dry run gives none, but says their files.
  ASSERT_TRUE(table_.Insert(Card("AL DESK")));
  ASSERT_TRUE(table_.Insert(Card("BO DESK")));
  std::string error;
  ASSERT_TRUE(RunStoreSql(table_.Store(), "DELETE FROM card_identity", error)) << error;
  SyncOptions dry;
  dry.dry_run = true;
  Sync(true, dry);
  EXPECT_EQ(summary_.files_written, 2);
  EXPECT_TRUE(Files().empty());
  // The dry run counted both files without giving the cards a UID; a stored identity would already
  // be a write.
  EXPECT_EQ(table_.Identities().Count(), 0);
  Sync();
  EXPECT_EQ(summary_.files_written, 2);
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CardSyncTest, AFileSeenBeforeUnderItsUidIsMatchedNotDoubled) {
  // The card went out with a sync whose card-file side was lost (or the
  // sync state was dropped): its file is found again by its UID.
  ASSERT_TRUE(table_.Insert(Card("AL DESK", "1")));
  Sync();
  const auto files = Files();
  ASSERT_EQ(files.size(), 1u);
  // Nothing was ever synced with this new folder, so the UID inside the file is all that ties it
  // to the card. Without that match the sync would add a second card and write a second file.
  vdir_ = (tmp_ / "again").string();
  fs::create_directory(vdir_);
  Put(files.begin()->first, files.begin()->second);
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.cards_added, 0);
  EXPECT_EQ(summary_.files_written, 0);
  EXPECT_EQ(table_.RecordCount(), 1);
}

TEST_F(CardSyncTest, ARenamedFileIsTheSameContact) {
  Put("jane.vcf", kJane);
  Sync();
  EditCard("jane-0001", [](ContactRecord& c) { c.Set(1, "ACME"); });
  // The old name is gone and a new one has appeared, which by names alone would be a removal and
  // an addition. The UID joins the two, and the desk's edit still has to reach the file under its
  // new name.
  fs::rename(fs::path(vdir_) / "jane.vcf", fs::path(vdir_) / "renamed.vcf");
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.cards_removed + summary_.cards_added, 0);
  EXPECT_EQ(table_.RecordCount(), 1);
  EXPECT_EQ(CardOf("jane-0001").Trimmed(1), "ACME");
  EXPECT_NE(Get("renamed.vcf").find("\r\nORG:ACME\r\n"), std::string::npos);
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.files_written, 0);
}

TEST_F(CardSyncTest, ACopyOfAFileInStepIsPassedOverNotTakenForTheContact) {
  // Both with the card as it was, and with the card changed at the desk:
  // the copy is named, the card stays one, the first file stays its own.
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited);
    // In the second round Jane's card is still in the table while the folder starts over. The UID
    // ties the new jane.vcf to that card, so the count stays 1.
    fs::remove_all(vdir_);
    fs::create_directory(vdir_);
    Put("jane.vcf", kJane);
    Sync();
    if (edited) EditCard("jane-0001", [](ContactRecord& c) { c.Set(1, "ACME"); });
    Put("jane-copy.vcf", kJane);
    // "jane-copy.vcf" sorts before "jane.vcf", as "-" comes before ".", so taking the first name
    // would pick the copy. The file already in step has to win.
    EXPECT_NE(Sync().find("jane-copy.vcf: its UID jane-0001 is also the UID of jane.vcf; skipped"),
              std::string::npos);
    EXPECT_EQ(summary_.cards_added, 0);
    EXPECT_EQ(table_.RecordCount(), 1);
    // In the edited round the desk's change must not go into the copy either.
    EXPECT_EQ(Get("jane-copy.vcf"), kJane);
    fs::remove(fs::path(vdir_) / "jane-copy.vcf");
    EXPECT_EQ(Sync(), "");
    // Deleting the copy is no deletion of the contact, because the card belongs to jane.vcf.
    EXPECT_EQ(summary_.cards_removed, 0);
    EXPECT_EQ(table_.RecordCount(), 1);
  }
}

TEST_F(CardSyncTest, AnotherSpellingALinkOrTheFolderMovedIsTheSameFolder) {
  // Without a UID in the file, only the state kept from earlier syncs of this folder ties the file
  // to its card.
  const std::string nameless = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:No Uid\r\nTEL:555 0001\r\nEND:VCARD\r\n";
  Put("jane.vcf", kJane);
  Put("nouid.vcf", nameless);
  Sync();
  ASSERT_EQ(table_.RecordCount(), 2);
  // The phone changes Jane's number and deletes the contact without a UID;
  // each spelling of the folder takes that in as the same folder.
  Put("jane.vcf", Replace(kJane, "+31 20 555 0100", "+31 20 555 0111"));
  fs::remove(fs::path(vdir_) / "nouid.vcf");
  vdir_ += "/";
  EXPECT_EQ(Sync(), "");
  // If the trailing slash made it another folder, the vanished file would not count as a removal
  // and its card would go out again as a new file.
  EXPECT_EQ(summary_.cards_removed, 1);
  EXPECT_EQ(summary_.conflicts, 0);
  EXPECT_EQ(CardOf("jane-0001").Trimmed(8), "+31 20 555 0111");
  Put("nouid.vcf", nameless);
  fs::create_directory_symlink(vdir_, tmp_ / "link");
  vdir_ = (tmp_ / "link").string();
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.cards_added, 1);
  // A rename keeps the directory itself and changes only its path, so the sync must find
  // everything in step and write nothing.
  fs::rename(tmp_ / "contacts", tmp_ / "moved");
  vdir_ = (tmp_ / "moved").string();
  EXPECT_EQ(Sync(), "");
  EXPECT_EQ(summary_.cards_added + summary_.files_written + summary_.cards_updated, 0);
  EXPECT_EQ(table_.RecordCount(), 2);
  EXPECT_EQ(Files().size(), 2u);
}

TEST_F(CardSyncTest, ThePersonAddedAtTwoPlacesIsReportedNotMerged) {
  ASSERT_TRUE(table_.Insert(Card("AL DESK", "555-0142")));
  // Al's second number, 555-0142, is the desk card's first, so a match on any number of the
  // contact counts. other.vcf shares only the name and is not reported.
  Put("al.vcf",
      "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:al-phone\r\nFN:Al Desk\r\nTEL:555-0199\r\n"
      "TEL;TYPE=CELL:555-0142\r\nEND:VCARD\r\n");
  Put("other.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Al Desk\r\nTEL:555-0000\r\nEND:VCARD\r\n");
  EXPECT_EQ(Sync(),
            "al.vcf: \"AL DESK\" has the name and a number of a card already there; a likely duplicate, "
            "both kept\n");
  EXPECT_EQ(summary_.likely_duplicates, 1);
  // The desk card and both contacts remain, the likely duplicate among them.
  EXPECT_EQ(table_.RecordCount(), 3);
}

TEST_F(CardSyncTest, LeftoversOfASyncCutShortGoAndAUidWithControlsIsRefused) {
  // A name of this form marks a temporary file of the sync, which it may delete; bad.vcf below is
  // refused but stays in the folder.
  Put(".jane.vcf.sync-a1B2c3", "half a contact");
  Put("bad.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:x\x1b[2Jy\x07\r\nFN:Bad Uid\r\nEND:VCARD\r\n");
  EXPECT_EQ(Sync(),
            "1 temporary file of a sync cut short removed\n"
            "bad.vcf: its UID holds control characters or is longer than 255 bytes; skipped\n");
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_EQ(table_.RecordCount(), 0);
}

// One call of PatchVCard: `field` changes to `value`, and the result must equal `expected` byte
// for byte. An empty value clears the field.
struct PatchCase {
  const char* what;
  std::string vcard;
  int field;
  std::string value;
  std::string expected;
};

TEST(PatchVCardTest, OnlyTheLinesOfTheChangedFieldChange) {
  ContactRecord from;
  // Field 8 is the first phone, 3 the town, 1 the company and 6 the note. With TEL 1 for home and
  // TEL 2 marked PREF, field 8 means the second line, so 1 stays and 2 becomes 3. The
  // quoted-printable ORG runs over two lines; both give way to one plain line without the ENCODING
  // parameter.
  const std::vector<PatchCase> cases = {
      {"line ends as the file has them", "BEGIN:VCARD\nVERSION:3.0\nFN:A\nTEL:1\nEND:VCARD\n", 8, "2",
       "BEGIN:VCARD\nVERSION:3.0\nFN:A\nTEL:2\nEND:VCARD\n"},
      {"the preferred number is the first",
       "BEGIN:VCARD\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=WORK,PREF:2\r\nEND:VCARD\r\n", 8, "3",
       "BEGIN:VCARD\r\nTEL;TYPE=HOME:1\r\nTEL;TYPE=WORK,PREF:3\r\nEND:VCARD\r\n"},
      {"a number cleared goes", "BEGIN:VCARD\r\nTEL:1\r\nEND:VCARD\r\n", 8, "",
       "BEGIN:VCARD\r\nEND:VCARD\r\n"},
      {"a tel: URI stays one", "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;VALUE=uri:tel:1\r\nEND:VCARD\r\n", 8, "2",
       "BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;VALUE=uri:tel:2\r\nEND:VCARD\r\n"},
      {"one part of the address",
       "BEGIN:VCARD\r\nADR;TYPE=HOME:;;1 Main St;Springfield;IL;62701;USA\r\nEND:VCARD\r\n", 3, "SHELBYVILLE",
       "BEGIN:VCARD\r\nADR;TYPE=HOME:;;1 Main St;SHELBYVILLE;IL;62701;USA\r\nEND:VCARD\r\n"},
      {"quoted-printable is written plain",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nORG;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9=\r\n Co\r\nEND:VCARD\r\n", 1,
       "TEA CO", "BEGIN:VCARD\r\nVERSION:2.1\r\nORG:TEA CO\r\nEND:VCARD\r\n"},
      {"a long value is folded", "BEGIN:VCARD\r\nEND:VCARD\r\n", 6, std::string(47, 'X'),
       "BEGIN:VCARD\r\nNOTE:" + std::string(47, 'X') + "\r\nEND:VCARD\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ContactRecord old_card;
    // The "from" card as the reader read it: only the field in question
    // matters, as every other is the same in both.
    old_card.Set(0, "A");
    ContactRecord to = old_card;
    // "OLD" need not match the vCard: TEL:1 is still replaced, because the difference between the
    // two records picks the field. The name is "A" in both, so no FN is added to the vCards that
    // have none.
    old_card.Set(c.field, "OLD");
    to.Set(c.field, c.value);
    EXPECT_EQ(PatchVCard(c.vcard, old_card, to), c.expected);
  }
}

}  // namespace
}  // namespace morvane
