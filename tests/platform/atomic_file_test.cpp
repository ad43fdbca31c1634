/*
 * Checks that replacing a file either puts the exact new bytes in place or leaves the old content
 * whole. A test works in a directory of its own, calls WriteFileAtomically, and then looks at the
 * bytes, the error text or the directory entries. The two tests of a failed replacement first
 * write old content, then take away space or write permission and try again.
 */
#include "platform/atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace morvane {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("morvane-atomic-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so leftovers of an earlier run are removed first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = dir / "setting.dat";
  }
  void TearDown() override {
    // A test may have taken away write permission, without which an ordinary user could not remove
    // the file in dir.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }
  // Only the file itself is in the directory: no temporary left behind.
  void ExpectOnlyTheFile() {
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
      ++entries;
      EXPECT_EQ(e.path().filename(), "setting.dat");
    }
    EXPECT_EQ(entries, fs::exists(file) ? 1 : 0);
  }
  fs::path dir, file;
  std::string error;
};

TEST_F(AtomicFileTest, CreatesThenReplacesWithExactBytesKeepingPermissions) {
  ASSERT_TRUE(WriteFileAtomically(file, std::string("2\r\r\n"), error)) << error;
  EXPECT_EQ(Contents(file), "2\r\r\n");
  // Set between the two writes, so that the second has to carry mode 0640 over to the new content.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(WriteFileAtomically(file, std::string("3\r\r\n", 4), error)) << error;
  EXPECT_EQ(Contents(file), "3\r\r\n");
  EXPECT_EQ(fs::status(file).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ExpectOnlyTheFile();
}

TEST_F(AtomicFileTest, AWriteThatFailsHalfwayKeepsTheOldFile) {
  ASSERT_TRUE(WriteFileAtomically(file, "old content", error));
  // A file size limit of zero makes every write fail as on a full disk,
  // also for the superuser.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // By default SIGXFSZ ends the process; when it is ignored, the write fails with EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = old_limit;
  // Only the soft limit goes down: an ordinary user could not raise a lowered hard limit again.
  none.rlim_cur = 0;
  ::setrlimit(RLIMIT_FSIZE, &none);
  const bool ok = WriteFileAtomically(file, "new content", error);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  EXPECT_EQ(Contents(file), "old content");
  ExpectOnlyTheFile();
}

TEST_F(AtomicFileTest, ADirectoryThatCannotBeWrittenKeepsTheOldFile) {
  ASSERT_TRUE(WriteFileAtomically(file, "old content", error));
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  // The attempt runs in a child that is not the superuser (who may write
  // anywhere): exit 0 = refused with a reason naming the file.
  auto attempt = [&] {
    // The group goes first, since after setuid the process may no longer change it. Exit 3 means
    // the ids could not be changed.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
    std::string reason;
    const bool ok = WriteFileAtomically(file, "new content", reason);
    // Exit 1 means the write went through, 2 that the reason does not name the file.
    std::_Exit(ok ? 1 : reason.find("setting.dat") != std::string::npos ? 0 : 2);
  };
  EXPECT_EXIT(attempt(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(Contents(file), "old content");
  ExpectOnlyTheFile();
}

TEST_F(AtomicFileTest, AMissingDirectoryIsReported) {
  EXPECT_FALSE(WriteFileAtomically(dir / "no" / "setting.dat", "x", error));
  EXPECT_NE(error.find("no/setting.dat"), std::string::npos) << error;
}

}  // namespace
}  // namespace morvane
