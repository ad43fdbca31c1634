// A file seam for tests that passes every operation to the real one, keeps a
// log of what was asked ("rename a -> b", "sync folder d"), and makes the
// operations named in fail fail with the reason given, as a full disk, a
// read-only folder or a refused rename would.
#pragma once

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace morvane::testing {

// Stands between the code under test and the system's files: an operation that can be made to fail
// first goes through Fails, which logs it and looks its name up in the set the test fills, and
// only then reaches the real file system. Files opened for writing come back wrapped in Writer,
// whose steps go through the same check, so a single log shows file and folder steps in the order
// they were asked for. Some operations, such as looking up facts or making folders, pass straight
// through and leave no trace in the log.
class FaultyFileSystem : public FileSystem {
 public:
  // Operation names: "create", "write", "sync", "close", "rename",
  // "sync folder", "read", "list".
  std::set<std::string> fail;
  std::string reason = "No space left on device";
  std::vector<std::string> log;         // "rename A -> B", in order
  std::vector<std::string> operations;  // the same, the operation names only

  bool Facts(const std::string& path, FileFacts& facts, std::string& error) override {
    return real_.Facts(path, facts, error);
  }
  bool ResolveLinks(const std::string& path, std::string& resolved, std::string& error) override {
    return real_.ResolveLinks(path, resolved, error);
  }
  std::unique_ptr<FileReader> OpenForReading(const std::string& path, std::string& error) override {
    // Opening a reader and reading a whole file share the name "read", so failing it stops both. A
    // reader that was opened is the real one, and what is read through it is not logged.
    if (Fails("read", path, error)) return nullptr;
    return real_.OpenForReading(path, error);
  }
  bool Read(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) override {
    if (Fails("read", path, error)) return false;
    return real_.Read(path, limit, bytes, error);
  }
  bool ListRegularFiles(const std::string& folder, const FolderVisit& visit, std::string& error) override {
    if (Fails("list", folder, error)) return false;
    return real_.ListRegularFiles(folder, visit, error);
  }
  std::unique_ptr<FileWriter> CreateUnique(const std::string& prefix, unsigned mode, std::string& name,
                                           std::string& error) override {
    // The log shows the prefix here, because the full name is known only once the real file
    // exists. Later entries for the same file carry that full name.
    if (Fails("create", prefix, error)) return nullptr;
    auto writer = real_.CreateUnique(prefix, mode, name, error);
    if (!writer) return nullptr;
    return std::make_unique<Writer>(*this, std::move(writer), name);
  }
  std::unique_ptr<FileWriter> OpenForWriting(const std::string& path, std::string& error) override {
    // "open" can be put in fail too, apart from "create", so a test can refuse one way of getting
    // a writer and allow the other.
    if (Fails("open", path, error)) return nullptr;
    auto writer = real_.OpenForWriting(path, error);
    if (!writer) return nullptr;
    return std::make_unique<Writer>(*this, std::move(writer), path);
  }
  bool Rename(const std::string& from, const std::string& to, std::string& error) override {
    if (Fails("rename", from + " -> " + to, error)) return false;
    return real_.Rename(from, to, error);
  }
  bool RenameWithoutReplacing(const std::string& from, const std::string& to, bool& exists,
                              std::string& error) override {
    // Cleared before the check, so that an injected failure reads as a plain failure and not as a
    // target that is already there.
    exists = false;
    if (Fails("rename", from + " -> " + to, error)) return false;
    return real_.RenameWithoutReplacing(from, to, exists, error);
  }
  bool SyncFolder(const std::string& folder, std::string& error) override {
    if (Fails("sync folder", folder, error)) return false;
    return real_.SyncFolder(folder, error);
  }
  bool SyncFileSystem(const std::string& folder, std::string& error) override {
    if (Fails("sync file system", folder, error)) return false;
    return real_.SyncFileSystem(folder, error);
  }
  bool MakeFolders(const std::string& folder, std::string& error) override {
    return real_.MakeFolders(folder, error);
  }
  bool Remove(const std::string& path, std::string& error) override {
    // Removal goes into log alone, not into operations, and cannot be made to fail. After the
    // first removal the two lists no longer match index by index.
    log.push_back("remove " + path);
    return real_.Remove(path, error);
  }
  bool MakePrivateFolder(const std::string& prefix, std::string& made, std::string& error) override {
    return real_.MakePrivateFolder(prefix, made, error);
  }
  bool RemoveFolder(const std::string& folder, std::string& error) override {
    return real_.RemoveFolder(folder, error);
  }
  unsigned NewFileMode() override { return real_.NewFileMode(); }

 private:
  class Writer : public FileWriter {
   public:
    // The writer keeps a reference to its owner, so it must not outlive the FaultyFileSystem that
    // made it.
    Writer(FaultyFileSystem& owner, std::unique_ptr<FileWriter> real, std::string name)
        : owner_(owner), real_(std::move(real)), name_(std::move(name)) {}
    bool Write(std::string_view bytes, std::string& error) override {
      // An injected failure passes no bytes on: the real file keeps what earlier writes gave it,
      // with no partial piece added.
      if (owner_.Fails("write", name_, error)) return false;
      return real_->Write(bytes, error);
    }
    bool Sync(std::string& error) override {
      if (owner_.Fails("sync", name_, error)) return false;
      return real_->Sync(error);
    }
    bool Close(std::string& error) override {
      if (owner_.Fails("close", name_, error)) {
        std::string ignored;
        // The real writer is closed even when the close is to fail. Its own error goes to a
        // separate string, so the caller still sees the injected reason.
        real_->Close(ignored);
        return false;
      }
      return real_->Close(error);
    }

   private:
    FaultyFileSystem& owner_;
    std::unique_ptr<FileWriter> real_;
    std::string name_;
  };

  // Logs the operation; true (with error set) when it is to fail.
  bool Fails(const std::string& operation, const std::string& what, std::string& error) {
    // Logged before the decision, so refused operations show up in the log as well.
    log.push_back(operation + " " + what);
    operations.push_back(operation);
    // The name stays in the set, so every later operation of that name fails too until the test
    // takes it out.
    if (fail.count(operation) == 0) return false;
    error = reason;
    // errno is ENOSPC whatever text reason holds, so a test that changes reason changes the
    // message only.
    errno = ENOSPC;
    return true;
  }

  FileSystem& real_ = SystemFiles();
};

}  // namespace morvane::testing
