// Listing, reading, atomic writing and removal of the files of a vdir, over
// the file seam.
#include "platform/files/vdir_files.h"

#include <cstdint>

namespace morvane {

namespace {

// Beyond this many files a group is flushed with one sync of the file
// system instead of one per file.
constexpr std::size_t kSyncEachUpTo = 16;

std::string Reason(const std::string& what, const std::string& path, const std::string& why) {
  return "cannot " + what + " " + path + ": " + why;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool EndsInVcf(const std::string& name) {
  const std::size_t n = name.size();
  if (n < 5 || name[0] == '.') return false;
  const char* e = name.data() + n - 4;
  return e[0] == '.' && (e[1] | 0x20) == 'v' && (e[2] | 0x20) == 'c' && (e[3] | 0x20) == 'f';
}

VdirStat StatOf(const FileFacts& facts) {
  return {static_cast<std::int64_t>(facts.size), facts.mtime_ns, facts.inode};
}

bool SyncFolder(FileSystem& files, const std::string& dir, std::string& error) {
  std::string why;
  if (files.SyncFolder(dir, why)) return true;
  error = Reason("flush the folder", dir, why);
  return false;
}

}  // namespace

bool ListVdir(const std::string& dir, std::vector<VdirEntry>& entries, bool& missing, std::string& error,
              FileSystem& files) {
  entries.clear();
  missing = false;
  FileFacts facts;
  std::string why;
  if (!files.Facts(dir, facts, why)) {
    error = Reason("read the folder", dir, why);
    return false;
  }
  if (!facts.exists) {
    missing = true;
    return true;
  }
  std::vector<FolderEntry> found;
  if (!files.ListRegularFiles(dir, found, why)) {
    error = Reason("read the folder", dir, why);
    return false;
  }
  for (auto& [name, file] : found)
    if (EndsInVcf(name)) entries.push_back({std::move(name), StatOf(file)});
  return true;
}

bool MakeVdir(const std::string& dir, std::string& error, FileSystem& files) {
  std::string why;
  if (files.MakeFolders(dir, why)) return true;
  error = "cannot make the folder " + dir + ": " + why;
  return false;
}

bool ReadVdirFile(const std::string& dir, const std::string& name, std::string& bytes, std::string& error,
                  FileSystem& files) {
  const std::string path = Join(dir, name);
  std::string why;
  if (files.Read(path, SIZE_MAX - 1, bytes, why)) return true;
  error = Reason("read", path, why);
  return false;
}

bool WriteVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                    FileSystem& file_system) {
  if (files.empty()) return true;
  FileSystem& fs = file_system;
  const bool each = files.size() <= kSyncEachUpTo;
  const unsigned mode = fs.NewFileMode();
  std::vector<std::string> temps;
  temps.reserve(files.size());
  auto drop_temps = [&] {
    std::string ignored;
    for (const auto& t : temps) fs.Remove(t, ignored);
  };
  std::string why;
  for (const auto& f : files) {
    // Hidden, and not ending in ".vcf": no reader takes it for a card.
    std::string temp;
    const auto writer = fs.CreateUnique(Join(dir, "." + f.name + "."), mode, temp, why);
    if (!writer) {
      error = Reason("write", Join(dir, f.name), why);
      drop_temps();
      return false;
    }
    temps.push_back(temp);
    if (!writer->Write(f.bytes, why) || (each && !writer->Sync(why)) || !writer->Close(why)) {
      error = Reason("write", Join(dir, f.name), why);
      drop_temps();
      return false;
    }
  }
  if (!each && !fs.SyncFileSystem(dir, why)) {
    error = Reason("flush the files of", dir, why);
    drop_temps();
    return false;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string path = Join(dir, files[i].name);
    FileFacts facts;
    if (!fs.Rename(temps[i], path, why) || !fs.Facts(path, facts, why)) {
      error = Reason("write", path, why);
      temps.erase(temps.begin(), temps.begin() + static_cast<std::ptrdiff_t>(i));
      drop_temps();
      return false;
    }
    files[i].stat = StatOf(facts);
  }
  return SyncFolder(fs, dir, error);
}

bool RemoveVdirFiles(const std::string& dir, const std::vector<std::string>& names, std::string& error,
                     FileSystem& files) {
  if (names.empty()) return true;
  std::string why;
  for (const auto& n : names) {
    const std::string path = Join(dir, n);
    if (!files.Remove(path, why)) {
      error = Reason("remove", path, why);
      return false;
    }
  }
  return SyncFolder(files, dir, error);
}

}  // namespace morvane
