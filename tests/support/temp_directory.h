// A fresh, empty directory of one test's own under the system's temporary
// folder, removed with all it holds when the object goes. While it lives it
// can be made the working directory (Enter); the one before is restored at
// the end, before the removal.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvane::testing {

class TempDirectory {
 public:
  // PREFIX begins the directory's name; a unique ending follows it.
  explicit TempDirectory(const std::string& prefix = "morvane-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("no temporary directory could be made from " + pattern);
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ec;
    if (!old_working_.empty()) std::filesystem::current_path(old_working_, ec);
    // A test may have taken the write permission away from the directory.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // NAME inside the directory.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // Makes the directory (or FOLDER inside it) the working directory until
  // the end.
  void Enter(const std::filesystem::path& folder = {}) {
    if (old_working_.empty()) old_working_ = std::filesystem::current_path();
    std::filesystem::current_path(folder.empty() ? path_ : path_ / folder);
  }

 private:
  std::filesystem::path path_, old_working_;
};

}  // namespace morvane::testing
