// Words of settings and options compared as people type them: letters a-z
// in either case are the same ("A4-21" is "a4-21"); every other byte must
// match exactly.
#pragma once

#include <string_view>

namespace morvane {

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace morvane
