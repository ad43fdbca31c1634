// The file seam: every file the program reads or writes itself (notes, the
// modem port setting, exported cards, the files an import makes) goes
// through these few operations on the operating system, as SQLite routes
// its own files through its VFS. The card file's database (SQLite), the
// printer and the serial port have seams of their own.
//
// One real implementation (SystemFileSystem, POSIX) lives beside this file;
// a test wraps it to make chosen operations fail (a full disk, a refused
// rename). What is built on top, written once for every caller (a small
// file read whole, a file replaced atomically, a name found ignoring case,
// names listed by pattern), is in file_services.h.
//
// Every operation that can fail returns false with error holding the
// system's reason ("No space left on device"); the caller names the file.
// A failing write leaves errno set as the system left it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

// What stat(2) tells of a path, symbolic links followed.
struct FileFacts {
  bool exists = false;
  bool regular = false;
  bool directory = false;
  unsigned mode = 0;  // the permission bits (07777)
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // the last change of the content, in nanoseconds
  std::int64_t inode = 0;
  std::uint64_t device = 0;  // the file system that holds it (st_dev)
};

// A file open for writing. Closed (without a sync) when destroyed.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual bool Write(std::string_view bytes, std::string& error) = 0;
  // Puts what was written on the disk (fsync).
  virtual bool Sync(std::string& error) = 0;
  virtual bool Close(std::string& error) = 0;
  // What fstat(2) tells of the file as written so far; false when the
  // writer cannot tell (the caller then looks the file up by its name).
  virtual bool Facts(FileFacts& facts, std::string& error) {
    facts = FileFacts{};
    error = "not known";
    return false;
  }
  // For a file made by CreateUnnamed: gives it the name path, unless
  // something has that name already (then exists is true and the file
  // stays unnamed). A file with a name cannot take a second one here.
  virtual bool LinkAs(const std::string& path, bool& exists, std::string& error) {
    (void)path;
    exists = false;
    error = "the file has a name already";
    return false;
  }
};

// A file open for reading, a block at a time. Closed when destroyed.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // Up to size bytes into data; got 0 at the end of the file.
  virtual bool Read(char* data, std::size_t size, std::size_t& got, std::string& error) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // False only when the system could not tell (exists stays false for a
  // path that is not there, which is no error).
  virtual bool Facts(const std::string& path, FileFacts& facts, std::string& error) = 0;
  // The path with every symbolic link resolved (the path must exist).
  virtual bool ResolveLinks(const std::string& path, std::string& resolved, std::string& error) = 0;
  // At most limit + 1 bytes of the file, so that a caller sees it is larger.
  virtual bool Read(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) = 0;
  // At most limit bytes of a regular file, read without ever waiting: the
  // file is opened without blocking and what was opened is looked at
  // (fstat), so a FIFO or a device put in its place is refused, not read;
  // one larger than limit is refused too, unread. facts are those of what
  // was read. The default goes through Facts and Read (for test doubles).
  virtual bool ReadRegular(const std::string& path, std::size_t limit, std::string& bytes, FileFacts& facts,
                           std::string& error);
  // The file for reading from its start, however large.
  virtual std::unique_ptr<FileReader> OpenForReading(const std::string& path, std::string& error) = 0;
  // The entries of a folder that are regular files, links to them
  // included, in the order the folder holds them, each given to visit.
  using FolderVisit = std::function<void(std::string_view name, const FileFacts& facts)>;
  virtual bool ListRegularFiles(const std::string& folder, const FolderVisit& visit, std::string& error) = 0;

  // A new, empty file named prefix and a unique ending of six characters,
  // with the given permissions; name is its path. (Beside a file: the
  // file's path + ".new-".)
  virtual std::unique_ptr<FileWriter> CreateUnique(const std::string& prefix, unsigned mode,
                                                   std::string& name, std::string& error) = 0;
  // A new file in folder that has no name until LinkAs gives it one, with
  // the given permissions: it vanishes with the process however it ends,
  // so none is ever left half written. Null with unsupported set when the
  // folder's file system cannot make one, or no more files may be open
  // (the caller then uses CreateUnique); null with error when it failed.
  virtual std::unique_ptr<FileWriter> CreateUnnamed(const std::string& folder, unsigned mode,
                                                    bool& unsupported, std::string& error) {
    (void)folder;
    (void)mode;
    unsupported = true;
    error = "not supported";
    return nullptr;
  }
  // The file as it is (created when missing, emptied when not): for a
  // device or a pipe, which cannot be replaced.
  virtual std::unique_ptr<FileWriter> OpenForWriting(const std::string& path, std::string& error) = 0;
  // rename(2): replaces to.
  virtual bool Rename(const std::string& from, const std::string& to, std::string& error) = 0;
  // Gives from the name to unless something has that name already (then
  // exists is true and from stays as it is).
  virtual bool RenameWithoutReplacing(const std::string& from, const std::string& to, bool& exists,
                                      std::string& error) = 0;
  // Puts the folder's names on the disk (fsync of the folder), so that a
  // rename into it survives a power cut.
  virtual bool SyncFolder(const std::string& folder, std::string& error) = 0;
  // Puts every file of the file system that holds folder on the disk at
  // once (syncfs), for a large group of files.
  virtual bool SyncFileSystem(const std::string& folder, std::string& error) = 0;
  // Makes the folder and its parents where they are missing.
  virtual bool MakeFolders(const std::string& folder, std::string& error) = 0;
  // Removes a file; a missing one is no error.
  virtual bool Remove(const std::string& path, std::string& error) = 0;
  // A fresh folder of this user's own under the system's temporary folder,
  // its name beginning with prefix; removed with all it holds by RemoveFolder.
  virtual bool MakePrivateFolder(const std::string& prefix, std::string& made, std::string& error) = 0;
  virtual bool RemoveFolder(const std::string& folder, std::string& error) = 0;
  // The permissions a new file gets: 0666 less the umask.
  virtual unsigned NewFileMode() = 0;
  // True when files may be made and written from several threads at once
  // (a test double that counts its calls says no).
  virtual bool ServesThreads() const { return false; }
};

// The one real implementation, over the operating system's calls. It holds
// no state, so one serves the whole program.
FileSystem& SystemFiles();

}  // namespace morvane
