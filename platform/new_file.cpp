// New files put in place whole, and private work folders.
#include "platform/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace morvane {

namespace {

// A name without a slash lies in the current folder, and one directly under the root gives "/"
// rather than an empty string; "out/a.txt" gives "out".
std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool MakeFileBeside(const std::string& path, std::string& made, std::string& error) {
  // mkstemp writes the unique ending over the six X's in place, so it gets a writable copy with
  // its own null at the end.
  std::vector<char> name(path.begin(), path.end());
  const std::string tail = ".new-XXXXXX";
  name.insert(name.end(), tail.begin(), tail.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // The mask can only be read by setting it, so it is put back at once. mkstemp makes the file
  // 0600; with a mask of 022 the fchmod widens that to 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  made.assign(name.data());
  return true;
}

bool PlaceWithoutReplacing(const std::string& from, const std::string& to, bool& exists, std::string& error) {
  exists = false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      // A file system without the no-replace rename: a second link, which
      // is never made over an existing name, then the first one removed.
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        e = 0;
      } else {
        e = errno;
      }
    }
    if (e != 0) {
      // Both the rename and the link report a taken name as EEXIST, which tells the caller that
      // case from other failures.
      exists = e == EEXIST;
      error = std::strerror(e);
      return false;
    }
  }
  // The new name is an entry in the folder, so the folder is what gets synced; this does not cover
  // the file's contents. A folder that cannot be opened does not fail the call, as the file is
  // already in place.
  const int dir = ::open(DirectoryOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool MakePrivateFolder(const std::string& prefix, std::string& made, std::string& error) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp fills in the X's inside pattern itself and gives the folder mode 0700.
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  made = pattern;
  return true;
}

}  // namespace morvane
