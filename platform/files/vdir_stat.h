// What tells a changed file of a folder from an unchanged one without
// reading it.
#pragma once

#include <cstdint>

namespace morvane {

struct VdirStat {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;  // the last change of the content, in nanoseconds
  std::int64_t inode = 0;
  friend bool operator==(const VdirStat&, const VdirStat&) = default;
};

}  // namespace morvane
