// The files of a vdir: a folder with one vCard per file (name.vcf). Lists
// them with what tells a changed file from an unchanged one without reading
// it (size, change time in nanoseconds, inode), reads one whole (a regular
// file only, never waiting, up to a size limit), writes a group of them
// atomically and removes them, all through the file seam; tells a folder by
// what it is (device, inode, resolved path) and keeps two syncs of one
// folder from running at once.
//
// Writing: a new file's bytes go to a file in the folder that has no name
// yet, are flushed to the disk (each file on its own, or the whole file
// system at once for a big group), and the file then takes its name, but
// only if nothing has taken the name meanwhile. A file that replaces one,
// or a new file where the file system has no unnamed files, goes the same
// way through a hidden temporary file beside it, renamed over the name
// only if the file there is still the one that was read (or, for a new
// file, if nothing is there). The folder is flushed once at the end. A
// crash leaves every file either as it was or complete, never cut short;
// an unnamed file goes with the process, and temporary files start with
// "." and end in ".sync-" and six characters, so no reader of the folder
// takes them for cards and the next sync finds and removes those a
// cut-short sync left.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/vdir_listing.h"
#include "platform/files/vdir_stat.h"

namespace morvane {


// The largest contact file read; a larger one is left alone with a message.
constexpr std::size_t kVdirFileLimit = 16u << 20;

// The regular files of dir whose names end in ".vcf" (any case) and do not
// start with "."; leftovers gets the temporary files of cut-short writes.
// missing is set (and true returned) when dir does not exist; false with
// error when it cannot be read or is not a folder.
bool ListVdir(const std::string& dir, VdirListing& entries, std::vector<std::string>& leftovers,
              bool& missing, std::string& error, FileSystem& files = SystemFiles());

// What a folder is, whatever its spelling: the file system and inode of
// the folder itself (symbolic links followed) and its path with every link
// resolved.
struct VdirIdentity {
  std::uint64_t device = 0;
  std::int64_t inode = 0;
  std::string path;
};
bool IdentifyVdir(const std::string& dir, VdirIdentity& identity, std::string& error,
                  FileSystem& files = SystemFiles());

// Makes dir (and its parents) when missing.
bool MakeVdir(const std::string& dir, std::string& error, FileSystem& files = SystemFiles());

// One contact file, whole; stat is that of what was read. False with error
// (a reason for a message) when it is gone, not a regular file, larger than
// kVdirFileLimit or unreadable.
bool ReadVdirFile(const std::string& dir, const std::string& name, std::string& bytes, VdirStat& stat,
                  std::string& error, FileSystem& files = SystemFiles());

struct VdirWrite {
  std::string name;
  std::string bytes;
  // The file that the new bytes replace, as it was read; none for a new
  // file, which must not exist.
  std::optional<VdirStat> replaces;
  VdirStat stat;                        // of the file written, set by WriteVdirFiles
  bool changed_meanwhile = false;       // set when the file there was not the one read: nothing written
  bool skip = false;                    // not to be placed after all (PlaceVdirFiles)
  std::string temp;                     // the temporary file, once prepared
  std::shared_ptr<FileWriter> unnamed;  // or the new file without a name, once prepared
  bool stat_known = false;              // stat was taken when it was written
};

// Writes every file of files as described above. On a failure error names
// the file; the files renamed before it are complete.
bool WriteVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                    FileSystem& file_system = SystemFiles());

// The two halves of WriteVdirFiles, so that the slow one (the bytes written
// and flushed to the disk) can run before a lock is taken and the quick one
// (each file checked and renamed into place, the folder flushed) under it.
// A file marked skip is not placed; its temporary file goes. After a
// failure of either, no temporary file is left.
bool PrepareVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                      FileSystem& file_system = SystemFiles());
bool PlaceVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                    FileSystem& file_system = SystemFiles());
// Removes the temporary files of prepared files not placed.
void DropVdirTemps(std::vector<VdirWrite>& files, FileSystem& file_system = SystemFiles());

struct VdirRemoval {
  std::string name;
  VdirStat stat;                   // as it was read: a file changed since stays
  bool changed_meanwhile = false;  // set when it was kept for that
};

// Removes the named files that are still as they were, and flushes the folder.
bool RemoveVdirFiles(const std::string& dir, std::vector<VdirRemoval>& names, std::string& error,
                     FileSystem& files = SystemFiles());

// Removes leftovers of ListVdir (the caller holds the folder's VdirLock).
void RemoveVdirLeftovers(const std::string& dir, const std::vector<std::string>& leftovers,
                         FileSystem& files = SystemFiles());

// The folder held for one sync at a time: a lock on the folder itself,
// which ends with the process however it ends.
class VdirLock {
 public:
  VdirLock() = default;
  ~VdirLock();
  VdirLock(const VdirLock&) = delete;
  VdirLock& operator=(const VdirLock&) = delete;
  // False with error when another sync holds it or it cannot be taken;
  // busy tells the first from the second.
  bool Take(const std::string& dir, bool& busy, std::string& error);

 private:
  int fd_ = -1;
};

}  // namespace morvane
