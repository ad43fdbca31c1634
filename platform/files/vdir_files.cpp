// Listing, reading, atomic writing and removal of the files of a vdir, over
// the file seam; the folder's identity and its lock.
#include "platform/files/vdir_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

namespace morvane {

namespace {

// Beyond this many files a group is flushed with one sync of the file
// system instead of one per file.
constexpr std::size_t kSyncEachUpTo = 16;

// A big group is made on up to this many threads, each given at least
// kFilesPerThread files.
constexpr std::size_t kPrepareThreads = 4;
constexpr std::size_t kFilesPerThread = 128;

// The ending of a temporary file before its six unique characters.
constexpr std::string_view kTempMark = ".sync-";

std::string Reason(const std::string& what, const std::string& path, const std::string& why) {
  return "cannot " + what + " " + path + ": " + why;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

bool EndsInVcf(std::string_view name) {
  const std::size_t n = name.size();
  if (n < 5) return false;
  const char* e = name.data() + n - 4;
  return e[0] == '.' && (e[1] | 0x20) == 'v' && (e[2] | 0x20) == 'c' && (e[3] | 0x20) == 'f';
}

// ".NAME.vcf.sync-XXXXXX" (made by WriteVdirFiles), or ".NAME.vcf.XXXXXX"
// as earlier versions made them.
bool IsLeftover(std::string_view name) {
  if (name.size() < 1 + 5 + 7 || name[0] != '.') return false;
  std::string_view head = name.substr(0, name.size() - 6);
  for (const char c : name.substr(name.size() - 6))
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  if (head.size() > kTempMark.size() && head.substr(head.size() - kTempMark.size()) == kTempMark)
    head.remove_suffix(kTempMark.size());
  else if (head.back() == '.')
    head.remove_suffix(1);
  else
    return false;
  return EndsInVcf(head.substr(1));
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

bool ListVdir(const std::string& dir, VdirListing& entries, std::vector<std::string>& leftovers,
              bool& missing, std::string& error, FileSystem& files) {
  entries.clear();
  leftovers.clear();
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
  const bool listed = files.ListRegularFiles(
      dir,
      [&](std::string_view name, const FileFacts& file) {
        if (name[0] != '.' && EndsInVcf(name)) entries.Add(name, StatOf(file));
        else if (IsLeftover(name))
          leftovers.emplace_back(name);
      },
      why);
  if (listed) return true;
  entries.clear();
  leftovers.clear();
  error = Reason("read the folder", dir, why);
  return false;
}

bool IdentifyVdir(const std::string& dir, VdirIdentity& identity, std::string& error, FileSystem& files) {
  FileFacts facts;
  std::string why;
  if (!files.Facts(dir, facts, why) || !files.ResolveLinks(dir, identity.path, why)) {
    error = Reason("read the folder", dir, why);
    return false;
  }
  identity.device = facts.device;
  identity.inode = facts.inode;
  return true;
}

bool MakeVdir(const std::string& dir, std::string& error, FileSystem& files) {
  std::string why;
  if (files.MakeFolders(dir, why)) return true;
  error = "cannot make the folder " + dir + ": " + why;
  return false;
}

bool ReadVdirFile(const std::string& dir, const std::string& name, std::string& bytes, VdirStat& stat,
                  std::string& error, FileSystem& files) {
  FileFacts facts;
  std::string why;
  const bool ok = files.ReadRegular(Join(dir, name), kVdirFileLimit, bytes, facts, why);
  stat = StatOf(facts);
  if (ok) return true;
  error = "cannot be read: " + why;
  if (why.find("MiB") != std::string::npos)
    error = "is larger than " + std::to_string(kVdirFileLimit >> 20) + " MiB, the most a contact may take";
  else if (why.find("regular") != std::string::npos)
    error = "is not a regular file (" + why + ")";
  bytes.clear();
  bytes.shrink_to_fit();
  return false;
}

namespace {

// One file of a group made and written, flushed (when each is flushed on
// its own) and looked at; unnamed says whether the file system makes files
// without a name (cleared when it turns out not to).
bool PrepareOne(FileSystem& fs, const std::string& dir, unsigned mode, bool each, bool& unnamed, VdirWrite& f,
                std::string& error) {
  std::string why;
  f.stat_known = false;
  std::unique_ptr<FileWriter> writer;
  bool unsupported = true;
  // A new file is made without a name; it takes its name once placed.
  if (!f.replaces && unnamed) {
    writer = fs.CreateUnnamed(dir, mode, unsupported, why);
    if (!writer && !unsupported) {
      error = Reason("write", Join(dir, f.name), why);
      return false;
    }
    unnamed = !unsupported;
  }
  // Hidden, and not ending in ".vcf": no reader takes it for a card.
  if (!writer) writer = fs.CreateUnique(Join(dir, "." + f.name + std::string(kTempMark)), mode, f.temp, why);
  if (!writer) {
    f.temp.clear();
    error = Reason("write", Join(dir, f.name), why);
    return false;
  }
  if (!writer->Write(f.bytes, why) || (each && !writer->Sync(why))) {
    error = Reason("write", Join(dir, f.name), why);
    return false;
  }
  // The size, time and inode are those it keeps once named.
  FileFacts facts;
  std::string unknown;
  if (writer->Facts(facts, unknown)) {
    f.stat = StatOf(facts);
    f.stat_known = true;
  }
  if (f.temp.empty()) {
    f.unnamed = std::move(writer);
  } else if (!writer->Close(why)) {
    error = Reason("write", Join(dir, f.name), why);
    return false;
  }
  return true;
}

}  // namespace

bool PrepareVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                      FileSystem& file_system) {
  if (files.empty()) return true;
  FileSystem& fs = file_system;
  const bool each = files.size() <= kSyncEachUpTo;
  const unsigned mode = fs.NewFileMode();
  // The first alone (it tells whether files can be made without a name),
  // then a big group on a few threads: making a file costs the file system
  // far more than writing a contact's bytes, and much of it is done in
  // parallel (the names are given one at a time when placed).
  bool unnamed = true;
  if (!PrepareOne(fs, dir, mode, each, unnamed, files[0], error)) {
    DropVdirTemps(files, fs);
    return false;
  }
  const std::size_t rest = files.size() - 1;
  const std::size_t threads =
      fs.ServesThreads() ? std::min<std::size_t>({kPrepareThreads, rest / kFilesPerThread,
                                                   std::max(1u, std::thread::hardware_concurrency())})
                         : 0;
  std::vector<std::string> errors(std::max<std::size_t>(threads, 1));
  std::atomic<std::size_t> next{1};
  std::atomic<bool> failed{false};
  const auto work = [&](std::size_t t) {
    bool own_unnamed = unnamed;
    for (std::size_t i; !failed && (i = next++) < files.size();)
      if (!PrepareOne(fs, dir, mode, each, own_unnamed, files[i], errors[t])) failed = true;
  };
  if (threads <= 1) {
    work(0);
  } else {
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work, t);
    for (auto& t : pool) t.join();
  }
  if (failed) {
    for (const auto& e : errors)
      if (!e.empty()) {
        error = e;
        break;
      }
    DropVdirTemps(files, fs);
    return false;
  }
  std::string why;
  if (!each && !fs.SyncFileSystem(dir, why)) {
    error = Reason("flush the files of", dir, why);
    DropVdirTemps(files, fs);
    return false;
  }
  return true;
}

void DropVdirTemps(std::vector<VdirWrite>& files, FileSystem& file_system) {
  std::string ignored;
  for (auto& f : files) {
    if (!f.temp.empty()) file_system.Remove(f.temp, ignored);
    f.temp.clear();
    f.unnamed.reset();  // an unnamed file goes when closed
  }
}

bool PlaceVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                    FileSystem& file_system) {
  if (files.empty()) return true;
  FileSystem& fs = file_system;
  std::string why, ignored;
  bool placed = false;
  for (auto& f : files) {
    if (f.temp.empty() && !f.unnamed) continue;
    if (f.skip) {
      if (!f.temp.empty()) fs.Remove(f.temp, ignored);
      f.temp.clear();
      f.unnamed.reset();
      continue;
    }
    const std::string path = Join(dir, f.name);
    if (f.unnamed) {
      // Never put over a file that took the name meanwhile: the link refuses.
      bool exists = false;
      const bool ok = f.unnamed->LinkAs(path, exists, why);
      if (!ok && exists) {
        f.changed_meanwhile = true;
        f.unnamed.reset();
        continue;
      }
      if (!ok || !f.unnamed->Close(why)) {
        error = Reason("write", path, why);
        DropVdirTemps(files, fs);
        return false;
      }
      f.unnamed.reset();
      placed = true;
      continue;
    }
    FileFacts facts;
    // Replaced only while it is still the file that was read: one that
    // another program wrote meanwhile waits for the next sync. (A new file
    // is never put over one: its rename itself refuses.)
    if (f.replaces && !fs.Facts(path, facts, why)) {
      error = Reason("write", path, why);
      DropVdirTemps(files, fs);
      return false;
    }
    const bool as_read = !f.replaces || (facts.exists && facts.regular && StatOf(facts) == *f.replaces);
    bool ok = as_read, exists = false;
    if (ok && f.replaces) ok = fs.Rename(f.temp, path, why);
    else if (ok)
      ok = fs.RenameWithoutReplacing(f.temp, path, exists, why);
    if (!as_read || exists) {
      f.changed_meanwhile = true;
      fs.Remove(f.temp, ignored);
      f.temp.clear();
      continue;
    }
    if (!ok || (!f.stat_known && !fs.Facts(path, facts, why))) {
      error = Reason("write", path, why);
      DropVdirTemps(files, fs);
      return false;
    }
    f.temp.clear();
    if (!f.stat_known) f.stat = StatOf(facts);
    placed = true;
  }
  return !placed || SyncFolder(fs, dir, error);
}

bool WriteVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                    FileSystem& file_system) {
  return PrepareVdirFiles(dir, files, error, file_system) && PlaceVdirFiles(dir, files, error, file_system);
}

bool RemoveVdirFiles(const std::string& dir, std::vector<VdirRemoval>& names, std::string& error,
                     FileSystem& files) {
  if (names.empty()) return true;
  std::string why;
  for (auto& n : names) {
    const std::string path = Join(dir, n.name);
    FileFacts facts;
    if (!files.Facts(path, facts, why)) {
      error = Reason("remove", path, why);
      return false;
    }
    if (facts.exists && StatOf(facts) != n.stat) {
      n.changed_meanwhile = true;
      continue;
    }
    if (!files.Remove(path, why)) {
      error = Reason("remove", path, why);
      return false;
    }
  }
  return SyncFolder(files, dir, error);
}

void RemoveVdirLeftovers(const std::string& dir, const std::vector<std::string>& leftovers,
                         FileSystem& files) {
  std::string ignored;
  for (const auto& name : leftovers) files.Remove(Join(dir, name), ignored);
}

VdirLock::~VdirLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool VdirLock::Take(const std::string& dir, bool& busy, std::string& error) {
  busy = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error = Reason("open the folder", dir, std::strerror(errno));
    return false;
  }
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    busy = errno == EWOULDBLOCK;
    error = busy ? "another sync of " + dir + " is running"
                 : Reason("lock the folder", dir, std::strerror(errno));
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

}  // namespace morvane
