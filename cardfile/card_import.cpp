// The import pipeline: a file read and converted on a second thread while
// this one reports on every card and stores it, all in one transaction.
#include <cstdint>
#include <exception>
#include <istream>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cardfile/card_exchange.h"
#include "cardfile/card_identity.h"
#include "cardfile/card_pipe.h"
#include "cardfile/csv_cards.h"
#include "cardfile/exchange_text.h"
#include "cardfile/imported_card.h"
#include "cardfile/vcard_reader.h"
#include "platform/text/unicode_text.h"

namespace morvane {

namespace {

using exchange::CardPipe;
using exchange::CardSink;
using exchange::Convert;
using exchange::FieldNote;
using exchange::Fnv1a;
using exchange::RawCard;

// Every character of a card's field takes one screen column (so that its
// width in columns is its length in characters).
bool OneColumnEach(std::string_view field) {
  const std::string text = FieldUtf8(field);
  for (std::size_t at = 0; at < text.size();) {
    const Grapheme g = GraphemeAt(text, at);
    if (g.columns != 1 || g.bytes.size() > 4) return false;  // wide, or a letter with marks
    at += g.bytes.size();
  }
  return true;
}

// A set of 64-bit keys, open addressing: one flat array, no node per key.
class KeySet {
 public:
  // True when key was not in the set yet.
  bool Insert(std::uint64_t key) {
    if (key == 0) {  // 0 marks a free slot
      const bool added = !has_zero_;
      has_zero_ = true;
      return added;
    }
    if ((size_ + 1) * 2 > slots_.size()) Grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Slot(key, mask);; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }

 private:
  static std::size_t Slot(std::uint64_t key, std::size_t mask) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  void Grow() {
    std::vector<std::uint64_t> old(slots_.empty() ? std::size_t{1} << 16 : slots_.size() * 2, 0);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const std::uint64_t key : old) {
      if (key == 0) continue;
      std::size_t i = Slot(key, mask);
      while (slots_[i] != 0) i = (i + 1) & mask;
      slots_[i] = key;
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t size_ = 0;
  bool has_zero_ = false;
};

}  // namespace

bool ImportCards(ContactTable& table, CardFormat format, std::istream& in, bool dry_run, std::ostream& report,
                 ImportSummary& summary, std::string& error) {
  summary = ImportSummary{};
  error.clear();
  // Name and phone of every card already there, to tell likely duplicates.
  KeySet known;
  auto key_of = [](const ContactRecord& c) {
    const int who = c.Trimmed(0).empty() ? 1 : 0;
    return Fnv1a(c.Trimmed(8), Fnv1a("\x1f", Fnv1a(c.Trimmed(who), who == 0 ? 17 : 29)));
  };
  if (table.RecordCount() > 0 && !table.ForEach("", [&](const ContactRecord& c, std::int64_t) {
        known.Insert(key_of(c));
        return true;
      })) {
    error = table.LastError();
    return false;
  }
  if (!dry_run && !table.BeginBatch()) {
    error = table.LastError();
    return false;
  }
  bool store_failed = false;
  CardIdentities& identities = table.Identities();
  // UIDs of the cards a dry run would have added (a real import finds
  // them in the card file, stored as they are added).
  std::unordered_map<std::string, std::int64_t> added_uids;
  ContactRecord current;
  // Into a card file whose cards have no UIDs yet, a UID not seen before in
  // this file (its hash not among those of the UIDs read) needs no look-up.
  const bool none_before = identities.Count() == 0;
  KeySet uids_read;
  // The card that has the UID, before this import or through it: 1 found
  // (card set, -1 for a card a dry run would have added), 0 none, -1 failed.
  const auto card_of = [&](const std::string& uid, std::int64_t& card) {
    if (uids_read.Insert(Fnv1a(uid)) && none_before) return 0;
    if (const auto it = added_uids.find(uid); it != added_uids.end()) {
      card = it->second;
      return 1;
    }
    if (identities.Find(uid, card, error)) return 1;
    return error.empty() ? 0 : -1;
  };
  // Takes a card read and converted (Convert) by the reading thread.
  const CardSink sink = [&](RawCard& raw) {
    ++summary.read;
    const ContactRecord& card = raw.card;
    const auto where = [&raw] { return "line " + std::to_string(raw.line) + ": "; };
    bool any_cut = false, any_replaced = false, any_controls = false;
    // The card's name (else its company) in the notes, made when first needed.
    std::string name;
    const auto who = [&]() -> const std::string& {
      if (name.empty()) name = WhoIsUtf8(card);
      return name;
    };
    for (int i = 0; i < kFieldCount; ++i) {
      const FieldNote& note = raw.notes[static_cast<std::size_t>(i)];
      if (!note.cut && !note.replaced && !note.controls) continue;
      const std::string_view column = kFieldNames[static_cast<std::size_t>(i)];
      if (note.cut) {
        // A field's width is in screen columns: said so where the text kept
        // is not one column a character (wide ones, accents as marks).
        report << where() << "card \"" << who() << "\": " << column << " cut to "
               << kFieldWidths[static_cast<std::size_t>(i)]
               << (OneColumnEach(card.Trimmed(i)) ? " characters\n" : " screen columns\n");
        any_cut = true;
      }
      if (note.replaced) {
        report << where() << "card \"" << who() << "\": " << column << " has " << note.replaced
               << " character" << (note.replaced == 1 ? "" : "s")
               << " that code page 437 cannot show, stored as \"?\"\n";
        any_replaced = true;
      }
      if (note.controls) {
        report << where() << "card \"" << who() << "\": " << column << " has " << note.controls
               << (note.controls == 1 ? " control character (a line break, tab or the like), made a blank\n"
                                      : " control characters (line breaks, tabs or the like), made blanks\n");
        any_controls = true;
      }
    }
    if (card.Trimmed(0).find_first_not_of(' ') == std::string_view::npos &&
        card.Trimmed(1).find_first_not_of(' ') == std::string_view::npos) {
      report << where() << "no contact name and no company: not added\n";
      ++summary.skipped;
      return true;
    }
    if (!raw.not_kept.empty()) {
      report << where() << "card \"" << who() << "\": ";
      for (std::size_t k = 0; k < raw.not_kept.size(); ++k) {
        report << (k == 0 ? "" : ", ") << raw.not_kept[k];
        ++summary.not_kept[raw.not_kept[k]];
      }
      report << " left out (no place on a card)\n";
    }
    if (!raw.uid.empty() && !UsableUid(raw.uid)) {
      report << where() << "card \"" << who()
             << "\": its UID holds control characters or is longer than 255 bytes; the card gets a new one\n";
      raw.uid.clear();
    }
    summary.cut += any_cut;
    summary.unmappable += any_replaced;
    summary.controls += any_controls;
    if (!raw.uid.empty()) {
      std::int64_t id = 0;
      const int found = card_of(raw.uid, id);
      if (found < 0) {
        store_failed = true;
        return false;
      }
      if (found > 0) {
        if (id >= 0) {
          if (!table.GoTo(id) || !table.Retrieve(current)) {
            store_failed = true;
            error = table.LastError();
            return false;
          }
          if (current == card) {
            ++summary.unchanged;
            return true;
          }
        }
        if (dry_run) {
          report << where() << "card \"" << who() << "\": updated\n";
        } else if (!table.Update(card)) {
          store_failed = true;
          error = table.LastError();
          return false;
        }
        ++summary.updated;
        return true;
      }
      if (!dry_run) identities.SetNextUid(raw.uid);
    }
    if (!known.Insert(key_of(card))) {
      report << where() << "card \"" << who()
             << "\" looks like a duplicate (same name and phone as another card); added all the same\n";
      ++summary.duplicates;
    }
    if (!dry_run && !table.Insert(card)) {
      store_failed = true;
      error = table.LastError();
      return false;
    }
    if (dry_run && !raw.uid.empty()) added_uids.emplace(raw.uid, -1);
    ++summary.added;
    return true;
  };
  // The file is read and parsed on a second thread while this one converts
  // and stores the cards, in the file's order.
  CardPipe pipe;
  std::string read_error;
  bool read_ok = true;
  std::thread reader([&pipe, &read_error, &read_ok, &in, format] {
    std::string bytes;
    const CardSink put = [&pipe, &bytes](RawCard& raw) {
      Convert(raw, bytes);
      return pipe.Put(raw);
    };
    try {
      read_ok = format == CardFormat::kCsv ? exchange::ReadCsv(in, put, read_error)
                                           : exchange::ReadVCard(in, put, read_error);
    } catch (const std::exception&) {
      read_ok = false;
      read_error = "the file cannot be read (out of memory)";
    }
    pipe.Close();
  });
  bool sink_ok = true;
  while (CardPipe::Batch* batch = pipe.Take()) {
    for (std::size_t i = 0; i < batch->count && sink_ok; ++i) sink_ok = sink(batch->cards[i]);
    pipe.GiveBack(batch);
    if (!sink_ok) break;
  }
  pipe.Stop();
  reader.join();
  if (sink_ok && !read_ok) error = read_error;
  if (!sink_ok || !read_ok) {
    if (!dry_run) table.RollbackBatch();
    if (error.empty()) error = store_failed ? "the cards could not be stored" : "the file cannot be read";
    summary.added = summary.updated = 0;
    return false;
  }
  if (!dry_run && !table.CommitBatch()) {
    error = table.LastError();
    summary.added = summary.updated = 0;
    return false;
  }
  return true;
}

}  // namespace morvane
