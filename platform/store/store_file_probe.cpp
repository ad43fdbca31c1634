// What a file is, read before SQLite opens it: absent, empty, no database,
// or a database; whether a database file lost pages at its end; what lies
// beside it; and the URI that reads it immutable.
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/store/store_sql.h"

namespace morvane {

namespace {

// Answers questions about a database file with stat calls and plain reads, with no SQLite
// connection. ProbeFile sorts a path into a FileKind by type, size and first 16 bytes;
// ShorterThanHeader compares the size with the page count in the header, once LogHoldsPages has
// ruled out a log. Nothing is kept between calls, and file system errors arrive in error codes,
// which each function turns into a plain answer.
std::uint64_t BigEndian(const unsigned char* p, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

IndexedTableStore::FileKind IndexedTableStore::ProbeFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return FileKind::kAbsent;
  if (!std::filesystem::is_regular_file(path, ec)) return FileKind::kNotDatabase;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return FileKind::kNotDatabase;
  if (size == 0) {
    const auto wal = std::filesystem::file_size(path + "-wal", ec);
    if (ec || wal == 0) return FileKind::kEmpty;
    return FileKind::kDatabase;  // the log holds what was committed
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileKind::kDatabase;  // unreadable: the open that follows says why
  char header[16] = {};
  in.read(header, sizeof header);
  // Files of 1 to 15 bytes end here. The compare below needs all 16, the zero byte after the 3
  // included.
  if (in.gcount() != static_cast<std::streamsize>(sizeof header)) return FileKind::kNotDatabase;
  if (std::memcmp(header, "SQLite format 3\0", 16) != 0) return FileKind::kNotDatabase;
  return FileKind::kDatabase;
}

namespace store {

bool ShorterThanHeader(const std::string& path) {
  if (LogHoldsPages(path)) return false;
  std::ifstream in(path, std::ios::binary);
  unsigned char h[100] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  if (in.gcount() != static_cast<std::streamsize>(sizeof h)) return false;
  std::uint64_t page = BigEndian(h + 16, 2);
  // 65536 does not fit the two-byte field, so the format stores it as 1; bytes 10 00 mean 4096.
  if (page == 1) page = 65536;
  const std::uint64_t pages = BigEndian(h + 28, 4);
  // The page count holds only if the change counter at 24 matches the copy at 92, since a writer
  // that does not maintain the count leaves them different.
  const bool valid = BigEndian(h + 24, 4) == BigEndian(h + 92, 4) && pages > 0;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  // With 4096-byte pages and a count of 10, 36864 bytes is short; 40960 or more is not.
  return valid && !ec && size < page * pages;
}

bool LogBeside(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path + "-wal", ec) || std::filesystem::exists(path + "-shm", ec);
}

bool LogHoldsPages(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path + "-wal", ec);
  return !ec && size > 0;
}

std::string ImmutableUri(const std::string& path) {
  std::error_code ec;
  std::string full = std::filesystem::absolute(path, ec).string();
  if (ec) full = path;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : full) {
    // Unsigned, so that a byte such as 0xC3 gives the digits C and 3, not a negative index.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 0xF];
    }
  }
  return uri + "?immutable=1";
}

bool SameFileUnchanged(const struct stat& a, const struct stat& b) {
  // Device and inode catch another file put under the same path; the change time catches a write
  // whose modification time was set back.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace store

}  // namespace morvane
