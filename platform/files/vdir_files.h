// The files of a vdir: a folder with one vCard per file (name.vcf). Lists
// them with what tells a changed file from an unchanged one without reading
// it (size, change time in nanoseconds, inode), reads one whole, writes a
// group of them atomically and removes them, all through the file seam.
//
// Writing: each file's bytes go to a hidden temporary file beside it, are
// flushed to the disk (each file on its own, or the whole file system at
// once for a big group), and are then renamed over the name; the folder is
// flushed once at the end. A crash leaves every file either as it was or
// complete, never cut short; temporary files start with "." and do not
// end in ".vcf", so no reader of the folder takes them for cards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace morvane {

struct VdirStat {
  std::int64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t inode = 0;
  friend bool operator==(const VdirStat&, const VdirStat&) = default;
};

struct VdirEntry {
  std::string name;  // file name inside the folder
  VdirStat stat;
};

// The regular files of dir whose names end in ".vcf" (any case) and do not
// start with ".". missing is set (and true returned) when dir does not
// exist; false with error when it cannot be read or is not a folder.
bool ListVdir(const std::string& dir, std::vector<VdirEntry>& entries, bool& missing, std::string& error,
              FileSystem& files = SystemFiles());

// Makes dir (and its parents) when missing.
bool MakeVdir(const std::string& dir, std::string& error, FileSystem& files = SystemFiles());

bool ReadVdirFile(const std::string& dir, const std::string& name, std::string& bytes, std::string& error,
                  FileSystem& files = SystemFiles());

struct VdirWrite {
  std::string name;
  std::string bytes;
  VdirStat stat;  // of the file written, set by WriteVdirFiles
};

// Writes every file of files as described above. On a failure error names
// the file; the files renamed before it are complete.
bool WriteVdirFiles(const std::string& dir, std::vector<VdirWrite>& files, std::string& error,
                    FileSystem& file_system = SystemFiles());

// Removes the named files and flushes the folder.
bool RemoveVdirFiles(const std::string& dir, const std::vector<std::string>& names, std::string& error,
                     FileSystem& files = SystemFiles());

}  // namespace morvane
