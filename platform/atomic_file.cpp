/*
 * Fills a temporary file next to the target and renames it into place as the last step that can
 * fail, so each earlier error leaves the old content alone. Permissions are worked out first, then
 * come the bytes, the flush, the close and the rename, in that order. The failure paths save errno
 * before cleaning up, because the message is built from it.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace morvane {

namespace {

std::string Reason(const std::string& path, const char* what, int error_number) {
  return std::string("cannot ") + what + " " + path + ": " + std::strerror(error_number);
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write of zero bytes sets no errno, so one is supplied for the caller's message and the
    // loop cannot spin.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  // The new file keeps the old one's permissions; a first file gets the
  // usual ones (0666 less the umask).
  mode_t mode;
  struct stat old_stat {};
  if (::stat(path.c_str(), &old_stat) == 0) {
    mode = old_stat.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  std::string temp_name = path + ".new-XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> temp(temp_name.begin(), temp_name.end());
  temp.push_back('\0');
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = Reason(path, "write", errno);
    return false;
  }
  temp_name.assign(temp.data());

  auto fail = [&](const char* what) {
    const int saved = errno;
    ::unlink(temp_name.c_str());
    error = Reason(path, what, saved);
    return false;
  };

  // mkstemp creates the file for its owner alone, hence the fchmod.
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("write");
  }
  if (::close(fd) != 0) return fail("write");
  if (::rename(temp_name.c_str(), path.c_str()) != 0) return fail("replace");

  // Make the rename itself durable.
  const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  error.clear();
  return true;
}

}  // namespace morvane
