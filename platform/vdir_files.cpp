// Listing, reading, atomic writing and removal of the files of a vdir.
#include "platform/vdir_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace morvane {

namespace {

// Beyond this many files a group is flushed with one sync of the file
// system instead of one per file.
constexpr std::size_t kSyncEachUpTo = 16;

std::string Reason(const std::string& what, const std::string& path, int error_number) {
  return "cannot " + what + " " + path + ": " + std::strerror(error_number);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Five bytes is the least that leaves a character before ".vcf". The | 0x20 folds ASCII capitals,
// so "A.VCF" counts too. Refusing a leading dot also keeps the temporary files of WriteVdirFiles
// out of a listing.
bool EndsInVcf(const char* name, std::size_t n) {
  if (n < 5 || name[0] == '.') return false;
  const char* e = name + n - 4;
  return e[0] == '.' && (e[1] | 0x20) == 'v' && (e[2] | 0x20) == 'c' && (e[3] | 0x20) == 'f';
}

// The modification time becomes one count of nanoseconds: 2 s and 5 ns give 2000000005.
VdirStat StatOf(const struct stat& st) {
  return {static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<std::int64_t>(st.st_ino)};
}

// One write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
// repeated.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes sets no errno, so one is set here for the caller's message.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A rename or unlink changes the folder, not the file, so it is the folder that must be flushed
// for the change to outlast a crash.
bool SyncDirectory(const std::string& dir, std::string& error) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = Reason("flush the folder", dir, errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

// A folder that does not exist is no error: the result is true, with missing set and entries
// empty.
bool ListVdir(const std::string& dir, std::vector<VdirEntry>& entries, bool& missing, std::string& error) {
  entries.clear();
  missing = false;
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return true;
    }
    error = Reason("read the folder", dir, errno);
    return false;
  }
  // On success d owns dfd and closedir closes it; only when this call fails must dfd be closed by
  // hand.
  DIR* d = ::fdopendir(dfd);
  if (d == nullptr) {
    error = Reason("read the folder", dir, errno);
    ::close(dfd);
    return false;
  }
  errno = 0;
  while (const dirent* e = ::readdir(d)) {
    const std::size_t n = std::strlen(e->d_name);
    if (!EndsInVcf(e->d_name, n)) continue;
    struct stat st {};
    if (::fstatat(dfd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
    entries.push_back({std::string(e->d_name, n), StatOf(st)});
  }
  const int saved = errno;
  ::closedir(d);
  if (saved != 0) {
    error = Reason("read the folder", dir, saved);
    return false;
  }
  return true;
}

bool MakeVdir(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot make the folder " + dir + ": " + ec.message();
    return false;
  }
  return true;
}

bool ReadVdirFile(const std::string& dir, const std::string& name, std::string& bytes, std::string& error) {
  const std::string path = Join(dir, name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Reason("read", path, errno);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Reason("read", path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Works in phases over the whole group: write the temporaries, flush their data, rename, flush the
// folder. Renaming before the data is flushed could leave a card's name on an empty file after a
// crash. Each file is replaced whole or not at all, but the group is not: a failure while renaming
// leaves the earlier files replaced.
bool WriteVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error) {
  if (files.empty()) return true;
  const bool each = files.size() <= kSyncEachUpTo;
  // The umask can be read only by setting it, so it is put back at once. mkstemp makes files
  // private to the owner; the fchmod below gives them the usual mode, 0644 under a umask of 022.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  std::vector<std::string> temps;
  temps.reserve(files.size());
  auto drop_temps = [&temps] {
    for (const auto& t : temps) ::unlink(t.c_str());
  };
  for (const auto& f : files) {
    // The temporary lies in the same folder because rename cannot cross file systems.
    std::string temp = Join(dir, "." + f.name + ".XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
      error = Reason("write", Join(dir, f.name), errno);
      drop_temps();
      return false;
    }
    // Noted before the next step that can fail, so that drop_temps finds it; temps[i] always
    // belongs to files[i].
    temps.push_back(temp);
    if (::fchmod(fd, 0666 & ~mask) != 0 || !WriteAll(fd, f.bytes) || (each && ::fsync(fd) != 0)) {
      error = Reason("write", Join(dir, f.name), errno);
      ::close(fd);
      drop_temps();
      return false;
    }
    if (::close(fd) != 0) {
      error = Reason("write", Join(dir, f.name), errno);
      drop_temps();
      return false;
    }
  }
  if (!each) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::syncfs(fd) != 0) {
      error = Reason("flush the files of", dir, errno);
      if (fd >= 0) ::close(fd);
      drop_temps();
      return false;
    }
    ::close(fd);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = Join(dir, files[i].name);
    struct stat st {};
    // The stat is taken under the final name, in the same form ListVdir reports.
    if (::rename(temps[i].c_str(), path.c_str()) != 0 || ::stat(path.c_str(), &st) != 0) {
      error = Reason("write", path, errno);
      // Temporaries before i already bear their final names, so only those from i on are left to
      // drop: a failure at i = 2 of 5 drops the last three.
      temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
      drop_temps();
      return false;
    }
    files[i].stat = StatOf(st);
  }
  return SyncDirectory(dir, error);
}

bool RemoveVdirFiles(const std::string& dir, const std::vector<std::string>& names, std::string& error) {
  if (names.empty()) return true;
  for (const auto& n : names) {
    const std::string path = Join(dir, n);
    // A file already gone counts as removed. Any other failure stops here, with the names before
    // it already unlinked.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      error = Reason("remove", path, errno);
      return false;
    }
  }
  return SyncDirectory(dir, error);
}

}  // namespace morvane
