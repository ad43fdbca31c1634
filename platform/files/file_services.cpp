// The file services over the seam: reading whole, atomic replacement, names
// found and listed.
#include "platform/files/file_services.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <streambuf>
#include <system_error>

namespace morvane {
namespace {

// A stream's buffer that hands full blocks to a FileWriter; the first
// failure is kept, and the stream goes bad.
class WriterBuffer : public std::streambuf {
 public:
  explicit WriterBuffer(FileWriter& writer) : writer_(writer), block_(1 << 16) {
    // The put area spans the whole block, so overflow comes only once 65536 bytes are pending or
    // when something flushes.
    setp(block_.data(), block_.data() + block_.size());
  }
  const std::string& Error() const { return error_; }

 protected:
  // Flush empties the put area first, which makes room for ch. An eof as ch means there is nothing
  // to store, and not_eof turns it into a value that does not read as failure.
  int_type overflow(int_type ch) override {
    if (!Flush()) return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(ch);
      pbump(1);
    }
    return traits_type::not_eof(ch);
  }
  int sync() override { return Flush() ? 0 : -1; }

 private:
  // The view of the pending bytes is taken before setp moves the put pointer back to the start;
  // the bytes stay in block_ until the write is done. After one failure every later flush is
  // refused, so no bytes can follow a gap.
  bool Flush() {
    if (!error_.empty()) return false;
    const std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(block_.data(), block_.data() + block_.size());
    if (pending.empty() || writer_.Write(pending, error_)) return true;
    // A non-empty error_ is what marks the buffer as failed, so a writer that gives no reason
    // still gets a text here.
    if (error_.empty()) error_ = "the write failed";
    return false;
  }
  FileWriter& writer_;
  std::vector<char> block_;
  std::string error_;
};

std::string Reason(const char* what, const std::string& path, const std::string& why) {
  return std::string("cannot ") + what + " " + path + ": " + why;
}

// Writes through write into writer and closes it, synced when sync is
// true. False with error set.
bool WriteAndClose(FileWriter& writer, const ContentWriter& write, bool sync, const std::string& path,
                   std::string& error) {
  WriterBuffer buffer(writer);
  std::ostream out(&buffer);
  std::string why;
  if (!write(out, error)) {
    // The callback's own error stands, so a reason from Close goes to a string that is dropped.
    // Bytes still in the buffer are not written.
    std::string ignored;
    writer.Close(ignored);
    return false;
  }
  const int saved = errno;
  out.flush();
  if (!out || !buffer.Error().empty()) {
    std::string ignored;
    writer.Close(ignored);
    error = Reason("write", path, buffer.Error().empty() ? "the disk may be full" : buffer.Error());
    errno = saved;
    return false;
  }
  // Sync comes after the flush, when the writer has all the bytes, and before Close. A failure of
  // Close counts as a failed write too.
  if ((sync && !writer.Sync(why)) || !writer.Close(why)) {
    error = Reason("write", path, why);
    return false;
  }
  return true;
}

bool IsPlainName(std::string_view name) {
  // The explicit length 3 keeps the NUL in the set of refused characters; a plain literal would
  // end before it. Without separators or dot names, the name can only mean an entry of the folder
  // itself.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The names of folder's regular files in spelling.
std::vector<std::string> NamesIn(FileSystem& files, const std::string& folder, NameSpelling spelling) {
  std::vector<std::string> names;
  std::string error;
  const bool listed = files.ListRegularFiles(
      folder,
      [&](std::string_view name, const FileFacts&) {
        // Under kCodePage437 a stored name that ShownName refuses is left out of the list.
        if (spelling == NameSpelling::kBytes) names.emplace_back(name);
        else if (std::string shown; ShownName(std::string(name), shown))
          names.push_back(std::move(shown));
      },
      error);
  // A listing that broke off halfway counts as no names, not as a partial list.
  if (!listed) names.clear();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

SmallFile ReadSmallFile(FileSystem& files, const std::string& path, std::size_t limit, std::string& bytes,
                        std::string& error) {
  if (!files.Read(path, limit, bytes, error)) return SmallFile::kFailed;
  // Content of exactly limit bytes is accepted; one byte more empties bytes and gives kTooLarge,
  // for which error need not hold a reason.
  if (bytes.size() > limit) {
    bytes.clear();
    return SmallFile::kTooLarge;
  }
  return SmallFile::kRead;
}

bool ReplaceFile(FileSystem& files, const std::string& path, std::string_view bytes, std::string& error) {
  return ReplaceFileWith(
      files, path,
      [&](std::ostream& out, std::string&) {
        // The callback returns true even when this write fails; WriteAndClose finds the failure in
        // the stream's state after its flush.
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return true;
      },
      error);
}

bool ReplaceFileWith(FileSystem& files, const std::string& path, const ContentWriter& write,
                     std::string& error) {
  // An existing file: the file a link leads to, with its permissions; a
  // first file gets the usual ones.
  std::string target = path, why;
  FileFacts facts;
  if (!files.Facts(path, facts, why)) {
    error = Reason("write", path, why);
    return false;
  }
  // Renaming onto the link's own path would put a regular file in place of the link, so the target
  // is resolved first.
  if (facts.exists && !files.ResolveLinks(path, target, why)) {
    error = Reason("write", path, why);
    return false;
  }
  const unsigned mode = facts.exists ? facts.mode : files.NewFileMode();

  std::string temporary;
  // The temporary name extends the target's, so both lie in one folder and the rename stays within
  // one file system. For "/a/n.pad" the prefix is "/a/n.pad.new-".
  std::unique_ptr<FileWriter> writer = files.CreateUnique(target + ".new-", mode, temporary, why);
  if (!writer) {
    error = Reason("write", path, why);
    return false;
  }
  // The content is synced before the rename; otherwise a crash could leave the final name on data
  // that never reached the disk.
  if (!WriteAndClose(*writer, write, true, path, error)) {
    // Removing the temporary file may change errno, so the value left by the failed write is put
    // back for the caller.
    const int saved = errno;
    files.Remove(temporary, why);
    errno = saved;
    return false;
  }
  if (!files.Rename(temporary, target, why)) {
    error = Reason("replace", path, why);
    std::string ignored;
    files.Remove(temporary, ignored);
    return false;
  }
  // The rename itself made durable. The file is replaced either way, so a
  // folder that cannot be synced does not make it a failure.
  files.SyncFolder(FolderOf(target), why);
  error.clear();
  return true;
}

// The path itself is opened and nothing is synced or restored, so a failure midway can leave the
// file partly written. ReplaceFileWith is the one that keeps the old content.
bool WriteFileInPlace(FileSystem& files, const std::string& path, const ContentWriter& write,
                      std::string& error) {
  std::string why;
  std::unique_ptr<FileWriter> writer = files.OpenForWriting(path, why);
  if (!writer) {
    error = Reason("write", path, why);
    return false;
  }
  return WriteAndClose(*writer, write, false, path, error);
}

class FileInStream::Buffer : public std::streambuf {
 public:
  Buffer(FileSystem& files, const std::string& path)
      : reader_(files.OpenForReading(path, error_)), block_(1 << 20) {}
  bool Open() const { return reader_ != nullptr; }
  const std::string& Error() const { return error_; }

 protected:
  // End of file and a failed read both return eof; only Error tells them apart. A failure is
  // final, since a non-empty error_ stops further reads.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t got = 0;
    if (!reader_ || !error_.empty() || !reader_->Read(block_.data(), block_.size(), got, error_) || got == 0)
      return traits_type::eof();
    setg(block_.data(), block_.data(), block_.data() + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string error_;  // before reader_, which the opening sets it for
  std::unique_ptr<FileReader> reader_;
  std::vector<char> block_;
};

FileInStream::FileInStream(FileSystem& files, const std::string& path)
    : std::istream(nullptr), buffer_(std::make_unique<Buffer>(files, path)) {
  // The base is built before buffer_ exists, so it starts with a null buffer and a bad state.
  // rdbuf clears that state, which is why the failed opening is flagged after it.
  rdbuf(buffer_.get());
  if (!buffer_->Open()) setstate(std::ios::badbit);
}

// Defined here, where Buffer is a complete type, as the unique_ptr needs to delete it.
FileInStream::~FileInStream() = default;

const std::string& FileInStream::Error() const { return buffer_->Error(); }

// "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FindIgnoringCase(FileSystem& files, const std::string& folder, std::string_view name,
                             NameSpelling spelling) {
  if (!IsPlainName(name)) return {};
  std::string found;
  for (const std::string& stored : NamesIn(files, folder, spelling)) {
    // An exact spelling wins over a variant met earlier. With "NOTE" and "note" stored, "note"
    // finds itself, while "Note" finds "NOTE", the first in byte order.
    if (stored == name) return stored;
    if (found.empty() && SameNameIgnoringCase(stored, name)) found = stored;
  }
  return found;
}

// Only the last part of the path is matched without case; the folder must be spelled as stored.
// With no match the path comes back unchanged.
std::string PathIgnoringCase(FileSystem& files, const std::string& path) {
  if (PathExists(files, path)) return path;
  const std::string folder = FolderOf(path);
  const std::string found = FindIgnoringCase(files, folder, NameOf(path), NameSpelling::kBytes);
  if (found.empty()) return path;
  // A bare name stays bare instead of gaining "./", and the root folder does not get a second
  // slash.
  return path.find('/') == std::string::npos ? found : (folder == "/" ? "/" : folder + "/") + found;
}

std::vector<std::string> ListMatching(FileSystem& files, const std::string& folder, std::string_view pattern,
                                      NameSpelling spelling) {
  std::vector<std::string> names = NamesIn(files, folder, spelling);
  std::erase_if(names, [&](const std::string& name) { return !WildcardMatch(pattern, name); });
  return names;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // The path is normalised as text only, so "a/../b" loses "a/.." even where a is a link. If no
  // absolute path can be formed, the given one is normalised instead.
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool PathExists(FileSystem& files, const std::string& path) {
  FileFacts facts;
  std::string error;
  // A failed query counts as not existing, and its reason is dropped.
  return files.Facts(path, facts, error) && facts.exists;
}

bool IsFolder(FileSystem& files, const std::string& path) {
  FileFacts facts;
  std::string error;
  return files.Facts(path, facts, error) && facts.directory;
}

}  // namespace morvane
