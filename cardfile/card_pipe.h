// Cards handed from the thread that reads an import file to the one that
// stores them, in batches whose buffers go round and round.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "cardfile/imported_card.h"

namespace morvane::exchange {

// Cards handed from the thread that reads the file to the one that stores
// them, in batches whose buffers go round and round. The reader runs ahead
// by a few batches at most.
class CardPipe {
 public:
  // Reader side: false once the storing side has stopped.
  bool Put(RawCard& card) {
    if (filling_ == nullptr) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return stopped_ || !free_.empty() || made_ < kDepth; });
      if (stopped_) return false;
      if (free_.empty()) {
        batches_[made_] = std::make_unique<Batch>();
        free_.push_back(batches_[made_++].get());
      }
      filling_ = free_.back();
      free_.pop_back();
    }
    Batch& b = *filling_;
    if (b.count == b.cards.size()) b.cards.emplace_back();
    RawCard& slot = b.cards[b.count++];
    // Swapped, not copied: the reader clears its card before filling it
    // again, and gets the buffers of a card already stored in return.
    slot.line = card.line;
    for (std::size_t i = 0; i < card.value.size(); ++i) slot.value[i].swap(card.value[i]);
    slot.not_kept.swap(card.not_kept);
    slot.uid.swap(card.uid);
    for (std::size_t i = 0; i < kFieldCount; ++i) slot.card.field[i].swap(card.card.field[i]);
    slot.notes = card.notes;
    if (b.count == kBatchSize) Send();
    return true;
  }
  // Reader side: no more cards.
  void Close() {
    if (filling_ != nullptr && filling_->count > 0) Send();
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }
  // Storing side: the next batch, or null at the end.
  struct Batch {
    std::vector<RawCard> cards;
    std::size_t count = 0;
  };
  Batch* Take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !full_.empty(); });
    if (full_.empty()) return nullptr;
    Batch* b = full_.front();
    full_.pop_front();
    return b;
  }
  void GiveBack(Batch* b) {
    b->count = 0;
    std::lock_guard lock(mutex_);
    free_.push_back(b);
    changed_.notify_all();
  }
  // Storing side: no more cards wanted; the reader's next Put fails.
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  static constexpr std::size_t kBatchSize = 256;
  static constexpr std::size_t kDepth = 16;

  void Send() {
    std::lock_guard lock(mutex_);
    full_.push_back(filling_);
    filling_ = nullptr;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<std::unique_ptr<Batch>, kDepth> batches_;
  std::size_t made_ = 0;
  std::vector<Batch*> free_;
  std::deque<Batch*> full_;
  Batch* filling_ = nullptr;  // the reader's alone
  bool closed_ = false, stopped_ = false;
};

}  // namespace morvane::exchange
