// Note files: reading, the saved bytes, and their names on disk.
#include "notepad/note_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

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

}  // namespace

std::vector<std::string> SplitNoteLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string_view end = "\r\n";
  if (bytes.find(end) == std::string_view::npos) {
    end = bytes.find('\n') != std::string_view::npos ? "\n" : "\r";
  }
  while (!bytes.empty()) {
    const size_t at = bytes.find(end);
    if (at == std::string_view::npos) {
      lines.emplace_back(bytes);
      break;
    }
    lines.emplace_back(bytes.substr(0, at));
    bytes.remove_prefix(at + end.size());
  }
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

std::string StoredFileName(std::string_view name) {
  if (!IsPlainName(name)) return {};
  std::error_code ec;
  std::filesystem::directory_iterator it(".", ec), end;
  if (ec) return {};
  std::string found;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    const std::string stored = it->path().filename().string();
    if (stored == name) return stored;
    if (found.empty() && SameNameAnyCase(stored, name)) found = stored;
  }
  return found;
}

std::string NoteBaseName(std::string_view name) {
  const size_t point = name.find('.');
  if (point != std::string_view::npos) name = name.substr(0, point);
  return std::string(name.substr(0, 8));
}

std::string SaveFileName(std::string_view typed) {
  std::string base = NoteBaseName(typed);
  const size_t separator = base.find_last_of("/\\");
  if (separator != std::string::npos) base.erase(0, separator + 1);
  const size_t first = base.find_first_not_of(' ');
  const size_t last = base.find_last_not_of(' ');
  base = first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
  if (base.empty() || base == "*") base = "Memopad";
  return base + ".pad";
}

}  // namespace morvane
