// The file services over the seam: atomic replacement under every fault a
// step can meet, names found and listed without regard to case, and the
// code page 437 spelling of names on disk.
#include "platform/files/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/faulty_file_system.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::FaultyFileSystem;
using testing::FileSizeLimit;
using testing::TempDirectory;

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

class ReplaceFileTest : public ::testing::Test {
 protected:
  // Only the file itself is in the directory: no temporary left behind.
  void ExpectOnlyTheFile() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path())) names.push_back(e.path().filename());
    EXPECT_EQ(names, fs::exists(file) ? std::vector<std::string>{"setting.dat"} : std::vector<std::string>{});
  }
  TempDirectory dir{"morvane-replace"};
  std::string file = (dir / "setting.dat").string();
  std::string error;
};

TEST_F(ReplaceFileTest, CreatesThenReplacesWithExactBytesKeepingPermissions) {
  ASSERT_TRUE(ReplaceFile(SystemFiles(), file, "2\r\r\n", error)) << error;
  EXPECT_EQ(Contents(file), "2\r\r\n");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(ReplaceFile(SystemFiles(), file, "3\0\r\n"s, error)) << error;
  EXPECT_EQ(Contents(file), "3\0\r\n"s);
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ExpectOnlyTheFile();
}

// Each step of the replacement failing in turn: the old file stays as it
// was, no temporary file is left, and the reason names the file.
TEST_F(ReplaceFileTest, AFailingStepKeepsTheOldFile) {
  const struct {
    const char* step;
    const char* says;
  } cases[] = {
      {"create", "cannot write "}, {"write", "cannot write "},    {"sync", "cannot write "},
      {"close", "cannot write "},  {"rename", "cannot replace "},
  };
  for (const auto& c : cases) {
    Put(file, "old content");
    FaultyFileSystem files;
    files.fail = {c.step};
    EXPECT_FALSE(ReplaceFile(files, file, "new content", error)) << c.step;
    EXPECT_EQ(error, c.says + file + ": No space left on device") << c.step;
    EXPECT_EQ(Contents(file), "old content") << c.step;
    ExpectOnlyTheFile();
  }
}

// The new bytes are on the disk before the rename, and the rename is put
// on the disk after it, in the folder of the file.
TEST_F(ReplaceFileTest, SyncsTheFileBeforeTheRenameAndTheFolderAfterIt) {
  FaultyFileSystem files;
  ASSERT_TRUE(ReplaceFile(files, file, "bytes", error)) << error;
  EXPECT_EQ(files.operations,
            (std::vector<std::string>{"create", "write", "sync", "close", "rename", "sync folder"}));
  EXPECT_EQ(files.log.back(), "sync folder " + dir.Path().string());
  EXPECT_EQ(files.log[4].substr(files.log[4].find(" -> ")), " -> " + file);

  // A folder that cannot be synced leaves the file replaced, not a failure.
  files.fail = {"sync folder"};
  EXPECT_TRUE(ReplaceFile(files, file, "again", error)) << error;
  EXPECT_EQ(Contents(file), "again");
}

TEST_F(ReplaceFileTest, AFullDiskKeepsTheOldFile) {
  ASSERT_TRUE(ReplaceFile(SystemFiles(), file, "old content", error));
  bool ok = true;
  {
    const FileSizeLimit full(0);  // every write fails, also for the superuser
    ok = ReplaceFile(SystemFiles(), file, "new content", error);
  }
  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(file), std::string::npos) << error;
  EXPECT_EQ(Contents(file), "old content");
  ExpectOnlyTheFile();
}

TEST_F(ReplaceFileTest, ADirectoryThatCannotBeWrittenKeepsTheOldFile) {
  ASSERT_TRUE(ReplaceFile(SystemFiles(), file, "old content", error));
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The attempt runs in a child that is not the superuser (who may write
  // anywhere): exit 0 = refused with a reason naming the file.
  auto attempt = [&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    std::string reason;
    const bool ok = ReplaceFile(SystemFiles(), file, "new content", reason);
    std::_Exit(ok ? 1 : reason.find("setting.dat") != std::string::npos ? 0 : 2);
  };
  EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
  fs::permissions(dir.Path(), fs::perms::owner_all, fs::perm_options::add);
  EXPECT_EQ(Contents(file), "old content");
  ExpectOnlyTheFile();
}

TEST_F(ReplaceFileTest, AMissingDirectoryIsReported) {
  EXPECT_FALSE(ReplaceFile(SystemFiles(), (dir / "no" / "setting.dat").string(), "x", error));
  EXPECT_EQ(error, "cannot write " + (dir / "no" / "setting.dat").string() + ": No such file or directory");
}

TEST_F(ReplaceFileTest, ALinkIsFollowedAndStays) {
  Put(dir / "real.dat", "old");
  fs::create_symlink("real.dat", file);
  ASSERT_TRUE(ReplaceFile(SystemFiles(), file, "new", error)) << error;
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(Contents(dir / "real.dat"), "new");
}

// Content written into a stream: a writer that gives up, or a stream that
// cannot write, replaces nothing.
TEST_F(ReplaceFileTest, StreamedContentIsAllOrNothing) {
  Put(file, "old content");
  const ContentWriter gives_up = [](std::ostream& out, std::string& why) {
    out << std::string(200000, 'x');
    why = "the cards could not be read";
    return false;
  };
  EXPECT_FALSE(ReplaceFileWith(SystemFiles(), file, gives_up, error));
  EXPECT_EQ(error, "the cards could not be read");
  EXPECT_EQ(Contents(file), "old content");
  ExpectOnlyTheFile();

  FaultyFileSystem files;
  files.fail = {"write"};
  const ContentWriter large = [](std::ostream& out, std::string&) {
    for (int i = 0; i < 1000; ++i) out << std::string(1000, 'y');
    return true;
  };
  EXPECT_FALSE(ReplaceFileWith(files, file, large, error));
  EXPECT_EQ(error, "cannot write " + file + ": No space left on device");
  EXPECT_EQ(Contents(file), "old content");
  ExpectOnlyTheFile();

  ASSERT_TRUE(ReplaceFileWith(SystemFiles(), file, large, error)) << error;
  EXPECT_EQ(Contents(file), std::string(1000000, 'y'));
}

TEST(ReadSmallFile, WholeUpToTheLimit) {
  TempDirectory dir("morvane-read");
  Put(dir / "four", "1234");
  std::string bytes, error;
  EXPECT_EQ(ReadSmallFile(SystemFiles(), (dir / "four").string(), 4, bytes, error), SmallFile::kRead);
  EXPECT_EQ(bytes, "1234");
  EXPECT_EQ(ReadSmallFile(SystemFiles(), (dir / "four").string(), 3, bytes, error), SmallFile::kTooLarge);
  EXPECT_EQ(ReadSmallFile(SystemFiles(), (dir / "none").string(), 9, bytes, error), SmallFile::kFailed);
  EXPECT_EQ(error, "No such file or directory");

  // A large file is read as a stream.
  Put(dir / "large", std::string(3 << 20, 'z'));
  FileInStream in(SystemFiles(), (dir / "large").string());
  std::ostringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str().size(), 3u << 20);
  FileInStream missing(SystemFiles(), (dir / "none").string());
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Error(), "No such file or directory");
}

TEST(WildcardMatch, DosPatternsWithoutLetterCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.pad", "MEMO.PAD", true},
      {"*.pad", "memo.pad.txt", false},
      {"*.*", "README", true},
      {"NOTE?.PAD", "note1.pad", true},
      {"NOTE?.PAD", "NOTE.PAD", false},
      {"*", "", true},
      {"a*b*c", "AxxBxxC", true},
      {"a*b*c", "axxbxx", false},
      {"memo", "MEMO", true},
      {"\x8E*",
       "\x8E"
       "RGER",
       true},  // a code page 437 letter stands for itself
      {"\x8E*", "\x84rger", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

// Names are code page 437 in the program and UTF-8 on disk, each character
// as the glyph it shows; a disk name is read back only when it is exactly
// such a name.
TEST(FileNames, CodePage437GlyphsAsUtf8) {
  struct {
    std::string name, disk;
  } cases[] = {
      {"MEMO.pad", "MEMO.pad"},
      {"\x8ERGER.pad", "\xC3\x84RGER.pad"},              // Ärger
      {"\x84pfel.pad", "\xC3\xA4pfel.pad"},              // äpfel
      {"\xE1\xEAx.pad", "\xC3\x9F\xCE\xA9x.pad"},        // ßΩx
      {"\xB0\xDB.pad", "\xE2\x96\x91\xE2\x96\x88.pad"},  // ░█
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DiskName(c.name), c.disk) << c.name;
    std::string back;
    EXPECT_TRUE(ShownName(c.disk, back)) << c.disk;
    EXPECT_EQ(back, c.name);
  }
  for (const std::string& disk : {"\xFF.pad"s, "\xC3.pad"s, "\xC0\xAF.pad"s, "\xE2\x82\xAC.pad"s,
                                  "\xCE\xB2.pad"s /* β: the glyph is ß */, "a\x01.pad"s}) {
    std::string back;
    EXPECT_FALSE(ShownName(disk, back)) << disk;
  }
}

class FolderNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"b.pad", "A.PAD", "Memopad.Pad", "memopad.pad", "notes.txt", "\xC3\x84rger.pad", "bad\xFF.pad"})
      Put(dir / name, "x");
    fs::create_directories(dir / "sub.pad");
    fs::create_directories(dir / "FOLDER.PAD");
    fs::create_symlink("b.pad", dir / "link.pad");
  }
  TempDirectory dir{"morvane-names"};
  std::string folder = dir.Path().string();
};

TEST_F(FolderNamesTest, FindsTheExactNameFirstThenAnyCase) {
  const struct {
    const char* wanted;
    NameSpelling spelling;
    const char* found;
  } cases[] = {
      {"memopad.pad", NameSpelling::kBytes, "memopad.pad"},  // exact, though Memopad.Pad comes first
      {"MEMOPAD.PAD", NameSpelling::kBytes, "Memopad.Pad"},  // the first in name order
      {"a.pad", NameSpelling::kBytes, "A.PAD"},
      {"LINK.PAD", NameSpelling::kBytes, "link.pad"},  // a link to a file counts
      {"folder.pad", NameSpelling::kBytes, ""},        // never a folder
      {"sub.pad", NameSpelling::kBytes, ""},
      {"none.pad", NameSpelling::kBytes, ""},
      {"", NameSpelling::kBytes, ""},
      {"..", NameSpelling::kBytes, ""},
      {"sub/b.pad", NameSpelling::kBytes, ""},                       // plain names only
      {"\x8ERGER.PAD", NameSpelling::kCodePage437, "\x8Erger.pad"},  // Ä is no letter a-z: as it stands
      {"\x84RGER.PAD", NameSpelling::kCodePage437, ""},
      {"\xC3\x84RGER.PAD", NameSpelling::kBytes, "\xC3\x84rger.pad"},
      {"bad\xFF.pad", NameSpelling::kBytes, "bad\xFF.pad"},
      {"bad\xFF.pad", NameSpelling::kCodePage437, ""},  // not a name the screen can show
  };
  for (const auto& c : cases)
    EXPECT_EQ(FindIgnoringCase(SystemFiles(), folder, c.wanted, c.spelling), c.found) << c.wanted;
}

TEST_F(FolderNamesTest, ListsMatchingFilesSortedByName) {
  EXPECT_EQ(
      ListMatching(SystemFiles(), folder, "*.pad", NameSpelling::kCodePage437),
      (std::vector<std::string>{"A.PAD", "Memopad.Pad", "b.pad", "link.pad", "memopad.pad", "\x8Erger.pad"}));
  EXPECT_EQ(ListMatching(SystemFiles(), folder, "?.PAD", NameSpelling::kBytes),
            (std::vector<std::string>{"A.PAD", "b.pad"}));
  EXPECT_EQ(ListMatching(SystemFiles(), folder, "bad*", NameSpelling::kBytes),
            (std::vector<std::string>{"bad\xFF.pad"}));
  EXPECT_EQ(ListMatching(SystemFiles(), folder, "*.*", NameSpelling::kCodePage437).size(), 7u);
  EXPECT_TRUE(ListMatching(SystemFiles(), folder + "/none", "*.*", NameSpelling::kBytes).empty());
}

TEST_F(FolderNamesTest, APathKeepsItsFolderAndTakesTheStoredCase) {
  EXPECT_EQ(PathIgnoringCase(SystemFiles(), folder + "/a.pad"), folder + "/A.PAD");
  EXPECT_EQ(PathIgnoringCase(SystemFiles(), folder + "/b.pad"), folder + "/b.pad");
  EXPECT_EQ(PathIgnoringCase(SystemFiles(), folder + "/new.pad"), folder + "/new.pad");
  dir.Enter();
  EXPECT_EQ(PathIgnoringCase(SystemFiles(), "NOTES.TXT"), "notes.txt");
}

}  // namespace
}  // namespace morvane
