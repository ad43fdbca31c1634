// Note files: reading and writing them through the console's file seam,
// the saved bytes, and the rules of their names.
#include "notepad/note_file.h"

#include "console/device_services.h"
#include "platform/files/file_services.h"
#include "platform/text/cp437.h"
#include "platform/text/unicode_text.h"

namespace morvane {

namespace {

// DLE (Ctrl+P, the key that types the next key as a character) before a
// CR, LF or DLE in a note file: that character belongs to the line.
constexpr char kLiteralNext = '\x10';

bool TakenLiterally(char c) { return c == '\r' || c == '\n' || c == kLiteralNext; }

}  // namespace

std::vector<std::string> SplitNoteLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // bytes of a line without its end have been read
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == kLiteralNext && i + 1 < bytes.size() && TakenLiterally(bytes[i + 1])) {
      line += bytes[++i];
      open = true;
    } else if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(std::move(line));
  return lines;
}

NoteLoad ReadNoteFile(const std::string& name, std::vector<std::string>& lines) {
  // Even at its longest a loadable note is far below this.
  constexpr std::size_t kLargest = static_cast<std::size_t>(kNoteLines) * (2 * kNoteLineLimit + 2);
  std::string bytes, error;
  switch (ReadSmallFile(Files(), DiskName(name), kLargest, bytes, error)) {
    case SmallFile::kRead: break;
    case SmallFile::kTooLarge: return NoteLoad::TooLarge;
    case SmallFile::kFailed: return NoteLoad::Unreadable;
  }
  // A note is UTF-8; a file that is not (a note of the earlier version, in
  // code page 437) is taken as code page 437, and is UTF-8 once saved.
  if (!IsValidUtf8(bytes)) bytes = Cp437TextAsUtf8(bytes);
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

bool WriteNoteFile(const std::string& name, const std::vector<std::string>& lines, std::string& error) {
  if (ReplaceFile(Files(), DiskName(name), NoteFileBytes(lines), error)) return true;
  // The reason names the file as on disk: shown in the name's glyphs.
  if (std::string shown; ShownName(error, shown)) error = shown;
  return false;
}

std::string NoteFileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (int i = 1; i <= kNoteLines; ++i) {
    if (static_cast<size_t>(i) < lines.size()) {
      // A CR or LF typed into the line is written after a DLE, and so is
      // a DLE that a reader would otherwise take for that mark.
      const std::string& line = lines[static_cast<size_t>(i)];
      for (std::size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        const bool mark_like = c == kLiteralNext && (k + 1 == line.size() || TakenLiterally(line[k + 1]));
        if (c == '\r' || c == '\n' || mark_like) bytes += kLiteralNext;
        bytes += c;
      }
    }
    bytes += "\r\n";
  }
  return bytes;
}

std::string StoredFileName(std::string_view name) {
  return FindIgnoringCase(Files(), ".", name, NameSpelling::kCodePage437);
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
  const std::string wanted = WithoutFolder(pattern);
  // A pattern that ends in a separator, such as "docs/", has nothing left here and lists no files.
  if (wanted.empty()) return {};
  return ListMatching(Files(), ".", wanted, NameSpelling::kCodePage437);
}

std::string NoteBaseName(std::string_view name) {
  const size_t point = name.find('.');
  if (point != std::string_view::npos) name = name.substr(0, point);
  return std::string(name.substr(0, 8));
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// The cuts at the point and at 8 characters come before the folder is dropped, so the folder uses
// up part of the 8: "docs/shopping.txt" becomes "docs/sho", then "sho.pad". Blanks go last, and a
// name of blanks alone ends as "Memopad.pad".
std::string SaveFileName(std::string_view typed) {
  std::string base = WithoutFolder(NoteBaseName(typed));
  const size_t first = base.find_first_not_of(' ');
  const size_t last = base.find_last_not_of(' ');
  base = first == std::string::npos ? std::string() : base.substr(first, last - first + 1);
  if (base.empty() || base == "*") base = "Memopad";
  return base + ".pad";
}

}  // namespace morvane
