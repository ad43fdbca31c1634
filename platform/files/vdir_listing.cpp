// The listing's table: linear probing over the names' hashes.
#include "platform/files/vdir_listing.h"

#include <functional>

namespace morvane {

// Add appends a name and its entry, then files the entry's position in the table, where Find
// probes from the same starting slot.
void VdirListing::clear() {
  names_.clear();
  entries_.clear();
  slots_.clear();
}

std::size_t VdirListing::Slot(std::string_view name) const {
  // The mask needs a table that is not empty, its length a power of two.
  return std::hash<std::string_view>{}(name) & (slots_.size() - 1);
}

void VdirListing::Grow() {
  slots_.assign(slots_.empty() ? 1024 : slots_.size() * 2, 0);
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t s = Slot(Name(i));
    while (slots_[s] != 0) s = (s + 1) & (slots_.size() - 1);
    slots_[s] = static_cast<std::uint32_t>(i + 1);
  }
}

void VdirListing::Add(std::string_view name, const VdirStat& stat) {
  entries_.push_back({names_.size(), static_cast<std::uint32_t>(name.size()), 0, stat});
  names_.append(name);
  // Grow files the new entry too, as it is already in entries_; the 512th takes 1024 slots to
  // 2048.
  if ((entries_.size() + 1) * 2 > slots_.size()) {
    Grow();
    return;
  }
  std::size_t s = Slot(name);
  while (slots_[s] != 0) s = (s + 1) & (slots_.size() - 1);
  slots_[s] = static_cast<std::uint32_t>(entries_.size());
}

std::size_t VdirListing::Find(std::string_view name) const {
  if (slots_.empty()) return npos;
  for (std::size_t s = Slot(name);; s = (s + 1) & (slots_.size() - 1)) {
    const std::uint32_t e = slots_[s];
    // Entries are never removed singly, so an empty slot ends the search.
    if (e == 0) return npos;
    if (Name(e - 1) == name) return e - 1;
  }
}

}  // namespace morvane
