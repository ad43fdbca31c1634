// What the program does with files, written once over the file seam
// (file_system.h): a small file read whole, a file replaced atomically, a
// name found without regard to letter case, the names matching a pattern,
// and the files an import makes whole before anyone sees them.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_names.h"
#include "platform/files/file_system.h"

namespace morvane {

enum class SmallFile { kRead, kTooLarge, kFailed };

// The whole file into bytes, when it holds at most limit bytes. kFailed
// (missing, unreadable) with error holding the system's reason.
SmallFile ReadSmallFile(FileSystem& files, const std::string& path, std::size_t limit, std::string& bytes,
                        std::string& error);

// Replaces the whole content of path, or makes the file: the bytes go into a
// file of a unique name beside it, which is put on the disk (fsync), renamed
// over path, and the rename is put on the disk (fsync of the folder). The
// new file keeps the old one's permissions; a symbolic link is followed and
// stays. A crash, a full disk or a refused write or rename therefore leaves
// either the old file or the new one, never a part, and no temporary file
// is left behind. On failure error says why, naming path ("cannot write
// PATH: No space left on device", "cannot replace PATH: ...").
bool ReplaceFile(FileSystem& files, const std::string& path, std::string_view bytes, std::string& error);

// The same, with the content written by write into a stream (for content
// too large to hold at once). When write returns false, its error stands and
// nothing is replaced; a stream that could not write makes the failure.
using ContentWriter = std::function<bool(std::ostream& out, std::string& error)>;
bool ReplaceFileWith(FileSystem& files, const std::string& path, const ContentWriter& write,
                     std::string& error);

// Writes into path as it stands (a device or a pipe, which cannot be
// replaced), with the messages of ReplaceFileWith.
bool WriteFileInPlace(FileSystem& files, const std::string& path, const ContentWriter& write,
                      std::string& error);

// A stream reading a file from its start (for content too large to hold at
// once). A stream that could not be opened is bad from the start, with
// Error() saying why; a failed read makes it bad as at an end of file.
class FileInStream : public std::istream {
 public:
  FileInStream(FileSystem& files, const std::string& path);
  ~FileInStream() override;
  const std::string& Error() const;

 private:
  class Buffer;
  std::unique_ptr<Buffer> buffer_;
};

// The folder part of a path ("." for a plain name) and the name after it.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// The stored name of the regular file in folder whose name is name without
// regard to letter case: the exact name first, else the first in name order
// that matches. "" when there is none or name is not a plain name (empty,
// "." or "..", with a "/" or "\\"). Both names in spelling.
std::string FindIgnoringCase(FileSystem& files, const std::string& folder, std::string_view name,
                             NameSpelling spelling);

// The path itself when it exists, else the path of the regular file beside
// it whose name matches it without regard to letter case, else the path
// itself (names as bytes, a folder part kept).
std::string PathIgnoringCase(FileSystem& files, const std::string& path);

// The names (in spelling) of the regular files in folder that match the
// DOS-style pattern, letters without regard to case, sorted by name (a
// folder lists its names in no fixed order). Names that cannot be written
// in spelling are left out; a missing or unreadable folder has none.
std::vector<std::string> ListMatching(FileSystem& files, const std::string& folder, std::string_view pattern,
                                      NameSpelling spelling);

// The path from the root, "." and ".." taken out (the working folder for a
// relative path); nothing needs to exist.
std::string AbsolutePath(const std::string& path);

// True when path names something (a file, a folder, a device).
bool PathExists(FileSystem& files, const std::string& path);
bool IsFolder(FileSystem& files, const std::string& path);

}  // namespace morvane
