// What the sync with a folder of vCards last saw, kept in the card file
// (tables sync_folder, sync_file and sync_copy, made by PrepareSideTables):
// each folder by what it is (device, inode and resolved path, so that
// another spelling of it, a link to it or the folder moved is the same
// folder) under a key that its files are kept by; for each file
// of a folder, the card it is in step with, what the file was like (size,
// change time, inode, content hash), the card's fields and revision when
// they were last in step, and the contact's own vCard as last synced.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cardfile/contact_record.h"
#include "platform/files/vdir_files.h"
#include "platform/store/indexed_table_store.h"

namespace morvane {

class StoreStatement;

struct SyncedFile {
  std::int64_t item = 0;  // 0 until saved
  std::string file;
  std::int64_t card = 0;
  VdirStat stat;
  std::int64_t hash = 0;
  std::int64_t synced_rev = 0;
  std::string fields;  // the card's ten fields (PackFields)
};

std::string PackFields(const ContactRecord& card);
ContactRecord UnpackFields(const std::string& packed);

class SyncState {
 public:
  explicit SyncState(const IndexedTableStore& store);
  ~SyncState();

  // Finds the key of the folder that identity names: the one remembered
  // with its device and inode, else with its resolved path, else the key
  // that an earlier version kept its files under (the folder's absolute
  // path as spelt, or resolved); a folder never synced gets a new key.
  // With write (inside a transaction) the folder's device, inode and path
  // are remembered as they are now.
  bool UseFolder(const VdirIdentity& identity, const std::string& spelt, bool write, std::string& error);
  const std::string& Key() const { return dir_; }

  // Every file of the folder, without its fields (LoadFields reads them),
  // with the revision its card has now (-1: the card is gone).
  bool Load(const std::function<void(SyncedFile&&, std::int64_t rev)>& take, std::string& error);
  // Up to most cards numbered above after that have no file in the folder,
  // in number order.
  bool CardsNotSynced(std::int64_t after, std::size_t most, std::vector<std::int64_t>& cards,
                      std::string& error);
  bool LoadFields(std::int64_t item, std::string& fields, std::string& error);
  // The file of the folder in step with card; empty when none is.
  bool FileOfCard(std::int64_t card, std::string& file, std::string& error);
  // Files remembered for every folder; -1 when it cannot be read.
  std::int64_t CountAll();
  bool LoadCopy(std::int64_t item, std::string& vcard, std::string& error);
  // Stores f (giving a new one its item); with vcard, also its copy.
  bool Save(SyncedFile& f, const std::string* vcard, std::string& error);
  bool Forget(std::int64_t item, std::string& error);
  // The contact as it last came in from the folder: prior (kept if one is
  // kept already, unless replace), or none (the copy is that).
  bool SetPrior(std::int64_t item, const std::string* prior, bool replace, std::string& error);

 private:
  const IndexedTableStore& store_;
  std::string dir_;
  std::unique_ptr<StoreStatement> insert_, update_, copy_, forget_, forget_copy_, load_copy_, prior_keep_,
      prior_set_, prior_drop_, load_fields_, not_synced_, file_of_card_;
};

}  // namespace morvane
