// The card file: table `Name` of ContactRecords in one database file
// (Listings.dat in the current directory), with the ten single-column,
// non-unique indexes Names .. Ph2. A thin card-shaped layer over the
// indexed table store in platform/.
//
// Close keeps the connection to the file, holding nothing (no transaction,
// no lock of a writer), and the next Open of the same file uses it again
// when the file is still the one it has open and unchanged but for what
// other programs committed, which every read sees: so an action that opens
// the card file does not pay for opening it again. A file deleted,
// replaced, rewritten or with its permissions changed meanwhile is opened
// afresh and checked as on the first Open. While one ContactTable keeps a
// connection, open the card file through it only (a second ContactTable
// reads the file outside SQLite when it opens it, which drops the first
// one's locks).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "cardfile/contact_record.h"

namespace morvane {

class CardIdentities;
class IndexedTableStore;

class ContactTable {
 public:
  ContactTable();
  ~ContactTable();  // closes
  ContactTable(const ContactTable&) = delete;
  ContactTable& operator=(const ContactTable&) = delete;
  ContactTable(ContactTable&&) noexcept;
  ContactTable& operator=(ContactTable&&) noexcept;

  // Opens (creating when absent) the card database at path, found whatever
  // the case of its file name; an existing file is first checked (SQLite,
  // table Name with its ten columns, readable schema, table and indexes).
  // After opening no
  // index is current and the first record, if any, is current. Returns false
  // with LastError() set when the file cannot be opened or is not a card
  // database; the file is then left untouched.
  bool Open(const std::string& path = "Listings.dat");
  // Ends the use of the table; the connection is kept for the next Open.
  // Harmless when not open.
  void Close();
  // Closes the table and its connection: the next Open opens the file
  // afresh.
  void CloseFile();
  bool IsOpen() const;
  // True when the open card file may only be read.
  bool ReadOnly() const;

  // How the card file's operations wait while another program is writing
  // to it: called again and again while the file stays locked, with the
  // number of calls before in this wait (0 when a wait begins); it pauses a
  // little itself and returns true to go on waiting, false to give up (the
  // operation then fails and the file is unchanged). Kept across Close and
  // Open. Without one, a wait gives up after 10 s.
  using BusyWait = std::function<bool(int attempt)>;
  void SetBusyWait(BusyWait wait);

  // Creates the table's ten indexes where missing (first run, or a file that
  // lost some of them).
  bool CreateIndexes();

  // Index names are those of kIndexNames (matched without regard to case).
  bool SetIndex(std::string_view index_name);
  std::string CurrentIndexName() const;  // empty when no index is current

  void MoveFirst();
  void MoveNext();
  void MovePrevious();
  // First record in the current index's order whose indexed column is >= key
  // (bytes compared as stored, i.e. upper case). At end when there is none.
  void SeekGreaterOrEqual(std::string_view key);
  bool AtEnd() const;

  // Copies the current record into card; false (card untouched) at end.
  bool Retrieve(ContactRecord& card) const;
  // Adds card as a new record, durably. False with LastError() on refusal.
  bool Insert(const ContactRecord& card);
  // Replaces the current record by card; the position stays on that record
  // so that next and previous continue from its new place in the order.
  bool Update(const ContactRecord& card);

  // Number of records, without a scan while the counter in the file is in
  // step with the table (-1 when it cannot be read).
  std::int64_t RecordCount() const;
  // Counts the cards (a scan) and sets the counter right when it disagrees
  // and no other program is writing. Done by the start-up check.
  bool CorrectRecordCount();

  // Many inserts as one transaction: all of them are stored at CommitBatch,
  // none of them after RollbackBatch or a Close without commit. A big batch
  // sets the indexes aside until the commit: do not move or seek while a
  // batch is open.
  bool BeginBatch();
  bool CommitBatch();
  void RollbackBatch();

  // Calls visit for every card in the order of the named index (the order
  // stored when the name is empty), from one
  // consistent snapshot, with a number that stays the card's for the life
  // of the file; visit returns false to stop. The cursor does not move.
  bool ForEach(std::string_view index_name,
               const std::function<bool(const ContactRecord& card, std::int64_t id)>& visit);

  // The cards' lasting identities, kept in step with every write
  // (app/card_identity.h), and the store under the table, for the tables
  // kept beside it. A card's number is the id of ForEach.
  CardIdentities& Identities();
  IndexedTableStore& Store();
  // Makes card id current (no index current); false when there is none.
  bool GoTo(std::int64_t id);
  // Removes the current card (the sync's removal of a card whose file went).
  bool Remove();
  std::int64_t LastInsertedId() const;

  // Plain-language reason of the last failure, naming the file.
  const std::string& LastError() const;

 private:
  bool SettleBlobs();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Closes a table (Close) when the scope ends, however it ends.
class ClosedAtEnd {
 public:
  explicit ClosedAtEnd(ContactTable& table) : table_(table) {}
  ~ClosedAtEnd() { table_.Close(); }
  ClosedAtEnd(const ClosedAtEnd&) = delete;
  ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

 private:
  ContactTable& table_;
};

// The existing file that path names, matched without regard to the case of
// its file name ("listings.dat" finds Listings.dat); empty when none exists.
std::string FindCardFile(const std::string& path);

// Start-up check: creates the card database with its table and ten indexes
// when absent; when present, verifies it is a card database (rebuilding
// missing indexes, setting the record counter right). Returns false with a
// message for the user when the file is not usable.
bool EnsureCardDatabase(const std::string& path, std::string& message);

}  // namespace morvane
