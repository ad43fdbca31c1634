// The card file over the indexed table store: opening and checking it (or
// taking up the connection kept from the last use), the card-shaped
// operations, and the start-up check.
#include "cardfile/contact_table.h"

#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "cardfile/card_identity.h"
#include "cardfile/card_text.h"
#include "platform/files/file_services.h"
#include "platform/store/indexed_table_store.h"
#include "platform/text/unicode_text.h"

namespace morvane {

namespace {

constexpr std::string_view kTableName = "Name";

std::vector<std::string> ColumnList() {
  std::vector<std::string> cols;
  for (auto c : kColumnNames) cols.emplace_back(c);
  return cols;
}

std::string_view WithoutTrailingBlanks(std::string_view v) {
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

// The file named path, or, when no file has exactly that name, the one in the
// same directory whose name matches it without regard to case.
std::string ResolveCaseInsensitive(const std::string& path) { return PathIgnoringCase(SystemFiles(), path); }

// Stored form of a field: card text (UTF-8, NFC, upper case) without its
// trailing blanks. Blanks compare below every other character the system
// stores (all are 32 or above), so this keeps the order of the blank-padded
// fields.
const std::vector<std::string>& StoredValues(const ContactRecord& card, std::vector<std::string>& v) {
  v.resize(kFieldCount);
  for (int i = 0; i < kFieldCount; ++i) {
    std::string& out = v[static_cast<std::size_t>(i)];
    out.assign(card.Trimmed(i));  // the buffer is reused from card to card
    MakeCardText(out);
    out.resize(WithoutTrailingBlanks(out).size());
  }
  return v;
}

// SQLite's type code of a BLOB (SQLITE_BLOB), without the SQLite header.
constexpr int SQLITE_BLOB_TYPE = 4;

// The earlier version's values into card text: its BLOBs are code page 437
// bytes; text, numbers and NULLs other programs stored are read as any
// value is. Stored without trailing blanks and never cut, so nothing of a
// value is lost.
bool ConvertEarlierCards(IndexedTableStore& store) {
  return store.ConvertToText([](int, int type, std::string_view bytes) {
    std::string text = type == SQLITE_BLOB_TYPE ? CardTextFromCp437(bytes) : CardTextOf(bytes);
    text.resize(WithoutTrailingBlanks(text).size());
    return text;
  });
}

}  // namespace

struct ContactTable::Impl {
  IndexedTableStore store;
  std::string error;
  std::vector<std::string> values;  // retrieve buffer, reused
  std::vector<std::string> stored;  // insert and update buffer, reused
  CardIdentities identities{store};
  std::int64_t settled_version = -1;  // the file's data version when BLOBs were last looked for
};

ContactTable::ContactTable() : impl_(std::make_unique<Impl>()) {}
ContactTable::~ContactTable() = default;  // the store closes its connection
ContactTable::ContactTable(ContactTable&&) noexcept = default;
ContactTable& ContactTable::operator=(ContactTable&&) noexcept = default;

namespace {

std::string NotUsable(const std::string& path, const std::string& reason) {
  return path + " cannot be used as the card file: " + reason + ". The file was left as it is.";
}

// A card file that is not there and could not be made: a folder where no
// file can be made is called read-only, with the system's reason.
std::string CannotMake(const std::string& path, const std::string& reason) {
  FileSystem& files = SystemFiles();
  const std::string folder = FolderOf(path);
  std::string probe, error;
  if (std::unique_ptr<FileWriter> w = files.CreateUnique(folder + "/.morvane-probe-", 0600, probe, error)) {
    w->Close(error);
    files.Remove(probe, error);
    return "The card file " + path + " cannot be made: " + reason + ".";
  }
  std::string shown = AbsolutePath(folder);
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  return "The card file " + path + " cannot be made: the folder " + shown + " is read-only (" + error + ").";
}

// The store's error without its leading "path: ".
std::string ReasonOf(const IndexedTableStore& store) {
  std::string e = store.LastError();
  const std::string prefix = store.Path() + ": ";
  if (e.compare(0, prefix.size(), prefix) == 0) e.erase(0, prefix.size());
  return e;
}

}  // namespace

bool ContactTable::Open(const std::string& path) {
  Close();
  impl_->error.clear();
  auto& store = impl_->store;
  const std::string file = ResolveCaseInsensitive(path);
  // The connection kept by Close, when the file is still the same: only
  // the cheap check of its structure again. Otherwise it is closed now,
  // before the file is looked at below.
  if (store.Resume(file)) {
    if (store.CheckStructure()) return SettleBlobs();
    impl_->error = NotUsable(file, ReasonOf(store));
    CloseFile();
    return false;
  }
  impl_->identities.Detach();
  impl_->settled_version = -1;  // a new connection counts its own versions
  const auto kind = IndexedTableStore::ProbeFile(file);
  if (kind == IndexedTableStore::FileKind::kNotDatabase) {
    impl_->error = NotUsable(file, "it is not a database file");
    return false;
  }
  const bool create =
      kind == IndexedTableStore::FileKind::kAbsent || kind == IndexedTableStore::FileKind::kEmpty;
  if (!store.OpenDatabase(file, create)) {
    impl_->error = kind == IndexedTableStore::FileKind::kAbsent ? CannotMake(file, ReasonOf(store))
                                                                : NotUsable(file, ReasonOf(store));
    store.Close();
    return false;
  }
  bool exists = false;
  if (!store.TableExists(kTableName, exists)) {
    impl_->error = NotUsable(file, ReasonOf(store));
    store.Close();
    return false;
  }
  if (!exists) {
    if (!create) {
      impl_->error = NotUsable(file, "it is a database but holds no table Name, so it is no card file");
      store.Close();
      return false;
    }
    if (!store.CreateTable(kTableName, ColumnList())) {
      impl_->error = store.LastError();
      store.Close();
      return false;
    }
  }
  // Read-only checks of an existing file come before anything that may
  // write, so that a file that is no card file is never changed.
  if (!store.OpenTable(kTableName, ColumnList()) || (!create && !store.CheckStructure())) {
    impl_->error = NotUsable(file, ReasonOf(store));
    store.Close();
    return false;
  }
  if (!store.MakeReady()) {
    impl_->error = store.LastError();
    store.Close();
    return false;
  }
  // Every value is read as card text, whatever another program stored.
  store.SetValueFilter([&store](int, int type, std::string& value) {
    if (type != SQLITE_BLOB_TYPE) MakeCardText(value);
    else
      value = store.ColumnsDeclaredBlob() ? CardTextFromCp437(value) : CardTextOfBlob(value);
  });
  // A card file of the earlier version (code page 437 bytes in BLOB
  // columns) is converted on the first open that may write; one that may
  // only be read is read as it is.
  if (store.ColumnsDeclaredBlob() && !store.ReadOnly() && !ConvertEarlierCards(store)) {
    impl_->error =
        NotUsable(file, "its cards of the earlier version cannot be converted (" + ReasonOf(store) + ")");
    CloseFile();
    return false;
  }
  if (!exists && !CreateIndexes()) {
    CloseFile();
    return false;
  }
  if (!impl_->identities.Attach(impl_->error)) {
    impl_->error = NotUsable(file, impl_->error);
    CloseFile();
    return false;
  }
  return SettleBlobs();
}

// Values another program stored as BLOBs sort after every text value, and
// lower case or text not in NFC sorts apart from the raised keys, where no
// look-up would find them: such cards (the BLOBs found by the indexes, the
// others noted by the store's triggers) are stored again as card text, when
// the file may be written (a failure leaves them as they are; they are
// still read and browsed).
bool ContactTable::SettleBlobs() {
  auto& store = impl_->store;
  if (store.ReadOnly()) return true;
  // Only another program's commit can have brought one since the last look.
  const std::int64_t version = store.DataVersion();
  if (version >= 0 && version == impl_->settled_version) return true;
  std::vector<std::int64_t> rows;
  std::vector<std::string> values;
  for (int round = 0; round < 100; ++round) {
    if (!store.RowsHoldingBlobs(rows, 1000)) break;
    std::vector<std::int64_t> noted;
    if (!store.RowsUnsettled(noted, 1000)) break;
    rows.insert(rows.end(), noted.begin(), noted.end());
    if (rows.empty()) break;
    bool settled = true;
    for (const std::int64_t id : rows) {
      // Read as card text (the value filter), stored whole: nothing cut.
      if (!store.GoTo(id)) {
        if (!store.ForgetUnsettled(id)) settled = false;  // gone meanwhile
        continue;
      }
      if (!store.Retrieve(values)) {
        settled = false;
        continue;
      }
      for (auto& v : values) v.resize(WithoutTrailingBlanks(v).size());
      if (!store.Update(values)) settled = false;
    }
    if (!settled) break;
  }
  store.ClearIndex();
  impl_->error.clear();
  impl_->settled_version = store.DataVersion();  // this connection's own writes leave it as it is
  return true;
}

// The card identities stay attached: their statements, like the store's,
// hold nothing between uses and are kept with the connection.
void ContactTable::Close() { impl_->store.SetAside(); }

void ContactTable::CloseFile() {
  impl_->identities.Detach();
  impl_->store.Close();
}

CardIdentities& ContactTable::Identities() { return impl_->identities; }
IndexedTableStore& ContactTable::Store() { return impl_->store; }

bool ContactTable::GoTo(std::int64_t id) {
  if (!impl_->store.GoTo(id)) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

bool ContactTable::Remove() {
  if (!impl_->store.DeleteCurrent()) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

std::int64_t ContactTable::LastInsertedId() const { return impl_->store.LastInsertedRowid(); }

bool ContactTable::IsOpen() const { return impl_->store.IsOpen(); }

bool ContactTable::ReadOnly() const { return impl_->store.ReadOnly(); }

void ContactTable::SetBusyWait(BusyWait wait) { impl_->store.SetBusyWait(std::move(wait)); }

bool ContactTable::CreateIndexes() {
  auto& store = impl_->store;
  if (!store.IsOpen()) {
    impl_->error = "the card file is not open";
    return false;
  }
  auto present = [&store](std::string_view name, std::string_view column) {
    for (const auto& ix : store.Indexes())
      if (SameNameIgnoringCase(ix.name, name) && SameNameIgnoringCase(ix.column, column)) return true;
    return false;
  };
  for (int i = 0; i < kFieldCount; ++i) {
    const auto name = kIndexNames[static_cast<std::size_t>(i)];
    const auto column = kColumnNames[static_cast<std::size_t>(i)];
    if (present(name, column)) continue;
    // Made here, or meanwhile by another copy of the program starting on
    // the same new file (then left as it is).
    if (!store.CreateIndex(name, column)) {
      impl_->error = store.LastError();
      return false;
    }
    if (present(name, column)) continue;
    // An index of that name on another column (or of another shape) holds
    // no card data: it is replaced.
    if (!store.DropIndex(name) || !store.CreateIndex(name, column)) {
      impl_->error = store.LastError();
      return false;
    }
  }
  return true;
}

bool ContactTable::SetIndex(std::string_view index_name) {
  if (!impl_->store.SetIndex(index_name)) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

std::string ContactTable::CurrentIndexName() const {
  const std::string stored = impl_->store.CurrentIndexName();
  for (auto n : kIndexNames)
    if (SameNameIgnoringCase(n, stored)) return std::string(n);
  return stored;
}

void ContactTable::MoveFirst() { impl_->store.MoveFirst(); }
void ContactTable::MoveNext() { impl_->store.MoveNext(); }
void ContactTable::MovePrevious() { impl_->store.MovePrevious(); }

void ContactTable::SeekGreaterOrEqual(std::string_view key) {
  std::string raised = IsValidUtf8(key) ? ToUpperNfc(key) : CardTextFromCp437(key);
  // A file of the earlier version (read only) keeps code page 437 bytes.
  if (impl_->store.ColumnsDeclaredBlob()) raised = Cp437BytesOf(raised);
  impl_->store.SeekGreaterOrEqual(WithoutTrailingBlanks(raised));
}

bool ContactTable::AtEnd() const { return impl_->store.AtEnd(); }

bool ContactTable::Retrieve(ContactRecord& card) const {
  auto& values = impl_->values;
  if (!impl_->store.Retrieve(values)) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  for (int i = 0; i < kFieldCount; ++i) card.Set(i, values[static_cast<std::size_t>(i)]);
  return true;
}

bool ContactTable::Insert(const ContactRecord& card) {
  if (!impl_->store.Insert(StoredValues(card, impl_->stored))) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

bool ContactTable::Update(const ContactRecord& card) {
  if (!impl_->store.Update(StoredValues(card, impl_->stored))) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

std::int64_t ContactTable::RecordCount() const {
  const std::int64_t n = impl_->store.RecordCount();
  if (n < 0) impl_->error = impl_->store.LastError();
  return n;
}

bool ContactTable::CorrectRecordCount() {
  if (!impl_->store.CorrectRecordCount()) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

bool ContactTable::BeginBatch() {
  if (!impl_->store.BeginBatch()) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

bool ContactTable::CommitBatch() {
  if (!impl_->store.CommitBatch()) {
    impl_->error = impl_->store.LastError();
    return false;
  }
  return true;
}

void ContactTable::RollbackBatch() { impl_->store.RollbackBatch(); }

bool ContactTable::ForEach(std::string_view index_name,
                           const std::function<bool(const ContactRecord& card, std::int64_t id)>& visit) {
  ContactRecord card;
  const bool ok =
      impl_->store.ScanAll(index_name, [&](std::int64_t id, const std::vector<std::string>& values) {
        for (int i = 0; i < kFieldCount; ++i) card.Set(i, values[static_cast<std::size_t>(i)]);
        return visit(card, id);
      });
  if (!ok) impl_->error = impl_->store.LastError();
  return ok;
}

std::string FindCardFile(const std::string& path) {
  const std::string file = ResolveCaseInsensitive(path);
  return IndexedTableStore::ProbeFile(file) == IndexedTableStore::FileKind::kAbsent ? std::string() : file;
}

const std::string& ContactTable::LastError() const { return impl_->error; }

bool EnsureCardDatabase(const std::string& path, std::string& message) {
  message.clear();
  const std::string file = ResolveCaseInsensitive(path);
  const auto kind = IndexedTableStore::ProbeFile(file);
  if (kind == IndexedTableStore::FileKind::kNotDatabase) {
    message = NotUsable(file, "it is not a database file");
    return false;
  }
  // Creates an absent file; checks an existing one and puts back any index
  // that is missing.
  ContactTable table;
  if (!table.Open(file) || !table.CreateIndexes()) {
    message = table.LastError();
    return false;
  }
  // A counter another program set wrong is put right once a run (a count
  // that fails leaves the counter as it is; the desk counts the cards then).
  table.CorrectRecordCount();
  // A card file that may only be read would take every card typed into the
  // form and then refuse to store it: say so now.
  if (table.ReadOnly()) {
    message = NotUsable(file, "it may only be read, not written (check its permissions and its directory's)");
    return false;
  }
  return true;
}

}  // namespace morvane
