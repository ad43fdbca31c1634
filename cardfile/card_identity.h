// Stable identities of the cards: a UID that never changes, whatever is
// edited, and a revision that every change of the card bumps. They are kept
// beside table Name, in table card_identity of the same file, and written in
// the same transaction as the card itself (the store's write observer), so
// table Name, its columns and its indexes stay exactly as they are. Cards
// made before the identities existed, and the cards of a big import that
// brought no UIDs of their own, get theirs the first time a writer needs
// them (AssignMissing), and keep them.
//
// The file also holds what the sync with a folder of vCards last saw
// (app/card_sync_state.h); every table kept beside Name is made or checked
// in PrepareSideTables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/store/indexed_table_store.h"

namespace morvane {

struct CardIdentity {
  std::string uid;
  std::int64_t rev = 0;      // 1 when made, one more on every change
  std::int64_t changed = 0;  // seconds since 1970 (UTC) of the last change
};

// Makes the tables kept beside Name where they are missing (when the file
// may be written) and checks the shape of those there. False with error
// when a table of one of their names has another shape.
bool PrepareSideTables(const IndexedTableStore& store, std::string& error);

// A new random UID (RFC 4122 text, time-ordered so that new cards go to the
// end of the UID index).
std::string NewCardUid();
// A UID that may be kept and written: 1 to 255 bytes of UTF-8 without a
// control character (no line break, escape, bell or NUL can reach a file or
// a terminal through it).
bool UsableUid(std::string_view uid);

// A change time as vCard REV text: "20261224T002252Z".
std::string RevisionTime(std::int64_t seconds);

class StoreStatement;

class CardIdentities {
 public:
  explicit CardIdentities(IndexedTableStore& store);
  ~CardIdentities();
  CardIdentities(const CardIdentities&) = delete;
  CardIdentities& operator=(const CardIdentities&) = delete;

  // Starts keeping the identities in step with the store's writes (after
  // the side tables are prepared); Detach before the store closes.
  bool Attach(std::string& error);
  void Detach();
  bool Attached() const { return attached_; }

  // The UID that the next card inserted takes, once; without one a card
  // gets a new random UID.
  void SetNextUid(std::string uid) { next_uid_ = std::move(uid); }

  // Gives every card without an identity a new one, in the open batch or
  // in a transaction of its own. assigned gets how many.
  bool AssignMissing(std::int64_t& assigned, std::string& error);

  // The card that has uid; false when none has it (or on a failure, with
  // error set).
  bool Find(std::string_view uid, std::int64_t& card, std::string& error);
  // How many cards have an identity (-1 when it cannot be read).
  std::int64_t Count();
  // The identity of one card; false when it has none yet.
  bool Get(std::int64_t card, CardIdentity& id);
  // Every card's identity, in card number order; visit returns false to stop.
  bool ForEach(const std::function<bool(std::int64_t card, const CardIdentity& id)>& visit,
               std::string& error);

 private:
  bool Observe(std::int64_t card, IndexedTableStore::Write what);

  IndexedTableStore& store_;
  bool attached_ = false;
  std::string next_uid_;
  std::unique_ptr<StoreStatement> clear_, insert_, bump_, find_, get_;
};

}  // namespace morvane
