// File names: wildcards, letter case, and the code page 437 spelling on disk.
#include "platform/files/file_names.h"

#include <cstdint>

#include "platform/text/cp437.h"
#include "platform/text/utf8.h"

namespace morvane {
namespace {

unsigned char Upper(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool MatchFrom(std::string_view p, std::string_view n) {
  while (!p.empty()) {
    if (p[0] == '*') {
      p.remove_prefix(1);
      for (std::size_t i = 0; i <= n.size(); ++i)
        if (MatchFrom(p, n.substr(i))) return true;
      return false;
    }
    if (n.empty()) return false;
    if (p[0] != '?' && Upper(p[0]) != Upper(n[0])) return false;
    p.remove_prefix(1);
    n.remove_prefix(1);
  }
  return n.empty();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;  // every name, with or without a point
  return MatchFrom(pattern, name);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

std::string DiskName(std::string_view name) {
  std::string disk;
  for (const char ch : name) AppendUtf8(disk, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return disk;
}

bool ShownName(std::string_view disk_name, std::string& name) {
  name.clear();
  std::u32string characters;
  if (!DecodeUtf8(disk_name, characters)) return false;
  for (const char32_t c : characters) {
    const int byte = UnicodeToCp437(c);
    if (byte <= 0) return false;
    name += static_cast<char>(byte);
  }
  // Only a name that is written back exactly so (no second spelling of a
  // glyph) is the name of this file.
  return DiskName(name) == disk_name;
}

}  // namespace morvane
