// Note files: reading, the saved bytes, and their names on disk (code page
// 437 names written in UTF-8).
#include "notepad/note_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "console/device_services.h"
#include "platform/cp437.h"

namespace morvane {
namespace {

unsigned char Upper(unsigned char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<unsigned char>(ch - 'a' + 'A') : ch;
}

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Upper(static_cast<unsigned char>(a[i])) != Upper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of UTF-8 text at i (advanced past it); false on a
// malformed or overlong sequence.
bool NextUtf8(std::string_view in, std::size_t& i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(in[k]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  if (lead < 0x80) {
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F, extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F, extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    c = lead & 0x07, extra = 3;
  } else {
    return false;
  }
  if (in.size() - i <= static_cast<std::size_t>(extra)) return false;
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return false;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  i += static_cast<std::size_t>(extra) + 1;
  return true;
}

// Every regular file of the current directory, by its name in code page
// 437; names that cannot be shown as they are stored are left out.
template <class Visit>
void ForEachNoteFile(Visit visit) {
  std::error_code ec;
  std::filesystem::directory_iterator it(".", ec), end;
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name;
    if (NameFromDisk(it->path().filename().string(), name) && !visit(name)) return;
  }
}

}  // namespace

std::vector<std::string> SplitNoteLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

NoteLoad ReadNoteFile(const std::string& path, std::vector<std::string>& lines) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return NoteLoad::Unreadable;
  // Even at its longest a loadable note is far below this.
  if (size > static_cast<std::uintmax_t>(kNoteLines) * (kNoteLineLimit + 2)) {
    return NoteLoad::TooLarge;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return NoteLoad::Unreadable;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return NoteLoad::Unreadable;

  std::vector<std::string> read = SplitNoteLines(bytes);
  if (read.size() > static_cast<size_t>(kNoteLines)) return NoteLoad::TooLarge;
  for (const std::string& line : read) {
    if (line.size() > kNoteLineLimit) return NoteLoad::TooLarge;
  }
  for (size_t i = 0; i < read.size() && i + 1 < lines.size(); ++i) {
    lines[i + 1] = std::move(read[i]);
  }
  return NoteLoad::Loaded;
}

std::string NoteFileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (int i = 1; i <= kNoteLines; ++i) {
    if (static_cast<size_t>(i) < lines.size()) bytes += lines[static_cast<size_t>(i)];
    bytes += "\r\n";
  }
  return bytes;
}

std::string NotePath(std::string_view name) {
  std::string path;
  for (const char ch : name) AppendUtf8(path, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return path;
}

bool NameFromDisk(std::string_view disk_name, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < disk_name.size();) {
    char32_t c = 0;
    if (!NextUtf8(disk_name, i, c)) return false;
    const int byte = UnicodeToCp437(c);
    if (byte <= 0) return false;
    name += static_cast<char>(byte);
  }
  // Only a name that is written back exactly so (no second spelling of a
  // glyph) is the name of this file.
  return NotePath(name) == disk_name;
}

std::string StoredFileName(std::string_view name) {
  if (!IsPlainName(name)) return {};
  std::string found;
  ForEachNoteFile([&](const std::string& stored) {
    if (stored == name) {
      found = stored;
      return false;
    }
    if (found.empty() && SameNameAnyCase(stored, name)) found = stored;
    return true;
  });
  return found;
}

std::string NoteToOpen(std::string_view name) {
  std::string stored = StoredFileName(name);
  if (stored.empty() && !name.empty() && name.find_first_of(".*?") == std::string_view::npos) {
    stored = StoredFileName(std::string(name) + ".pad");
  }
  return stored;
}

std::string WithoutFolder(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? name : name.substr(separator + 1));
}

std::vector<std::string> NoteFileNames(std::string_view pattern) {
  std::vector<std::string> names;
  const std::string wanted = WithoutFolder(pattern);
  if (wanted.empty()) return names;
  ForEachNoteFile([&](const std::string& name) {
    if (WildcardMatch(wanted, name)) names.push_back(name);
    return true;
  });
  std::sort(names.begin(), names.end());
  return names;
}

std::string NoteBaseName(std::string_view name) {
  const size_t point = name.find('.');
  if (point != std::string_view::npos) name = name.substr(0, point);
  return std::string(name.substr(0, 8));
}

std::string SaveFileName(std::string_view typed) {
  std::string base = WithoutFolder(NoteBaseName(typed));
  const size_t first = base.find_first_not_of(' ');
  const size_t last = base.find_last_not_of(' ');
  base = first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
  if (base.empty() || base == "*") base = "Memopad";
  return base + ".pad";
}

}  // namespace morvane
