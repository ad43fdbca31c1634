// The vCard files of a folder as listed, kept small: a sync of a folder of
// a million contacts holds every name and what it was like (size, change
// time, inode), and finds a file by its name, in about 50 bytes a file
// beside the name itself (names end to end in one buffer, entries in one
// array, an open-addressed table of their positions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/vdir_stat.h"

namespace morvane {

class VdirListing {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();

  // A file; names are unique within a folder.
  void Add(std::string_view name, const VdirStat& stat);
  std::string_view Name(std::size_t i) const { return {names_.data() + entries_[i].at, entries_[i].length}; }
  const VdirStat& Stat(std::size_t i) const { return entries_[i].stat; }
  // Where name is listed; npos when it is not.
  std::size_t Find(std::string_view name) const;

  // A number kept with each file for its user (0 until set).
  std::uint32_t Mark(std::size_t i) const { return entries_[i].mark; }
  void SetMark(std::size_t i, std::uint32_t mark) { entries_[i].mark = mark; }

 private:
  struct Entry {
    std::uint64_t at;
    std::uint32_t length;
    std::uint32_t mark;
    VdirStat stat;
  };
  void Grow();
  std::size_t Slot(std::string_view name) const;

  std::string names_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // entry + 1, 0 for none; a power of two long, at most half full
};

}  // namespace morvane
