#include "platform/printer_sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvane {
namespace {

namespace fs = std::filesystem;

class PrinterSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morvane-printer-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path dir_;
};

TEST_F(PrinterSinkTest, FileTargetAppendsEveryJob) {
  const fs::path out = dir_ / "printer.txt";
  { std::ofstream(out) << "earlier\r\n"; }
  PrinterSink sink(out.string());
  EXPECT_TRUE(sink.Ready());
  EXPECT_TRUE(sink.Write("LINE ONE\r\n"));
  EXPECT_TRUE(sink.Write("LINE TWO\r\n"));
  sink.EndJob();
  EXPECT_TRUE(sink.Write("\xB0 NEXT JOB\r\n"));
  sink.EndJob();
  EXPECT_EQ(Read(out), "earlier\r\nLINE ONE\r\nLINE TWO\r\n\xB0 NEXT JOB\r\n");
}

TEST_F(PrinterSinkTest, FileTargetThatCannotBeOpenedIsNotReady) {
  PrinterSink sink((dir_ / "no-such-dir" / "printer.txt").string());
  EXPECT_FALSE(sink.Ready());
  EXPECT_FALSE(sink.Write("lost\r\n"));
  sink.EndJob();
}

TEST_F(PrinterSinkTest, CommandTargetGetsOneJobPerRun) {
  const fs::path out = dir_ / "piped.txt";
  PrinterSink sink("|cat >> '" + out.string() + "'");
  EXPECT_TRUE(sink.Ready());
  EXPECT_TRUE(sink.Write("FIRST\r\n"));
  EXPECT_TRUE(sink.Write("SECOND\r\n"));
  sink.EndJob();  // the command has finished when the job ends
  EXPECT_EQ(Read(out), "FIRST\r\nSECOND\r\n");
  EXPECT_TRUE(sink.Write("THIRD\r\n"));
  sink.EndJob();
  EXPECT_EQ(Read(out), "FIRST\r\nSECOND\r\nTHIRD\r\n");
}

TEST_F(PrinterSinkTest, MissingCommandIsNotReady) {
  PrinterSink sink("|morvane-no-such-spooler -x");
  EXPECT_FALSE(sink.Ready());
  EXPECT_FALSE(sink.Write("lost\r\n"));
  sink.EndJob();
}

TEST_F(PrinterSinkTest, CommandThatStopsReadingReportsFalseAndTheProgramGoesOn) {
  PrinterSink sink("|true");
  ASSERT_TRUE(sink.Ready());
  const std::string block(64 * 1024, 'x');
  bool refused = false;
  for (int i = 0; i < 64 && !refused; ++i) refused = !sink.Write(block);
  EXPECT_TRUE(refused);  // a broken pipe, not a killed program
  sink.EndJob();
}

TEST_F(PrinterSinkTest, TargetFromTheSetting) {
  const char* saved_path = std::getenv("PATH");
  const std::string path = saved_path != nullptr ? saved_path : "";
  ::setenv("MORVANE_PRINTER", "|lp -d office", 1);
  EXPECT_EQ(PrinterSink::TargetFromEnvironment(), "|lp -d office");
  ::setenv("MORVANE_PRINTER", "", 1);
  ::setenv("PATH", dir_.c_str(), 1);  // no lp here
  EXPECT_EQ(PrinterSink::TargetFromEnvironment(), "printer.txt");
  {
    std::ofstream(dir_ / "lp") << "#!/bin/sh\ncat > /dev/null\n";
    fs::permissions(dir_ / "lp", fs::perms::owner_all);
  }
  EXPECT_EQ(PrinterSink::TargetFromEnvironment(), "|lp");
  ::setenv("PATH", path.c_str(), 1);
  ::unsetenv("MORVANE_PRINTER");
}

}  // namespace
}  // namespace morvane
