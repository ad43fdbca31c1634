// The real file system behind the file seam: POSIX calls, each failure
// turned into the system's reason.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files/file_system.h"

namespace morvane {
namespace {

// Fills error from the number and returns false, so a caller can fail in one statement. errno is
// set last because strerror may change it, and a failing write must leave it as the system set it.
bool Failed(std::string& error, int error_number) {
  error = std::strerror(error_number);
  errno = error_number;
  return false;
}

// Appends what fd holds, up to most bytes, to bytes; closes fd.
bool ReadAndClose(int fd, std::size_t most, std::string& bytes, std::string& error) {
  // most counts what bytes already holds, so callers clear it first. They pass limit + 1: with a
  // limit of 10, a 25-byte file yields 11 bytes, which shows it is too large without reading it
  // all.
  char block[65536];
  while (bytes.size() < most) {
    const ssize_t n = ::read(fd, block, std::min(sizeof block, most - bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the reason for the failed read is kept first.
      const int saved = errno;
      ::close(fd);
      return Failed(error, saved);
    }
    if (n == 0) break;
    bytes.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Owns one open descriptor, from the open call that made it until Close or the destructor. A
// writer from CreateUnnamed is also marked unnamed, and only then can LinkAs give it a name.
class SystemWriter : public FileWriter {
 public:
  explicit SystemWriter(int fd) : fd_(fd) {}
  ~SystemWriter() override {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Write(std::string_view bytes, std::string& error) override {
    // write may take fewer bytes than asked: if 60 of 100 go out, the view shrinks to the other 40
    // and the loop goes on. An interrupted call is simply tried again.
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return Failed(error, errno);
      }
      // No progress without an error would loop forever, so it is reported as a full disk.
      if (n == 0) return Failed(error, ENOSPC);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool Sync(std::string& error) override {
    // A device or a pipe has nothing to put on a disk.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return Failed(error, errno);
    return true;
  }
  bool Facts(FileFacts& facts, std::string& error) override;
  bool LinkAs(const std::string& path, bool& exists, std::string& error) override {
    exists = false;
    if (!unnamed_) return FileWriter::LinkAs(path, exists, error);
    // A second link is never made over an existing name. The open file
    // itself where the system lets this user name it (newer kernels, or
    // the privilege), else through its entry in /proc, which needs none.
    if (::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
      // From here on the file has a name, so a later LinkAs goes to the base method and is
      // refused.
      unnamed_ = false;
      return true;
    }
    // A taken name is final. Any other failure may only mean that this way of naming the
    // descriptor is not allowed, so the second way is tried.
    if (errno == EEXIST) {
      exists = true;
      return Failed(error, errno);
    }
    // The entry in /proc is a symbolic link to the open file. AT_SYMLINK_FOLLOW makes linkat link
    // the file behind it, not the entry itself.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      unnamed_ = false;
      return true;
    }
    exists = errno == EEXIST;
    return Failed(error, errno);
  }
  void MarkUnnamed() { unnamed_ = true; }
  bool Close(std::string& error) override {
    // The descriptor is given up before the result is known. Linux releases it even when close
    // reports an error, and closing it again could hit a file opened since under the same number.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return Failed(error, errno);
    return true;
  }

 private:
  // -1 once closed, which tells the destructor there is nothing left to close.
  int fd_;
  bool unnamed_ = false;
};

// Made only with a descriptor that opened, and has no Close of its own, so the destructor closes
// without a check.
class SystemReader : public FileReader {
 public:
  explicit SystemReader(int fd) : fd_(fd) {}
  ~SystemReader() override { ::close(fd_); }
  bool Read(char* data, std::size_t size, std::size_t& got, std::string& error) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0) {
        got = static_cast<std::size_t>(n);
        return true;
      }
      if (errno != EINTR) return Failed(error, errno);
    }
  }

 private:
  int fd_;
};

class SystemFileSystem : public FileSystem {
 public:
  bool Facts(const std::string& path, FileFacts& facts, std::string& error) override {
    facts = FileFacts{};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      // A missing name, or a path that runs through something that is not a folder, counts as an
      // answer: true is returned with exists still false.
      if (errno == ENOENT || errno == ENOTDIR) return true;
      return Failed(error, errno);
    }
    facts = FactsOf(st);
    return true;
  }

  // The one conversion from stat, shared by lookups by path, by descriptor and by folder entry.
  // The facts a writer gives before its file is named can therefore be compared with those read
  // later by name.
  static FileFacts FactsOf(const struct stat& st) {
    FileFacts facts;
    facts.exists = true;
    facts.regular = S_ISREG(st.st_mode);
    facts.directory = S_ISDIR(st.st_mode);
    facts.mode = st.st_mode & 07777;
    facts.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005. The seconds are widened
    // to 64 bits before the multiplication.
    facts.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    facts.inode = static_cast<std::int64_t>(st.st_ino);
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    return facts;
  }

  bool ReadRegular(const std::string& path, std::size_t limit, std::string& bytes, FileFacts& facts,
                   std::string& error) override {
    bytes.clear();
    facts = FileFacts{};
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. O_NOCTTY keeps a terminal opened
    // here from becoming the program's controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failed(error, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int saved = errno;
      ::close(fd);
      return Failed(error, saved);
    }
    facts = FactsOf(st);
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      // ReadVdirFile looks for "regular" in this reason, and for "MiB" in the ones below, to
      // choose its own message. Both words must stay if the texts change.
      error = S_ISFIFO(st.st_mode) ? "it is a FIFO, not a regular file" : "it is not a regular file";
      return false;
    }
    if (facts.size > limit) {
      ::close(fd);
      error = "it is larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
      return false;
    }
    bytes.reserve(static_cast<std::size_t>(facts.size));
    if (!ReadAndClose(fd, limit + 1, bytes, error)) return false;
    // The file may have grown since fstat looked at it. Reading up to one byte past the limit
    // reveals that; bytes then still holds what was read.
    if (bytes.size() > limit) {
      error = "it is larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
      return false;
    }
    return true;
  }

  bool ResolveLinks(const std::string& path, std::string& resolved, std::string& error) override {
    // Given a null buffer, realpath allocates the result with malloc, so it is released with free
    // once copied.
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return Failed(error, errno);
    resolved = real;
    ::free(real);
    return true;
  }

  // Returns true for a larger file too, with limit + 1 bytes; the caller has to compare the size
  // with its limit.
  bool Read(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) override {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failed(error, errno);
    return ReadAndClose(fd, limit + 1, bytes, error);
  }

  std::unique_ptr<FileReader> OpenForReading(const std::string& path, std::string& error) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Failed(error, errno);
      return nullptr;
    }
    return std::make_unique<SystemReader>(fd);
  }

  bool ListRegularFiles(const std::string& folder, const FolderVisit& visit, std::string& error) override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return Failed(error, errno);
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      // The view points into the entry, which the next readdir may overwrite, so visit must copy a
      // name it wants to keep.
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st {};
      // Looked up relative to the open folder, with links followed. An entry whose stat fails,
      // such as a link to nothing or a file removed meanwhile, is passed over and the listing goes
      // on.
      if (::fstatat(fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) visit(name, FactsOf(st));
    }
    ::closedir(dir);
    return true;
  }

  std::unique_ptr<FileWriter> CreateUnique(const std::string& prefix, unsigned mode, std::string& name,
                                           std::string& error) override {
    // mkostemp writes the six characters over the X's in place, so afterwards pattern is the real
    // path.
    std::string pattern = prefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
      Failed(error, errno);
      return nullptr;
    }
    // mkostemp gives the file to its owner alone. fchmod sets the wanted permissions exactly, as
    // the umask does not apply to it; if it fails, the new file is removed again.
    if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(pattern.c_str());
      Failed(error, saved);
      return nullptr;
    }
    name = pattern;
    return std::make_unique<SystemWriter>(fd);
  }

  std::unique_ptr<FileWriter> CreateUnnamed(const std::string& folder, unsigned mode, bool& unsupported,
                                            std::string& error) override {
    unsupported = false;
    // The name is given through /proc/self/fd: without it, none.
    static const bool can_link = ::access("/proc/self/fd", X_OK) == 0;
    int fd = -1;
    if (can_link) fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
      // When the open was not tried, errno says nothing about it, so a code that counts as
      // unsupported stands in.
      const int e = can_link ? errno : EOPNOTSUPP;
      // EISDIR and EINVAL: a kernel or a file system without unnamed files.
      unsupported = e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == EMFILE || e == ENFILE;
      Failed(error, e);
      return nullptr;
    }
    auto writer = std::make_unique<SystemWriter>(fd);
    writer->MarkUnnamed();
    return writer;
  }

  std::unique_ptr<FileWriter> OpenForWriting(const std::string& path, std::string& error) override {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
      Failed(error, errno);
      return nullptr;
    }
    return std::make_unique<SystemWriter>(fd);
  }

  bool Rename(const std::string& from, const std::string& to, std::string& error) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return Failed(error, errno);
    return true;
  }

  bool RenameWithoutReplacing(const std::string& from, const std::string& to, bool& exists,
                              std::string& error) override {
    exists = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Kept in a variable because the link below, when tried, puts its own reason in its place;
    // exists is then judged by whichever call came last.
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      // A file system without the no-replace rename: a second link, which
      // is never made over an existing name, then the first one removed.
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
      }
      e = errno;
    }
    exists = e == EEXIST;
    return Failed(error, e);
  }

  // A folder opened only to flush it: flush(fd) says whether that worked.
  template <class Flush>
  static bool FlushFolder(const std::string& folder, std::string& error, Flush flush) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Failed(error, errno);
    // flush reports its failure through errno, which is saved before close can change it.
    const bool ok = flush(fd);
    const int saved = errno;
    ::close(fd);
    if (!ok) return Failed(error, saved);
    return true;
  }

  bool SyncFolder(const std::string& folder, std::string& error) override {
    // A file system that cannot flush a folder says EINVAL: nothing to do.
    return FlushFolder(folder, error, [](int fd) { return ::fsync(fd) == 0 || errno == EINVAL; });
  }

  bool SyncFileSystem(const std::string& folder, std::string& error) override {
    return FlushFolder(folder, error, [](int fd) { return ::syncfs(fd) == 0; });
  }

  bool MakeFolders(const std::string& folder, std::string& error) override {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Only ec tells of a failure: create_directories also returns false when the folder was there
    // already.
    if (ec) {
      error = ec.message();
      return false;
    }
    return true;
  }

  bool Remove(const std::string& path, std::string& error) override {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Failed(error, errno);
    return true;
  }

  bool MakePrivateFolder(const std::string& prefix, std::string& made, std::string& error) override {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) {
      error = ec.message();
      return false;
    }
    // A prefix of "import" under /tmp gives a name such as /tmp/import-a1B2c3. mkdtemp fills in
    // the ending and makes the folder open to its owner alone.
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return Failed(error, errno);
    made = pattern;
    return true;
  }

  bool RemoveFolder(const std::string& folder, std::string& error) override {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec) {
      error = ec.message();
      return false;
    }
    return true;
  }

  unsigned NewFileMode() override {
    // umask can be read only by setting it, so it is set to 0 and put back at once. The mask
    // belongs to the whole process; PrepareVdirFiles asks here before it starts its threads. A
    // mask of 022 gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
  }
  // PrepareVdirFiles starts several threads only on a yes here. It holds because each call works
  // on its own descriptor and the object has no fields.
  bool ServesThreads() const override { return true; }
};

}  // namespace

// Defined down here because it needs FactsOf from the class above, which itself makes SystemWriter
// objects.
bool SystemWriter::Facts(FileFacts& facts, std::string& error) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Failed(error, errno);
  facts = SystemFileSystem::FactsOf(st);
  return true;
}

// Looks the path up once for its facts and again to read it, unlike the override, which does both
// on one descriptor. The reasons contain the same "regular" and "MiB" that ReadVdirFile looks for.
bool FileSystem::ReadRegular(const std::string& path, std::size_t limit, std::string& bytes, FileFacts& facts,
                             std::string& error) {
  bytes.clear();
  if (!Facts(path, facts, error)) return false;
  if (!facts.exists) return Failed(error, ENOENT);
  if (!facts.regular) {
    error = "it is not a regular file";
    return false;
  }
  if (!Read(path, limit, bytes, error)) return false;
  if (bytes.size() > limit) {
    error = "it is larger than " + std::to_string(limit / (1024 * 1024)) + " MiB";
    return false;
  }
  return true;
}

FileSystem& SystemFiles() {
  // Made on the first call, and only once even when several threads call at the same time.
  static SystemFileSystem files;
  return files;
}

}  // namespace morvane
