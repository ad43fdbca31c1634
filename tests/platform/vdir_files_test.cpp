// The files of a vdir: which names count as vCards, groups written whole
// (small and big groups are flushed differently), the stat that tells a
// rewrite, and a failed write that leaves no temporary file behind.
#include "platform/files/vdir_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/temp_directory.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

TEST(VdirFilesTest, OnlyVisibleVcfFilesAreListed) {
  testing::TempDirectory dir("vdir");
  for (const char* name : {"a.vcf", "B.VCF", ".hidden.vcf", "notes.txt", ".a.vcf.Xyz123", "vcf"})
    std::ofstream(dir / name) << "x";
  fs::create_directory(dir / "folder.vcf");
  std::vector<VdirEntry> entries;
  bool missing = true;
  std::string error;
  ASSERT_TRUE(ListVdir(dir.Path().string(), entries, missing, error)) << error;
  EXPECT_FALSE(missing);
  std::set<std::string> listed;
  for (const auto& e : entries) listed.insert(e.name);
  EXPECT_EQ(listed, (std::set<std::string>{"a.vcf", "B.VCF"}));
  ASSERT_TRUE(ListVdir((dir / "absent").string(), entries, missing, error));
  EXPECT_TRUE(missing);
}

TEST(VdirFilesTest, GroupsAreWrittenWholeWithTheStatOfEachFile) {
  for (const int count : {2, 40}) {
    SCOPED_TRACE(count);
    testing::TempDirectory dir("vdir");
    std::vector<VdirWrite> files;
    for (int i = 0; i < count; ++i)
      files.push_back({"c" + std::to_string(i) + ".vcf", std::string(i + 1, 'v'), {}});
    std::ofstream(dir / "c0.vcf") << "old content";
    std::string error;
    ASSERT_TRUE(WriteVdirFiles(dir.Path().string(), files, error)) << error;
    EXPECT_EQ(Names(dir.Path()).size(), static_cast<std::size_t>(count));  // no temporary file left
    std::vector<VdirEntry> entries;
    bool missing = false;
    ASSERT_TRUE(ListVdir(dir.Path().string(), entries, missing, error));
    for (const auto& f : files) {
      std::ifstream in(dir / f.name, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), f.bytes);
      bool found = false;
      for (const auto& e : entries) found = found || (e.name == f.name && e.stat == f.stat);
      EXPECT_TRUE(found) << f.name << ": the stat given is not the file's";
    }
  }
}

TEST(VdirFilesTest, AFailedWriteLeavesNoTemporaryFile) {
  testing::TempDirectory dir("vdir");
  fs::create_directory(dir / "in-the-way.vcf");
  std::vector<VdirWrite> files = {{"fine.vcf", "a", {}}, {"in-the-way.vcf", "b", {}}};
  std::string error;
  EXPECT_FALSE(WriteVdirFiles(dir.Path().string(), files, error));
  EXPECT_NE(error.find("in-the-way.vcf"), std::string::npos) << error;
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"fine.vcf", "in-the-way.vcf"}));
  ASSERT_TRUE(RemoveVdirFiles(dir.Path().string(), {"fine.vcf", "never-there.vcf"}, error)) << error;
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{"in-the-way.vcf"}));
}

}  // namespace
}  // namespace morvane
