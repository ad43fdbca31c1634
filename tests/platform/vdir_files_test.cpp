// The files of a vdir: which names count as vCards and which are the
// leftovers of a cut-short write, groups written whole (small and big
// groups are flushed differently), new files unseen until placed and
// never put over a name taken meanwhile, the stat that tells a rewrite, a
// file replaced only while it is the one that was read, a FIFO or an
// oversized file refused without waiting, a failed write that leaves no
// temporary file behind, the folder's identity whatever its spelling, and
// its lock.
#include "platform/files/vdir_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/faulty_file_system.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Hidden files are in the set too, since directory_iterator leaves out only "." and "..", so a
// forgotten temporary file makes a comparison of names fail.
std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string Content(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// `replaces` keeps its default, which stands for a file not expected to exist yet; a test that
// overwrites a file sets it to the stat of what it read.
VdirWrite NewFile(std::string name, std::string bytes) {
  VdirWrite w;
  w.name = std::move(name);
  w.bytes = std::move(bytes);
  return w;
}

// The stat comes from ReadVdirFile, so it is the one a caller holds after reading the file. A
// failed read is recorded but does not stop the test, as ASSERT needs a function returning void.
VdirStat StatNow(const fs::path& file) {
  std::string bytes, error;
  VdirStat stat;
  EXPECT_TRUE(ReadVdirFile(file.parent_path().string(), file.filename().string(), bytes, stat, error))
      << error;
  return stat;
}

TEST(VdirFilesTest, OnlyVisibleVcfFilesAreListedAndLeftoversAreTold) {
  testing::TempDirectory dir("vdir");
  // Each name tries one rule: the extension in either case, a leading dot, another extension, the
  // two forms of a leftover, a leftover whose inner name is no .vcf, and "vcf" without a dot.
  for (const char* name : {"a.vcf", "B.VCF", ".hidden.vcf", "notes.txt", ".a.vcf.Xyz123",
                           ".b.vcf.sync-Q1w2E3", ".c.txt.sync-Q1w2E3", "vcf"})
    std::ofstream(dir / name) << "x";
  // A fitting name is not enough: a directory must stay out of the listing.
  fs::create_directory(dir / "folder.vcf");
  VdirListing entries;
  std::vector<std::string> leftovers;
  // Starts as true so that the check below shows that ListVdir clears it.
  bool missing = true;
  std::string error;
  ASSERT_TRUE(ListVdir(dir.Path().string(), entries, leftovers, missing, error)) << error;
  EXPECT_FALSE(missing);
  std::set<std::string> listed;
  for (std::size_t i = 0; i < entries.size(); ++i) listed.emplace(entries.Name(i));
  EXPECT_EQ(listed, (std::set<std::string>{"a.vcf", "B.VCF"}));
  EXPECT_EQ(entries.Find("notes.txt"), VdirListing::npos);
  // ".hidden.vcf" is in neither list: a hidden vCard is not shown, but it is not taken for a
  // leftover and removed either.
  EXPECT_EQ(std::set<std::string>(leftovers.begin(), leftovers.end()),
            (std::set<std::string>{".a.vcf.Xyz123", ".b.vcf.sync-Q1w2E3"}));
  RemoveVdirLeftovers(dir.Path().string(), leftovers);
  EXPECT_FALSE(fs::exists(dir / ".b.vcf.sync-Q1w2E3"));
  EXPECT_TRUE(fs::exists(dir / ".c.txt.sync-Q1w2E3"));
  // An absent folder is a success with `missing` set, so a caller that looks only at the return
  // value would take it for an empty one.
  ASSERT_TRUE(ListVdir((dir / "absent").string(), entries, leftovers, missing, error));
  EXPECT_TRUE(missing);
}

TEST(VdirFilesTest, GroupsAreWrittenWholeWithTheStatOfEachFile) {
  for (const int count : {2, 40}) {
    SCOPED_TRACE(count);
    testing::TempDirectory dir("vdir");
    std::ofstream(dir / "c0.vcf") << "old content";
    std::vector<VdirWrite> files;
    for (int i = 0; i < count; ++i)
      files.push_back(NewFile("c" + std::to_string(i) + ".vcf", std::string(i + 1, 'v')));
    // c0.vcf already exists; without this stat the write would treat it as a name taken by someone
    // else and leave the old content.
    files[0].replaces = StatNow(dir / "c0.vcf");
    std::string error;
    ASSERT_TRUE(WriteVdirFiles(dir.Path().string(), files, error)) << error;
    EXPECT_EQ(Names(dir.Path()).size(), static_cast<std::size_t>(count));  // no temporary file left
    VdirListing entries;
    std::vector<std::string> leftovers;
    bool missing = false;
    ASSERT_TRUE(ListVdir(dir.Path().string(), entries, leftovers, missing, error));
    for (const auto& f : files) {
      EXPECT_FALSE(f.changed_meanwhile) << f.name;
      EXPECT_EQ(Content(dir / f.name), f.bytes);
      const std::size_t at = entries.Find(f.name);
      ASSERT_NE(at, VdirListing::npos) << f.name;
      // Each file has its own length (c0 one byte, c1 two), so stats handed to the wrong file of
      // the group would show here.
      EXPECT_EQ(entries.Stat(at), f.stat) << f.name << ": the stat given is not the file's";
    }
  }
}

TEST(VdirFilesTest, AFileChangedSinceItWasReadIsLeftAsItIs) {
  testing::TempDirectory dir("vdir");
  // The unnamed stream closes at the end of the statement, so the bytes are in the file before
  // StatNow reads it.
  std::ofstream(dir / "read.vcf") << "as read";
  const VdirStat read = StatNow(dir / "read.vcf");
  // Another program writes it anew (a rename, as vdirsyncer does) and
  // makes the file that was to be new.
  std::ofstream(dir / "tmp") << "the phone's";
  // The sizes differ as well (7 bytes read, 11 now), so the change does not hang on the clock's
  // resolution.
  fs::rename(dir / "tmp", dir / "read.vcf");
  std::ofstream(dir / "new.vcf") << "theirs";
  std::vector<VdirWrite> files = {NewFile("read.vcf", "ours"), NewFile("new.vcf", "ours"),
                                  NewFile("free.vcf", "ours")};
  files[0].replaces = read;
  std::string error;
  // The call succeeds although two of the three files are not written: a conflict is told per file
  // in changed_meanwhile, which the caller has to check.
  ASSERT_TRUE(WriteVdirFiles(dir.Path().string(), files, error)) << error;
  EXPECT_TRUE(files[0].changed_meanwhile);
  EXPECT_TRUE(files[1].changed_meanwhile);
  EXPECT_FALSE(files[2].changed_meanwhile);
  EXPECT_EQ(Content(dir / "read.vcf"), "the phone's");
  EXPECT_EQ(Content(dir / "new.vcf"), "theirs");
  EXPECT_EQ(Content(dir / "free.vcf"), "ours");
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"read.vcf", "new.vcf", "free.vcf"}));
  // A removal of a file changed since keeps it.
  std::vector<VdirRemoval> removals = {{"read.vcf", read, false}, {"free.vcf", files[2].stat, false}};
  // read.vcf is given the outdated stat and stays; free.vcf is given the stat its own write
  // returned, which still matches, so it goes.
  ASSERT_TRUE(RemoveVdirFiles(dir.Path().string(), removals, error)) << error;
  EXPECT_TRUE(removals[0].changed_meanwhile);
  EXPECT_TRUE(fs::exists(dir / "read.vcf"));
  EXPECT_FALSE(fs::exists(dir / "free.vcf"));
}

TEST(VdirFilesTest, PreparedNewFilesShowNoNameUntilPlacedAndNeverTakeOneMeanwhileTaken) {
  // The real file seam makes new files without a name; the wrapped one has
  // no such files, so the same holds through hidden temporary files.
  testing::FaultyFileSystem wrapped;
  for (FileSystem* files : {&SystemFiles(), static_cast<FileSystem*>(&wrapped)}) {
    SCOPED_TRACE(files == &wrapped ? "temporary files" : "unnamed files");
    testing::TempDirectory dir("vdir");
    std::vector<VdirWrite> group = {NewFile("taken.vcf", "ours"), NewFile("skipped.vcf", "ours"),
                                    NewFile("free.vcf", "ours")};
    std::string error;
    ASSERT_TRUE(PrepareVdirFiles(dir.Path().string(), group, error, *files)) << error;
    // Taken between preparing and placing, when the bytes are written but no final name may show.
    const std::set<std::string> before = Names(dir.Path());
    EXPECT_EQ(before.count("taken.vcf") + before.count("skipped.vcf") + before.count("free.vcf"), 0u);
    if (files == &SystemFiles()) {
      EXPECT_TRUE(before.empty());  // not even a temporary name
    }
    // Another program takes the name after the preparation, so only a check made while placing can
    // notice it.
    std::ofstream(dir / "taken.vcf") << "theirs";
    // Set after the preparation, so placing must also get rid of the file already prepared; the
    // comparison of names below would show it under either name.
    group[1].skip = true;
    ASSERT_TRUE(PlaceVdirFiles(dir.Path().string(), group, error, *files)) << error;
    EXPECT_TRUE(group[0].changed_meanwhile);
    EXPECT_FALSE(group[2].changed_meanwhile);
    EXPECT_EQ(Content(dir / "taken.vcf"), "theirs");
    EXPECT_EQ(Content(dir / "free.vcf"), "ours");
    EXPECT_EQ(group[2].stat, StatNow(dir / "free.vcf"));
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"taken.vcf", "free.vcf"}));
    // Dropped before placing: nothing is left.
    std::vector<VdirWrite> dropped = {NewFile("gone.vcf", "ours")};
    ASSERT_TRUE(PrepareVdirFiles(dir.Path().string(), dropped, error, *files)) << error;
    DropVdirTemps(dropped, *files);
    EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"taken.vcf", "free.vcf"}));
  }
}

TEST(VdirFilesTest, AFifoOrAnOversizedFileIsRefusedWithoutWaiting) {
  testing::TempDirectory dir("vdir");
  // Nobody opens the other end, so a plain blocking open for reading would wait forever and hang
  // the test.
  ASSERT_EQ(mkfifo((dir / "pipe.vcf").c_str(), 0600), 0);
  std::string bytes, error;
  VdirStat stat;
  EXPECT_FALSE(ReadVdirFile(dir.Path().string(), "pipe.vcf", bytes, stat, error));
  EXPECT_NE(error.find("FIFO"), std::string::npos) << error;
  // The left side of the comma creates the empty file first, since resize_file needs an existing
  // one; it is then stretched to one byte over the limit without writing the content.
  fs::resize_file((std::ofstream(dir / "big.vcf"), dir / "big.vcf"), kVdirFileLimit + 1);
  EXPECT_FALSE(ReadVdirFile(dir.Path().string(), "big.vcf", bytes, stat, error));
  EXPECT_NE(error.find("MiB"), std::string::npos) << error;
  EXPECT_TRUE(bytes.empty());
}

TEST(VdirFilesTest, AFailedWriteLeavesNoTemporaryFile) {
  testing::TempDirectory dir("vdir");
  testing::FaultyFileSystem faulty;
  // Only the step that gives a file its final name fails, so the temporary files have to be
  // cleaned up after it.
  faulty.fail = {"rename"};
  std::vector<VdirWrite> files = {NewFile("fine.vcf", "a"), NewFile("other.vcf", "b")};
  std::string error;
  EXPECT_FALSE(WriteVdirFiles(dir.Path().string(), files, error, faulty));
  EXPECT_NE(error.find("fine.vcf"), std::string::npos) << error;
  EXPECT_TRUE(Names(dir.Path()).empty());
}

TEST(VdirFilesTest, AFolderIsKnownWhateverItsSpellingAndHeldByOneSyncAtATime) {
  testing::TempDirectory dir("vdir");
  fs::create_directory(dir / "book");
  fs::create_directory_symlink(dir / "book", dir / "link");
  VdirIdentity a, b, c;
  std::string error;
  ASSERT_TRUE(IdentifyVdir((dir / "book").string(), a, error)) << error;
  ASSERT_TRUE(IdentifyVdir((dir / "book").string() + "/", b, error)) << error;
  ASSERT_TRUE(IdentifyVdir((dir / "link").string(), c, error)) << error;
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.path, c.path);
  // An inode number is unique only within one file system, so the device is compared with it.
  EXPECT_EQ(a.inode, c.inode);
  EXPECT_EQ(a.device, c.device);
  VdirLock first, second;
  bool busy = false;
  ASSERT_TRUE(first.Take((dir / "book").string(), busy, error)) << error;
  // The second lock is asked for through the link while the first is held, so it must follow the
  // folder and not the spelling. Both are in one process, where classic fcntl record locks would
  // not conflict.
  EXPECT_FALSE(second.Take((dir / "link").string(), busy, error));
  // `busy` tells a folder held by another sync from a lock that failed for some other reason.
  EXPECT_TRUE(busy);
}

}  // namespace
}  // namespace morvane
